/*
 * Checks what a unit answers about itself and its side: movement costs, defence, resistance,
 * hiding, upkeep, leaders, recall order, resting and the profile picture. Small helpers turn KVL
 * text into units and sides, and those units use a shared grass map unless a test hands over its
 * own. Several tests ask the same question before and after a change, so that a remembered answer
 * which was not refreshed would fail. The scripted random source is declared ahead of the units
 * because building one draws numbers, and the hiding tests clear the shared visibility caches
 * between steps.
 */
#include "units/unit_queries.hpp"

#include "base/config.hpp"
#include "map/map.hpp"
#include "serialization/parser.hpp"
#include "sides/team.hpp"
#include "support/scopes.hpp"
#include "support/terrain_cfg.hpp"
#include "support/unit_data.hpp"
#include "units/unit_abilities.hpp"

#include <gtest/gtest.h>

using korvane::test::core_unit_data;
using korvane::test::filter_terrain_cfg;
using korvane::test::scripted_random;
namespace t = t_translation;

namespace {

config node(const std::string& kvl)
{
	config cfg;
	read_kvl_string(cfg, kvl);
	return cfg;
}

/** A 6 x 5 board of grass with a border. */
std::string grass_map()
{
	// The border takes one hex on each side, so the 8 x 7 cells written below leave 6 x 5 on the
	// board, with x from 0 to 5 and y from 0 to 4.
	std::string text = "border_size=1\nusage=map\n\n";
	for(int y = 0; y < 7; ++y) {
		for(int x = 0; x < 8; ++x) {
			text += x == 0 ? "Gg" : ", Gg";
		}
		text += "\n";
	}
	return text;
}

const gamemap& core_map()
{
	// Built on the first call and kept until the program ends, so the address handed to units as
	// the default map stays valid for all of them.
	static const gamemap map(filter_terrain_cfg(), grass_map());
	return map;
}

unit of_type(const std::string& type, int side = 1, const gamemap* map = &core_map())
{
	const auto& d = core_unit_data();
	return unit(&d.data, nullptr, map, nullptr, nullptr, &d.type(type), side);
}

unit from_node(const std::string& kvl, const gamemap* map = &core_map())
{
	// The key goes in front because the caller's text may open child tags, and it has to stay at
	// the top level. It stops random traits from shifting the figures the tests expect.
	return unit(&core_unit_data().data, nullptr, map, nullptr, nullptr, node("random_traits=no\n" + kvl));
}

std::vector<team> sides(const std::vector<std::string>& cfgs)
{
	std::vector<team> list;
	int n = 0;
	for(const std::string& c : cfgs) {
		// Numbers start at 1, so list[0] is side 1. The 100 is the starting gold, which the team
		// figures below read back.
		list.emplace_back(node("side=" + std::to_string(++n) + "\n" + c), 100);
	}
	return list;
}

} // namespace

// Terrain and damage

TEST(unit_queries, costs_and_defense_over_the_terrain_aliases)
{
	scripted_random rng;
	const struct
	{
		const char* type;
		const char* terrain;
		int cost;
		int defense;
	} cases[] = {
		{"Vell Outrider", "Gg", 1, 60}, {"Vell Outrider", "Gd", 1, 60}, // alias of grass
		{"Vell Outrider", "Hh^Ff", 3, 60}, // worst of hills and forest to enter, best to stand on
		{"Vell Outrider", "Hd", 2, 60}, {"Vell Slinger", "Hh^Ff", 1, 40},
		{"Vell Spearhand", "Xm", 10000000, 90}, // alias of impassable
	};
	for(const auto& c : cases) {
		SCOPED_TRACE(std::string(c.type) + " on " + c.terrain);
		const unit u = of_type(c.type);
		const t::terrain_code code = t::read_terrain_code(c.terrain);
		EXPECT_EQ(u.movement_cost(code), c.cost);
		EXPECT_EQ(u.defense_modifier(code), c.defense);
	}
	unit slowed = of_type("Vell Outrider");
	slowed.set_state("slowed", "yes");
	// Slowed doubles the cost: 3 becomes 6. The cost of impassable terrain is doubled as well,
	// from 10000000 to 20000000, so a caller cannot test for impassable by equality alone.
	EXPECT_EQ(slowed.movement_cost(t::read_terrain_code("Hh^Ff")), 6);
	EXPECT_EQ(slowed.movement_cost(t::read_terrain_code("Xx")), 20000000);
}

