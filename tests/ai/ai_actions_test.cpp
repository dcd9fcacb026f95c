// The checked actions on the actions board: each case is played, checked, and
// its recorded stream played back on a fresh board to the same state.

#include "ai/ai_interface.hpp"

#include "ai/sample_ai.hpp"
#include "map/map.hpp"
#include "rules/actions.hpp"
#include "rules/battle_context.hpp"
#include "rules/command_disabler.hpp"
#include "rules/end_level_exception.hpp"
#include "serialization/parser.hpp"
#include "support/ai_game.hpp"
#include "support/ai_units_kvl.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace korvane::test;

/** A unit whose description names its type and hex. */
std::string named_unit_kvl(const std::string& type, int side, int x, int y, const std::string& extra = "")
{
	return unit_kvl(type, side, x, y,
		"description=" + type + " " + std::to_string(x) + "," + std::to_string(y) + "\n" + extra);
}

const std::string immobile = "[modifications]\n[object]\n[effect]\napply_to=movement\nset=0\n[/effect]\n"
							 "[/object]\n[/modifications]\n";

/** The actions board with @a units_kvl added and side @a village_side (1-based, 0: none) owning 3,3. */
config board_level(const std::string& units_kvl, int village_side = 0)
{
	config level = ai_fixture("actions.cfg");
	config units;
	read_kvl_string(units, units_kvl);
	for(const config* u : units.get_children("unit")) {
		level.add_child("unit", *u);
	}
	if(village_side > 0) {
		// Sides are counted from 1 and the list from 0, so village_side 2 takes the element at 1.
		config& v = level.get_children("side")[static_cast<std::size_t>(village_side - 1)]->add_child("village");
		v["x"] = "3";
		v["y"] = "3";
	}
	return level;
}

/** Counts the generic events it hears, by name. */
struct counting_observer : events::observer
{
	std::map<std::string, int> heard;
	/** Whether the player's commands were disabled at every event. */
	bool disabled = true;
	void handle_generic_event(const std::string& name) override
	{
		++heard[name];
		// One event heard with commands enabled turns this false for good; with no event it stays
		// true, so the tests check the counts as well.
		disabled = disabled && commands_disabled() > 0;
	}
};

// Counts the recorded commands that hold a child of this tag. It reads the shared recorder, so an
// exact count needs a recorder that held no such command when the case began.
int count_commands(const std::string& tag)
{
	int n = 0;
	for(const config* c : recorder.command_list()) {
		n += c->child(tag) != nullptr ? 1 : 0;
	}
	return n;
}

// One move and what it must leave behind. The unit follows routes computed before late_units are
// placed, so a row can put something in the way that the route did not foresee.
struct move_case
{
	const char* name;
	std::string units;
	/** Put on the board after the move maps were computed. */
	std::string late_units;
	int village_side;
	map_location from, to;
	bool and_stop;
	map_location end;
	// -1 skips the look at the unit, for the row that has none.
	int moves_left;
	// Both the move command and the ai_unit_moved event are expected once when true and not at all
	// when false.
	bool recorded;
	/** 1-based side owning 3,3 afterwards (0 none), -1 not checked. */
	int village_after;
};

const std::string drover = "Vell Drover";
/** A wader hiding in the swamp at 5,4 (it hides from its first turn on). */
const std::string hidden_wader = named_unit_kvl("Ysk Drowned", 2, 5, 4, "[status]\nhides=yes\n[/status]\n");

