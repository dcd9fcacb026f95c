// A scenario (KVL text) with odd [side] keys hosted on the set-up screen: its
// construction with the level and the rows, the random choices and the start,
// and the level turned into a game state again as a joining player does. The
// first byte picks the game's settings. Nothing but the configuration errors
// the screen reports (no sides, unknown colour ranges, random choices that
// cannot be made, a damaged seed) may come out.

#include "fuzz_screen.hpp"
#include "fuzz_support.hpp"

#include "base/color_range.hpp"
#include "base/config.hpp"
#include "multiplayer/multiplayer_connect.hpp"
#include "preferences/general.hpp"
#include "preferences/preferences.hpp"
#include "replay/replay.hpp"
#include "serialization/parser.hpp"
#include "sides/game_state.hpp"
#include "sides/network_hooks.hpp"
#include "support/terrain_cfg.hpp"
#include "support/terrain_display.hpp"
#include "units/game_data.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>

namespace {

void drop_send(const config&, int, bool) {}

struct world
{
	world()
	{
		std::ifstream in(KORVANE_SOURCE_DIR "/tests/fixtures/mp_host/game.cfg");
		read_kvl(game_cfg, in);
		fuzz::check(game_cfg.child("era") != nullptr && game_cfg.child("units") != nullptr);
		game_config::add_color_info(game_cfg);
		data.set_config(*game_cfg.child("units"));
		preferences::set("login", "host");
	}
	fuzz::dummy_screen screen{1024, 768};
	const gamemap map{korvane::test::terrain_graphics_cfg(), korvane::test::uniform_map(4, 4)};
	korvane::test::terrain_display disp{screen.video, map};
	config game_cfg;
	game_data data;
	sides::send_data_scope sends{drop_send};
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
	static world w;
	if(size == 0) {
		return 0;
	}
	mp::game_setup params;
	params.game_name = "fuzz";
	const char* const eras[] = {"host_era", "only_random", "leaderless"};
	params.era_id = eras[(bytes[0] & 3) % 3];
	params.use_map_settings = (bytes[0] & 4) != 0;
	params.random_start_time = (bytes[0] & 8) != 0;
	params.fog = (bytes[0] & 16) != 0;
	params.turns = (bytes[0] & 32) != 0 ? -1 : 20;
	const bool continued = (bytes[0] & 64) != 0;
	const mp::controller_kind controller = (bytes[0] & 128) != 0 ? mp::CNTR_LOCAL : mp::CNTR_NETWORK;
	if(!fuzz::read_kvl_input(params.scenario, bytes + 1, size - 1)) {
		return 0;
	}
	std::srand(size);
	const replay saved_recorder = recorder;
	try {
		mp::lobby_chat chat;
		config gamelist;
		mp::connect host(w.disp, w.game_cfg, w.data, chat, gamelist, params, controller);
		host.process_event();
		host.start_game();
		config level = host.level();
		game_state state;
		mp::level_to_gamestate(level, state, continued);
	} catch(const config::error&) {
	}
	recorder = saved_recorder;
	return 0;
}