TEST(unit_queries, kept_defense_follows_effects_and_advancement)
{
	scripted_random rng;
	const t::terrain_code grass = t::read_terrain_code("Gg");
	unit u = of_type("Vell Spearhand");
	// Asking once before the object is added matters: a figure kept from this question would still
	// say 60 afterwards instead of 60 - 10 = 50.
	EXPECT_EQ(u.defense_modifier(grass), 60);
	u.add_modification("object", node("[effect]\napply_to=defense\n[defense]\ngrassland=-10\n[/defense]\n[/effect]\n"));
	EXPECT_EQ(u.defense_modifier(grass), 50);
	const unit copy = u;
	EXPECT_EQ(copy.defense_modifier(grass), 50);

	// A second unit, free of the object, so that the change from 60 to 70 comes from the new type
	// alone. It too is asked before it advances.
	unit v = of_type("Vell Spearhand");
	EXPECT_EQ(v.defense_modifier(grass), 60);
	v.advance_to(&core_unit_data().type("Vell Pikewarden"));
	EXPECT_EQ(v.defense_modifier(grass), 70);
}

TEST(unit_queries, kept_costs_and_defense_follow_a_restored_base)
{
	scripted_random rng;
	const t::terrain_code grass = t::read_terrain_code("Gg");
	unit u = of_type("Vell Spearhand");
	u.add_modification("object", node("[effect]\napply_to=movement_costs\n[movement_costs]\ngrassland=3\n"
									  "[/movement_costs]\n[/effect]\n[effect]\napply_to=defense\n[defense]\n"
									  "grassland=-10\n[/defense]\n[/effect]\n"));
	EXPECT_EQ(u.movement_cost(grass), 4); // added to the type's 1
	EXPECT_EQ(u.defense_modifier(grass), 50);
	// Takes the effects off the figures but does not forget the object: apply_modifications below
	// brings the same 4 and 50 back without adding it again.
	u.restore_base_state();
	EXPECT_EQ(u.movement_cost(grass), 1);
	EXPECT_EQ(u.defense_modifier(grass), 60);
	u.apply_modifications();
	EXPECT_EQ(u.movement_cost(grass), 4);
	EXPECT_EQ(u.defense_modifier(grass), 50);
}

TEST(unit_queries, missing_and_bad_table_entries)
{
	scripted_random rng;
	const unit u = from_node("id=Probe\ntype=Probe\n[movement_costs]\ngrassland=0\nhills=-2\nforest=x\nsand=\n"
							 "[/movement_costs]\n[defense]\ngrassland=0\nhills=-10\n[/defense]\n"
							 "[resistance]\nblade=80\nfire=0\nimpact=lots\n[/resistance]\n");
	// In this order the costs are zero, negative, not a number, empty and absent. Each of them
	// reads as impassable rather than as a free or cheap move.
	for(const char* code : {"Gg", "Hh", "Gg^Ff", "Ds", "Ww"}) {
		EXPECT_EQ(u.movement_cost(t::read_terrain_code(code)), 10000000) << code;
	}
	{
		korvane::test::captured_log log;
		// Unlike a cost, a bad defence falls back to 50 and is logged. The absent entry for "Ww"
		// goes the same way and appears in the log as -1.
		EXPECT_EQ(u.defense_modifier(t::read_terrain_code("Hh")), 50);
		EXPECT_EQ(u.defense_modifier(t::read_terrain_code("Ww")), 50);
		EXPECT_NE(log.str().find("Defence '-10' is '<= 0' reset to 50."), std::string::npos) << log.str();
		EXPECT_NE(log.str().find("Defence '-1' is '<= 0' reset to 50."), std::string::npos) << log.str();
	}
	const map_location here(1, 1);
	// A resistance of 0 is a real value and is kept, and text that is not a number also reads as
	// 0. Only the absent "spirit" gets the neutral 100, and it is not added to the table, which
	// stays at three entries.
	EXPECT_EQ(u.resistance_against("blade", true, here), 80);
	EXPECT_EQ(u.resistance_against("fire", true, here), 0);
	EXPECT_EQ(u.resistance_against("impact", true, here), 0);
	EXPECT_EQ(u.resistance_against("spirit", true, here), 100);
	EXPECT_EQ(u.base_resistances().size(), 3u);
}

