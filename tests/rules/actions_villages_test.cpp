/*
 * Checks the village, recruit, castle and leader rules by running them on small boards built from
 * text. The two table-driven tests build a fresh scenario for every row, call the rule, then
 * compare its return value, the hex or owner it leaves and the events raised. Recruiting also
 * needs a random source: a replay holding a recruit command is installed before the call, and the
 * checksum test later feeds that command back as a replay.
 */
#include "rules/actions.hpp"

#include "base/game_config.hpp"
#include "map/map.hpp"
#include "replay/random.hpp"
#include "replay/replay.hpp"
#include "support/path_scenario.hpp"
#include "support/recording_animator.hpp"
#include "support/recording_display.hpp"
#include "support/recording_events.hpp"
#include "support/scopes.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using korvane::test::path_scenario;
using korvane::test::recording_events;
typedef map_location loc;

// Sides 1 and 2 allied ("a"), side 3 their enemy.
const char* three_sides = "[side]\nside=1\nteam_name=a\n[/side]\n[side]\nside=2\nteam_name=a\n[/side]\n"
						  "[side]\nside=3\nteam_name=b\n[/side]\n";

// One row of the village table. Sides are 0-based here, while placing a unit takes side numbers
// from 1, hence the + 1 below.
struct village_case
{
	const char* name;
	std::size_t capturer; // 0-based, 3 = nobody
	bool leader;
	int owner_before; // 0-based, -1 none
	bool bonus_flag;
	int owner_after;
	bool result;
	// Expected both in the caller's counter and in the capturing team's own bonus count.
	int bonus;
};

TEST(get_village, leaders_take_villages_leaderless_sides_only_free_them)
{
	const village_case cases[] = {
		{"leader takes an enemy's", 0, true, 2, true, 0, true, 1},
		{"leader takes an ally's", 0, true, 1, true, 0, true, 1},
		{"leader takes a free one, bonus for asking the others", 0, true, -1, true, 0, true, 1},
		{"leaderless frees an enemy's", 0, false, 2, true, -1, false, 1},
		{"leaderless leaves an ally's, bonus for asking the enemy", 0, false, 1, true, 1, false, 1},
		{"already own: nothing", 0, true, 0, true, 0, false, 0},
		{"no side frees it", 3, false, 1, true, -1, false, 0},
		{"no bonus flag", 0, true, 2, false, 0, true, 0},
	};
	for(const village_case& c : cases) {
		recording_events events;
		events.pump_result = true;
		path_scenario s(korvane::test::board_text({{"Gg", "Gg^Vh"}}), three_sides);
		if(c.leader) {
			s.place("Vell Spearhand", static_cast<int>(c.capturer) + 1, loc(0, 0), "canrecruit=yes");
		}
		if(c.owner_before >= 0) {
			s.teams[static_cast<std::size_t>(c.owner_before)].get_village(loc(1, 0));
		}
		// Drops anything raised while setting up the previous owner, so the count at the end
		// covers the tested call alone.
		events.raised.clear();
		int bonus = 0;
		korvane::test::recording_display disp;
		// Without the bonus flag a null pointer is passed, so the local counter stays 0 whatever
		// happens; the team's count below is then the real check.
		EXPECT_EQ(get_village(loc(1, 0), &disp, s.teams, c.capturer, s.units, c.bonus_flag ? &bonus : nullptr),
			c.result)
			<< c.name;
		EXPECT_EQ(village_owner(loc(1, 0), s.teams), c.owner_after) << c.name;
		EXPECT_EQ(bonus, c.bonus) << c.name;
		// Capturer 3 lies past the three teams and must not be used as an index.
		if(c.capturer < 3) {
			EXPECT_EQ(s.teams[c.capturer].action_bonus_count(), c.bonus) << c.name;
		}
		EXPECT_EQ(events.raised.size(), c.result ? 1u : 0u) << c.name;
	}
}

TEST(village_owner, the_lowest_side_holding_it_or_none)
{
	path_scenario s(korvane::test::board_text({{"Gg", "Gg^Vh"}}), three_sides);
	EXPECT_EQ(village_owner(loc(1, 0), s.teams), -1);
	recording_events events;
	// Both teams end up holding the hex. The higher side takes it first, so the answer 1 (side 2)
	// cannot come from returning the first taker.
	s.teams[2].get_village(loc(1, 0));
	s.teams[1].get_village(loc(1, 0));
	EXPECT_EQ(village_owner(loc(1, 0), s.teams), 1);
}

// A keep at (1,1) with castle hexes around, a lone castle hex at (5,1).
std::string castle_board()
{
	// Inner lists are rows, so the keep is the second cell of the second row. Four castle hexes
	// touch it, and the full-castle test counts on exactly those four.
	return korvane::test::board_text({{"Gg", "Ch", "Gg", "Gg", "Gg", "Gg"}, {"Ch", "Kh", "Ch", "Gg", "Gg", "Ch"},
		{"Gg", "Ch", "Gg", "Gg", "Gg", "Gg"}});
}

