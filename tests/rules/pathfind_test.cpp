/*
 * Checks the movement rules on small boards written as text: the price of a step, the hexes a unit
 * can reach, the reuse of an earlier reach, the turns a route takes and the free hex near a place.
 * Each test builds a path_scenario, which holds the map, units and teams, and hands these to the
 * calculators and searches. Two searches written out here, one best-first and one recursive, are
 * the yardstick for paths on random boards. Where a unit's hiding changes after a question has
 * been asked, unit::clear_visibility_caches() must run before the next one.
 */
#include "rules/pathfind.hpp"

#include "base/kvl_exception.hpp"
#include "map/astar.hpp"
#include "support/path_scenario.hpp"
#include "units/unit_queries.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <queue>
#include <random>
#include <sstream>

namespace {

using korvane::test::path_scenario;
typedef map_location loc;

std::string board(const std::vector<std::vector<std::string>>& rows)
{
	return korvane::test::board_text(rows);
}

std::string plain_board(int w, int h)
{
	return korvane::test::plain_board_text(w, h);
}

// A step that cannot be taken is priced at exactly this value. It is a whole number that a double
// stores without rounding, so EXPECT_EQ can compare it.
const double no_path = 42424242.0;

// Step costs

struct cost_case
{
	const char* name;
	loc target;
	// Cost of the route before this step, summed over its turns. With 5 moves a turn, 8 means one
	// turn gone and 3 points of the next, so 2 are left.
	double so_far;
	bool is_dst;
	double expected;
};

TEST(shortest_path_calculator, prices_terrain_waste_zones_and_blocks)
{
	// Row 0: grass, mountains (3), deep water; an enemy at (4,3) holds (3,3),
	// (4,2), (5,3)... in its zone; (6,0) is shrouded for side 1.
	path_scenario s(board({{"Gg", "Mm", "Wo", "Gg", "Gg", "Gg", "Gg"}, {"Gg", "Gg", "Gg", "Gg", "Gg", "Gg", "Gg"},
		{"Gg", "Gg", "Gg", "Mm", "Gg", "Gg", "Gg"}, {"Gg", "Gg", "Gg", "Gg", "Gg", "Gg", "Gg"}}));
	// The reference is used again for the emergency calculator, after two more units have been
	// placed, so the unit store must not move its units on insertion.
	const unit& walker = s.place("Vell Spearhand", 1, loc(0, 0)); // walker, 5 moves
	s.place("Ysk Hollow", 2, loc(4, 3));
	s.teams[0].set_shroud(true);
	for(int x = 0; x < 7; ++x) {
		for(int y = 0; y < 4; ++y) {
			if(x != 6 || y != 0) {
				s.teams[0].clear_shroud(loc(x, y));
			}
		}
	}
	const shortest_path_calculator calc(walker, s.teams[0], s.units, s.teams, *s.map);
	// Waste is what remains of a turn when the next hex does not fit into it. At 3 spent of 5, 2
	// are left and the mountain's 3 do not fit: 2 + 3 = 5. At 2 spent, 3 are left and the price is
	// a bare 3. In a zone the whole turn's 5 replaces the terrain's cost, and waste still comes on
	// top: 2 + 5 = 7.
	const cost_case cases[] = {
		{"a plain step", loc(0, 1), 0, false, 1},
		{"2 moves left and a hex of 3 cost 5", loc(1, 0), 3, false, 5},
		{"enough moves left: no waste", loc(1, 0), 2, false, 3},
		{"a spent turn wastes nothing more", loc(1, 0), 5, false, 3},
		{"into the next turn: 2 of 5 left", loc(1, 0), 8, false, 5},
		{"an exact multiple leaves a whole turn", loc(1, 0), 10, false, 3},
		{"a zone of control costs a whole turn", loc(3, 3), 0, false, 5},
		{"a zone of control and waste", loc(3, 2), 3, false, 5 + 2},
		{"no zone of control at the destination", loc(3, 3), 0, true, 1},
		{"the destination with waste", loc(3, 2), 3, true, 2 + 3},
		{"a visible enemy blocks", loc(4, 3), 0, true, no_path},
		{"terrain above the total movement", loc(2, 0), 0, false, no_path},
		{"shroud", loc(6, 0), 0, false, no_path},
	};
	for(const cost_case& c : cases) {
		// The step's origin is (0,0) throughout, though targets such as (4,3) are not next to it:
		// the expected prices hang on the target, the cost so far and the destination flag.
		EXPECT_EQ(calc.cost(loc(0, 0), c.target, c.so_far, c.is_dst), c.expected) << c.name;
	}

	// A skirmisher pays the terrain only; a hidden enemy neither blocks nor holds a zone.
	const unit& rider = s.place("Vell Outrider", 1, loc(0, 3));
	const shortest_path_calculator skirmish(rider, s.teams[0], s.units, s.teams, *s.map);
	EXPECT_EQ(skirmish.cost(loc(2, 3), loc(3, 3), 0, false), 1);

	// This calculator is given neither the units nor the teams, so the enemy's hex and the
	// shrouded hex both cost the bare 1 of grass. Deep water comes back as ten million, below
	// no_path.
	const emergency_path_calculator emergency(walker, *s.map);
	EXPECT_EQ(emergency.cost(loc(0, 0), loc(4, 3), 0, false), 1);
	EXPECT_EQ(emergency.cost(loc(0, 0), loc(2, 0), 0, false), 10000000);
	EXPECT_EQ(emergency.cost(loc(0, 0), loc(6, 0), 0, false), 1);
}

TEST(shortest_path_calculator, hidden_enemies_and_sides_beyond_the_list)
{
	path_scenario s(board({{"Gg", "Gg", "Gg^Ff", "Gg"}}));
	unit& walker = s.place("Vell Spearhand", 2, loc(0, 0));
	unit& hider = s.place("Vell Slinger", 1, loc(2, 0)); // hides in forest
	hider.set_state("hides", "yes");
	const shortest_path_calculator calc(walker, s.teams[1], s.units, s.teams, *s.map);
	// Forest costs this walker 2, and the hider's hex is priced as if empty. The hex past it stays
	// at 1, as an unseen unit holds no zone. Once the hiding ends, the same two questions give
	// no_path and the whole turn's 5.
	EXPECT_EQ(calc.cost(loc(0, 0), loc(2, 0), 0, true), 2);
	EXPECT_EQ(calc.cost(loc(0, 0), loc(3, 0), 0, false), 1);
	hider.set_state("hides", "");
	// The cost calls above may have cached that the hider is unseen; without this the new state
	// could go unnoticed.
	unit::clear_visibility_caches();
	EXPECT_EQ(calc.cost(loc(0, 0), loc(2, 0), 0, true), no_path);
	EXPECT_EQ(calc.cost(loc(0, 0), loc(3, 0), 0, false), 5);

	// A unit whose side the list lacks has no enemies to be blocked by.
	walker.set_side(7);
	// The calculator was built while the unit was on side 2 and is not rebuilt, so it has to read
	// the side from the unit at each call. Side n stands at index n - 1 of the teams, which puts
	// both 7 and 0 outside the list.
	EXPECT_EQ(calc.cost(loc(0, 0), loc(2, 0), 0, true), 2);
	EXPECT_EQ(calc.cost(loc(0, 0), loc(3, 0), 0, false), 1);
	EXPECT_FALSE(enemy_zoc(*s.map, s.units, s.teams, loc(3, 0), s.teams[1], 7));
	EXPECT_FALSE(enemy_zoc(*s.map, s.units, s.teams, loc(3, 0), s.teams[1], 0));
}

TEST(shortest_path_calculator, terrain_below_one_is_a_data_error)
{
	// A worst-of alias list with nothing in it prices a terrain at 0.
	config terrain = korvane::test::filter_terrain_cfg();
	config& odd = terrain.add_child("terrain");
	odd["id"] = "nothing";
	odd["string"] = "Qq";
	odd["mvt_alias"] = "-";
	path_scenario s(board({{"Gg", "Qq"}}), "", &terrain);
	const unit& u = s.place("Vell Spearhand", 1, loc(0, 0));
	// Asserts the precondition: at a price of 1 or more the step below would have no reason to
	// throw, and the test would fail for a misleading cause.
	ASSERT_EQ(u.movement_cost(s.map->get_terrain(loc(1, 0))), 0);
	const shortest_path_calculator calc(u, s.teams[0], s.units, s.teams, *s.map);
	try {
		calc.cost(loc(0, 0), loc(1, 0), 0, false);
		// FAIL() records the failure and leaves the test; the handler below does not take it for
		// the expected error.
		FAIL() << "no exception";
	} catch(const tkvl_exception& e) {
		EXPECT_EQ(e.user_message.str(), "Terrain with a movement cost less than 1 encountered.");
		EXPECT_NE(e.dev_message.find("base_cost >= 1"), std::string::npos);
	}
}

// Reachable hexes

std::map<loc, int> move_lefts(const paths& p)
{
	// Drops the steps and keeps each hex's score, so that two searches compare with one map
	// equality, which also fails when a hex is reached by just one of them.
	std::map<loc, int> out;
	for(const auto& r : p.routes) {
		out[r.first] = r.second.move_left;
	}
	return out;
}

TEST(paths, no_moves_a_missing_unit_and_a_side_beyond_the_list)
{
	path_scenario s(plain_board(5, 5));
	unit& u = s.place("Vell Spearhand", 1, loc(2, 2), "moves=0");
	EXPECT_EQ(move_lefts(paths(*s.map, s.units, loc(2, 2), s.teams, false, false, s.teams[0])),
		(std::map<loc, int>{{loc(2, 2), 0}}));

	// Capture has to start before the call, and reading the text ends it, so the second check
	// starts its own. The two failures differ: a hex without a unit is reported on stderr, while a
	// side the teams do not cover gives an empty result in silence.
	testing::internal::CaptureStderr();
	EXPECT_TRUE(paths(*s.map, s.units, loc(0, 0), s.teams, false, false, s.teams[0]).routes.empty());
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "unit not found\n");