// The drover starts with 5 moves and pays 1 for a hex on these routes: three hexes from 2,7 to 2,4
// leave 2, and stopping at 2,5 leaves 3. An ambush, a zone of control and taking a village each
// leave 0. With a friend on 4,3 the ambushed drover ends on 4,2 with 4, having paid for the one
// hex it kept.
const move_case move_cases[] = {
	{"along its route", named_unit_kvl(drover, 1, 2, 7), "", 0, hex(2, 7), hex(2, 4), false, hex(2, 4), 2, true, -1},
	{"onto its own hex", named_unit_kvl(drover, 1, 2, 7), "", 0, hex(2, 7), hex(2, 7), false, hex(2, 7), 5, false, -1},
	{"onto its own hex and stop", named_unit_kvl(drover, 1, 2, 7), "", 0, hex(2, 7), hex(2, 7), true, hex(2, 7), 0,
		false, -1},
	// A unit that ends short of a taken hex keeps what a walk to where it ended leaves it: so does its replay.
	{"onto a unit: the last free hex before it",
		named_unit_kvl(drover, 1, 2, 7) + named_unit_kvl("Vell Spearhand", 1, 2, 4), "", 0, hex(2, 7), hex(2, 4), false,
		hex(2, 5), 3, true, -1},
	{"every hex of the route taken: stays, records nothing",
		named_unit_kvl(drover, 1, 2, 7) + named_unit_kvl("Vell Spearhand", 1, 2, 6)
			+ named_unit_kvl("Vell Spearhand", 1, 2, 5) + named_unit_kvl("Vell Spearhand", 1, 2, 4),
		"", 0, hex(2, 7), hex(2, 4), false, hex(2, 7), 5, false, -1},
	{"ambushed by a hidden wader", named_unit_kvl(drover, 1, 4, 1) + hidden_wader, "", 0, hex(4, 1), hex(4, 6), false,
		hex(4, 3), 0, true, -1},
	{"stopped on a friend's hex: walks back", named_unit_kvl(drover, 1, 4, 1) + hidden_wader,
		named_unit_kvl("Vell Spearhand", 1, 4, 3), 0, hex(4, 1), hex(4, 6), false, hex(4, 2), 4, true, -1},
	{"a zone of control stops a walker", named_unit_kvl(drover, 1, 2, 2), named_unit_kvl("Ysk Hollow", 2, 3, 4), 0,
		hex(2, 2), hex(2, 7), false, hex(2, 3), 0, true, -1},
	{"a skirmisher slips past", named_unit_kvl("Vell Outrider", 1, 2, 2), named_unit_kvl("Ysk Hollow", 2, 3, 4), 0,
		hex(2, 2), hex(2, 7), false, hex(2, 7), 3, true, -1},
	{"an unowned village is taken and ends the move", named_unit_kvl(drover, 1, 3, 6), "", 0, hex(3, 6), hex(3, 3),
		false, hex(3, 3), 0, true, 1},
	{"an own village keeps the movement", named_unit_kvl(drover, 1, 3, 6), "", 1, hex(3, 6), hex(3, 3), false,
		hex(3, 3), 2, true, 1},
	{"an enemy's village is taken from it", named_unit_kvl(drover, 1, 3, 6), "", 2, hex(3, 6), hex(3, 3), false,
		hex(3, 3), 0, true, 1},
	{"a hex it cannot reach: not moved", named_unit_kvl(drover, 1, 2, 7), "", 0, hex(2, 7), hex(8, 1), false, hex(2, 7),
		5, false, -1},
	{"no unit there", "", "", 0, hex(7, 3), hex(7, 4), false, hex(7, 3), -1, false, -1},
	{"a unit of movement 0 stays, marked not moved", named_unit_kvl("Vell Spearhand", 1, 6, 7, immobile), "", 0,
		hex(6, 7), hex(6, 7), true, hex(6, 7), 0, false, -1},
};

