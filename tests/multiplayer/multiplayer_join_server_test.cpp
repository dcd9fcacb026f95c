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
#include "support/terrain_cfg.hpp"
#include "support/terrain_display.hpp"
#include "support/test_support.hpp"
#include "support/unit_data.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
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

/** The id of the first [game] anywhere in @a doc, or empty. */
std::string game_id_in(const config& doc)
{
	if(const config* game = doc.child("game")) {
		if(!(*game)["id"].empty()) {
			return (*game)["id"].str();
		}
	}
	for(auto it = doc.ordered_begin(); it != doc.ordered_end(); ++it) {
		const std::string id = game_id_in(it->cfg);
		if(!id.empty()) {
			return id;
		}
	}
	return std::string();
}

std::string wait_for_game(test_client& c)
{
	for(int i = 0; i < 50; ++i) {
		const config doc = c.receive(5000);
		if(doc.empty()) {
			break;
		}
		const std::string id = game_id_in(doc);
		if(!id.empty()) {
			return id;
		}
	}
	throw std::runtime_error("no game listed");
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

/** Era events go nowhere: both screens add them to the one event table of this process. */
struct no_events : game_events::engine
{
	void raise(const std::string&, const game_events::entity_location&, const game_events::entity_location&,
		const config&) override
	{
	}
	bool pump() override { return false; }
	game_state* state_of_game() const override { return nullptr; }
};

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
	const std::string id = wait_for_game(bob);

	// Bob joins: the server asks the host for a side on his behalf, the host seats him.
	join(bob, id);
	pump_host([&] { return hosting->find_player_side("bob") == 2; });
	ASSERT_EQ(hosting->find_player_side("bob"), 2);
	config bob_level;
	EXPECT_TRUE(follow(bob, bob_level));
	// He leaves: his side waits again.
	bob.send("[leave_game]\n[/leave_game]\n");
	pump_host([&] { return hosting->sides()[2].is_vacant(); });
	EXPECT_TRUE(hosting->sides()[2].is_vacant());
	EXPECT_FALSE(hosting->ready_button().enabled());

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
	no_events engine;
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

} // namespace
