/*
 * Checks the steps by which the default AI moves units as a group: gathering along a route,
 * finding threats beside it, rating strength and forming a line. Each test lays units on a board,
 * makes the AI for side 1 and calls the step directly, with hand-made routes and move maps in
 * place of computed ones. Hexes are written 1-based, as the board's place() takes them, and hex()
 * turns them into the 0-based map_location the AI works on.
 */
#include "ai/ai.hpp"

#include "support/default_ai_board.hpp"
#include "support/scopes.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace korvane::test {
namespace {

map_location hex(int x, int y)
{
	// hex(2, 5) gives map_location(1, 4).
	return map_location(x - 1, y - 1);
}

TEST(ai_form_group, gathers_the_full_movement_units_that_follow_the_route)
{
	// The route runs from 2,5 (the leading unit's hex) east along row 5.
	const std::vector<map_location> route = {hex(2, 5), hex(3, 5), hex(4, 5), hex(5, 5), hex(6, 5)};
	struct group_case
	{
		const char* name;
		/** Who reaches which route step: unit hex, step. */
		std::vector<std::pair<map_location, map_location>> reach;
		// The units expected to join. The pikeman on 2,5 that leads the route has no entry in any
		// reach list and is not expected here.
		std::set<map_location> group;
		// The route step that form_group should return.
		map_location gathering;
		bool held_4_5 = false;
	};
	// These hexes must match the units placed in the loop below: a and b are pikemen with full
	// movement, leader can recruit, and tired has 2 movement left.
	const map_location a = hex(1, 1), b = hex(1, 2), leader = hex(1, 3), tired = hex(1, 4);
	std::vector<std::pair<map_location, map_location>> all_reach_all;
	for(const map_location& step : route) {
		// The step comes first and the unit second, the order of a dstsrc map. A step may occur
		// several times, once for each unit that reaches it.
		all_reach_all.emplace_back(step, a);
		all_reach_all.emplace_back(step, b);
	}
	// In the second case both units reach 4,5 but only a reaches 5,5, so the walk ends on 4,5 and
	// b still belongs to the group. The fourth and fifth cases share one reach list, in which
	// nobody reaches 4,5: held, the step is skipped and the walk runs on to 6,5; free, it ends the
	// walk on 3,5.
	const std::vector<group_case> cases = {
		{"everyone follows to the end", all_reach_all, {a, b}, hex(6, 5)},
		{"a step only some reach ends the walk on the step before",
			{{hex(3, 5), a}, {hex(3, 5), b}, {hex(4, 5), a}, {hex(4, 5), b}, {hex(5, 5), a}}, {a, b}, hex(4, 5)},
		{"the first free step never stops the walk, even when nobody reaches it",
			{{hex(4, 5), a}, {hex(5, 5), a}, {hex(6, 5), a}}, {a}, hex(6, 5)},
		{"a step someone holds is passed over", {{hex(3, 5), a}, {hex(5, 5), a}, {hex(6, 5), a}}, {a}, hex(6, 5), true},
		{"not passed over when free", {{hex(3, 5), a}, {hex(5, 5), a}, {hex(6, 5), a}}, {a}, hex(3, 5)},
		{"leaders and units that moved stay out",
			{{hex(3, 5), a}, {hex(3, 5), leader}, {hex(3, 5), tired}, {hex(4, 5), a}, {hex(5, 5), a}, {hex(6, 5), a}},
			{a}, hex(6, 5)},
	};
	for(const group_case& c : cases) {
		SCOPED_TRACE(c.name);
		default_ai_board board;
		board.place("Brann Pikeman", 1, 2, 5);
		board.place("Brann Pikeman", 1, 1, 1);
		board.place("Brann Pikeman", 1, 1, 2);
		board.place("Brann Lord", 1, 1, 3, "canrecruit=yes");
		board.place("Brann Pikeman", 1, 1, 4).set_movement(2);
		if(c.held_4_5) {
			// A unit of side 3 is what makes 4,5 held.
			board.place("Brann Peasant", 3, 4, 5);
		}
		ai::move_map dstsrc(c.reach.begin(), c.reach.end());
		auto player = board.make_ai(1);
		std::set<map_location> group;
		EXPECT_EQ(player->form_group(route, dstsrc, group), c.gathering);
		EXPECT_EQ(group, c.group);
	}

	default_ai_board board;
	auto player = board.make_ai(1);
	std::set<map_location> group;
	// An empty route has no step to gather on, so the result is an invalid location.
	EXPECT_FALSE(player->form_group({}, ai::move_map(), group).valid());
}

TEST(ai_collect_threats_near_path, takes_units_reaching_a_neighbour_of_a_step)
{
	default_ai_board board;
	auto player = board.make_ai(1);
	const std::vector<map_location> route = {hex(3, 5), hex(4, 5)};
	ai::move_map moves = {
		{hex(3, 4), hex(10, 1)}, // north of the first step
		{hex(4, 5), hex(10, 2)}, // only the second step itself: no threat there
		{hex(9, 9), hex(10, 3)},
	};
	std::set<map_location> threats;
	player->collect_threats_near_path(route, moves, threats);
	// 10,2's step 4,5 is also a neighbour of the first step 3,5.
	EXPECT_EQ(threats, (std::set<map_location>{hex(10, 1), hex(10, 2)}));

	// Emptied first, so that the check below sees only what the second call adds. None of the
	// three destinations lies beside 8,2.
	threats.clear();
	player->collect_threats_near_path({hex(8, 2)}, moves, threats);
	EXPECT_TRUE(threats.empty());
}

TEST(ai_group_strength, rates_hit_points_best_attack_and_defence)
{
	struct strength_case
	{
		const char* name;
		const char* type;
		int hitpoints; ///< 0: the type's
		double expected;
	};
	// The division drops the remainder: 30 x 18 x 60 is 32400, and 32400 / 3000 is 10.8, which
	// counts as 10. The wounded pikeman gets 16200 / 3000, 5.4, which counts as 5. The last
	// product is 1.2e12, so it needs a type wider than 32 bits before the division.
	const std::vector<strength_case> cases = {
		// hp x best x average defence / (max hp x 100), in integers.
		{"a pikeman on grass: 30 x 18 x 60 / 3000", "Brann Pikeman", 0, 10.0},
		{"wounded: 15 x 18 x 60 / 3000", "Brann Pikeman", 15, 5.0},
		{"without attacks: 0", "Brann Peasant", 0, 0.0},
		{"without maximum hit points in its data: 0", "Brann Husk", 0, 0.0},
		{"past 32 bits: 1e8 x 200 x 60 / 10000", "Brann Titan", 100000000, 120000000.0},
	};
	const std::set<map_location> battlefield = {hex(2, 5), hex(2, 6), hex(2, 7)};
	for(const strength_case& c : cases) {
		SCOPED_TRACE(c.name);
		default_ai_board board;
		unit& u = board.place(c.type, 1, 2, 9);
		if(c.hitpoints > 0) {
			u.set_hitpoints(c.hitpoints);
		}
		auto player = board.make_ai(1);
		// Nobody stands on 11,9: an empty hex in the group must add nothing and do no harm.
		EXPECT_DOUBLE_EQ(player->group_strength({hex(2, 9), hex(11, 9)}, battlefield), c.expected);
	}

	default_ai_board board;
	board.place("Brann Pikeman", 1, 2, 9);
	board.place("Brann Peasant", 2, 9, 9);
	auto player = board.make_ai(1);
	EXPECT_DOUBLE_EQ(player->group_strength({}, battlefield), 0.0);
	// The peasant has no attacks and rates 0, so 0.01 takes the place of the divisor and the ratio
	// is 1000.
	EXPECT_DOUBLE_EQ(player->group_strength_ratio({hex(2, 9)}, {hex(9, 9)}, battlefield), 10.0 / 0.01);
	EXPECT_DOUBLE_EQ(player->group_strength_ratio({hex(9, 9)}, {hex(2, 9)}, battlefield), 0.0);
}

TEST(ai_move_group, forms_a_line_across_the_route)
{
	// The route runs north through 5,5.
	const std::vector<map_location> route = {hex(5, 7), hex(5, 6), hex(5, 5), hex(5, 4)};
	default_ai_board board;
	for(int x : {3, 4, 6, 7}) {
		board.place("Brann Pikeman", 1, x, 9);
	}
	board.place("Brann Pikeman", 1, 12, 1); // too far to reach any preferred hex
	const std::set<map_location> group = {hex(3, 9), hex(4, 9), hex(6, 9), hex(7, 9), hex(12, 1)};
	auto player = board.make_ai(1);

	// 9,9 is not on the route, so the call must fail and leave the members where they are; the
	// pikeman on 3,9 keeps its 5 movement.
	EXPECT_FALSE(player->move_group(hex(9, 9), route, group));
	EXPECT_EQ(board.at(3, 9)->movement_left(), 5);

	// Lets the info lines through, which the checks on the log below depend on.
	severity_scope info("ai", 2);
	captured_log log;
	// Still true although the member on 12,1 cannot come along.
	EXPECT_TRUE(player->move_group(hex(5, 5), route, group));
	EXPECT_NE(log.str().find("group has 5 members\n"), std::string::npos);
	EXPECT_NE(log.str().find("Could not move group member to any of "), std::string::npos);
	ASSERT_NE(board.at(12, 1), nullptr);

	// The first member takes the destination; the others spread sideways,
	// never onto a hex north or south of one already taken.
	std::set<map_location> taken;
	for(auto u = board.units.begin(); u != board.units.end(); ++u) {
		if(u->first != hex(12, 1)) {
			taken.insert(u->first);
		}
	}
	EXPECT_EQ(taken.size(), 4u);
	EXPECT_EQ(taken.count(hex(5, 5)), 1u);
	for(const map_location& t : taken) {
		EXPECT_EQ(taken.count(t.get_direction(map_location::north)), 0u) << t;
		EXPECT_EQ(taken.count(t.get_direction(map_location::south)), 0u) << t;
	}
	// Around the destination: north-east, south-east, south-west and north-west, in that order.
	std::string around;
	for(const map_location::direction d :
		{map_location::north_east, map_location::south_east, map_location::south_west, map_location::north_west}) {
		const map_location n = hex(5, 5).get_direction(d);
		// The log counts hexes from 1, map_location from 0.
		around += "added moves: " + std::to_string(n.x + 1) + "," + std::to_string(n.y + 1) + "\n";
	}
	const std::string text = log.str();
	const std::size_t first = text.find("added moves: ");
	ASSERT_NE(first, std::string::npos);
	std::string logged;
	// Collects the first four matching lines, each with its newline so that they compare equal to
	// the expected text. With fewer lines the loop ends at npos and the comparison fails.
	for(std::size_t at = first, lines = 0; lines != 4 && at != std::string::npos; ++lines) {
		const std::size_t end = text.find('\n', at);
		logged += text.substr(at, end + 1 - at);
		at = text.find("added moves: ", end);
	}
	EXPECT_EQ(logged, around);
}

} // namespace
} // namespace korvane::test
