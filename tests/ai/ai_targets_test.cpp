/*
 * Checks how the default AI lists its targets, values them, and sends units toward them. Tests on
 * small boards call find_targets, add_protection_targets and move_to_targets directly and compare
 * order, type and value with hand-worked lists; spread recomputes the final values from raw ones.
 * The movement tests use capped_ai, which records each choice and throws once a limit is passed,
 * so a loop that does not end becomes a failure instead of a hang. The last tests play whole turns
 * and games, on random maps, a stock scenario and a fixture level, and compare repeated and
 * replayed runs.
 */
#include "ai/ai.hpp"

#include "rules/end_level_exception.hpp"
#include "sides/team.hpp"
#include "support/ai_game.hpp"
#include "support/default_ai_board.hpp"
#include "support/turn_driver.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace korvane::test {
namespace {

/** The values find_targets gives raw targets: each gains the others' value over the squared Manhattan distance. */
std::vector<double> spread(const std::vector<ai::target>& raw)
{
	// Results are built from the raw values alone and not updated in place, so the order of the
	// list has no effect on the sums.
	std::vector<double> out;
	for(const ai::target& t : raw) {
		double v = t.value;
		for(const ai::target& o : raw) {
			if(o.loc != t.loc) {
				// The locations differ here, so d is at least 1 and the division is defined. A
				// target worth 8 two rows away in the same column has d = 2 and adds 8 / 4 = 2.
				const double d = std::abs(o.loc.x - t.loc.x) + std::abs(o.loc.y - t.loc.y);
				v += o.value / (d * d);
			}
		}
		out.push_back(v);
	}
	return out;
}

// Gives one "type@x,y " entry per target, in list order and with 1-based coordinates, so a single
// string comparison checks count, order, type and place. Values are left out because they need a
// tolerance.
std::string describe(const std::vector<ai::target>& targets)
{
	std::string out;
	for(const ai::target& t : targets) {
		out += std::to_string(t.type) + "@" + std::to_string(t.loc.x + 1) + "," + std::to_string(t.loc.y + 1) + " ";
	}
	return out;
}

// One row of the table: how side 1 is configured, what stands on the board, who owns which
// village, and the list expected from find_targets.
struct target_case
{
	const char* name;
	std::string side1_kvl;
	/** Units placed: type, side, 1-based x, y, extra KVL. */
	struct placed
	{
		const char* type;
		int side;
		int x, y;
		const char* extra;
	};
	std::vector<placed> units;
	/** Villages owned: side, 1-based x, y. */
	std::vector<std::vector<int>> owned;
	/** The targets before spreading, in order. */
	std::vector<ai::target> raw;
};

/** The default AI with its extra targets in view. */
struct exposed_ai : ai
{
	using ai::additional_targets;
	using ai::ai;
};

// The tables use the 1-based coordinates of the KVL text, while map_location counts from zero:
// hex(5, 8) is map_location(4, 7).
map_location hex(int x, int y)
{
	return map_location(x - 1, y - 1);
}

// Each row hands find_targets no leader (units.end()) and an empty enemy move map, so the expected
// lists hold no threat targets.
TEST(ai_find_targets, lists_villages_leaders_and_side_targets_then_spreads_them)
{
	// Silences the villages, so that rows about leaders and side targets list those alone.
	const std::string no_villages = "village_value=0\n";
	// The board has villages at 2,2, 6,3, 5,8, 8,2 and 11,9, and side 3 is allied to side 1. In
	// the first row sides 1 and 3 hold 2,2 and 6,3, which leaves three targets. The last row sets
	// no leader_value, so its leader counts 3; its two targets share a hex and add nothing to each
	// other.
	const std::vector<target_case> cases = {
		{"free and enemy villages; own and allied ones are no targets", "", {}, {{1, 2, 2}, {3, 6, 3}, {2, 5, 8}},
			{{hex(5, 8), 1.0, ai::target::village}, {hex(8, 2), 1.0, ai::target::village},
				{hex(11, 9), 1.0, ai::target::village}}},
		{"village_value 0: no village is a target", no_villages, {}, {}, {}},
		{"village_value scales them", "village_value=2.5\n", {}, {{1, 2, 2}, {1, 6, 3}, {1, 5, 8}, {1, 8, 2}},
			{{hex(11, 9), 2.5, ai::target::village}}},
		{"enemy leaders at leader_value; an allied leader is none", no_villages + "leader_value=4\n",
			{{"Brann Lord", 2, 10, 5, "canrecruit=yes"}, {"Brann Lord", 3, 12, 10, "canrecruit=yes"},
				{"Brann Lord", 2, 12, 1, "canrecruit=yes"}},
			{}, {{hex(10, 5), 4.0, ai::target::enemy_leader}, {hex(12, 1), 4.0, ai::target::enemy_leader}}},
		{"a side target matches a friendly unit too", no_villages + "[target]\ntype=Brann Runner\nvalue=7\n[/target]\n",
			{{"Brann Runner", 1, 2, 9, ""}, {"Brann Pikeman", 2, 12, 9, ""}, {"Brann Runner", 2, 12, 2, ""}}, {},
			{{hex(2, 9), 7.0, ai::target::explicit_target}, {hex(12, 2), 7.0, ai::target::explicit_target}}},
		{"an enemy leader named by a target is both", no_villages + "[target]\ncanrecruit=yes\nvalue=2\n[/target]\n",
			{{"Brann Lord", 2, 10, 5, "canrecruit=yes"}}, {},
			{{hex(10, 5), 3.0, ai::target::enemy_leader}, {hex(10, 5), 2.0, ai::target::explicit_target}}},
	};
	for(const target_case& c : cases) {
		SCOPED_TRACE(c.name);
		default_ai_board board(default_ai_board::dusk, {{1, c.side1_kvl}});
		for(const auto& p : c.units) {
			board.place(p.type, p.side, p.x, p.y, p.extra);
		}
		for(const auto& v : c.owned) {
			// Sides count from 1 and the teams vector from 0.
			board.teams[static_cast<std::size_t>(v[0] - 1)].get_village(hex(v[1], v[2]));
		}
		const auto player = board.make_ai(1);
		const std::vector<ai::target> found = player->find_targets(board.units.end(), ai::move_map());
		// This has to stop the test on a mismatch: equal strings mean equally many entries, which
		// keeps expected[i] in range in the loop below.
		ASSERT_EQ(describe(found), describe(c.raw));
		const std::vector<double> expected = spread(c.raw);
		for(std::size_t i = 0; i != found.size(); ++i) {
			// The sums may be added up in another order than in spread, so rounding can differ in
			// the last digits.
			EXPECT_NEAR(found[i].value, expected[i], 1e-9) << i;
		}
	}
}

TEST(ai_find_targets, spreading_adds_a_quarter_at_distance_two_and_nothing_on_one_hex)
{
	default_ai_board board(default_ai_board::dusk,
		{{1, "village_value=0\n[target]\ntype=Brann Pikeman\nvalue=4\n[/target]\n[target]\ntype=Brann "
			 "Runner\nvalue=8\n[/target]\n[target]\nx=5\ny=5\nvalue=1\n[/target]\n"}});
	board.place("Brann Pikeman", 2, 5, 5);
	board.place("Brann Runner", 2, 5, 7);
	const auto player = board.make_ai(1);
	const std::vector<ai::target> found = player->find_targets(board.units.end(), ai::move_map());
	// Results go unit by unit and, within a unit, in the order of the side's [target] blocks. The
	// pikeman on 5,5 matches the first and third block, so the third block's target comes before
	// the runner's.
	ASSERT_EQ(found.size(), 3u);
	// 5,5 carries 4 and 1 (which do not add to each other), 5,7 carries 8.
	EXPECT_DOUBLE_EQ(found[0].value, 4.0 + 8.0 / 4);
	EXPECT_DOUBLE_EQ(found[1].value, 1.0 + 8.0 / 4);
	// Both targets on 5,5 count separately here: 8 + 1 + 0.25 = 9.25.
	EXPECT_DOUBLE_EQ(found[2].value, 8.0 + 4.0 / 4 + 1.0 / 4);
}

TEST(ai_find_targets, enemies_reaching_the_leader_share_its_threat)
{
	struct threat_case
	{
		const char* name;
		std::vector<map_location> enemies;
		/** Per enemy: the hex beside the leader (3,5) it reaches, or none. */
		std::vector<bool> reaches;
	};
	const std::vector<threat_case> cases = {
		{"nobody reaches the leader: no threats", {hex(9, 2)}, {false}},
		{"three reach it: three threats of a third each", {hex(6, 5), hex(6, 7), hex(7, 3)}, {true, true, true}},
		{"one of two reaches it: one threat with it all", {hex(6, 5), hex(12, 10)}, {true, false}},
	};
	for(const threat_case& c : cases) {
		SCOPED_TRACE(c.name);
		default_ai_board board(default_ai_board::dusk, {{1, "village_value=0\n"}});
		board.place("Brann Lord", 1, 3, 5, "canrecruit=yes");
		// Keyed by the hex an enemy can reach, with the hex it stands on as the value. The map is
		// filled by hand so that each row decides exactly who gets next to the leader.
		ai::move_map enemy_dstsrc;
		std::size_t reaching = 0;
		map_location adj[6];
		hex_neighbours(hex(3, 5), adj);
		for(std::size_t i = 0; i != c.enemies.size(); ++i) {
			board.place("Brann Pikeman", 2, c.enemies[i].x + 1, c.enemies[i].y + 1);
			// Enemy i takes neighbour i, so no two share a hex and a row can list at most six
			// enemies.
			if(c.reaches[i]) {
				enemy_dstsrc.emplace(adj[i], c.enemies[i]);
				++reaching;
			} else {
				// An enemy out of reach still gets an entry, for its own hex, which is not beside
				// the leader. The row thus tests that distance matters, not merely that the map is
				// empty.
				enemy_dstsrc.emplace(c.enemies[i], c.enemies[i]);
			}
		}
		const auto player = board.make_ai(1);
		// Asked of the same player with the same map as find_targets, so the test pins how the
		// power is divided and not how large it is. With three enemies in reach, each raw value is
		// p / 3.
		const double p = player->power_projection(hex(3, 5), enemy_dstsrc);
		const std::vector<ai::target> found = player->find_targets(board.units.find(hex(3, 5)), enemy_dstsrc);
		std::vector<ai::target> raw;
		for(std::size_t i = 0; i != c.enemies.size(); ++i) {
			if(c.reaches[i]) {
				// Runs just for enemies that reach the leader, so reaching is at least 1 in the
				// division.
				raw.emplace_back(c.enemies[i], p / static_cast<double>(reaching), ai::target::threat);
			}
		}
		// The comparison is order-sensitive and expects threats by location, whatever order the
		// row lists its enemies in.
		std::sort(raw.begin(), raw.end(), [](const ai::target& a, const ai::target& b) { return a.loc < b.loc; });
		ASSERT_EQ(describe(found), describe(raw));
		const std::vector<double> expected = spread(raw);
		for(std::size_t i = 0; i != found.size(); ++i) {
			EXPECT_NEAR(found[i].value, expected[i], 1e-9);
		}
		if(reaching > 0) {
			// With p at zero the value checks above would hold for any split, so a positive power
			// is required where someone reaches the leader.
			EXPECT_GT(p, 0.0);
		}
	}
}

TEST(ai_protection_targets, enemies_near_protected_places_become_threats_once)
{
	struct protection_case
	{
		const char* name;
		std::string kvl;
		map_location enemy;
		/** Expected threat values at the enemy's hex, in order. */
		std::vector<double> values;
	};
	// The values follow value x (radius - distance) / radius. With value 2, radius 10 and distance
	// 5 that is 2 x 5 / 10 = 1; the location row gives 8 x (4 - 2) / 4 = 4. An enemy exactly at
	// the radius is not listed, yet protect_leader=0 still lists one with value 0, which is why
	// the last two rows begin with 0.0.
	const std::vector<protection_case> cases = {
		// The leader stands at 3,5.
		{"the leader by default: 15 / 20 at distance 5", "", hex(8, 5), {0.75}},
		{"none at the radius", "[ai]\nprotect_leader_radius=5\n[/ai]\n", hex(8, 5), {}},
		{"a value and radius of our own", "[ai]\nprotect_leader=2\nprotect_leader_radius=10\n[/ai]\n", hex(8, 5),
			{1.0}},
		{"a protected location, 1-based",
			"[ai]\nprotect_leader=0\n[protect_location]\nx=10\ny=9\nradius=4\nvalue=8\n[/"
			"protect_location]\n[/ai]\n",
			hex(10, 7), {0.0, 4.0}},
		{"a protected unit matched by its filter",
			"[ai]\nprotect_leader=0\n[protect_unit]\ntype=Brann Runner\nradius=3\n[/protect_unit]\n[/ai]\n", hex(11, 3),
			{0.0, 1.0 / 3.0}},
	};
	for(const protection_case& c : cases) {
		SCOPED_TRACE(c.name);
		default_ai_board board(default_ai_board::dusk, {{1, c.kvl}});
		board.place("Brann Lord", 1, 3, 5, "canrecruit=yes");
		// The unit that the [protect_unit] row matches; the enemy of that row stands two hexes
		// from it, which gives (3 - 2) / 3.
		board.place("Brann Runner", 1, 11, 1);
		board.place("Brann Pikeman", 2, c.enemy.x + 1, c.enemy.y + 1);
		// An allied unit right beside the runner and within 20 of the leader. It must not be taken
		// for a threat, which the location check in the loop would show.
		board.place("Brann Pikeman", 3, 11, 2);
		auto player = board.make_ai<exposed_ai>(1);
		player->add_protection_targets();
		// The second call must leave the list as it was; if it added again, the size check below
		// would see twice the entries.
		player->add_protection_targets();
		std::vector<double> values;
		for(const ai::target& t : player->additional_targets) {
			EXPECT_EQ(t.type, ai::target::threat);
			EXPECT_EQ(t.loc, c.enemy);
			values.push_back(t.value);
		}
		ASSERT_EQ(values.size(), c.values.size());
		for(std::size_t i = 0; i != values.size(); ++i) {
			EXPECT_NEAR(values[i], c.values[i], 1e-9);
		}
	}
}

/** The default AI that records its choices and fails a test that chooses without end. */
class capped_ai : public ai
{
public:
	// The one cap limits choices and passes separately, each with its own counter.
	capped_ai(const info& arg, int cap) : ai(arg), cap_(cap) {}
	std::vector<std::pair<location, location>> chosen;
	int choices = 0;
	int pass_count = 0;

