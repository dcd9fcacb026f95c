#pragma once

// The replay tests' four-turn game on the replay board: recruits and a
// recall, moves onto villages, then fights until both sides have struck,
// with the scenario's own counters and a random roll drawn through the
// stream. Played live headless it gives the snapshot and the command stream
// that a replay of it, headless or on a screen, must come out with.

#include "base/config.hpp"
#include "map/location.hpp"
#include "replay/replay.hpp"
#include "sides/team.hpp"
#include "support/kvl_text.hpp"
#include "support/recording_display.hpp"
#include "support/replay_board.hpp"
#include "support/turn_driver.hpp"
#include "support/unit_snapshot.hpp"
#include "units/unit.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace korvane::test {

/** What two runs of one game must agree on: units (written, with checksums), gold, villages, recall lists, variables.
 */
inline std::string game_snapshot(replay_board& b)
{
	config out;
	add_unit_snapshots(out, b.units);
	for(const team& t : b.teams) {
		config& side = out.add_child("side");
		side["gold"] = std::to_string(t.gold());
		for(const map_location& v : t.villages()) {
			v.write(side.add_child("village"));
		}
	}
	for(const unit& u : b.state.get_player("north")->available_units) {
		u.write(out.add_child("recall"));
	}
	out.add_child("variables", b.state.get_variables());
	return kvl_string(out);
}

/** The scenario's own logic: counters and a random roll drawn through the stream. */
inline const char* const game_events_kvl = "[event]\nname=recruit\nfirst_time_only=no\n"
										   "[set_variable]\nname=recruits\nadd=1\n[/set_variable]\n[/event]\n"
										   "[event]\nname=moveto\nfirst_time_only=no\n"
										   "[set_variable]\nname=roll\nrandom=1..100\n[/set_variable]\n"
										   "[set_variable]\nname=rolls\nvalue=\"$rolls|$roll\"\n[/set_variable]\n"
										   "[/event]\n"
										   "[event]\nname=new turn\nfirst_time_only=no\n"
										   "[set_variable]\nname=turns\nadd=1\n[/set_variable]\n[/event]\n";

/**
 * The fixture's units as a live game leaves them once they moved: without a
 * goto. Read from the scenario, "no goto" is the hex before the first, which
 * an animated replay keeps (it clears only a goto that was reached) while a
 * live move sets the null location. Pell is one fight away from advancing.
 */
inline void set_up_game(replay_board& b)
{
	b.units.find(map_location(3, 3))->second.set_experience(19);
	for(auto it = b.units.begin(); it != b.units.end(); ++it) {
		it->second.set_goto(map_location::null_location);
	}
	for(unit& u : b.state.get_player("north")->available_units) {
		u.set_goto(map_location::null_location);
	}
}

/** Everyone on @a froms who can still reach an enemy on @a targets attacks the first one it reaches. */
inline void engage_first_reached(turn_driver& d, const std::vector<map_location>& froms,
	const std::vector<map_location>& targets)
{
	for(const map_location& from : froms) {
		for(const map_location& target : targets) {
			if(d.units().count(from) != 0 && d.engage(from.x + 1, from.y + 1, target.x + 1, target.y + 1)) {
				break;
			}
		}
	}
}

/** Four turns of both sides: recruits and a recall, moves onto villages, then fights. */
inline void four_turns(turn_driver& d, int turn, int side)
{
	static const std::vector<map_location> west_hexes = {map_location(3, 4), map_location(3, 2), map_location(2, 1)};
	static const std::vector<map_location> east_hexes = {map_location(5, 5), map_location(5, 6), map_location(6, 7)};
	if(side == 1) {
		switch(turn) {
		case 1:
			EXPECT_EQ(d.recruit("Vell Drover", 1, 1), "");
			EXPECT_EQ(d.recall(0, 3, 1), "");
			EXPECT_TRUE(d.move(4, 4, 2, 4));
			break;
		case 2:
			EXPECT_TRUE(d.move(2, 4, 4, 5));
			EXPECT_TRUE(d.move(1, 1, 3, 2));
			EXPECT_TRUE(d.move(3, 1, 4, 3));
			break;
		default:
			engage_first_reached(d, west_hexes, east_hexes);
			break;
		}
	} else {
		switch(turn) {
		case 1:
			EXPECT_EQ(d.recruit("Ysk Flicker", 6, 8), "");
			EXPECT_EQ(d.recruit("Ysk Drowned", 8, 7), "");
			break;
		case 2:
			EXPECT_TRUE(d.move(6, 8, 6, 6));
			EXPECT_TRUE(d.move(8, 7, 6, 7));
			break;
		default:
			engage_first_reached(d, east_hexes, west_hexes);
			break;
		}
	}
}

/** The game played live and headless for @a turns turns: its snapshot and the commands recorded. */
inline std::pair<std::string, config> play_live(int turns)
{
	recording_display display;
	replay_board board(&display, game_events_kvl);
	set_up_game(board);
	turn_driver driver(board, &display, 7);
	driver.script = four_turns;
	EXPECT_EQ(driver.play(turns), std::nullopt);
	return {game_snapshot(board), recorder.get_commands()};
}

} // namespace korvane::test