TEST(unit_queries, resistance_ability_filters)
{
	const struct
	{
		const char* kvl;
		// Decides how active_on is read: "offense" matches while this is true, "defense" while it
		// is false.
		bool attacker;
		// Compared with whole entries of the apply_to list, with blanks around commas ignored.
		// Neither "fro" against "frost" nor "frost" against "frosty" may match, which a plain
		// substring search would let through.
		const char* damage;
		bool matches;
	} cases[] = {
		{"", true, "fire", true},
		{"active_on=defense", true, "fire", false},
		{"active_on=defense", false, "fire", true},
		{"active_on=offense", true, "fire", true},
		{"active_on=never", true, "fire", false},
		{"apply_to=fire", false, "fire", true},
		{"apply_to=fire, frost", false, "frost", true},
		{"apply_to=fire,frost", false, "fro", false},
		{"apply_to=frosty", false, "frost", false},
	};
	for(const auto& c : cases) {
		EXPECT_EQ(resistance_filter_matches(node(c.kvl), c.attacker, c.damage), c.matches) << c.kvl << " " << c.damage;
	}
}

TEST(unit_queries, alias_cycles_end_at_the_depth_limit_quickly)
{
	// Two terrains naming each other twice per level: each question would
	// otherwise walk 2^100 paths.
	config cfg = filter_terrain_cfg();
	config& a = cfg.add_child("terrain");
	a["id"] = "loop_a";
	a["string"] = "Qa";
	a["mvt_alias"] = "Qb,Qb";
	a["def_alias"] = "Qb,Qb";
	config& b = cfg.add_child("terrain");
	b["id"] = "loop_b";
	b["string"] = "Qb";
	b["mvt_alias"] = "Qa,Qa";
	b["def_alias"] = "Qa,Qa";
	const gamemap map(cfg, grass_map());
	scripted_random rng;
	// The unit needs this map and not the shared one, since only this one knows the two looping
	// terrains. The board itself does not contain them; they are only asked about by code.
	const unit u = of_type("Vell Spearhand", 1, &map);
	korvane::test::captured_log log;
	// The walk is cut off with the worst answers, 100 for defence and impassable for cost, so a
	// broken alias loop never makes a terrain attractive.
	EXPECT_EQ(u.defense_modifier(t::read_terrain_code("Qa")), 100);
	EXPECT_EQ(u.movement_cost(t::read_terrain_code("Qa")), 10000000);
	const std::string text = log.str();
	// Starting from Qa, the names alternate, so Qa falls on the even depths, 90 among them. The
	// last two checks pin the limit: depth 100 is reached and 101 is not.
	EXPECT_NE(text.find("infinite defense_modifier recursion: Qa depth 90"), std::string::npos) << text;
	EXPECT_NE(text.find("depth 100"), std::string::npos);
	EXPECT_EQ(text.find("depth 101"), std::string::npos);
}

// Hiding and visibility