// One row of the recruit table. An empty error means success; in the failing rows the placed hex
// equals the requested one, since a refusal must leave the caller's location alone.
struct recruit_case
{
	const char* name;
	bool leader;
	loc leader_at;
	loc requested;
	bool need_castle;
	std::string error;
	// (-5,-5) is a marker for "some hex next to the leader", used where the exact neighbour is not
	// fixed.
	loc placed;
};

TEST(recruit_unit, leader_keep_and_castle_rules)
{
	const recruit_case cases[] = {
		{"onto the asked castle hex", true, loc(1, 1), loc(2, 1), true, "", loc(2, 1)},
		{"a castle not joined to the keep: nearest around the leader", true, loc(1, 1), loc(5, 1), true, "", loc(1, 0)},
		{"no leader, no castle needed: placed where asked", false, loc(), loc(3, 0), false, "", loc(3, 0)},
		{"no leader, castle needed", false, loc(), loc(2, 1), true, "You don't have a leader to recruit with.",
			loc(2, 1)},
		{"no leader, off the map", false, loc(), map_location::null_location, false,
			"You don't have a leader to recruit with.", map_location::null_location},
		{"leader beside its keep", true, loc(2, 1), loc(1, 0), true,
			"You must have your leader on a keep to recruit or recall units.", loc(1, 0)},
		{"no castle needed: anywhere near the leader", true, loc(3, 1), map_location::null_location, false, "",
			loc(-5, -5)},
	};
	for(const recruit_case& c : cases) {
		recording_events events;
		korvane::test::recording_animator animator;
		path_scenario s(castle_board());
		if(c.leader) {
			s.place("Vell Spearhand", 1, c.leader_at, "canrecruit=yes");
		}
		replay rec;
		rec.add_recruit(0, c.requested);
		random_source_scope source(&rec);
		// Building the recruit on the board and keeping a copy gives a complete unit; erasing the
		// original keeps it out of the unit counts and frees its hex.
		unit recruit = s.place("Vell Slinger", 1, loc(5, 2));
		s.units.erase(loc(5, 2));
		// Wounded on purpose, so that the later full hit points show that recruiting heals.
		recruit.set_hitpoints(3);
		// Passed by reference: the call rewrites it with the hex really used, as when (5,1)
		// becomes (1,0).
		loc where = c.requested;
		korvane::test::captured_log log;
		EXPECT_EQ(recruit_unit(*s.map, 1, s.units, recruit, where, true, c.need_castle), c.error) << c.name;
		if(c.placed == loc(-5, -5)) {
			map_location adj[6];
			hex_neighbours(c.leader_at, adj);
			EXPECT_NE(std::find(adj, adj + 6, where), adj + 6) << c.name;
		} else {
			EXPECT_EQ(where, c.placed) << c.name;
		}
		if(c.error.empty()) {
			// Must be an ASSERT, because the next line dereferences the iterator.
			ASSERT_NE(s.units.find(where), s.units.end()) << c.name;
			const unit& placed = s.units.find(where)->second;
			EXPECT_EQ(placed.movement_left(), 0) << c.name;
			EXPECT_EQ(placed.attacks_left(), 0) << c.name;
			EXPECT_EQ(placed.hitpoints(), placed.max_hitpoints()) << c.name;
			ASSERT_EQ(events.raised.size(), 2u) << c.name;
			EXPECT_EQ(events.raised[0].name, "prerecruit") << c.name;
			EXPECT_EQ(events.raised[1].name, "recruit") << c.name;
			EXPECT_EQ(animator.recruits, std::vector<loc>{where}) << c.name;
		} else {
			// The one unit left is the leader: a refused recruit adds nothing.
			EXPECT_EQ(s.units.size(), c.leader ? 1u : 0u) << c.name;
			EXPECT_TRUE(events.raised.empty()) << c.name;
		}
	}
}

TEST(recruit_unit, a_full_castle_and_full_movement)
{
	recording_events events;
	path_scenario s(castle_board());
	s.place("Vell Spearhand", 1, loc(1, 1), "canrecruit=yes");
	unit recruit = s.place("Vell Slinger", 1, loc(5, 2));
	s.units.erase(loc(5, 2));
	replay rec;
	rec.add_recruit(0, loc(2, 1));
	random_source_scope source(&rec);
	// Fills all four castle hexes from the same unit object. The last flag asks for full movement,
	// where the table test, leaving it out, expects 0.
	for(const loc& c : {loc(1, 0), loc(0, 1), loc(2, 1), loc(1, 2)}) {
		loc where = c;
		EXPECT_EQ(recruit_unit(*s.map, 1, s.units, recruit, where, false, true, true), "");
		EXPECT_EQ(s.units.find(where)->second.movement_left(), recruit.total_movement());
	}
	loc where(2, 1);
	EXPECT_EQ(recruit_unit(*s.map, 1, s.units, recruit, where),
		"There are no vacant castle tiles in which to recruit a unit.");
}

