// Received documents (KVL text) through the turn processor of a network game
// on the crossing, side 2 playing elsewhere, with the sends recorded and the
// dropped-side dialog answering 0 and the out-of-sync question No; the first byte turns replay errors off
// (odd) and names the connection the document came from. It never crashes
// and throws nothing but the network error and the end of the level.
//
// What the campaign loop reads between scenarios goes on from there: a
// [next_scenario] child becomes the joined player's game state and the
// scenario whose play controller is built, and a [snapshot] child is taken
// into a game state holding the players it names and, with sides, is the
// scenario the loaded game resumes. The loop's guarded errors (and those of
// building the game state, which its caller reports) refuse the document.

#include "fuzz_screen.hpp"
#include "fuzz_support.hpp"

#include "base/game_config.hpp"
#include "base/kvl_exception.hpp"
#include "commands/save_name_dialog.hpp"
#include "display/game_display.hpp"
#include "map/map.hpp"
#include "media/hotkeys.hpp"
#include "network/network.hpp"
#include "play/playcampaign.hpp"
#include "play/playmp_controller.hpp"
#include "replay/replay.hpp"
#include "rules/end_level_exception.hpp"
#include "rules/video_hooks.hpp"
#include "serialization/parser.hpp"
#include "sides/game_error.hpp"
#include "sides/game_state.hpp"
#include "sides/network_hooks.hpp"
#include "support/crossing_board.hpp"
#include "support/unit_data.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <memory>
#include <string>

namespace {

class fuzz_controller : public playmp_controller
{
public:
	using playmp_controller::make_processor;
	using playmp_controller::playmp_controller;
};

std::size_t sends = 0;

void count_send(const config&, int, bool)
{
	++sends;
}

int one_connection()
{
	return 1;
}

/** The screen and the hotkeys, for the whole run; gone at exit with the fonts they opened. */
struct world
{
	world() { hotkey::load_hotkeys(korvane::test::core_unit_data().cfg); }
	fuzz::dummy_screen screen{1024, 768};
	hotkey::manager hotkeys;
};

/**
 * The play controller of @a level built over @a state and torn down, as the
 * loop's runner builds it before the play; the errors the loop guards
 * against refuse the scenario.
 */
void build_controller(world& w, config level, game_state& state)
{
	const korvane::test::unit_data& d = korvane::test::core_unit_data();
	try {
		fuzz_controller c(level, d.data, state, 0, std::atoi(level["turns"].c_str()), d.cfg, w.screen.video, false,
			false);
	} catch(const game::error&) {
	} catch(const gamemap::incorrect_format_exception&) {
	} catch(const config::error&) {
	} catch(const tkvl_exception&) {
	}
}

/** The joined player's next scenario: the game state built from it, then its controller. */
void read_next_scenario(world& w, const config& next)
{
	try {
		game_state state(&korvane::test::core_unit_data().data, next, false);
		build_controller(w, next, state);
	} catch(const game::error&) {
	} catch(const config::error&) {
	}
}

/** A loaded game's snapshot taken into a game state with the players it names; with sides it is played on. */
void resume_snapshot(world& w, const config& snapshot)
{
	game_state state;
	state.seed_random(20261227);
	state.label = "Fuzz";
	for(const char* tag : {"player", "side"}) {
		const config::child_list& named = snapshot.get_children(tag);
		for(std::size_t i = 0; i < named.size() && state.players.size() < 16; ++i) {
			state.players[(*named[i])["save_id"].str()].name = "fuzz";
		}
	}
	take_from_snapshot(state, snapshot);
	if(snapshot.child("side") != nullptr) {
		build_controller(w, snapshot, state);
	}
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	static world w;
	if(size == 0) {
		return 0;
	}
	config doc;
	try {
		read_kvl_string(doc, std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
	} catch(const config::error&) {
		return 0;
	}

	const video_hooks::no_video_surface_scope with_window(&CVideo::no_video_surface);
	const sides::connection_count_scope count(&one_connection);
	const sides::send_data_scope send(&count_send);
	const sides::send_data_except_scope relay(&count_send);
	const hook_scope<turn_processor::dropped_side_dialog> dialog(turn_processor::dropped_side_dialog_hook(),
		[](const std::string&, const std::vector<std::string>&) { return 0; });
	// The out-of-sync question is answered No: nothing is saved.
	const hook_scope<dialogs::save_name_function> save_names(dialogs::save_name_hook(),
		[](const std::string&, const std::string&, const std::string&, std::string&) { return 1; });
	const bool ignore = game_config::ignore_replay_errors;
	game_config::ignore_replay_errors = (data[0] & 1) != 0;
	game_config::no_delay = true;

	recorder.reset();
	config level = korvane::test::crossing_scenario();
	(*level.get_children("side")[1])["controller"] = std::string("network");
	game_state state;
	state.label = "Fuzz";
	{
		fuzz_controller c(level, korvane::test::core_unit_data().data, state, 0, 6, korvane::test::core_unit_data().cfg,
			w.screen.video, false, true);
		c.set_player_number(2);
		const std::unique_ptr<turn_processor> processor = c.make_processor();
		std::deque<config> backlog;
		try {
			processor->process_network_data(doc, static_cast<network::connection>(data[0] >> 1 & 3), backlog, false);
		} catch(const network::error&) {
		} catch(const end_level_exception&) {
		}
		processor->replay_error_event().detach_handler(&c);
		processor->host_transfer_event().detach_handler(&c);
	}
	recorder.reset();
	if(const config* next = doc.child("next_scenario")) {
		read_next_scenario(w, *next);
	}
	if(const config* snapshot = doc.child("snapshot")) {
		resume_snapshot(w, *snapshot);
	}
	game_config::ignore_replay_errors = ignore;
	recorder.reset();
	return 0;
}