// Plays each row on a board of its own, then replays the recorded commands from the row's starting
// level and compares the two states as text.
TEST(ai_actions, moves)
{
	for(const move_case& c : move_cases) {
		SCOPED_TRACE(c.name);
		// The replay level holds the late units from the start, because placing them on the live
		// board is no recorded command.
		const config level = board_level(c.units + c.late_units, c.village_side);
		ai_board board(board_level(c.units, c.village_side));
		ai2 ai(board.info(1));
		counting_observer obs;
		ai.unit_moved().attach_handler(&obs);

		ai_interface::possible_moves moves;
		ai_interface::move_map srcdst, dstsrc;
		ai.calculate_possible_moves(moves, srcdst, dstsrc, false);
		config late;
		read_kvl_string(late, c.late_units);
		for(const config* u : late.get_children("unit")) {
			board.place(*u, map_location::from_config(*u));
		}

		const map_location end =
			c.and_stop ? ai.move_unit_and_stop(c.from, c.to, moves) : ai.move_unit(c.from, c.to, moves);
		EXPECT_EQ(end, c.end);
		const unit_map::const_iterator u = board.units.find(end);
		// ASSERT_NE leaves the whole test when the unit is gone, which also guards the use of u
		// further down: the rows that stop on their own hex all have moves_left at 0.
		if(c.moves_left >= 0) {
			ASSERT_NE(u, board.units.end());
			EXPECT_EQ(u->second.movement_left(), c.moves_left);
		}
		if(c.and_stop && c.from == c.to) {
			EXPECT_EQ(u->second.get_state("not_moved"), "yes");
		}
		EXPECT_EQ(count_commands("move"), c.recorded ? 1 : 0);
		EXPECT_EQ(obs.heard["ai_unit_moved"], c.recorded ? 1 : 0);
		// obs.disabled speaks of the time of the event, commands_disabled of the time after the
		// call: the block must be up for the first and released for the second.
		EXPECT_TRUE(obs.disabled);
		EXPECT_EQ(commands_disabled(), 0);
		if(c.village_after >= 0) {
			// village_owner counts sides from 0 and gives -1 for none, so adding 1 matches the
			// table's 0 for none and 1 for side 1.
			EXPECT_EQ(village_owner(hex(3, 3), board.teams) + 1, c.village_after);
		}
		const config commands = recorder.get_commands();
		const std::string live = board.state_text();
		// Rows that record no move are compared too, so a change the stream does not carry shows
		// up as a difference in the state text.
		EXPECT_EQ(replay_side_commands(level, commands, 1), live);
	}
}

/** The fight numbers' choice of weapons for the attack from @a from on @a to. */
std::pair<int, int> chosen_weapons(ai_board& board, const map_location& from, const map_location& to)
{
	// No weapon is passed, so the fight numbers pick one for each side; the pair holds the
	// attacker's first, then the defender's.
	battle_context bc(*board.map, board.teams, board.units, *board.status, board.data(), from, to);
	return {bc.get_attacker_stats().attack_num, bc.get_defender_stats().attack_num};
}

struct attack_case
{
	const char* name;
	std::string units;
	/** -2: the fight numbers' choice; -3: that choice, by a unit that has spent its attack. */
	int weapon;
	bool fought;
	bool recorded;
	/** [choose] commands recorded (advancements). */
	int choices;
};

// Every row but the plain one and the advancing one is refused, and a refused fight must leave no
// event, no command and the attack unspent.
const attack_case attack_cases[] = {
	{"a plain attack", named_unit_kvl("Vell Spearhand", 1, 4, 4) + named_unit_kvl("Ysk Hollow", 2, 4, 5), -2, true,
		true, 0},
	// A fight the stream would not hold is no fight: the peers could not follow it.
	{"a negative weapon is refused", named_unit_kvl("Vell Spearhand", 1, 4, 4) + named_unit_kvl("Ysk Hollow", 2, 4, 5),
		-1, false, false, 0},
	{"a stoned defender",
		named_unit_kvl("Vell Spearhand", 1, 4, 4)
			+ named_unit_kvl("Ysk Hollow", 2, 4, 5, "[status]\nstoned=yes\n[/status]\n"),
		-2, false, false, 0},
	{"an attacker without attacks left",
		named_unit_kvl("Vell Spearhand", 1, 4, 4) + named_unit_kvl("Ysk Hollow", 2, 4, 5), -3, false, false, 0},
	{"a weapon the attacker lacks", named_unit_kvl("Vell Spearhand", 1, 4, 4) + named_unit_kvl("Ysk Hollow", 2, 4, 5),
		7, false, false, 0},
	{"the attacker advances",
		named_unit_kvl(drover, 1, 4, 4, "experience=19\n") + named_unit_kvl("Ysk Hollow", 2, 4, 5), -2, true, true, 1},
};