// Records a live recruit first, then replays the same command with a matching and a changed unit.
TEST(recruit_unit, keeps_the_checksum_live_and_stops_a_replay_that_differs)
{
	recording_events events;
	path_scenario s(castle_board());
	s.place("Vell Spearhand", 1, loc(1, 1), "canrecruit=yes");
	unit recruit = s.place("Vell Slinger", 1, loc(5, 2));
	s.units.erase(loc(5, 2));
	replay rec;
	config* cmd = nullptr;
	{
		rec.add_recruit(0, loc(2, 1));
		random_source_scope source(&rec);
		get_random(); // the recruit's own draw (traits)
		loc where(2, 1);
		EXPECT_EQ(recruit_unit(*s.map, 1, s.units, recruit, where), "");
		// The pointer stays usable after the block because the replay outlives it; only the random
		// source scope ends here.
		cmd = rec.command_list().back();
	}
	ASSERT_NE(cmd, nullptr);
	const config* results = cmd->child("random")->child("results");
	ASSERT_NE(results, nullptr);
	EXPECT_EQ((*results)["checksum"].str(), get_checksum(recruit));

	// Replaying: the same unit passes, another one stops the replay.
	random_source replaying;
	replaying.set_command(cmd);
	random_source_scope source(&replaying);
	get_random();
	loc where(1, 2);
	EXPECT_EQ(recruit_unit(*s.map, 1, s.units, recruit, where), "");
	// Set again before each further compared recruit, so that the draw and the stored checksum are
	// read from the command's start.
	replaying.set_command(cmd);
	get_random();
	// Changes the unit's checksum while the command still stores the old one.
	recruit.set_experience(7);
	where = loc(1, 0);
	korvane::test::captured_log log;
	EXPECT_THROW(
		{
			try {
				// The inner handler checks the text and rethrows, so that EXPECT_THROW still sees
				// the exception.
				recruit_unit(*s.map, 1, s.units, recruit, where);
			} catch(const replay::error& e) {
				EXPECT_STREQ(e.what(), "OOS while recruiting.");
				throw;
			}
		},
		replay::error);
	EXPECT_NE(log.str().find("SYNC: In recruit Vell Slinger: has checksum"), std::string::npos);
	// A scenario recall never compares.
	where = loc(0, 1);
	// The unit still differs from the recorded one; the last flag is what lets it pass.
	EXPECT_EQ(recruit_unit(*s.map, 1, s.units, recruit, where, false, true, false, true), "");
	// Ignoring replay errors lets the recruit stand.
	s.units.erase(loc(0, 1));
	replaying.set_command(cmd);
	get_random();
	game_config::ignore_replay_errors = true;
	EXPECT_EQ(recruit_unit(*s.map, 1, s.units, recruit, where), "");
	// A global setting, put back so that later tests in this process compare again.
	game_config::ignore_replay_errors = false;
}

TEST(castle_connected, castle_hexes_only_up_to_a_hundred_steps)
{
	path_scenario s(castle_board());
	EXPECT_TRUE(castle_connected(*s.map, loc(1, 1), loc(0, 1)));
	// A castle hex, but cut off by grass; the next two are a grass hex and one off the map.
	EXPECT_FALSE(castle_connected(*s.map, loc(1, 1), loc(5, 1)));
	EXPECT_FALSE(castle_connected(*s.map, loc(1, 1), loc(3, 1)));
	EXPECT_FALSE(castle_connected(*s.map, loc(1, 1), loc(-1, 1)));

	// A castle line from a keep at its start: a route of at most 100 hexes, the keep included.
	std::vector<std::string> cells(103, "Ch");
	cells[0] = "Kh";
	path_scenario line(korvane::test::board_text({cells}));
	// Hexes 0 to 99 make 100, just within the limit; reaching 100 takes 101. The line is 103 long,
	// so that hex exists and only the distance rules it out.
	EXPECT_TRUE(castle_connected(*line.map, loc(0, 0), loc(99, 0)));
	EXPECT_FALSE(castle_connected(*line.map, loc(0, 0), loc(100, 0)));
}

TEST(find_leader, first_recruiting_unit_of_the_side_in_hex_order)
{
	path_scenario s(korvane::test::plain_board_text(5, 5));
	// Placed first but sorted later: x is compared before y, so (2,4) precedes (3,0). The unit at
	// (0,0) would come earlier still, but cannot recruit.
	s.place("Vell Spearhand", 1, loc(3, 0), "canrecruit=yes");
	s.place("Vell Spearhand", 1, loc(2, 4), "canrecruit=yes");
	s.place("Vell Spearhand", 1, loc(0, 0));
	s.place("Ysk Husk", 2, loc(1, 1));
	EXPECT_EQ(find_leader(s.units, 1)->first, loc(2, 4));
	EXPECT_EQ(find_leader(s.units, 2), s.units.end());
	const unit_map& cu = s.units;
	EXPECT_EQ(find_leader(cu, 1)->first, loc(2, 4));
}

} // namespace