	u.set_side(3);
	testing::internal::CaptureStderr();
	EXPECT_TRUE(paths(*s.map, s.units, loc(2, 2), s.teams, false, false, s.teams[0], 2).routes.empty());
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(paths, a_stoned_unit_moves_only_in_later_turns)
{
	path_scenario s(plain_board(9, 3));
	unit& u = s.place("Vell Spearhand", 1, loc(0, 1));
	u.set_state("stoned", "yes");
	EXPECT_EQ(paths(*s.map, s.units, loc(0, 1), s.teams, false, false, s.teams[0]).routes.size(), 1u);
	const paths p(*s.map, s.units, loc(0, 1), s.teams, false, false, s.teams[0], 1);
	// Past the start, move_left is turns left times total movement plus the moves left in the
	// turn. The stoned unit has 0 now and 5 in the extra turn: (1,1) gives 0 * 5 + 4, (5,1) gives
	// 0, and (6,1) would need a sixth point.
	EXPECT_EQ(p.routes.at(loc(0, 1)).move_left, 0);
	EXPECT_EQ(p.routes.at(loc(1, 1)).move_left, 4); // next turn, one hex spent
	EXPECT_EQ(p.routes.at(loc(5, 1)).move_left, 0);
	EXPECT_EQ(p.routes.count(loc(6, 1)), 0u);
}

TEST(paths, routes_zones_of_control_skirmishers_and_enemies_on_a_data_map)
{
	path_scenario s(korvane::test::data_map_text("2p_river_ford.map"));
	// Open grass around (8,5)..(12,5) (0-based); an enemy at (10,3).
	const loc start(8, 5);
	s.place("Vell Spearhand", 1, start);
	s.place("Ysk Hollow", 2, loc(10, 3));
	const paths p(*s.map, s.units, start, s.teams, false, false, s.teams[0]);

	EXPECT_EQ(p.routes.at(start).move_left, 5);
	// steps_to lists the hexes walked before the target, the start included and the target left
	// out, so the start itself has no steps.
	EXPECT_TRUE(p.steps_to(start).empty());
	EXPECT_EQ(p.routes.count(loc(10, 3)), 0u) << "an enemy's hex is never a target";
	// (9,3) lies in the zone: entering ends the turn's movement, and the search
	// does not go on from it. Open grass beyond it is reached round the zone.
	const loc zone(9, 3);
	ASSERT_EQ(p.routes.count(zone), 1u);
	EXPECT_EQ(p.routes.at(zone).move_left, 0);
	EXPECT_EQ(p.routes.at(loc(8, 3)).move_left, 3);
	for(const auto& r : p.routes) {
		const std::vector<loc> steps = p.steps_to(r.first);
		for(std::size_t i = 1; i < steps.size(); ++i) {
			EXPECT_TRUE(hexes_adjacent(steps[i - 1], steps[i])) << r.first;
		}
		if(!steps.empty()) {
			EXPECT_EQ(steps.front(), start);
			EXPECT_TRUE(hexes_adjacent(steps.back(), r.first)) << r.first;
			// Begins at 1 to leave out the start, which may lie in a zone; the target is not among
			// the steps and may lie in one too. A zoned hex between them would be wrong, since it
			// has no moves left to go on with.
			for(std::size_t i = 1; i < steps.size(); ++i) {
				EXPECT_FALSE(enemy_zoc(*s.map, s.units, s.teams, steps[i], s.teams[0], 1)) << r.first;
			}
		}
	}

	// Ignoring the zone, or all units, the zone's hexes keep their moves.
	const paths ignore_zoc(*s.map, s.units, start, s.teams, true, false, s.teams[0]);
	// (9,3) is two hexes away, so 5 - 2 = 3 remain once the zone is ignored. That still leaves the
	// enemy's own hex closed; ignoring units opens it as well, with 5 - 3 = 2 remaining.
	EXPECT_EQ(ignore_zoc.routes.at(zone).move_left, 3);
	EXPECT_EQ(ignore_zoc.routes.count(loc(10, 3)), 0u);
	const paths ignore_units(*s.map, s.units, start, s.teams, false, false, s.teams[0], 0, false, true);
	EXPECT_EQ(ignore_units.routes.at(zone).move_left, 3);
	EXPECT_EQ(ignore_units.routes.at(loc(10, 3)).move_left, 2);

	// A skirmisher walks through the zone.
	s.place("Vell Outrider", 1, loc(8, 6));
	const paths rider(*s.map, s.units, loc(8, 6), s.teams, false, false, s.teams[0]);
	EXPECT_GT(rider.routes.at(zone).move_left, 0);
	EXPECT_GT(rider.routes.at(loc(10, 2)).move_left, 0);
	EXPECT_EQ(rider.routes.count(loc(10, 3)), 0u);
}

TEST(paths, a_hidden_enemy_neither_blocks_nor_holds_a_zone)
{
	path_scenario s(board({{"Gg", "Gg", "Gg^Ff", "Gg", "Gg", "Gg", "Gg"}}));
	s.place("Ysk Husk", 2, loc(0, 0));
	unit& hider = s.place("Vell Slinger", 1, loc(2, 0));
	hider.set_state("hides", "yes");
	unit::clear_visibility_caches();
	const paths p(*s.map, s.units, loc(0, 0), s.teams, false, false, s.teams[1]);
	// Walking into the hidden unit's hex and past it as if nobody stood there.
	EXPECT_EQ(p.routes.at(loc(1, 0)).move_left, 3);
	// This unit has 4 moves: the first grass hex leaves 3, the forest's 2 leave 1, and the last
	// grass hex uses it up.
	EXPECT_EQ(p.routes.at(loc(2, 0)).move_left, 1);
	EXPECT_EQ(p.routes.at(loc(3, 0)).move_left, 0);
	// Seen, it blocks and holds its zone.
	const paths seen(*s.map, s.units, loc(0, 0), s.teams, false, false, s.teams[1], 0, true);
	// The see-all flag overrides the hiding, though the unit's state is unchanged. On a board one
	// hex high there is no way round, so the search ends at (1,0), next to the enemy, with its
	// moves set to 0.
	EXPECT_EQ(seen.routes.count(loc(2, 0)), 0u);
	EXPECT_EQ(seen.routes.at(loc(1, 0)).move_left, 0);
}

TEST(paths, teleport_between_own_free_villages)
{
	// Side 2 holds three villages of the data map; a unit stands on (2,3).
	path_scenario s(korvane::test::data_map_text("2p_river_ford.map"));
	const loc home(1, 0), far(8, 5), taken(2, 3);
	for(const loc& v : {home, far, taken}) {
		ASSERT_TRUE(s.map->is_village(v)) << v;
		s.teams[1].get_village(v);
	}
	s.place("Ysk Barrowlord", 2, home, "moves=1");
	s.place("Ysk Husk", 2, taken);
	const paths walk(*s.map, s.units, home, s.teams, false, false, s.teams[1]);
	EXPECT_EQ(walk.routes.count(far), 0u);
	const paths tele(*s.map, s.units, home, s.teams, false, true, s.teams[1]);
	ASSERT_EQ(tele.routes.count(far), 1u);
	// A jump is priced by the terrain it lands on, like a step: the village costs 1 and takes the
	// unit's single move. The steps then hold just the hex left behind, though the two villages
	// are not adjacent.
	EXPECT_EQ(tele.routes.at(far).move_left, 0);
	EXPECT_EQ(tele.steps_to(far), (std::vector<loc>{home}));
	// The occupant is of the mover's own side. Friends can be walked through, but a jump needs an
	// empty village.
	EXPECT_EQ(tele.routes.count(taken), 0u) << "an occupied village is no target";

	// With a turn more, the search goes on from the far village.
	const paths later(*s.map, s.units, home, s.teams, false, true, s.teams[1], 1);
	// The jump takes the last move of this turn, so the step to (8,4) opens the extra one: 0 * 5 +
	// (5 - 1) = 4.
	EXPECT_EQ(later.routes.at(loc(8, 4)).move_left, 4);
	EXPECT_EQ(later.steps_to(loc(8, 4)), (std::vector<loc>{home, far}));
}

TEST(paths, extra_turns_and_the_units_own_hex)
{
	path_scenario s(board({{"Gg", "Gg", "Gg", "Gg", "Wo", "Gg", "Gg", "Gg", "Gg", "Gg", "Gg", "Gg"}}));
	s.place("Vell Spearhand", 1, loc(0, 0), "moves=3");
	const paths p(*s.map, s.units, loc(0, 0), s.teams, false, false, s.teams[0], 2);
	// Three moves reach (3,0) with nothing left of this turn and 2 turns in hand. The start's own
	// entry is counted differently: it holds the bare 3 moves without the 10 points of the extra
	// turns.
	EXPECT_EQ(p.routes.at(loc(3, 0)).move_left, 2 * 5 + 0);
	EXPECT_EQ(p.routes.count(loc(4, 0)), 0u) << "deep water costs more than a whole turn";
	// Mended: out and back would score 2 turns + 1 here; the entry keeps the moves left.
	EXPECT_EQ(p.routes.at(loc(0, 0)).move_left, 3);
	EXPECT_TRUE(p.steps_to(loc(0, 0)).empty());

	path_scenario open(plain_board(12, 1));
	open.place("Vell Spearhand", 1, loc(0, 0), "moves=3");
	const paths q(*open.map, open.units, loc(0, 0), open.teams, false, false, open.teams[0], 1);
	// The score falls by 1 per grass hex, across the turn's end too: (3,0) is 1 * 5 + 0 = 5 and
	// (4,0) is 0 * 5 + 4 = 4. There are 3 + 5 = 8 points to spend, so (8,0) is the last hex.
	EXPECT_EQ(q.routes.at(loc(3, 0)).move_left, 5);
	EXPECT_EQ(q.routes.at(loc(4, 0)).move_left, 4) << "one step beyond the moves: a turn later";
	EXPECT_EQ(q.routes.at(loc(8, 0)).move_left, 0);
	EXPECT_EQ(q.routes.count(loc(9, 0)), 0u);
}

TEST(paths, a_long_movement_searches_without_deep_recursion)
{
	// A snake of grass 2,000 hexes long: the search is as deep as the snake.
	const int w = 40, h = 101;
	std::vector<std::vector<std::string>> rows(h, std::vector<std::string>(w, "Gg"));
	for(int y = 1; y < h; y += 2) {
		for(int x = 0; x < w; ++x) {
			// Even rows are open; an odd row has a single gap, at the right end for y = 1, 5, 9
			// and so on, at the left end for y = 3, 7, 11. The way must cross the board along each
			// open row, and after the left gap of y = 99 it finishes at the right end of row 100.
			rows[y][x] = (y % 4 == 1 ? x == w - 1 : x == 0) ? "Gg" : "Xx";
		}
	}
	path_scenario s(board(rows));
	unit& u = s.place("Vell Spearhand", 1, loc(0, 0));
	config obj;
	read_kvl_string(obj, "[effect]\napply_to=movement\nset=100000\n[/effect]\n");
	u.add_modification("object", obj);
	// The effect sets the movement per turn; the moves of the present turn are set here, so the
	// whole snake fits into one turn.
	u.set_movement(100000);
	const paths p(*s.map, s.units, loc(0, 0), s.teams, false, false, s.teams[0]);
	const loc far(w - 1, h - 1);
	ASSERT_EQ(p.routes.count(far), 1u);
	// A grass step costs 1, and steps_to counts the start but not the target, so the number of
	// steps equals the moves spent.
	EXPECT_EQ(static_cast<int>(p.steps_to(far).size()), 100000 - p.routes.at(far).move_left);
}

// The reference: best-first over (turns left, moves left) with the same step rule.
std::map<loc, int> reference_search(const path_scenario& s, const unit& u, const loc& start, int turns, bool see_all)
{
	// Scores a hex as turns left * total + moves left and expands the highest score first. A step
	// lowers the score whether it is paid from this turn or opens a new one, so a hex taken from
	// the queue with its current value is settled.
	const int total = u.total_movement();
	std::map<loc, int> best;
	best[start] = u.movement_left();
	std::map<loc, long long> value;
	std::priority_queue<std::pair<long long, loc>> open;
	// The queue value includes the extra turns, while the start's entry in best leaves them out,
	// as paths does.
	value[start] = static_cast<long long>(turns) * total + u.movement_left();
	open.push({value[start], start});
	const team& own = s.teams[u.side() - 1];
	while(!open.empty()) {
		const auto top = open.top();
		open.pop();
		// An entry in the queue cannot be changed in place, so a better score is pushed as a
		// second one; the older no longer matches value and is dropped here.
		if(value[top.second] != top.first) {
			continue;
		}
		const int t = static_cast<int>(top.first / (total == 0 ? 1 : total));
		int m = static_cast<int>(top.first - static_cast<long long>(t) * total);
		int tt = t;
		// Splitting the score back fails for a unit with its full moves: 1 extra turn and 5 of 5
		// moves score 10, which would read as 2 turns and 0 moves. The start therefore takes its
		// numbers from the unit. Other hexes have paid for a step, so their moves stay below the
		// total.
		if(top.second == start) {
			tt = turns;
			m = u.movement_left();
		}
		map_location adj[6];
		hex_neighbours(top.second, adj);
		for(const loc& c : adj) {
			if(!s.map->on_board(c) || c == start) {
				continue;
			}
			const int cost = u.movement_cost(s.map->get_terrain(c));
			int nm, nt = tt;
			if(cost <= m) {
				nm = m - cost;
			} else if(tt >= 1 && cost <= total) {
				// What remains of the current turn is lost: with 2 moves and 1 turn left, a hex of
				// cost 3 leaves 0 turns and 5 - 3 = 2 moves.
				nt = tt - 1;
				nm = total - cost;
			} else {
				continue;
			}
			const auto other = find_visible_unit(s.units, c, *s.map, s.teams, own, see_all);
			if(other != s.units.end() && own.is_enemy(other->second.side())) {
				continue;
			}
			if(nm > 0 && enemy_zoc(*s.map, s.units, s.teams, c, own, u.side(), see_all)
				&& !u.has_active_ability("skirmisher", c)) {
				// Just the moves of this turn go. Turns in hand stay in the score, so a zoned hex
				// is still expanded when one is left.
				nm = 0;
			}
			const long long v = static_cast<long long>(nt) * total + nm;
			const auto it = value.find(c);
			if(it != value.end() && it->second >= v) {
				continue;
			}
			value[c] = v;
			best[c] = static_cast<int>(v);
			if(v > 0) {
				open.push({v, c});
			}
		}
	}
	return best;
}

TEST(paths, random_maps_agree_with_a_best_first_search_and_a_star)
{
	const char* terrains[] = {"Gg", "Gg", "Gg", "Hh", "Mm", "Ww", "Ss", "Gg^Ff", "Wo", "Rr"};
	const char* movers[] = {"Vell Spearhand", "Vell Outrider", "Ysk Flicker", "Vell Pikewarden"};
	// The fixed seed repeats the rounds from run to run, so the round number in a failure message
	// is enough to find the case again.
	std::mt19937 rng(20261227);
	for(int round = 0; round < 60; ++round) {
		const int w = 6 + static_cast<int>(rng() % 10), h = 6 + static_cast<int>(rng() % 10);
		std::vector<std::vector<std::string>> rows(h, std::vector<std::string>(w));
		for(auto& r : rows) {
			for(auto& c : r) {
				c = terrains[rng() % 10];
			}
		}
		path_scenario s(board(rows));
		const loc start(static_cast<int>(rng() % w), static_cast<int>(rng() % h));
		const bool enemies = round % 3 != 0;
		// Rounds 0, 3, 6 and so on have neither enemies nor extra turns. There a route's price is
		// plain terrain cost within one turn, which the comparison with the A* cost below relies
		// on.
		const int turns = enemies ? static_cast<int>(rng() % 3) : 0;
		unit& u = s.place(movers[rng() % 4], 1, start);
		u.set_movement(static_cast<int>(rng() % (u.total_movement() + 1)));
		if(enemies) {
			for(int i = 0; i < 5; ++i) {
				const loc e(static_cast<int>(rng() % w), static_cast<int>(rng() % h));
				// A hex already held, the mover's own included, is skipped, so a round may have
				// fewer than 5 enemies.
				if(s.units.find(e) == s.units.end()) {
					s.place(i % 2 == 0 ? "Ysk Hollow" : "Ysk Husk", 2, e);
				}
			}
		}
		const paths p(*s.map, s.units, start, s.teams, false, false, s.teams[0], turns);
		ASSERT_EQ(move_lefts(p), reference_search(s, u, start, turns, false)) << "round " << round;
		const shortest_path_calculator calc(u, s.teams[0], s.units, s.teams, *s.map);
		for(const auto& r : p.routes) {
			if(r.first == start) {
				continue; // may stand where it cannot walk
			}
			// What the search found this turn, and the A* route a player
			// walks there, pass the check of a recorded route; one that
			// comes back to where it started does not.
			const paths::route a = a_star_search(start, r.first, 10000, &calc, w, h);
			if(turns == 0) {
				std::vector<loc> found = p.steps_to(r.first);
				found.push_back(r.first);
				// A result equal to the route's length means that no step breaks. The check
				// concerns a walk within one turn, hence the limit to rounds without extra turns.
				EXPECT_EQ(route_break(*s.map, s.units, s.teams, found, false, s.teams[0]), found.size())
					<< "round " << round << " to " << r.first;
				EXPECT_EQ(route_break(*s.map, s.units, s.teams, a.steps, false, s.teams[0]), a.steps.size())
					<< "round " << round << " to " << r.first;
				found.push_back(start);
				// Coming back to the start breaks at the last index, after the hexes before it
				// have passed.
				EXPECT_EQ(route_break(*s.map, s.units, s.teams, found, false, s.teams[0]), found.size() - 1);
			}
			if(!enemies) {
				// In an A* route move_left holds the cost added up, not what remains, so it must
				// equal the moves the search spent.
				EXPECT_EQ(a.move_left, u.movement_left() - r.second.move_left)
					<< "round " << round << " to " << r.first;
			}
		}
	}
}

/** The search written as recursion, step by step as the rule reads: the order of the explicit stack's reference. */
struct recursive_search
{
	const path_scenario& s;
	const unit& u;
	const loc start;
	const team& viewer;
	bool teleport;
	std::map<loc, paths::route> routes;