	std::pair<location, location> choose_move(std::vector<target>& targets, const move_map& srcdst,
		const move_map& dstsrc, const move_map& enemy_dstsrc) override
	{
		// Counts before it compares, so cap_ calls go through and the next one throws.
		if(++choices > cap_) {
			throw std::runtime_error("choose_move called more than the cap");
		}
		// The real decision is left to the default AI; the pair, source first and destination
		// second, is kept for the test to inspect afterwards.
		chosen.push_back(ai::choose_move(targets, srcdst, dstsrc, enemy_dstsrc));
		return chosen.back();
	}
	bool do_move() override
	{
		// Guards the outer loop in the same way: a pass that keeps asking for another one ends in
		// an exception.
		if(++pass_count > cap_) {
			throw std::runtime_error("more passes than the cap");
		}
		return ai::do_move();
	}

private:
	int cap_;
};

/** The hexes chosen as destinations by one call's moves onto other hexes: each at most once. */
void expect_distinct_destinations(const std::vector<std::pair<map_location, map_location>>& chosen)
{
	std::set<map_location> seen;
	for(const auto& c : chosen) {
		// A pair with equal ends is a unit staying where it is, and an invalid destination is no
		// move at all. Neither claims a hex, so repeats of them are allowed.
		if(c.first != c.second && c.second.valid()) {
			EXPECT_TRUE(seen.insert(c.second).second) << c.second;
		}
	}
}

TEST(ai_move_to_targets, moves_one_unit_at_a_time_and_never_two_to_one_hex)
{
	// Several units racing for one village.
	default_ai_board board(default_ai_board::dusk, {{1, "village_value=5\n"}});
	for(int y : {4, 5, 6, 7}) {
		board.place("Brann Pikeman", 1, 8, y);
	}
	// Side 1 takes all villages but 11,9, which leaves a single target for the four pikemen to
	// compete for.
	for(const map_location& v : board.map->villages()) {
		if(v != hex(11, 9)) {
			board.teams[0].get_village(v);
		}
	}
	auto player = board.make_ai<capped_ai>(1, 100);
	ai::possible_move_map moves;
	ai::move_map srcdst, dstsrc, enemy_srcdst, enemy_dstsrc;
	// Only the side's own maps are filled. The enemy maps stay empty, so no danger influences the
	// choices.
	player->calculate_possible_moves(moves, srcdst, dstsrc, false);
	EXPECT_FALSE(player->move_to_targets(moves, srcdst, dstsrc, enemy_dstsrc, board.units.end()));
	// Four pikemen and five calls: one more choice than there are units to move.
	EXPECT_EQ(player->choices, 5);
	expect_distinct_destinations(player->chosen);
	ASSERT_NE(board.at(11, 9), nullptr);
	// A unit left with movement could be chosen again, so spent movement on all four shows that
	// each had its turn.
	for(auto u = board.units.begin(); u != board.units.end(); ++u) {
		EXPECT_EQ(u->second.movement_left(), 0) << u->first;
	}
}

// A pikeman starts three hexes from an enemy that is its side's target. It must end beside either
// enemy type, but may use its attack only on the Brann Peasant.
TEST(ai_move_to_targets, attacks_an_enemy_beside_it_only_when_it_cannot_strike_back)
{
	for(const char* enemy : {"Brann Peasant", "Brann Pikeman"}) {
		SCOPED_TRACE(enemy);
		// Without grouping: a lone unit walking up to an enemy would mass instead.
		default_ai_board board(default_ai_board::dusk, {{1, "village_value=0\n[ai]\ngrouping=no\n[/ai]\n"}});
		// Both leaders are stopped by zero movement, so the pikeman is the one unit of side 1 that
		// can walk to the target.
		board.place("Brann Lord", 1, 1, 1, "canrecruit=yes").set_movement(0);
		board.place("Brann Lord", 2, 12, 10, "canrecruit=yes").set_movement(0);
		board.place("Brann Pikeman", 1, 3, 3);
		board.place(enemy, 2, 6, 3);
		// The target is appended to the finished team. Its side and coordinates together match
		// just the enemy on 6,3.
		config t;
		t["side"] = "2";
		t["x"] = "6";
		t["y"] = "3";
		t["value"] = "5";
		board.teams[0].targets().emplace_back(t);
		auto player = board.make_ai<capped_ai>(1, 100);
		ai::possible_move_map moves;
		ai::move_map srcdst, dstsrc, enemy_srcdst, enemy_dstsrc;
		player->calculate_possible_moves(moves, srcdst, dstsrc, false);
		player->move_to_targets(moves, srcdst, dstsrc, enemy_dstsrc, board.units.find(hex(1, 1)));
		// Which neighbour of 6,3 the pikeman picks is left open, so it is searched for by side and
		// by not being a leader.
		const unit* pikeman = nullptr;
		for(auto u = board.units.begin(); u != board.units.end(); ++u) {
			if(u->second.side() == 1 && !u->second.can_recruit()) {
				pikeman = &u->second;
				EXPECT_TRUE(hexes_adjacent(u->first, hex(6, 3))) << u->first;
			}
		}
		ASSERT_NE(pikeman, nullptr);
		// An attack uses up the one attack of the turn: 0 left means that it struck, 1 that it
		// walked up and held back.
		EXPECT_EQ(pikeman->attacks_left(), std::string(enemy) == "Brann Peasant" ? 0 : 1);
	}
}

/** A 20 x 20 map of mixed terrain from @a seed, with a border. */
std::string random_map(unsigned seed)
{
	// Drawn with equal chance per entry, so the three "Gg" make plain grass three times as likely
	// as any other terrain.
	const char* const terrains[] = {"Gg", "Gg", "Gg", "Hh", "Gg^Ff", "Mm", "Gg^Vh", "Ww", "Ss", "Ch"};
	// Also fixes the test's later draws for unit types and places, which go on with the same
	// std::rand sequence. The map must therefore be made before the units.
	std::srand(seed);
	std::string text = "border_size=1\nusage=map\n\n";
	// 20 hexes plus one border hex on either side make 22 rows and columns.
	for(int y = 0; y != 22; ++y) {
		for(int x = 0; x != 22; ++x) {
			text += x == 0 ? "" : ", ";
			text += terrains[std::rand() % 10];
		}
		text += "\n";
	}
	return text;
}

TEST(ai_move_to_targets, ends_on_random_maps_with_thirty_units)
{
	for(const unsigned seed : {1u, 2u, 3u, 4u, 5u}) {
		SCOPED_TRACE(seed);
		default_ai_board board(default_ai_board::dusk,
			{{1, "[ai]\n[protect_unit]\ntype=Brann Runner\n[/protect_unit]\n[/ai]\n"
				 "[target]\ntype=Brann Nightstalker\nvalue=2\n[/target]\n"}},
			random_map(seed));
		const char* const types[] = {"Brann Pikeman", "Brann Runner", "Brann Nightstalker", "Brann Mossback",
			"Brann Sentry"};
		std::set<map_location> used;
		// Even i goes to side 1 and odd i to side 2, so units 0 and 1 give each side a leader.
		// Unit 2 is a guardian of side 1, and units 3, 10, 17 and 24 start at half health.
		for(int i = 0; i != 30; ++i) {
			map_location at;
			// Draws again until the hex is unused. With 30 units on 400 hexes a free one is soon
			// found.
			do {
				at = map_location(std::rand() % 20, std::rand() % 20);
			} while(!used.insert(at).second);
			unit& u = board.place(types[std::rand() % 5], i % 2 == 0 ? 1 : 2, at.x + 1, at.y + 1,
				i < 2 ? "canrecruit=yes" : (i == 2 ? "ai_special=guardian" : ""));
			if(i % 7 == 3) {
				u.set_hitpoints(u.max_hitpoints() / 2);
			}
		}
		auto player = board.make_ai<capped_ai>(1, 200);
		try {
			player->play_turn();
		} catch(const end_level_exception&) {
			// The level may end in the middle of the turn. Units that had not moved yet are then
			// no failure, so the checks below are skipped for this seed.
			continue;
		}
		// The cap lets the 200th pass through, so reaching it exactly is still counted as a
		// failure here.
		EXPECT_LT(player->pass_count, 200);
		for(auto u = board.units.begin(); u != board.units.end(); ++u) {
			// Leaders and stoned units may keep movement. The guardian is not exempt and must have
			// none left either.
			if(u->second.side() == 1 && !u->second.can_recruit() && !u->second.is_stoned()) {
				EXPECT_EQ(u->second.movement_left(), 0) << u->first;
			}
		}
	}
}

/** The side whose units alone are left in @a state, or 0. */
int winner(const std::string& state)
{
	std::set<int> sides;
	std::istringstream in(state);
	std::string line;
	while(std::getline(in, line)) {
		// Other lines of the state are ignored; a line counts as a unit only if it starts with
		// "unit ".
		if(line.compare(0, 5, "unit ") == 0) {
			const std::size_t at = line.find(" side ");
			// The label " side " is six characters long, so the number starts at at + 6, and atoi
			// stops at the first character after it.
			sides.insert(std::atoi(line.c_str() + at + 6));
		}
	}
	// A set holds each side once, so size 1 means one side survives. Both sides alive, or no unit
	// at all, give 0.
	return sides.size() == 1 ? *sides.begin() : 0;
}

// The default AI (side 1) against the sample AI on the river ford, twenty
// turns, five seeds: the same game when played again, streams that replay,
// and units that walk toward their targets.
TEST(ai_targets_game, plays_the_river_ford_against_the_sample_ai)
{
	const config level = data_multiplayer_scenario("2p_river_ford.cfg");
	std::map<int, int> wins;
	for(const unsigned seed : {1u, 2u, 3u, 4u, 5u}) {
		SCOPED_TRACE(seed);
		const ai_game_result live = play_ai_game(level, seed, 20, {"", "sample_ai"});
		const ai_game_result again = play_ai_game(level, seed, 20, {"", "sample_ai"});
		EXPECT_EQ(again.stream, live.stream);
		EXPECT_EQ(again.state, live.state);
		// The replay gets the recorded commands and the number of turns but no seed, so the
		// commands alone must lead to the same final state.
		EXPECT_EQ(replay_ai_game(level, live.commands, live.turns), live.state);
		EXPECT_NE(live.stream.find("[move]"), std::string::npos);
		// Key 0 collects the undecided games: those stopped by the turn limit and those that ended
		// with units of both sides, or of neither, on the board.
		++wins[live.ended ? winner(live.state) : 0];
	}
	// The tally is printed and not checked, so a change in playing strength does not fail the
	// test.
	std::cout << "default AI wins " << wins[1] << ", sample AI wins " << wins[2] << ", undecided " << wins[0]
			  << " of 5\n";
}

// The targets board: each kind of village owner, two enemy leaders, side
// targets matching a friend and a foe, protected places, a guardian, a
// wounded unit and a narrow gap that enemies watch.
TEST(ai_targets_fixture, finds_every_kind_and_plays_its_turns_to_the_end)
{
	const config level = ai_fixture("targets/targets.cfg");
	{
		// This board lives in its own block, so the played turns below start from an untouched
		// level.
		ai_board board(level, brann_unit_data());
		board.teams[0].set_time_of_day(1, board.status->get_time_of_day().id);
		auto player = std::make_unique<exposed_ai>(board.info(1));
		std::string found;
		// In the expected string 0 is a village, 1 an enemy leader and 2 a side target. Villages
		// come first; leaders and side targets then mix, because they follow the location order of
		// the units.
		for(const ai::target& t : player->find_targets(board.units.end(), ai::move_map())) {
			found +=
				std::to_string(t.type) + "@" + std::to_string(t.loc.x + 1) + "," + std::to_string(t.loc.y + 1) + " ";
		}
		// Villages 11,2 (enemy's), 7,8 and 13,9 (free); leaders 11,5 and
		// 12,10; the nightstalkers 5,7 (our own) and 12,9.
		EXPECT_EQ(found, "0@7,8 0@11,2 0@13,9 2@5,7 1@11,5 2@12,9 1@12,10 ");
		player->add_protection_targets();
		// An enemy near several protected places is listed once for each of them, so distinct
		// hexes are counted.
		std::set<map_location> threats;
		for(const ai::target& t : player->additional_targets) {
			threats.insert(t.loc);
		}
		// Within 20 of the leader: all six enemies.
		EXPECT_EQ(threats.size(), 6u);
	}

	ai_board board(level, brann_unit_data());
	turn_driver driver(board, &board.screen, 1);
	int played = 0;
	// Called for each side's turn: side 1 is played by the default AI under test, any other side
	// by the sample AI.
	driver.script = [&board, &played](turn_driver&, int, int side) {
		if(side != 1) {
			play_ai_side(board.info(side), "sample_ai");
			return;
		}
		board.teams[0].set_time_of_day(static_cast<int>(board.status->turn()), board.status->get_time_of_day().id);
		// A new player each turn starts with empty records, so the pass limit and the distinct
		// destinations apply to one turn and not to all three together.
		capped_ai player(board.info(1), 200);
		player.play_turn();
		EXPECT_LT(player.pass_count, 200);
		expect_distinct_destinations(player.chosen);
		++played;
	};
	driver.play(3);
	// Asks for one turn of side 1 and not three, so a level that ends early still passes.
	EXPECT_GE(played, 1);
}

} // namespace
} // namespace korvane::test