TEST(ai_actions, attacks)
{
	for(const attack_case& c : attack_cases) {
		SCOPED_TRACE(c.name);
		// Restarts std::rand for each row, so a row's result does not depend on how much the rows
		// before it used.
		std::srand(3);
		const config level = board_level(c.units);
		ai_board board(level);
		ai2 ai(board.info(1));
		counting_observer obs;
		ai.enemy_attacked().attach_handler(&obs);
		// Chosen before the -3 row loses its attack, so that row is refused for the missing attack
		// and not for a missing weapon.
		const std::pair<int, int> weapons = chosen_weapons(board, hex(4, 4), hex(4, 5));
		// -2 and -3 take the chosen weapon; -1 and 7 go through unchanged to be refused.
		const int weapon = c.weapon <= -2 ? weapons.first : c.weapon;
		if(c.weapon == -3) {
			board.units.find(hex(4, 4))->second.set_attacks(0);
		}
		// Read after set_attacks, so the -3 row expects 0 to stay 0.
		const int before = board.units.find(hex(4, 4))->second.attacks_left();

		ai.attack_enemy(hex(4, 4), hex(4, 5), weapon, weapons.second);
		EXPECT_EQ(commands_disabled(), 0);
		const unit_map::const_iterator u = board.units.find(hex(4, 4));
		// The attacker may have died in the fight, and then there is nothing to check on it.
		if(u != board.units.end()) {
			EXPECT_EQ(u->second.attacks_left(), c.fought ? before - 1 : before);
			if(c.choices > 0) {
				EXPECT_EQ(u->second.type_id(), "Vell Spearhand");
			}
		}
		EXPECT_EQ(obs.heard["ai_enemy_attacked"], c.fought ? 1 : 0);
		EXPECT_TRUE(obs.disabled);
		EXPECT_EQ(count_commands("attack"), c.recorded ? 1 : 0);
		EXPECT_EQ(count_commands("choose"), c.choices);
		EXPECT_EQ(replay_side_commands(level, recorder.get_commands(), 1), board.state_text());
	}
}

// The attack event ends the level in the middle of attack_enemy. The end has to reach the caller
// as an exception, but only after the advancement has been recorded and the block on commands
// lifted.
TEST(ai_actions, an_attack_that_ends_the_scenario_passes_the_end_on)
{
	const std::string ends = "[event]\nname=attack\n[endlevel]\nresult=victory\n[/endlevel]\n[/event]\n";
	config level =
		board_level(named_unit_kvl(drover, 1, 4, 4, "experience=19\n") + named_unit_kvl("Ysk Hollow", 2, 4, 5));
	config events;
	read_kvl_string(events, ends);
	level.add_child("event", *events.child("event"));
	ai_board board(level);
	ai2 ai(board.info(1));
	const std::pair<int, int> weapons = chosen_weapons(board, hex(4, 4), hex(4, 5));
	EXPECT_THROW(ai.attack_enemy(hex(4, 4), hex(4, 5), weapons.first, weapons.second), end_level_exception);
	EXPECT_EQ(commands_disabled(), 0);
	// The advancement is recorded before the end goes on, as the replay expects it.
	EXPECT_EQ(count_commands("choose"), 1);
}

struct recruit_case
{
	const char* name;
	std::string type;
	int gold;
	/** Where the leader stands (1-based); its keep is 1,1. */
	map_location leader;
	bool recruited;
};

// A refused row departs from the first in the type, in type and gold, or in the leader's hex. A
// drover costs 8, so 20 gold become 12.
const recruit_case recruit_cases[] = {
	{"a type of the side's list", "Vell Drover", 20, hex(1, 1), true},
	{"a type not in the list", "Vell Outrider", 20, hex(1, 1), false},
	{"a type dearer than the gold", "Vell Spearhand", 10, hex(1, 1), false},
	{"the leader away from its keep", "Vell Drover", 20, hex(4, 4), false},
};

