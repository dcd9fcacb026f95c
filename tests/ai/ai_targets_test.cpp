#include "ai/ai.hpp"

#include "support/default_ai_board.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace korvane::test {
namespace {

/** The values find_targets gives raw targets: each gains the others' value over the squared Manhattan distance. */
std::vector<double> spread(const std::vector<ai::target>& raw)
{
	std::vector<double> out;
	for(const ai::target& t : raw) {
		double v = t.value;
		for(const ai::target& o : raw) {
			if(o.loc != t.loc) {
				const double d = std::abs(o.loc.x - t.loc.x) + std::abs(o.loc.y - t.loc.y);
				v += o.value / (d * d);
			}
		}
		out.push_back(v);
	}
	return out;
}

std::string describe(const std::vector<ai::target>& targets)
{
	std::string out;
	for(const ai::target& t : targets) {
		out += std::to_string(t.type) + "@" + std::to_string(t.loc.x + 1) + "," + std::to_string(t.loc.y + 1) + " ";
	}
	return out;
}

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
	using ai::ai;
	using ai::additional_targets;
};

map_location hex(int x, int y)
{
	return map_location(x - 1, y - 1);
}

TEST(ai_find_targets, lists_villages_leaders_and_side_targets_then_spreads_them)
{
	const std::string no_villages = "village_value=0\n";
	const std::vector<target_case> cases = {
		{"free and enemy villages; own and allied ones are no targets", "",
			{},
			{{1, 2, 2}, {3, 6, 3}, {2, 5, 8}},
			{{hex(5, 8), 1.0, ai::target::village}, {hex(8, 2), 1.0, ai::target::village},
				{hex(11, 9), 1.0, ai::target::village}}},
		{"village_value 0: no village is a target", no_villages, {}, {}, {}},
		{"village_value scales them", "village_value=2.5\n", {}, {{1, 2, 2}, {1, 6, 3}, {1, 5, 8}, {1, 8, 2}},
			{{hex(11, 9), 2.5, ai::target::village}}},
		{"enemy leaders at leader_value; an allied leader is none", no_villages + "leader_value=4\n",
			{{"Brann Lord", 2, 10, 5, "canrecruit=yes"}, {"Brann Lord", 3, 12, 10, "canrecruit=yes"},
				{"Brann Lord", 2, 12, 1, "canrecruit=yes"}},
			{},
			{{hex(10, 5), 4.0, ai::target::enemy_leader}, {hex(12, 1), 4.0, ai::target::enemy_leader}}},
		{"a side target matches a friendly unit too",
			no_villages + "[target]\ntype=Brann Runner\nvalue=7\n[/target]\n",
			{{"Brann Runner", 1, 2, 9, ""}, {"Brann Pikeman", 2, 12, 9, ""}, {"Brann Runner", 2, 12, 2, ""}},
			{},
			{{hex(2, 9), 7.0, ai::target::explicit_target}, {hex(12, 2), 7.0, ai::target::explicit_target}}},
		{"an enemy leader named by a target is both", no_villages + "[target]\ncanrecruit=yes\nvalue=2\n[/target]\n",
			{{"Brann Lord", 2, 10, 5, "canrecruit=yes"}},
			{},
			{{hex(10, 5), 3.0, ai::target::enemy_leader}, {hex(10, 5), 2.0, ai::target::explicit_target}}},
	};
	for(const target_case& c : cases) {
		SCOPED_TRACE(c.name);
		default_ai_board board(default_ai_board::dusk, {{1, c.side1_kvl}});
		for(const auto& p : c.units) {
			board.place(p.type, p.side, p.x, p.y, p.extra);
		}
		for(const auto& v : c.owned) {
			board.teams[static_cast<std::size_t>(v[0] - 1)].get_village(hex(v[1], v[2]));
		}
		const auto player = board.make_ai(1);
		const std::vector<ai::target> found = player->find_targets(board.units.end(), ai::move_map());
		ASSERT_EQ(describe(found), describe(c.raw));
		const std::vector<double> expected = spread(c.raw);
		for(std::size_t i = 0; i != found.size(); ++i) {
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
	ASSERT_EQ(found.size(), 3u);
	// 5,5 carries 4 and 1 (which do not add to each other), 5,7 carries 8.
	EXPECT_DOUBLE_EQ(found[0].value, 4.0 + 8.0 / 4);
	EXPECT_DOUBLE_EQ(found[1].value, 1.0 + 8.0 / 4);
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
		ai::move_map enemy_dstsrc;
		std::size_t reaching = 0;
		map_location adj[6];
		hex_neighbours(hex(3, 5), adj);
		for(std::size_t i = 0; i != c.enemies.size(); ++i) {
			board.place("Brann Pikeman", 2, c.enemies[i].x + 1, c.enemies[i].y + 1);
			if(c.reaches[i]) {
				enemy_dstsrc.emplace(adj[i], c.enemies[i]);
				++reaching;
			} else {
				enemy_dstsrc.emplace(c.enemies[i], c.enemies[i]);
			}
		}
		const auto player = board.make_ai(1);
		const double p = player->power_projection(hex(3, 5), enemy_dstsrc);
		const std::vector<ai::target> found = player->find_targets(board.units.find(hex(3, 5)), enemy_dstsrc);
		std::vector<ai::target> raw;
		for(std::size_t i = 0; i != c.enemies.size(); ++i) {
			if(c.reaches[i]) {
				raw.emplace_back(c.enemies[i], p / static_cast<double>(reaching), ai::target::threat);
			}
		}
		std::sort(raw.begin(), raw.end(), [](const ai::target& a, const ai::target& b) { return a.loc < b.loc; });
		ASSERT_EQ(describe(found), describe(raw));
		const std::vector<double> expected = spread(raw);
		for(std::size_t i = 0; i != found.size(); ++i) {
			EXPECT_NEAR(found[i].value, expected[i], 1e-9);
		}
		if(reaching > 0) {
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
	const std::vector<protection_case> cases = {
		// The leader stands at 3,5.
		{"the leader by default: 15 / 20 at distance 5", "", hex(8, 5), {0.75}},
		{"none at the radius", "[ai]\nprotect_leader_radius=5\n[/ai]\n", hex(8, 5), {}},
		{"a value and radius of our own", "[ai]\nprotect_leader=2\nprotect_leader_radius=10\n[/ai]\n", hex(8, 5),
			{1.0}},
		{"a protected location, 1-based", "[ai]\nprotect_leader=0\n[protect_location]\nx=10\ny=9\nradius=4\nvalue=8\n[/"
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
		board.place("Brann Runner", 1, 11, 1);
		board.place("Brann Pikeman", 2, c.enemy.x + 1, c.enemy.y + 1);
		board.place("Brann Pikeman", 3, 11, 2);
		auto player = board.make_ai<exposed_ai>(1);
		player->add_protection_targets();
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

} // namespace
} // namespace korvane::test