TEST(unit_queries, hiding_units_and_the_visible_unit)
{
	scripted_random rng;
	std::vector<team> teams = sides({"fog=yes\n", ""});
	side_list_scope scope(teams);
	unit_map units;
	const map_location hider_at(2, 2), enemy_at(2, 3), far(5, 4);
	unit hider = from_node("id=Probe\ntype=Probe\nside=1\n[abilities]\n[hides]\n[/hides]\n[/abilities]\n");
	// Sets the "hides" state, which turn_start_and_end checks on its own.
	hider.new_turn();
	units.insert(std::make_unique<unit_pair>(hider_at, hider));
	units.insert(std::make_unique<unit_pair>(enemy_at, of_type("Vell Spearhand", 2)));
	// Taken from the map because the map holds a copy; the local hider is not the unit that the
	// questions below are about.
	const unit& h = units.find(hider_at)->second;

	EXPECT_FALSE(h.invisible_at(hider_at, units, teams, true)) << "any adjacent enemy reveals it";
	EXPECT_TRUE(h.invisible_at(far, units, teams, true));
	// The last argument chooses between seeing everything and seeing through the fog of the unit's
	// own side. With false, an enemy that side 1 cannot see does not reveal the hider.
	EXPECT_TRUE(h.invisible_at(hider_at, units, teams, false)) << "the enemy stands in the hider's own fog";
	teams[0].clear_fog(enemy_at);
	// Nothing clears the caches between the two questions, yet the answer has to change once the
	// fog over the enemy is gone.
	EXPECT_FALSE(h.invisible_at(hider_at, units, teams, false));
	unit::clear_visibility_caches();
	EXPECT_EQ(h.invisibility_cache_size(), 0u);
	EXPECT_TRUE(units_with_cache.empty());

	// The viewer's own unit on a fogged hex is not shown either, unless all is seen.
	EXPECT_EQ(find_visible_unit(units, hider_at, core_map(), teams, 1), units.end());
	EXPECT_NE(find_visible_unit(units, hider_at, core_map(), teams, 1, true), units.end());
	teams[0].clear_fog(hider_at);
	EXPECT_NE(find_visible_unit(units, hider_at, core_map(), teams, 1), units.end());
	// Side 2 sees the hider (revealed by its own unit); away from it the hider is hidden.
	EXPECT_NE(find_visible_unit(units, hider_at, core_map(), teams, 2), units.end());
	// The location in the pair is what the unit is found by, so it is changed only while the pair
	// is out of the map. The caches are then cleared, as they may hold answers for the earlier
	// position.
	std::unique_ptr<unit_pair> p = units.extract(hider_at);
	p->first = far;
	units.insert(std::move(p));
	unit::clear_visibility_caches();
	// A const reference selects the const overload, which must give the same answers, including
	// end() for a hex off the board.
	const unit_map& cunits = units;
	EXPECT_EQ(find_visible_unit(cunits, far, core_map(), teams, 2), cunits.end());
	EXPECT_EQ(find_visible_unit(cunits, map_location(-1, -1), core_map(), teams, 2), cunits.end());
	unit::clear_visibility_caches();
}

TEST(unit_queries, a_side_the_scenario_lacks_has_no_enemies)
{
	scripted_random rng;
	std::vector<team> teams = sides({"team_name=north", "team_name=south"});
	unit_map units;
	// One hider of side 1 and one of side 7, each next to a unit of side 2:
	// the enemy beside it reveals the first; nobody is an enemy of the second.
	const map_location listed(2, 2), stray(5, 2);
	for(const map_location& at : {listed, stray}) {
		unit hider = from_node("id=Probe\ntype=Probe\nside=" + std::string(at == listed ? "1" : "7")
							   + "\n[abilities]\n[hides]\n[/hides]\n[/abilities]\n");
		hider.new_turn();
		units.insert(std::make_unique<unit_pair>(at, hider));
		units.insert(std::make_unique<unit_pair>(map_location(at.x, at.y + 1), of_type("Vell Spearhand", 2)));
	}
	// Installed once the units exist: a unit of side 7 cannot be made against it.
	side_list_scope installed(teams);
	// Different team names make the two sides enemies. If they did not, the check on the listed
	// hider would say nothing about the missing side, so the test stops here.
	ASSERT_TRUE(teams[0].is_enemy(2));
	EXPECT_FALSE(units.find(listed)->second.invisible_at(listed, units, teams, true));
	EXPECT_TRUE(units.find(stray)->second.invisible_at(stray, units, teams, true));
	EXPECT_TRUE(units.find(stray)->second.invisible_at(stray, units, teams, false));
	// Side 2's abilities reach it as an ally's would, never as an enemy's.
	const config enemies = node("affect_enemies=yes\n");
	const config allies = node("affect_allies=yes\n");
	// The last two arguments are the side being reached and the side that has the ability. Side 7
	// is not in the list, so it counts as no enemy and falls under affect_allies.
	EXPECT_TRUE(ability_affects_side(enemies, teams, 1, 2));
	EXPECT_FALSE(ability_affects_side(enemies, teams, 7, 2));
	EXPECT_TRUE(ability_affects_side(allies, teams, 7, 2));
	unit::clear_visibility_caches();
}

// Sides

