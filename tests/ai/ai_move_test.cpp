/*
 * Checks which unit, target and step ai::choose_move picks, and how move_cost_calculator prices a
 * single hex. The table test builds a fresh board per row, computes the move maps, swaps in
 * hand-made enemy reach where the row has some, and then inspects the returned pair, the edited
 * target list and the captured log. Ratings are not part of the result, so they are read from log
 * lines of the form value/cost = rating. Two smaller tests cover a unit without destinations and
 * the price of entering a hex.
 */
#include "ai/ai_move.hpp"

#include "ai/ai.hpp"
#include "support/default_ai_board.hpp"
#include "support/scopes.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace korvane::test {
namespace {

// Turns the 1-based coordinates of the tests and the log into a 0-based map_location: hex(8, 2)
// holds x 7 and y 1. default_ai_board::place is 1-based too, which is why a map_location gets + 1
// on its way there.
map_location hex(int x, int y)
{
	return map_location(x - 1, y - 1);
}

// Reach of both sides, computed from the board as it stands at construction. Units placed
// afterwards are not in it, so build it after the last place call.
struct moves_of
{
	ai::possible_move_map moves;
	ai::move_map srcdst, dstsrc, enemy_srcdst, enemy_dstsrc;
	ai::possible_move_map enemy_moves;

