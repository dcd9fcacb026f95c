// Hosting and joining through the built korvaned on a free port: the host's
// set-up screen and a joiner's wait screen in this process, each on its own
// connection, with test clients beside them for a player who leaves and an
// observer. After each step the joiner's level equals the host's; at the
// start both game states begin from the same position.

#include "multiplayer/multiplayer_connect.hpp"
#include "multiplayer/multiplayer_wait.hpp"

#include "base/config.hpp"
#include "commands/network_dialogs.hpp"
#include "media/key.hpp"
#include "preferences/general.hpp"
#include "preferences/preferences.hpp"
#include "scenario/game_events.hpp"
#include "server/korvaned_process.hpp"
#include "sides/network_hooks.hpp"
#include "support/color_registry.hpp"
#include "support/display_screen.hpp"
#include "support/kvl_text.hpp"
#include "support/peers/network_game.hpp"
#include "support/terrain_cfg.hpp"
#include "support/terrain_display.hpp"
#include "support/test_support.hpp"
#include "support/unit_data.hpp"

#include "host_screen_fixture.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

namespace {

using korvane::test::kvl_string;
using korvane::test::parse;
using korvane::test::slurp;
using korvane::test::test_client;

/** Whose connection the screens' sends go out on: both screens live in this process. */
network::connection sender = 0;
void send_as_sender(const config& cfg, int, bool gzipped)
{
	network::send_data(cfg, sender, gzipped);
}

/** As a joiner sees it: the transport keeps values, not which are translatable, nor empty ones. */
config untranslated(const config& cfg)
{
	config plain;
	for(const auto& attr : cfg.values()) {
		if(!attr.second.empty()) {
			plain[attr.first] = attr.second.str();
		}
	}
	for(auto it = cfg.ordered_begin(); it != cfg.ordered_end(); ++it) {
		plain.add_child(it->key, untranslated(it->cfg));
	}
	return plain;
}

bool same_level(const config& a, const config& b)
{
	return untranslated(a).get_diff(untranslated(b)).empty();
}

/** A [join] of game @a id as a player or an observer. */
void join(test_client& c, const std::string& id, bool observe = false)
{
	c.send("[join]\nid=\"" + id + "\"\nobserve=\"" + (observe ? "yes" : "no") + "\"\n[/join]\n");
}

class join_through_server : public korvane::test::display_screen
{
protected:
	void SetUp() override
	{
		display_screen::SetUp();
		disp = std::make_unique<korvane::test::terrain_display>(video, map);
		game_config::add_color_info(game_cfg);
		for(test_client* c : {&host, &ann, &bob, &carl}) {
			ASSERT_TRUE(c->log_in(c == &host ? "host" : c == &ann ? "ann" : c == &bob ? "bob" : "carl"));
		}
	}
	void TearDown() override
	{
		waiting.reset();
		hosting.reset();
		disp.reset();
		display_screen::TearDown();
	}

	/** Hands what the server sends the host to its screen until @a done or the server goes quiet. */
	void pump_host(const std::function<bool()>& done)
	{
		sender = host.connection();
		preferences::set("login", "host");
		for(int i = 0; i < 100 && !done(); ++i) {
			const config doc = host.receive(done() ? 0 : 2000);
			if(doc.empty()) {
				break;
			}
			hosting->process_network_data(doc, host.connection());
		}
	}
	/** The same for ann's wait screen. */
	void pump_wait(const std::function<bool()>& done)
	{
		sender = ann.connection();
		preferences::set("login", "ann");
		for(int i = 0; i < 100 && !done(); ++i) {
			const config doc = ann.receive(2000);
			if(doc.empty()) {
				break;
			}
			waiting->process_network_data(doc, ann.connection());
		}
	}
	/** A test client's copy of the level: the first one sent, then the differences, until it equals the host's. */
	bool follow(test_client& c, config& mirror)
	{
		for(int i = 0; i < 100 && !same_level(mirror, hosting->level()); ++i) {
			const config doc = c.receive(2000);
			if(doc.empty()) {
				return false;
			}
			if(doc.child("side") != nullptr && mirror.empty()) {
				mirror = doc;
			} else if(const config* diff = doc.child("scenario_diff")) {
				mirror.apply_diff(*diff);
			}
		}
		return same_level(mirror, hosting->level());
	}