TEST(unit_queries, upkeep_team_figures_and_leaders)
{
	scripted_random rng;
	const struct
	{
		const char* kvl;
		int upkeep;
	} cases[] = {
		{"canrecruit=yes\nupkeep=full", 0},
		{"upkeep=loyal", 0},
		{"upkeep=full", 1},
		{"", 1}, // reading makes an empty upkeep full
		{"upkeep=3", 3},
		{"upkeep=lots", 0},
	};
	unit_map units;
	int x = 0;
	// Ends at 0 + 0 + 1 + 1 + 3 + 0 = 5. A leader costs nothing even with full upkeep, and text
	// that is not a number counts as 0.
	int sum = 0;
	for(const auto& c : cases) {
		const unit u = from_node(std::string("type=Vell Spearhand\nside=1\n") + c.kvl + "\n");
		EXPECT_EQ(u.upkeep(), c.upkeep) << c.kvl;
		sum += c.upkeep;
		// The first case is the leader, so it lands on (0, 0), where the search for side 1's
		// leader expects it.
		units.insert(std::make_unique<unit_pair>(map_location(x++, 0), u));
	}
	units.insert(std::make_unique<unit_pair>(map_location(x++, 0), of_type("Vell Spearhand", 2)));
	EXPECT_EQ(count_side_units(units, 1), 6);
	EXPECT_EQ(side_upkeep(units, 1), sum);

	std::vector<team> teams = sides({"team_name=vale\nincome=3\nvillage_gold=2\n"
									 "[village]\nx=1\ny=1\n[/village]\n[village]\nx=2\ny=1\n[/village]\n",
		std::string("village_gold=2\n")
			+ "[village]\nx=1\ny=2\n[/village]\n[village]\nx=2\ny=2\n[/village]\n"
			  "[village]\nx=3\ny=2\n[/village]\n"});
	const team_data one = calculate_team_data(teams[0], 1, units);
	EXPECT_EQ(one.units, 6);
	EXPECT_EQ(one.upkeep, sum);
	EXPECT_EQ(one.villages, 2);
	// With an upkeep of 5, support of 2 leaves expenses of 3. The net income is then 3 + 2 + 2 * 2
	// - 3 = 6.
	EXPECT_EQ(one.expenses, sum - 2);
	EXPECT_EQ(one.net_income, 3 + 2 + 2 * 2 - (sum - 2));
	EXPECT_EQ(one.gold, 100);
	EXPECT_EQ(one.teamname, "vale");
	// Worked out before the two leaders join side 2, so the side has one spearhand with an upkeep
	// of 1, less than its support.
	const team_data two = calculate_team_data(teams[1], 2, units);
	EXPECT_EQ(two.upkeep, 1);
	EXPECT_EQ(two.expenses, 0) << "never below 0";

	// Two leaders: the one in the lowest column, then row.
	units.insert(
		std::make_unique<unit_pair>(map_location(4, 3), from_node("type=Vell Spearhand\nside=2\ncanrecruit=yes\n")));
	units.insert(
		std::make_unique<unit_pair>(map_location(4, 1), from_node("type=Vell Spearhand\nside=2\ncanrecruit=yes\n")));
	// The leader on (4, 3) was inserted first, so the result shows that position decides and not
	// the order of insertion.
	EXPECT_EQ(find_side_leader(2, units)->first, map_location(4, 1));
	EXPECT_EQ(find_side_leader(1, units)->first, map_location(0, 0));
	EXPECT_EQ(find_side_leader(3, units), units.end());
	const unit_map& cunits = units;
	EXPECT_EQ(find_side_leader(2, cunits)->first, map_location(4, 1));
}

// Recall order and turns

TEST(unit_queries, recall_order_is_level_then_closeness_and_stable)
{
	scripted_random rng;
	std::vector<unit> list;
	const auto add = [&](const char* type, int xp, const char* name) {
		unit u = from_node(std::string("type=") + type + "\nuser_description=" + name + "\n");
		u.set_experience(xp);
		list.push_back(u);
	};
	add("Vell Spearhand", 0, "a");
	add("Vell Bastion", 0, "b");
	add("Vell Spearhand", 10, "c");
	add("Vell Pikewarden", 0, "d");
	add("Vell Spearhand", 0, "e");
	add("Vell Spearhand", 0, "f");
	add("Vell Spearhand", 10, "g");
	// The Bastion and the Pikewarden lead by level. Among the spearhands, c and g need 10
	// experience less than the others and come next, and within each group the order of insertion
	// holds: c, g, then a, e, f.
	sort_units(list);
	std::string order;
	for(const unit& u : list) {
		order += u.user_description();
	}
	EXPECT_EQ(order, "bdcgaef");

	// Many equal units, beyond what a sort handles by plain insertion: equal
	// ones keep the order they had.
	std::vector<unit> many;
	const unit base = from_node("type=Vell Spearhand\n");
	for(int i = 0; i < 60; ++i) {
		unit u = base;
		u.set_experience(i % 3);
		many.push_back(u);
		// The side records the original position. Experience i % 3 makes three groups of twenty,
		// so after sorting the sides run 3, 6, ... 60, then 2, 5, ... 59, then 1, 4, ... 58.
		many.back().set_side(i + 1);
	}
	sort_units(many);
	for(std::size_t i = 1; i < many.size(); ++i) {
		if(many[i].experience() == many[i - 1].experience()) {
			EXPECT_LT(many[i - 1].side(), many[i].side()) << i;
		} else {
			EXPECT_GT(many[i - 1].experience(), many[i].experience());
		}
	}

	{
		// An experience maximum that scales below 1 counts as 1.
		experience_modifier_guard guard(1);
		unit a = from_node("type=Vell Spearhand\n");
		unit b = from_node("type=Vell Spearhand\n");
		b.set_experience(1);
		// One percent of the spearhand's 42 is below 1. With the maximum held at 1, the unit with
		// 1 experience has nothing left to gain and sorts ahead of the other.
		EXPECT_EQ(a.max_experience(), 1);
		EXPECT_TRUE(compare_unit_level_xp(b, a));
		EXPECT_FALSE(compare_unit_level_xp(a, b));
	}
}