TEST(ai_actions, recruits)
{
	for(const recruit_case& c : recruit_cases) {
		SCOPED_TRACE(c.name);
		config level = board_level("");
		config& side = *level.get_children("side")[0];
		side["gold"] = std::to_string(c.gold);
		// map_location counts from 0 and the level from 1: hex(4, 4) holds 3,3 and is written back
		// as 4,4.
		side["x"] = std::to_string(c.leader.x + 1);
		side["y"] = std::to_string(c.leader.y + 1);
		ai_board board(level);
		ai2 ai(board.info(1));
		counting_observer obs;
		ai.unit_recruited().attach_handler(&obs);
		const std::size_t units_before = board.units.size();

		EXPECT_EQ(ai.recruit(c.type), c.recruited);
		EXPECT_EQ(board.units.size(), units_before + (c.recruited ? 1 : 0));
		EXPECT_EQ(board.teams[0].gold(), c.recruited ? c.gold - 8 : c.gold);
		EXPECT_EQ(obs.heard["ai_unit_recruited"], c.recruited ? 1 : 0);
		EXPECT_EQ(count_commands("recruit"), c.recruited ? 1 : 0);
		EXPECT_EQ(replay_side_commands(level, recorder.get_commands(), 1), board.state_text());
	}
}

/** The destinations of the unit at @a from in @a srcdst, sorted. */
std::vector<map_location> destinations(const ai_interface::move_map& srcdst, const map_location& from)
{
	std::vector<map_location> out;
	const auto range = srcdst.equal_range(from);
	for(auto it = range.first; it != range.second; ++it) {
		out.push_back(it->second);
	}
	return out;
}

bool reaches(const ai_interface::move_map& srcdst, const map_location& from, const map_location& to)
{
	const std::vector<map_location> d = destinations(srcdst, from);
	return std::find(d.begin(), d.end(), to) != d.end();
}

TEST(ai_actions, own_move_maps)
{
	// The outrider has all its moves and the drover 2 left. The spearhand on 5,7 takes up a hex
	// next to the outrider, and the unit of side 3 is an ally's, which must stay out of side 1's
	// own maps.
	config level = board_level(named_unit_kvl("Vell Outrider", 1, 5, 6) + named_unit_kvl(drover, 1, 3, 7, "moves=2\n")
							   + named_unit_kvl("Vell Spearhand", 1, 5, 7) + named_unit_kvl("Vell Spearhand", 3, 2, 7));
	config& ally = *level.get_children("side")[2];
	config& village = ally.add_child("village");
	village["x"] = "6";
	village["y"] = "5";
	ai_board board(level);
	ai2 ai(board.info(1));
	ai_interface::possible_moves moves;
	ai_interface::move_map srcdst, dstsrc;
	ai.calculate_possible_moves(moves, srcdst, dstsrc, false);

	EXPECT_TRUE(reaches(srcdst, hex(5, 6), hex(5, 6))) << "a unit that has not moved may stay";
	EXPECT_FALSE(reaches(srcdst, hex(3, 7), hex(3, 7))) << "a unit that moved may not";
	// Two moves carry the drover from 3,7 to 3,5, two hexes away; 3,4 would take a third.
	EXPECT_TRUE(reaches(srcdst, hex(3, 7), hex(3, 5)));
	EXPECT_FALSE(reaches(srcdst, hex(3, 7), hex(3, 4))) << "beyond its movement left";
	EXPECT_FALSE(reaches(srcdst, hex(5, 6), hex(5, 7))) << "onto another unit";
	EXPECT_FALSE(reaches(srcdst, hex(5, 6), hex(6, 5))) << "an ally's village";
	EXPECT_TRUE(reaches(srcdst, hex(5, 6), hex(3, 3))) << "an unowned village";
	EXPECT_EQ(moves.count(hex(2, 7)), 0u) << "the ally's unit";
	for(const auto& m : srcdst) {
		EXPECT_EQ(dstsrc.count(m.second), dstsrc.count(m.second));
		bool mirrored = false;
		const auto range = dstsrc.equal_range(m.second);
		for(auto it = range.first; it != range.second; ++it) {
			mirrored = mirrored || it->second == m.first;
		}
		EXPECT_TRUE(mirrored) << m.first << " -> " << m.second;
	}

	const std::set<map_location> avoid{hex(3, 5)};
	ai_interface::possible_moves moves2;
	ai_interface::move_map srcdst2, dstsrc2;
	// The last three arguments ask for the own side, full movement, and no moves onto the hexes of
	// avoid. With full movement the drover gets to 3,4 in spite of its 2 moves left, and the
	// ally's unit is taken in too.
	ai.calculate_possible_moves(moves2, srcdst2, dstsrc2, false, true, &avoid);
	EXPECT_FALSE(reaches(srcdst2, hex(3, 7), hex(3, 5))) << "a removed destination";
	EXPECT_TRUE(reaches(srcdst2, hex(3, 7), hex(3, 4))) << "full movement assumed";
	EXPECT_TRUE(reaches(srcdst2, hex(2, 7), hex(2, 6))) << "the ally's unit with full movement assumed";
	EXPECT_EQ(board.units.find(hex(3, 7))->second.movement_left(), 2) << "movement restored";
}

