// Documents (KVL text) from a joining player or the host into the set-up
// screens: the host's set-up screen's network handler (side requests, drops,
// faction changes, observers), the wait screen's (the level, its
// differences, the start) and the checks of joining a game. The first byte
// picks the screen. The host's level must stay what a joiner rebuilds from
// the level and the differences it was sent; nothing may come out but the
// network error of an [error] and, on the joiner's side, the configuration
// errors of a level or a difference that does not fit.

#include "fuzz_screen.hpp"
#include "fuzz_support.hpp"

#include "base/config.hpp"
#include "commands/network_dialogs.hpp"
#include "multiplayer/multiplayer_connect.hpp"
#include "multiplayer/multiplayer_wait.hpp"
#include "preferences/general.hpp"
#include "preferences/preferences.hpp"
#include "serialization/parser.hpp"
#include "serialization/writer.hpp"
#include "sides/network_hooks.hpp"
#include "support/terrain_cfg.hpp"
#include "support/terrain_display.hpp"
#include "support/unit_data.hpp"

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

namespace {

std::vector<config> sent;
void record_send(const config& cfg, int, bool)
{
	sent.push_back(cfg);
}

config read_fixture(const std::string& name)
{
	std::ifstream in(std::string(KORVANE_SOURCE_DIR) + "/tests/fixtures/" + name);
	std::stringstream text;
	text << in.rdbuf();
	config cfg;
	read_kvl_string(cfg, text.str());
	return cfg;
}

std::string text_of(const config& cfg)
{
	std::ostringstream out;
	write_kvl(out, cfg);
	return out.str();
}

struct world
{
	world()
	{
		preferences::set("login", "host");
		game_config::add_color_info(game_cfg);
		const config scenarios = read_fixture("mp_host/scenarios.cfg");
		const config* teams =
			scenarios.find_child("multiplayer", "id", translatable_string(std::string("teams_apart")));
		fuzz::check(teams != nullptr);
		params.game_name = "Fuzz";
		params.era_id = "host_era";
		params.allow_observers = true;
		params.scenario = *teams;
		join_level = read_fixture("mp_join/join_level.cfg");
		// Modal dialogs return at once on a fake screen: nobody answers them here.
		screen.video.make_fake();
	}
	fuzz::dummy_screen screen{1024, 768};
	const gamemap map{korvane::test::terrain_graphics_cfg(), korvane::test::uniform_map(4, 4)};
	korvane::test::terrain_display disp{screen.video, map};
	config game_cfg = read_fixture("mp_host/game.cfg");
	korvane::test::unit_data data{game_cfg};
	mp::game_setup params;
	config join_level;
	sides::send_data_scope sends{record_send};
};

void host(world& w, const config& doc)
{
	mp::lobby_chat chat;
	config gamelist;
	sent.clear();
	preferences::set("login", "host");
	mp::connect screen(w.disp, w.game_cfg, w.data.data, chat, gamelist, w.params, mp::CNTR_NETWORK);
	fuzz::check(!sent.empty());
	config mirror = sent.back();
	const std::size_t first = sent.size();
	try {
		// Twice, from two connections: a request may meet what the first one did.
		screen.process_network_data(doc, 5);
		screen.process_network_data(doc, 6);
		screen.kick_player(doc["name"].str());
	} catch(const network::error&) {
		fuzz::check(doc.child("error") != nullptr);
	}
	for(std::size_t i = first; i < sent.size(); ++i) {
		if(const config* diff = sent[i].child("scenario_diff")) {
			mirror.apply_diff(*diff);
		}
	}
	fuzz::check(text_of(mirror) == text_of(screen.level()));
	fuzz::check(screen.users().size() >= 1 && screen.users()[0].name == "host");
}

void joiner(world& w, const config& doc, bool through_join)
{
	mp::lobby_chat chat;
	config gamelist;
	preferences::set("login", "me");
	mp::wait screen(w.disp, w.game_cfg, w.data.data, chat, gamelist);
	std::vector<config> documents{doc, w.join_level, doc};
	std::size_t next = 0;
	const dialogs::network_receive_function previous = dialogs::network_receive_hook();
	dialogs::network_receive_hook() = [&](const std::string&, config& cfg, network::connection) {
		if(next >= documents.size()) {
			return network::connection(0);
		}
		cfg = documents[next++];
		return network::connection(1);
	};
	try {
		if(through_join) {
			screen.join_game((doc["observe"] == "yes"));
		} else {
			screen.process_network_data(w.join_level, 1);
			screen.process_network_data(doc, 1);
		}
		screen.generate_menu();
		if(screen.get_result() == mp::ui::PLAY) {
			screen.start_game();
		}
	} catch(const network::error&) {
		fuzz::check(doc.child("error") != nullptr);
	} catch(const config::error&) {
	}
	dialogs::network_receive_hook() = previous;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	static world w;
	if(size == 0) {
		return 0;
	}
	config doc;
	if(!fuzz::read_kvl_input(doc, data + 1, size - 1)) {
		return 0;
	}
	switch(data[0] % 3) {
	case 0:
		host(w, doc);
		break;
	case 1:
		joiner(w, doc, false);
		break;
	default:
		joiner(w, doc, true);
		break;
	}
	return 0;
}
