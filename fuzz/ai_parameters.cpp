// A fuzzed [ai] block for the default AI's side on the AI tests' board: one
// turn of the default AI, then its recorded commands replayed on a fresh
// board with replay errors on. Every key the AI reads comes through here
// ("passive_leader", "leader_goal", "avoid", "attack_depth", the recruitment
// switches "recruitment_ignore_bad_movement" and "recruitment_ignore_bad_combat",
// "recruitment_pattern" with odd usages (empty, unknown, repeated, stray
// bytes), "villages_per_scout", "aggression", "caution", the
// "protect_*" keys and children, "grouping", "simple_targetting",
// "scout_village_targetting"); its "village_value", "leader_value" and
// [target] children also go to the side itself, which reads them there.
// Neither the turn nor the replay may crash, hang or refuse a command, and
// the replay must reach the same board.

#include "base/config.hpp"
#include "base/game_config.hpp"
#include "base/log.hpp"
#include "fuzz_support.hpp"
#include "replay/replay.hpp"
#include "replay/replay_interpreter.hpp"
#include "rules/end_level_exception.hpp"
#include "serialization/parser.hpp"
#include "serialization/writer.hpp"
#include "support/ai_turn.hpp"
#include "support/default_ai_board.hpp"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <map>
#include <sstream>
#include <string>

namespace {

/** The fixture's two armies: leaders on their keeps, a few units, villages held by both sides. */
void set_up(korvane::test::default_ai_board& board)
{
	board.place("Brann Lord", 1, 3, 5, "canrecruit=yes");
	board.place("Brann Pikeman", 1, 5, 6);
	board.place("Brann Runner", 1, 4, 8);
	board.place("Brann Lord", 2, 10, 5, "canrecruit=yes");
	board.place("Brann Nightstalker", 2, 8, 6);
	board.place("Brann Pikeman", 2, 9, 8);
	board.place("Brann Pikeman", 1, 6, 4, "ai_special=guardian");
	board.place("Brann Nightstalker", 1, 7, 3).set_hitpoints(6);
	board.teams[0].get_village(map_location(1, 1));
	board.teams[1].get_village(map_location(10, 8));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	if(size > 4096) {
		return 0;
	}
	static const bool quiet = [] {
		lg::set_log_timestamps(false);
		for(const char* domain : {"ai", "engine", "replay", "config"}) {
			lg::set_log_domain_severity(domain, -1);
		}
		return true;
	}();
	(void)quiet;

	const std::string text(reinterpret_cast<const char*>(data), size);
	std::string side_text;
	try {
		config parsed;
		read_kvl_string(parsed, text);
		config side;
		for(const char* key : {"village_value", "leader_value"}) {
			if(!parsed[key].empty()) {
				side[key] = parsed[key];
			}
		}
		for(const config* t : parsed.get_children("target")) {
			side.add_child("target", *t);
		}
		std::ostringstream out;
		write_kvl(out, side);
		side_text = out.str();
	} catch(const config::error&) {
		return 0;
	}
	const std::map<int, std::string> side_ai{{1, side_text + "[ai]\n" + text + "\n[/ai]\n"}};
	config commands;
	std::string live;
	try {
		korvane::test::default_ai_board board(korvane::test::default_ai_board::dusk, side_ai);
		set_up(board);
		try {
			korvane::test::run_ai_turn(board.info(1), "");
		} catch(const end_level_exception&) {
		}
		commands = recorder.get_commands();
		live = board.state_text();
	} catch(const config::error&) {
		// Not a KVL document: nothing to play.
		return 0;
	}

	korvane::test::default_ai_board board(korvane::test::default_ai_board::dusk, side_ai);
	set_up(board);
	game_config::ignore_replay_errors = false;
	replay stream(commands);
	try {
		do_replay(nullptr, *board.map, board.data(), board.units, board.teams, 1, *board.status, board.state, &stream);
	} catch(const end_level_exception&) {
	}
	fuzz::check(board.state_text() == live);
	return 0;
}