	explicit moves_of(ai& player)
	{
		player.calculate_possible_moves(moves, srcdst, dstsrc, false, false, &player.avoided_locations());
		player.calculate_possible_moves(enemy_moves, enemy_srcdst, enemy_dstsrc, true);
	}
};

/** Six enemy titans (on 12,1 to 12,6) that reach every hex from column @a x0 on. */
std::vector<std::pair<map_location, map_location>> titans_reaching_from(int x0)
{
	// Each pair is (hex reached, hex of the titan), the order of a dstsrc map. For x0 = 7 that
	// makes 6 titans x 6 columns x 10 rows = 360 pairs.
	std::vector<std::pair<map_location, map_location>> reach;
	for(int t = 1; t <= 6; ++t) {
		for(int x = x0; x <= 12; ++x) {
			for(int y = 1; y <= 10; ++y) {
				reach.emplace_back(hex(x, y), hex(12, t));
			}
		}
	}
	return reach;
}

// One row of the table. A row with enemy_reach has its pairs replace the computed enemy reach, and
// a titan is put on each enemy hex they name; a row without it keeps the computed map.
struct choice_case
{
	const char* name;
	std::string side1_kvl;
	/** Places the units. */
	std::function<void(default_ai_board&)> setup;
	std::vector<ai::target> targets;
	/** Adds hand-made enemy reach to the computed maps. */
	std::vector<std::pair<map_location, map_location>> enemy_reach;
	/** The expected pair, or checked by @a check. */
	std::function<void(const std::pair<map_location, map_location>&, const std::vector<ai::target>&,
		const std::string& log)>
		check;
};

TEST(ai_choose_move, picks_a_unit_a_target_and_a_step)
{
	using target = ai::target;
	using pair = std::pair<map_location, map_location>;
	using targets = std::vector<target>;
	// The inner lambda copies x and y, because it is stored in the table and runs after pikeman_at
	// has returned.
	const auto pikeman_at = [](int x, int y) {
		return [x, y](default_ai_board& b) { b.place("Brann Pikeman", 1, x, y); };
	};
	const std::vector<choice_case> cases = {
		{"no movable unit: nothing to do", "",
			[](default_ai_board& b) { b.place("Brann Lord", 1, 3, 5, "canrecruit=yes"); }, {{hex(8, 2), 1.0}}, {},
			[](const pair& p, const targets&, const std::string&) {
				// A leader is no candidate for these moves, so with nobody else on the side both
				// locations come back invalid.
				EXPECT_FALSE(p.first.valid());
				EXPECT_FALSE(p.second.valid());
			}},
		{"an avoided target is never chosen", "[ai]\n[avoid]\nx=8\ny=2\n[/avoid]\n[/ai]\n", pikeman_at(5, 5),
			{{hex(8, 2), 50.0}, {hex(2, 9), 1.0}}, {},
			[](const pair& p, const targets&, const std::string&) {
				EXPECT_EQ(p.first, hex(5, 5));
				// Asks for progress, not for a particular hex: the step must end nearer to 2,9
				// than 5,5 is. By value alone the avoided target would lead, 50 to 1.
				EXPECT_LT(hex_distance(p.second, hex(2, 9)), hex_distance(hex(5, 5), hex(2, 9)));
			}},
		{"the first target without a route is still the best: the unit stays", "", pikeman_at(5, 5),
			{{hex(11, 9), 0.01}}, {},
			[](const pair& p, const targets& t, const std::string& log) {
				EXPECT_EQ(p, pair(hex(5, 5), hex(5, 5)));
				EXPECT_NE(log.find("0.01/42424242 = "), std::string::npos);
				EXPECT_NE(log.find("Could not make good move, staying still\n"), std::string::npos);
				// Staying makes the list grow: the unit's own hex is added as a village worth
				// 0.01, behind the target that had no route.
				ASSERT_EQ(t.size(), 2u);
				EXPECT_EQ(t[1].loc, hex(5, 5));
				EXPECT_EQ(t[1].type, target::village);
				EXPECT_DOUBLE_EQ(t[1].value, 0.01);
			}},
		{"unless a later target rates higher", "", pikeman_at(5, 5), {{hex(11, 9), 0.01}, {hex(8, 2), 1.0}}, {},
			[](const pair& p, const targets&, const std::string&) {
				EXPECT_EQ(p.first, hex(5, 5));
				EXPECT_LT(hex_distance(p.second, hex(8, 2)), hex_distance(hex(5, 5), hex(8, 2)));
			}},
		{"a guardian stays", "", [](default_ai_board& b) { b.place("Brann Pikeman", 1, 5, 5, "ai_special=guardian"); },
			{{hex(8, 2), 1.0}}, {},
			[](const pair& p, const targets&, const std::string& log) {
				EXPECT_EQ(p, pair(hex(5, 5), hex(5, 5)));
				EXPECT_NE(log.find("Brann Pikeman is guardian, staying still\n"), std::string::npos);
			}},
		{"a scout with one enemy near its route: 100 times", "",
			[](default_ai_board& b) { b.place("Brann Runner", 1, 5, 5); }, {{hex(5, 4), 1.0, target::explicit_target}},
			{{hex(4, 3), hex(1, 1)}},
			[](const pair&, const targets&, const std::string& log) {
				// The rating is value / cost times the bonus, 1 / 1 x 100. The newline in the
				// pattern keeps 100 from matching a longer number such as 1000.
				EXPECT_NE(log.find("1/1 = 100\n"), std::string::npos) << log;
			}},
		{"with two enemies: half", "", [](default_ai_board& b) { b.place("Brann Runner", 1, 5, 5); },
			{{hex(5, 4), 1.0, target::explicit_target}}, {{hex(4, 3), hex(1, 1)}, {hex(6, 3), hex(1, 2)}},
			[](const pair&, const targets&, const std::string& log) {
				// The second enemy removes the factor of 100 and halves the plain ratio: 1 / 1 x
				// 0.5.
				EXPECT_NE(log.find("1/1 = 0.5\n"), std::string::npos) << log;
			}},
		{"a scout's village: three times more", "", [](default_ai_board& b) { b.place("Brann Runner", 1, 5, 5); },
			{{hex(5, 4), 1.0, target::village}}, {},
			[](const pair&, const targets&, const std::string& log) {
				// The factor of 100 holds with no enemy near as well, so the village gives 1 / 1 x
				// 100 x 3 = 300.
				EXPECT_NE(log.find("1/1 = 300\n"), std::string::npos) << log;
			}},
		{"a support target near: ten times", "", pikeman_at(5, 5), {{hex(5, 3), 1.0, target::support}}, {},
			[](const pair& p, const targets&, const std::string& log) {
				// The target is two hexes away at cost 2, so 1 / 2 x 10 = 5.
				EXPECT_NE(log.find("1/2 = 5\n"), std::string::npos) << log;
				EXPECT_NE(log.find("supporting unit at 5,3\n"), std::string::npos) << log;
				EXPECT_EQ(hex_distance(p.second, hex(5, 3)) <= 5, true);
			}},
		{"a support target beyond twice the movement: 0", "", pikeman_at(1, 1), {{hex(12, 10), 100.0, target::support}},
			{},
			[](const pair&, const targets&, const std::string& log) {
				// A high value does not make up for the distance: 100 / 15 is about 6.7, yet the
				// rating is 0.
				EXPECT_NE(log.find("100/15 = 0\n"), std::string::npos) << log;
			}},
		{"another unit nearer the target takes it", "",
			[](default_ai_board& b) {
				b.place("Brann Pikeman", 1, 1, 1);
				b.place("Brann Pikeman", 1, 9, 8);
			},
			{{hex(11, 9), 1.0}}, {},
			[](const pair& p, const targets&, const std::string&) { EXPECT_EQ(p.first, hex(9, 8)); }},
		{"with simple_targetting the first unit goes", "[ai]\nsimple_targetting=yes\n[/ai]\n",
			[](default_ai_board& b) {
				// The same two units as in the row above, where the nearer one wins; here the one
				// placed first is taken.
				b.place("Brann Pikeman", 1, 1, 1);
				b.place("Brann Pikeman", 1, 9, 8);
			},
			{{hex(11, 9), 1.0}}, {},
			[](const pair& p, const targets&, const std::string&) { EXPECT_EQ(p.first, hex(1, 1)); }},
		// The pikeman costs 10: a target worth its cost / 20 is used up.
		{"cost 10 against value 0.5: the target is used up", "", pikeman_at(5, 5), {{hex(8, 2), 0.5}}, {},
			[](const pair&, const targets& t, const std::string&) { EXPECT_TRUE(t.empty()); }},
		{"cost 10 against value 1.5: 1 is left", "", pikeman_at(5, 5), {{hex(8, 2), 1.5}}, {},
			[](const pair&, const targets& t, const std::string&) {
				// 10 / 20 = 0.5 comes off the value: 1.5 leaves 1.0, while the 0.5 of the row
				// above drops to 0 and the target is removed.
				ASSERT_EQ(t.size(), 1u);
				EXPECT_DOUBLE_EQ(t[0].value, 1.0);
			}},
		{"a step the danger test refuses is skipped for a nearer one", "[ai]\ngrouping=no\ncaution=1\n[/ai]\n",
			pikeman_at(2, 5), {{hex(11, 5), 1.0}}, titans_reaching_from(7),
			[](const pair& p, const targets&, const std::string& log) {
				EXPECT_NE(log.find("dangerous!\n"), std::string::npos) << log;
				EXPECT_EQ(p.first, hex(2, 5));
				// The titans reach column 7 onwards, so a hex in column 6 already has neighbours
				// they can attack from. Column 5 is the last one clear of them.
				EXPECT_LE(p.second.x + 1, 5);
				EXPECT_NE(p.second, hex(2, 5));
			}},
		{"danger beyond this turn's reach is looked at only when defensive", "", pikeman_at(1, 5), {{hex(12, 5), 10.0}},
			titans_reaching_from(9),
			[](const pair&, const targets&, const std::string& log) {
				EXPECT_EQ(log.find("dangerous path\n"), std::string::npos) << log;
				EXPECT_NE(log.find("Moving to"), std::string::npos) << log;
			}},
		{"defensive grouping checks the whole route", "[ai]\ngrouping=defensive\n[/ai]\n", pikeman_at(1, 5),
			{{hex(12, 5), 10.0}}, titans_reaching_from(9),
			[](const pair&, const targets&, const std::string& log) {
				EXPECT_NE(log.find("dangerous path\n"), std::string::npos) << log;
			}},
	};
	// Several checks search the info messages of the ai log, so these must be switched on before
	// choose_move runs.
	severity_scope info("ai", 2);
	for(const choice_case& c : cases) {
		SCOPED_TRACE(c.name);
		default_ai_board board(default_ai_board::dusk, {{1, c.side1_kvl}});
		c.setup(board);
		for(const auto& r : c.enemy_reach) {
			// Many pairs share one enemy hex; the titan is placed only when that hex first comes
			// up.
			if(board.units.count(r.second) == 0) {
				board.place("Brann Titan", 2, r.second.x + 1, r.second.y + 1);
			}
		}
		auto player = board.make_ai(1);
		moves_of m(*player);
		// The titans' computed moves could cover hexes the row does not list, so the map is
		// emptied and then holds the hand-made pairs alone.
		if(!c.enemy_reach.empty()) {
			m.enemy_dstsrc.clear();
		}
		for(const auto& r : c.enemy_reach) {
			m.enemy_dstsrc.emplace(r);
		}
		// choose_move edits the list in place and the row is const, so it works on a copy that the
		// check then inspects.
		std::vector<ai::target> list = c.targets;
		// Opened after the maps are computed, so that the log starts with what choose_move writes.
		captured_log log;
		const pair chosen = player->choose_move(list, m.srcdst, m.dstsrc, m.enemy_dstsrc);
		c.check(chosen, list, log.str());
	}
}

TEST(ai_choose_move, massing_without_a_destination_stays_instead_of_restarting)
{
	// An enemy leader next door makes the route dangerous; nobody stands
	// with the unit, so it masses, but it has no destination to mass on.
	default_ai_board board;
	board.place("Brann Pikeman", 1, 5, 5);
	board.place("Brann Lord", 2, 6, 5, "canrecruit=yes");
	auto player = board.make_ai(1);
	moves_of m(*player);
	std::vector<ai::target> targets = {{hex(6, 5), 3.0, ai::target::enemy_leader}};
	severity_scope info("ai", 2);
	captured_log log;
	// The empty map stands in for srcdst: the unit exists and has a route to the target, but no
	// hex it could move to this turn.
	const auto chosen = player->choose_move(targets, ai::move_map(), m.dstsrc, m.enemy_dstsrc);
	EXPECT_NE(log.str().find("massing to attack 6,5 0\n"), std::string::npos) << log.str();
	EXPECT_EQ(chosen, std::make_pair(hex(5, 5), hex(5, 5)));
	// The target is dropped as a whole. Paying the pikeman's 10 / 20 = 0.5 would have left 2.5 of
	// its 3.0.
	EXPECT_TRUE(targets.empty());
}

TEST(ai_move_cost_calculator, prices_enemy_reach_for_scouts_and_occupied_hexes)
{
	// The expected price is terrain cost x (1 + enemies reaching, for a scout) x 4 if occupied.
	// The scout on the hill pays 2 x (1 + 1) = 4, and the last row 1 x (1 + 2) x 4 = 12.
	struct cost_case
	{
		const char* name;
		const char* type;
		int enemies_reaching;
		bool occupied;
		map_location at;
		double expected;
	};
	const std::vector<cost_case> cases = {
		{"grass", "Brann Pikeman", 2, false, hex(5, 4), 1.0},
		{"a scout: once more per enemy", "Brann Runner", 2, false, hex(5, 4), 3.0},
		{"a scout on a hill", "Brann Runner", 1, false, hex(6, 6), 4.0},
		{"an occupied hex: four times", "Brann Pikeman", 0, true, hex(5, 4), 4.0},
		{"both", "Brann Runner", 2, true, hex(5, 4), 12.0},
	};
	for(const cost_case& c : cases) {
		SCOPED_TRACE(c.name);
		default_ai_board board;
		const unit& u = board.place(c.type, 1, 2, 2);
		if(c.occupied) {
			board.place("Brann Peasant", 3, c.at.x + 1, c.at.y + 1);
		}
		ai::move_map enemy_dstsrc;
		for(int i = 0; i != c.enemies_reaching; ++i) {
			// The same hex is entered once per enemy with a different source, since the price
			// depends on how many entries the hex has.
			enemy_dstsrc.emplace(c.at, hex(10 + i, 1));
		}
		// Reach on some other hex, present in each row, must not change the price of c.at.
		enemy_dstsrc.emplace(hex(9, 9), hex(12, 9));
		const move_cost_calculator calc(u, *board.map, board.data(), board.units, hex(2, 2), ai::move_map(),
			enemy_dstsrc);
		EXPECT_DOUBLE_EQ(calc.cost(hex(2, 2), c.at, 0.0, false), c.expected);
	}
}

} // namespace
} // namespace korvane::test