// calculate_full_moves may reuse the paths handed to remember_pass_paths, and this must not change
// the result. The plain calculation gives the maps to match, on the same board, before and after a
// move.
TEST(ai_actions, full_move_maps_with_the_pass_paths_are_the_plain_ones)
{
	// The drover has spent moves, so its routes in the pass are too short for full movement and
	// cannot stand in for a fresh search.
	config level = board_level(named_unit_kvl("Vell Outrider", 1, 5, 6) + named_unit_kvl(drover, 1, 3, 7, "moves=2\n")
							   + named_unit_kvl("Vell Spearhand", 1, 5, 7) + named_unit_kvl("Vell Spearhand", 3, 2, 7));
	ai_board board(level);
	ai2 ai(board.info(1));
	// The maps as a plain full-movement calculation makes them.
	const auto full = [&] {
		ai_interface::possible_moves moves;
		std::pair<ai_interface::move_map, ai_interface::move_map> maps;
		ai.calculate_possible_moves(moves, maps.first, maps.second, false, true);
		return maps;
	};
	const auto shared = [&] {
		ai_interface::possible_moves moves;
		std::pair<ai_interface::move_map, ai_interface::move_map> maps;
		ai.calculate_full_moves(moves, maps.first, maps.second);
		return maps;
	};

	ai_interface::possible_moves pass;
	ai_interface::move_map srcdst, dstsrc;
	ai.calculate_possible_moves(pass, srcdst, dstsrc, false);
	ai.remember_pass_paths(&pass);
	EXPECT_EQ(shared(), full()) << "units with all their moves take their routes from the pass";

	// After a move the moved unit searches afresh, the others as before.
	ai.move_unit(hex(3, 7), hex(3, 6), pass);
	// Without a move that went through, the second comparison would only repeat the first.
	ASSERT_EQ(board.units.count(hex(3, 6)), 1u);
	EXPECT_EQ(shared(), full()) << "after a move";
	// pass is declared after ai and so destroyed before it; nullptr takes the pointer back while
	// pass still exists.
	ai.remember_pass_paths(nullptr);
}

TEST(ai_actions, enemy_move_maps)
{
	// The hollow has 0 moves left and the wader hides: the enemy maps must ignore the first and
	// respect the second.
	const config level = board_level(named_unit_kvl("Ysk Hollow", 2, 6, 2, "moves=0\n") + hidden_wader);
	ai_board board(level);
	ai2 ai(board.info(1));
	ai_interface::possible_moves moves;
	ai_interface::move_map srcdst, dstsrc;
	ai.calculate_possible_moves(moves, srcdst, dstsrc, true);
	EXPECT_TRUE(reaches(srcdst, hex(6, 2), hex(6, 2)));
	EXPECT_TRUE(reaches(srcdst, hex(6, 2), hex(6, 5))) << "the enemies move at full movement";
	EXPECT_EQ(board.units.find(hex(6, 2))->second.movement_left(), 0) << "movement restored";
	EXPECT_EQ(moves.count(hex(5, 4)), 0u) << "a hidden enemy is unseen";
	EXPECT_EQ(moves.count(hex(1, 1)), 0u) << "the own side's units";

	ai_interface::possible_moves all;
	ai_interface::move_map srcdst_all, dstsrc_all;
	// The first flag asks for the enemies and the last is see_all, with which the hidden wader
	// gets its entry.
	ai.calculate_moves(board.units, all, srcdst_all, dstsrc_all, true, false, nullptr, true);
	EXPECT_EQ(all.count(hex(5, 4)), 1u) << "seen with see_all";
}

} // namespace