	bool sees(const loc& l) const { return find_visible_unit(s.units, l, *s.map, s.teams, viewer) != s.units.end(); }

	void find(const loc& l, int m, int t, bool starting)
	{
		const team& current = s.teams[u.side() - 1];
		const int total = u.total_movement();
		// Neighbours come first and villages after them. As a tie keeps the earlier route, this
		// order decides which of two equal routes is recorded.
		std::vector<loc> candidates(6);
		hex_neighbours(l, candidates.data());
		// The start hex shows a unit, the mover itself, so starting exempts it; a village reached
		// later must show nobody before a jump can leave it.
		if(teleport && s.map->is_village(l) && current.owns_village(l) && (starting || !sees(l))) {
			for(const loc& v : current.villages()) {
				if(!(viewer.is_enemy(u.side()) && viewer.fogged(v)) && !sees(v)) {
					candidates.push_back(v);
				}
			}
		}
		for(const loc& c : candidates) {
			if(!s.map->on_board(c) || c == start) {
				continue;
			}
			const int cost = u.movement_cost(s.map->get_terrain(c));
			int nm = m - cost, nt = t;
			if(cost > m) {
				if(t < 1 || cost > total) {
					continue;
				}
				nt = t - 1;
				nm = total - cost;
			}
			// -1 marks a hex not yet reached, so that even a score of 0 counts as better.
			const int old = routes.count(c) != 0 ? routes[c].move_left : -1;
			// Equal is not better: dropping ties keeps the first route found, and since a score
			// has to rise to be replaced, the recursion cannot circle.
			if(old >= nt * total + nm) {
				continue;
			}
			const auto other = find_visible_unit(s.units, c, *s.map, s.teams, viewer);
			if(other != s.units.end() && current.is_enemy(other->second.side())) {
				continue;
			}
			if(nm > 0 && enemy_zoc(*s.map, s.units, s.teams, c, viewer, u.side())
				&& !u.has_active_ability("skirmisher", c)) {
				// The zone lowers the new score to nt * total, so it is compared again. With no
				// turns left, nm = 3 and old = 2, the first check lets the hex pass, but in the
				// zone the score is 0, and writing it would spoil the better 2.
				if(old >= nt * total) {
					continue;
				}
				nm = 0;
			}
			paths::route r;
			r.steps = routes[l].steps;
			r.steps.push_back(l);
			r.move_left = nt * total + nm;
			// Stored before going deeper, because the call below builds its routes from the steps
			// kept here.
			routes[c] = r;
			if(r.move_left > 0) {
				find(c, nm, nt, false);
			}
		}
	}
};

TEST(paths, the_explicit_stack_keeps_the_order_of_recursion_ties_included)
{
	const char* terrains[] = {"Gg", "Gg", "Hh", "Gg^Ff", "Gg^Vh", "Ww", "Mm"};
	std::mt19937 rng(7);
	for(int round = 0; round < 40; ++round) {
		const int w = 5 + static_cast<int>(rng() % 6), h = 5 + static_cast<int>(rng() % 6);
		std::vector<std::vector<std::string>> rows(h, std::vector<std::string>(w));
		for(auto& r : rows) {
			for(auto& c : r) {
				c = terrains[rng() % 7];
			}
		}
		path_scenario s(board(rows));
		for(const loc& v : s.map->villages()) {
			if(rng() % 2 == 0) {
				s.teams[0].get_village(v);
			}
		}
		const loc start(static_cast<int>(rng() % w), static_cast<int>(rng() % h));
		const unit& u = s.place(round % 2 == 0 ? "Vell Spearhand" : "Vell Outrider", 1, start);
		for(int i = 0; i < 4; ++i) {
			const loc e(static_cast<int>(rng() % w), static_cast<int>(rng() % h));
			if(s.units.find(e) == s.units.end()) {
				// Placements 0 and 3 are friends, who can be walked through but close a village to
				// jumps; 1 and 2 are enemies.
				s.place(i % 3 == 0 ? "Vell Slinger" : "Ysk Hollow", i % 3 == 0 ? 1 : 2, e);
			}
		}
		const int turns = static_cast<int>(rng() % 3);
		recursive_search r{s, u, start, s.teams[0], true, {}};
		// find() does not write the start's entry, so it is set by hand and holds the bare moves.
		r.routes[start].move_left = u.movement_left();
		r.find(start, u.movement_left(), turns, true);
		const paths p(*s.map, s.units, start, s.teams, false, true, s.teams[0], turns);
		ASSERT_EQ(p.routes.size(), r.routes.size()) << "round " << round;
		for(const auto& e : r.routes) {
			const paths::route& mine = p.routes.at(e.first);
			EXPECT_EQ(mine.move_left, e.second.move_left) << "round " << round << " at " << e.first;
			// Equal scores would still allow different ways to a hex; comparing the steps is what
			// checks the order in which candidates are tried.
			EXPECT_EQ(p.steps_to(e.first), e.second.steps) << "round " << round << " at " << e.first;
		}
	}
}

// Turns of a route

/** Every reachable hex with its moves left and its steps. */
std::map<loc, std::pair<int, std::vector<loc>>> reach_of(const paths& p)
{
	// Keeps the steps beside the score, so that == also tells reaches apart when the hexes and
	// moves agree but a way differs.
	std::map<loc, std::pair<int, std::vector<loc>>> out;
	for(const auto& r : p.routes) {
		out[r.first] = {r.second.move_left, p.steps_to(r.first)};
	}
	return out;
}

TEST(reach_record, a_kept_reach_holds_while_what_it_read_reads_the_same)
{
	struct change_case
	{
		const char* name;
		// Applied after the record is taken and before it is asked, on a scenario built anew for
		// each case.
		std::function<void(path_scenario&)> change;
		bool unchanged;
	} cases[] = {
		{"nothing", [](path_scenario&) {}, true},
		{"a friend inside the reach", [](path_scenario& s) { s.place("Vell Spearhand", 1, loc(6, 6)); }, true},
		{"an enemy far beyond it", [](path_scenario& s) { s.place("Ysk Hollow", 2, loc(19, 19)); }, true},
		{"an enemy inside it", [](path_scenario& s) { s.place("Ysk Hollow", 2, loc(6, 6)); }, false},
		{"an enemy at the reach's edge", [](path_scenario& s) { s.place("Ysk Hollow", 2, loc(5, 10)); }, false},
		{"the enemy gone", [](path_scenario& s) { s.units.erase(loc(7, 3)); }, false},
		{"the enemy hidden in fog", [](path_scenario& s) { s.teams[0].set_fog(true); }, false},
		{"fewer moves", [](path_scenario& s) { s.units.find(loc(5, 5))->second.set_movement(2); }, false},
		{"a unit of the other side on its hex",
			[](path_scenario& s) {
				s.units.erase(loc(5, 5));
				s.place("Vell Spearhand", 2, loc(5, 5));
			},
			false},
	};
	for(const change_case& c : cases) {
		SCOPED_TRACE(c.name);
		path_scenario s(plain_board(20, 20));
		s.place("Vell Spearhand", 1, loc(5, 5));
		s.place("Ysk Hollow", 2, loc(7, 3));
		reach_record record;
		const paths kept = noted_reach(*s.map, s.units, loc(5, 5), s.teams, false, s.teams[0], 0, false, record);
		// Noting what the search reads must not alter its result.
		EXPECT_EQ(reach_of(kept), reach_of(paths(*s.map, s.units, loc(5, 5), s.teams, false, false, s.teams[0])));
		c.change(s);
		unit::clear_visibility_caches();
		const bool unchanged =
			reach_unchanged(record, *s.map, s.units, loc(5, 5), s.teams, false, s.teams[0], 0, false);
		EXPECT_EQ(unchanged, c.unchanged);
		const paths fresh(*s.map, s.units, loc(5, 5), s.teams, false, false, s.teams[0]);
		// Where it tells of a change, the reach did change here.
		EXPECT_EQ(reach_of(kept) == reach_of(fresh), unchanged);
	}

	// Other arguments than the search's never match it.
	path_scenario s(plain_board(20, 20));
	s.place("Vell Spearhand", 1, loc(5, 5));
	reach_record record;
	noted_reach(*s.map, s.units, loc(5, 5), s.teams, false, s.teams[0], 0, false, record);
	// The scenario stays as it was, and each of the first four questions changes one argument. A
	// record that no search has filled matches nothing either.
	EXPECT_FALSE(reach_unchanged(record, *s.map, s.units, loc(5, 5), s.teams, true, s.teams[0], 0, false));
	EXPECT_FALSE(reach_unchanged(record, *s.map, s.units, loc(5, 5), s.teams, false, s.teams[1], 0, false));
	EXPECT_FALSE(reach_unchanged(record, *s.map, s.units, loc(5, 5), s.teams, false, s.teams[0], 1, false));
	EXPECT_FALSE(reach_unchanged(record, *s.map, s.units, loc(5, 5), s.teams, false, s.teams[0], 0, true));
	EXPECT_FALSE(reach_unchanged(reach_record(), *s.map, s.units, loc(5, 5), s.teams, false, s.teams[0], 0, false));
}

TEST(route_turns_to_complete, waypoints_zones_and_failures)
{
	path_scenario s(board({{"Gg", "Gg", "Gg", "Gg", "Gg", "Gg", "Gg", "Gg^Vh", "Gg", "Gg", "Wo", "Gg"},
		{"Gg", "Gg", "Gg", "Gg", "Gg", "Gg", "Gg", "Gg", "Gg", "Gg", "Gg", "Gg"},
		{"Gg", "Gg", "Gg", "Gg", "Gg", "Gg", "Gg", "Gg", "Gg", "Gg", "Gg", "Gg"}}));
	const unit& u = s.place("Vell Spearhand", 1, loc(0, 0));
	auto row = [](int from, int to) {
		paths::route r;
		for(int x = from; x <= to; ++x) {
			r.steps.push_back(loc(x, 0));
		}
		return r;
	};

	paths::route empty;
	EXPECT_EQ(route_turns_to_complete(u, empty, s.teams[0], s.units, s.teams, *s.map), 0);

	paths::route one = row(7, 7);
	// A route of a single hex has no step to pay for, yet its end counts as 1 turn and gets a
	// waypoint.
	EXPECT_EQ(route_turns_to_complete(u, one, s.teams[0], s.units, s.teams, *s.map), 1);
	ASSERT_EQ(one.turn_waypoints.size(), 1u);
	const paths::route::waypoint& w = one.turn_waypoints.at(loc(7, 0));
	EXPECT_EQ(w.turns, 1);
	EXPECT_FALSE(w.zoc);
	EXPECT_TRUE(w.capture);
	EXPECT_FALSE(w.invisible);

	// 5 moves: the first turn ends on (5,0), the second at the village, not owned.
	paths::route two = row(0, 7);
	EXPECT_EQ(route_turns_to_complete(u, two, s.teams[0], s.units, s.teams, *s.map), 2);
	ASSERT_EQ(two.turn_waypoints.size(), 2u);
	EXPECT_EQ(two.turn_waypoints.at(loc(5, 0)).turns, 1);
	EXPECT_FALSE(two.turn_waypoints.at(loc(5, 0)).capture);
	EXPECT_EQ(two.turn_waypoints.at(loc(7, 0)).turns, 2);
	s.teams[0].get_village(loc(7, 0));
	// The same route is counted a second time: the call must renew the waypoints, or the capture
	// flag of the first count would remain.
	EXPECT_EQ(route_turns_to_complete(u, two, s.teams[0], s.units, s.teams, *s.map), 2);
	EXPECT_FALSE(two.turn_waypoints.at(loc(7, 0)).capture) << "an own village is no capture";

	// Deep water is beyond a whole turn: -1, the waypoints so far stay.
	paths::route wet = row(3, 11);
	// Counting begins at the route's first hex, (3,0), not where the unit stands. Five moves end
	// turn 1 on (8,0); turn 2 stops on (9,0), before the water at (10,0).
	EXPECT_EQ(route_turns_to_complete(u, wet, s.teams[0], s.units, s.teams, *s.map), -1);
	EXPECT_EQ(wet.turn_waypoints.size(), 2u);
	EXPECT_EQ(wet.turn_waypoints.at(loc(8, 0)).turns, 1);
	EXPECT_EQ(wet.turn_waypoints.at(loc(9, 0)).turns, 2);

	// A route read from a replay may step off the map.
	paths::route off = row(10, 11);
	off.steps[0] = loc(11, 0);
	off.steps[1] = loc(12, 0);
	EXPECT_EQ(route_turns_to_complete(u, off, s.teams[0], s.units, s.teams, *s.map), -1);

	// An enemy at (3,2) holds (3,1): the turn ends there, in its zone.
	s.place("Ysk Hollow", 2, loc(3, 2));
	paths::route zig;
	for(int x = 0; x < 6; ++x) {
		zig.steps.push_back(loc(x, 1));
	}
	// (3,1) is reached with 2 of 5 moves unused, but the zone ends the turn there. Turn 2 covers
	// (4,1) and (5,1), neither of which is next to the enemy.
	EXPECT_EQ(route_turns_to_complete(u, zig, s.teams[0], s.units, s.teams, *s.map), 2);
	ASSERT_EQ(zig.turn_waypoints.size(), 2u);
	EXPECT_EQ(zig.turn_waypoints.at(loc(3, 1)).turns, 1);
	EXPECT_TRUE(zig.turn_waypoints.at(loc(3, 1)).zoc);
	EXPECT_EQ(zig.turn_waypoints.at(loc(5, 1)).turns, 2);
	EXPECT_FALSE(zig.turn_waypoints.at(loc(5, 1)).zoc);
}

// A free hex near a place

TEST(find_vacant_tile, castles_and_any_hex_on_a_data_map)
{
	path_scenario s(korvane::test::data_map_text("2p_river_ford.map"));
	const loc keep(3, 8);
	ASSERT_TRUE(s.map->is_keep(keep));
	// The given hex is tried first, so a free keep is its own answer; a default map_location
	// stands for no hex found.
	EXPECT_EQ(find_vacant_tile(*s.map, s.units, keep, vacancy_castle), keep);
	EXPECT_EQ(find_vacant_tile(*s.map, s.units, loc(2, 2), vacancy_castle), map_location()) << "no castle near";
	EXPECT_EQ(find_vacant_tile(*s.map, s.units, loc(2, 2), vacancy_any), loc(2, 2));

	// The castle hexes fill in search order: north, north-east, south-east, south.
	const loc order[] = {keep, loc(3, 7), loc(4, 8), loc(4, 9), loc(3, 9)};
	for(std::size_t i = 0; i < 5; ++i) {
		// Putting a unit on each answer forces the next call on to the following hex. After five
		// units the castle is full, and vacancy_any goes on to (2,9), the south-west neighbour.
		EXPECT_EQ(find_vacant_tile(*s.map, s.units, keep, vacancy_castle), order[i]) << i;
		s.place("Vell Spearhand", 1, order[i]);
	}
	EXPECT_EQ(find_vacant_tile(*s.map, s.units, keep, vacancy_castle), map_location());
	EXPECT_EQ(find_vacant_tile(*s.map, s.units, keep, vacancy_any), loc(2, 9));
	EXPECT_EQ(find_vacant_tile(*s.map, s.units, loc(-3, -3), vacancy_any), map_location());
}

} // namespace
