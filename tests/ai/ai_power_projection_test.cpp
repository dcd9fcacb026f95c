#include "ai/ai.hpp"

#include "support/default_ai_board.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvane::test {
namespace {

// The hexes around 6,4 (1-based): a village to the north, a forest to the
// south-east, grass elsewhere. Brann are hit 60 % on grass and in the
// village, 50 % in the forest.
const map_location centre(5, 3);
const map_location north(5, 2), north_east(6, 3), south_east(6, 4), south(5, 4);

struct placed
{
	std::string type;
	map_location at;
	int hitpoints; ///< 0: the type's
	std::vector<map_location> reaches;
};

struct projection_case
{
	const char* name;
	default_ai_board::hour hour;
	std::vector<placed> units;
	bool use_terrain;
	double expected;
};

TEST(ai_power_projection, matches_hand_computed_values)
{
	// rating = defense x village factor x best damage x health / 200, the
	// total / 100000. Best damage of the pikeman: 6 x 3 x (100 + hour's bonus).
	const std::vector<projection_case> cases = {
		{"nobody in reach", default_ai_board::dusk, {}, true, 0.0},
		{"one unit on two neighbours counts once, on the better", default_ai_board::dusk,
			{{"Brann Pikeman", {8, 8}, 0, {north_east, south_east}}}, true, 9.0},
		{"full health on grass", default_ai_board::dusk, {{"Brann Pikeman", {8, 8}, 0, {north_east}}}, true, 7.2},
		{"half hit points count half", default_ai_board::dusk, {{"Brann Pikeman", {8, 8}, 15, {north_east}}}, true,
			3.6},
		{"lawful by day", default_ai_board::day, {{"Brann Pikeman", {8, 8}, 0, {north_east}}}, true, 9.0},
		{"lawful at night", default_ai_board::night, {{"Brann Pikeman", {8, 8}, 0, {north_east}}}, true, 5.4},
		{"chaotic by day", default_ai_board::day, {{"Brann Nightstalker", {8, 8}, 0, {north_east}}}, true, 6.0},
		{"chaotic at night", default_ai_board::night, {{"Brann Nightstalker", {8, 8}, 0, {north_east}}}, true, 10.0},
		{"a village counts three halves", default_ai_board::dusk, {{"Brann Pikeman", {8, 8}, 0, {north}}}, true, 10.8},
		{"no terrain: hit half the time, no village", default_ai_board::dusk, {{"Brann Pikeman", {8, 8}, 0, {north}}},
			false, 9.0},
		{"two units on two hexes add up", default_ai_board::dusk,
			{{"Brann Pikeman", {8, 8}, 0, {north_east}}, {"Brann Nightstalker", {9, 8}, 0, {south}}}, true, 15.2},
		{"of two units on one hex only the better counts", default_ai_board::dusk,
			{{"Brann Pikeman", {8, 8}, 0, {north_east}}, {"Brann Nightstalker", {9, 8}, 0, {north_east}}}, true, 8.0},
		{"no maximum hit points counts nothing", default_ai_board::dusk, {{"Brann Husk", {8, 8}, 0, {north_east}}},
			true, 0.0},
		{"no attacks counts nothing", default_ai_board::dusk, {{"Brann Peasant", {8, 8}, 0, {north_east}}}, true, 0.0},
		// 40 x 3 x 20000 x 1000 = 2.4e9 passes 2^31 before the division.
		{"a strong unit past 32 bits", default_ai_board::dusk, {{"Brann Titan", {8, 8}, 0, {north}}}, true, 120.0},
	};
	for(const projection_case& c : cases) {
		SCOPED_TRACE(c.name);
		default_ai_board board(c.hour);
		ai::move_map dstsrc;
		for(const placed& p : c.units) {
			unit& u = board.place(p.type, 2, p.at.x + 1, p.at.y + 1);
			if(p.hitpoints > 0) {
				u.set_hitpoints(p.hitpoints);
			}
			for(const map_location& r : p.reaches) {
				dstsrc.emplace(r, p.at);
			}
		}
		const auto player = board.make_ai(1);
		EXPECT_NEAR(player->power_projection(centre, dstsrc, c.use_terrain), c.expected, 1e-9);
	}
}

TEST(ai_power_projection, skips_units_gone_and_hexes_off_the_map)
{
	default_ai_board board(default_ai_board::dusk);
	ai::move_map dstsrc;
	// Nobody stands at 9,9 any more; the corner's northern neighbours are off the map.
	dstsrc.emplace(north_east, map_location(8, 8));
	board.place("Brann Pikeman", 2, 1, 2);
	dstsrc.emplace(map_location(0, -1), map_location(0, 1));
	const auto player = board.make_ai(1);
	EXPECT_EQ(player->power_projection(centre, dstsrc), 0.0);
	EXPECT_EQ(player->power_projection(map_location(0, 0), dstsrc), 0.0);
}

} // namespace
} // namespace korvane::test