TEST(unit_queries, turn_start_and_end)
{
	scripted_random rng;
	unit u = from_node("type=Vell Spearhand\nmoves=0\nattacks_left=0\n");
	u.set_state("stoned", "yes");
	u.new_turn();
	EXPECT_EQ(u.get_state("hides"), "yes");
	EXPECT_EQ(u.attacks_left(), 0);
	EXPECT_EQ(u.movement_left(), 0) << "stoned units do not move";
	u.set_state("stoned", "");
	// The full movement appears as soon as the state is gone, without another new_turn: being
	// stoned hides the movement, it does not use it up.
	EXPECT_EQ(u.movement_left(), u.total_movement());
	EXPECT_FALSE(u.user_end_turn());
	u.set_hold_position(true);
	u.new_turn();
	EXPECT_TRUE(u.user_end_turn());
	EXPECT_EQ(u.attacks_left(), u.max_attacks());

	const struct
	{
		// Every unit starts out resting. Moving ends the rest unless the unit is healthy or marked
		// "not_moved"; for a healthy unit that also attacked, the rest ends after all.
		bool moved, attacked, healthy, not_moved, resting_after;
	} cases[] = {
		{false, false, false, false, true},
		{true, false, false, false, false},
		{true, false, true, false, true},
		{true, true, true, false, false},
		{true, false, false, true, true},
	};
	for(const auto& c : cases) {
		unit v = from_node(std::string("type=Vell Spearhand\nresting=yes\n")
						   + (c.healthy ? "[modifications]\n[trait]\nid=healthy\n[/trait]\n[/modifications]\n" : ""));
		// Comes first so that movement and attacks are at their maxima and one less counts as
		// used. The states and the interrupted move are set after it, so that end_turn is what
		// clears them.
		v.new_turn();
		v.set_state("slowed", "yes");
		v.set_interrupted_move(map_location(3, 3));
		if(c.not_moved) {
			v.set_state("not_moved", "yes");
		}
		if(c.moved) {
			v.set_movement(v.total_movement() - 1);
		}
		if(c.attacked) {
			v.set_attacks(v.max_attacks() - 1);
		}
		ASSERT_EQ(v.is_healthy(), c.healthy);
		v.end_turn();
		EXPECT_EQ(v.resting(), c.resting_after) << c.moved << c.attacked << c.healthy << c.not_moved;
		EXPECT_EQ(v.get_state("slowed"), "");
		EXPECT_EQ(v.get_state("not_moved"), "");
		EXPECT_EQ(v.get_interrupted_move(), map_location());
	}
}

TEST(unit_queries, profile_falls_back_to_the_image)
{
	scripted_random rng;
	// Both the word "unit_image" and a missing profile lead to the image; a path of its own wins
	// over it.
	EXPECT_EQ(from_node("id=P\ntype=P\nimage=i.png\nprofile=unit_image\n").profile(), "i.png");
	EXPECT_EQ(from_node("id=P\ntype=P\nimage=i.png\n").profile(), "i.png");
	EXPECT_EQ(from_node("id=P\ntype=P\nimage=i.png\nprofile=p.png\n").profile(), "p.png");
}