	const gamemap map{korvane::test::terrain_graphics_cfg(), korvane::test::uniform_map(6, 6)};
	std::unique_ptr<korvane::test::terrain_display> disp;
	korvane::test::color_registry_scope colours;
	config game_cfg = parse(slurp(KORVANE_FIXTURES_DIR "/mp_host/game.cfg"));
	config scenarios = parse(slurp(KORVANE_FIXTURES_DIR "/mp_host/scenarios.cfg"));
	korvane::test::unit_data data{game_cfg};
	korvane::test::temp_dir dir;
	korvane::test::korvaned_process server{dir.write("server.cfg", ""), dir.path()};
	const korvane::test::client_network net;
	test_client host{server.port()}, ann{server.port()}, bob{server.port()}, carl{server.port()};
	mp::lobby_chat host_chat, ann_chat;
	config host_list, ann_list;
	sides::send_data_scope sends{send_as_sender};
	input::state_scope input;
	std::unique_ptr<mp::connect> hosting;
	std::unique_ptr<mp::wait> waiting;
};

TEST_F(join_through_server, a_join_a_leave_a_faction_change_an_observer_and_the_start)
{
	// The host's screen over "plain": the host's side, a computer's and one for a network player.
	sender = host.connection();
	preferences::set("login", "host");
	mp::game_setup params;
	params.game_name = "Dusk Duel";
	params.era_id = "host_era";
	params.allow_observers = true;
	params.scenario = *scenarios.find_child("multiplayer", "id", translatable_string(std::string("plain")));
	hosting = std::make_unique<mp::connect>(*disp, game_cfg, data.data, host_chat, host_list, params, mp::CNTR_NETWORK);
	const std::string id = korvane::test::wait_for_game_id(bob, 10000);

	// Bob joins: the server asks the host for a side on his behalf, the host seats him.
	join(bob, id);
	pump_host([&] { return hosting->find_player_side("bob") == 2; });
	ASSERT_EQ(hosting->find_player_side("bob"), 2);
	config bob_level;
	EXPECT_TRUE(follow(bob, bob_level));
	// He leaves: his side waits again.
	while(!carl.receive(0).empty()) {
	}
	bob.send("[leave_game]\n[/leave_game]\n");
	pump_host([&] { return hosting->sides()[2].is_vacant(); });
	EXPECT_TRUE(hosting->sides()[2].is_vacant());
	EXPECT_FALSE(hosting->ready_button().enabled());
	// The server holds the side for the host until the host's difference frees it; the lobby
	// (Carl, not yet in the game) sees the free slot only then, and Ann may come after that.
	bool freed = false;
	for(int i = 0; i < 100 && !freed; ++i) {
		const config doc = carl.receive(2000);
		if(doc.empty()) {
			break;
		}
		freed = doc.child("gamelist_diff") != nullptr && kvl_string(doc).find("slots=\"1/2\"") != std::string::npos;
	}
	ASSERT_TRUE(freed);

	// Ann joins through her wait screen and picks the third faction.
	sender = ann.connection();
	preferences::set("login", "ann");
	join(ann, id);
	waiting = std::make_unique<mp::wait>(*disp, game_cfg, data.data, ann_chat, ann_list);
	const dialogs::network_receive_function previous = dialogs::network_receive_hook();
	dialogs::network_receive_hook() = [this](const std::string&, config& cfg, network::connection) {
		cfg = ann.receive(5000);
		return cfg.empty() ? network::connection(0) : ann.connection();
	};
	auto steps = std::make_shared<std::vector<std::function<void()>>>();
	for(SDLKey k : {SDLK_DOWN, SDLK_DOWN, SDLK_RETURN}) {
		for(int i = 0; i < 20; ++i) {
			steps->push_back([] {});
		}
		if(k == SDLK_RETURN) {
			steps->push_back([this] { input.set_key(SDLK_RETURN); });
		} else {
			steps->push_back([k] {
				SDL_Event e{};
				e.type = SDL_KEYDOWN;
				e.key.state = SDL_PRESSED;
				e.key.keysym.sym = k;
				SDL_PushEvent(&e);
			});
		}
	}
	auto next = std::make_shared<std::size_t>(0);
	clock.on_delay = [steps, next] {
		if(*next < steps->size()) {
			(*steps)[(*next)++]();
		}
	};
	waiting->join_game(false);
	clock.on_delay = nullptr;
	input.release_keys();
	dialogs::network_receive_hook() = previous;
	ASSERT_EQ(waiting->get_result(), mp::ui::CONTINUE);

	pump_host([&] { return hosting->find_player_side("ann") == 2 && hosting->sides()[2].faction() == 2; });
	ASSERT_EQ(hosting->find_player_side("ann"), 2);
	EXPECT_EQ(hosting->sides()[2].faction(), 2);
	pump_wait([&] { return same_level(waiting->level(), hosting->level()); });
	EXPECT_TRUE(same_level(waiting->level(), hosting->level()))
		<< kvl_string(untranslated(waiting->level()).get_diff(untranslated(hosting->level())));
	// The computer's side is closed to players.
	EXPECT_EQ(waiting->game_menu().number_of_items(), 2u);

	// Carl watches: the host knows him, the level does not change.
	join(carl, id, true);
	pump_host([&] { return hosting->find_user("carl") != hosting->users().end(); });
	ASSERT_NE(hosting->find_user("carl"), hosting->users().end());
	EXPECT_TRUE(hosting->ready_button().enabled());

	// The start: the host draws the random choices and sends the last difference, the joiner follows.
	sender = host.connection();
	preferences::set("login", "host");
	// Era events go nowhere: both screens add them to the one event table of this process.
	korvane::test::recording_engine engine;
	const game_events::engine_scope engine_in(engine);
	hosting->start_game();
	pump_wait([&] { return waiting->get_result() != mp::ui::CONTINUE; });
	ASSERT_EQ(waiting->get_result(), mp::ui::PLAY);
	EXPECT_TRUE(waiting->updates_stopped());
	waiting->start_game();
	const game_state& hosted = hosting->get_state();
	const game_state& joined = waiting->get_state();
	EXPECT_TRUE(same_level(joined.starting_pos, hosted.starting_pos))
		<< kvl_string(untranslated(joined.starting_pos).get_diff(untranslated(hosted.starting_pos)));
	EXPECT_EQ(joined.get_random_seed(), hosted.get_random_seed());
	EXPECT_EQ(joined.campaign_type, "multiplayer");
}

// Both screens in processes of their own (headless_peer's set-up modes), a
// player who leaves and an observer in this one.
TEST(join_through_server_peers, host_and_joiner_start_from_one_level)
{
	korvane::test::temp_dir dir;
	korvane::test::korvaned_process server(dir.write("server.cfg", ""), dir.path());
	const korvane::test::client_network net;
	test_client bob(server.port()), carl(server.port());
	ASSERT_TRUE(bob.log_in("bob"));
	ASSERT_TRUE(carl.log_in("carl"));
	auto start = [&](const std::string& mode, const std::string& player, const std::vector<std::string>& options) {
		const std::string out = dir.path() + "/" + player;
		::mkdir(out.c_str(), 0777);
		std::vector<std::string> args{KORVANE_HEADLESS_PEER, mode, std::to_string(server.port()), player, out};
		args.insert(args.end(), options.begin(), options.end());
		return korvane::test::start_peer(args, out + "/log");
	};

	const pid_t host = start("setup-host", "host", {"--observer", "carl", "--wait", "ann"});
	ASSERT_GT(host, 0);
	const std::string id = korvane::test::wait_for_game_id(bob, 60000);
	// Carl watches from the start: he sees every difference the host sends.
	join(carl, id, true);
	// The next difference that holds @a text, and after it @a then.
	auto diff_naming = [&](test_client& c, const std::string& text, const std::string& then = "") {
		for(int i = 0; i < 50; ++i) {
			const config doc = c.receive(5000);
			if(doc.empty()) {
				return false;
			}
			const std::string t = kvl_string(doc);
			const std::size_t at = t.find(text);
			if(doc.child("scenario_diff") != nullptr && at != std::string::npos
				&& t.find(then, at) != std::string::npos) {
				return true;
			}
		}
		return false;
	};
	// Bob takes the free side and leaves again once the host seated him.
	join(bob, id);
	ASSERT_TRUE(diff_naming(bob, "\"bob\"")) << slurp(dir.path() + "/host/log");
	bob.send("[leave_game]\n[/leave_game]\n");
	// The server holds a side its player left for the host until the host's difference frees it.
	ASSERT_TRUE(diff_naming(carl, "[delete]", "current_player")) << slurp(dir.path() + "/host/log");

	const pid_t ann = start("setup-join", "ann", {"--faction", "2"});
	ASSERT_GT(ann, 0);

	EXPECT_EQ(korvane::test::wait_peer(host, 120000), 0) << slurp(dir.path() + "/host/log");
	EXPECT_EQ(korvane::test::wait_peer(ann, 120000), 0)
		<< slurp(dir.path() + "/ann/log") << slurp(dir.path() + "/ann/sent");
	const std::string host_dir = dir.path() + "/host/", ann_dir = dir.path() + "/ann/";
	EXPECT_EQ(slurp(host_dir + "result"), "play") << slurp(host_dir + "log");
	EXPECT_EQ(slurp(ann_dir + "result"), "play") << slurp(ann_dir + "log");
	const config host_level = parse(slurp(host_dir + "level")), ann_level = parse(slurp(ann_dir + "level"));
	EXPECT_TRUE(same_level(host_level, ann_level))
		<< kvl_string(untranslated(ann_level).get_diff(untranslated(host_level)));
	// Ann holds the side Bob left, with the faction she chose.
	ASSERT_EQ(host_level.get_children("side").size(), 3u);
	const config& side = *host_level.get_children("side")[2];
	EXPECT_EQ(side["current_player"].str(), "ann");
	EXPECT_EQ(side["id"].str(), "Stoneclan");
	EXPECT_TRUE(same_level(parse(slurp(host_dir + "state")), parse(slurp(ann_dir + "state"))));
	EXPECT_EQ(slurp(host_dir + "seed"), slurp(ann_dir + "seed"));
	EXPECT_FALSE(slurp(host_dir + "seed").empty());
}

} // namespace
