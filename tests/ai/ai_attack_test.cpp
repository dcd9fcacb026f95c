#include "ai/ai.hpp"

#include "base/log.hpp"
#include "support/ai_combat_board.hpp"
#include "support/attack_reference.hpp"
#include "support/fight_fixture.hpp"
#include "support/scopes.hpp"
#include "units/unit.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

using korvane::test::ai_combat_board;
using korvane::test::attack_reference;
using korvane::test::bound_command;
using korvane::test::captured_log;
using korvane::test::reference_combination;
using korvane::test::severity_scope;

namespace {

map_location hex(int x, int y)
{
	return map_location(x - 1, y - 1);
}

config ai_params(const std::string& key, const std::string& value)
{
	config c;
	c[key] = value;
	return c;
}

void expect_same_values(const attack_analysis& a, const attack_analysis& b)
{
	EXPECT_NEAR(a.target_value, b.target_value, 1e-9);
	EXPECT_NEAR(a.avg_losses, b.avg_losses, 1e-9);
	EXPECT_NEAR(a.chance_to_kill, b.chance_to_kill, 1e-9);
	EXPECT_NEAR(a.avg_damage_inflicted, b.avg_damage_inflicted, 1e-9);
	EXPECT_EQ(a.target_starting_damage, b.target_starting_damage);
	EXPECT_NEAR(a.avg_damage_taken, b.avg_damage_taken, 1e-9);
	EXPECT_NEAR(a.resources_used, b.resources_used, 1e-9);
	EXPECT_NEAR(a.terrain_quality, b.terrain_quality, 1e-9);
	EXPECT_NEAR(a.alternative_terrain_quality, b.alternative_terrain_quality, 1e-9);
	EXPECT_NEAR(a.vulnerability, b.vulnerability, 1e-9);
	EXPECT_NEAR(a.support, b.support, 1e-9);
	EXPECT_EQ(a.leader_threat, b.leader_threat);
	EXPECT_EQ(a.uses_leader, b.uses_leader);
	EXPECT_EQ(a.is_surrounded, b.is_surrounded);
}

const reference_combination* find_in(const std::vector<reference_combination>& reference, const attack_analysis& a)
{
	for(const reference_combination& r : reference) {
		if(r.analysis.target == a.target && r.analysis.movements == a.movements) {
			return &r;
		}
	}
	return nullptr;
}

// An AI whose search result is given: the combat phase's choice alone.
class given_targets_ai : public ai
{
public:
	using ai::ai;
	std::vector<attack_analysis> given;
	std::vector<attack_analysis> analyze_targets(const move_map&, const move_map&, const move_map&,
		const move_map&) override
	{
		return given;
	}
};

} // namespace

TEST(ai_analyze_targets, agrees_with_brute_force)
{
	for(const char* id : {"equal_2", "equal_3", "equal_4", "equal_6"}) {
		SCOPED_TRACE(id);
		ai_combat_board b(id);
		const std::vector<attack_analysis> found = b.analyze_targets();
		attack_reference reference(*b.player, *b.map, b.units, b.teams, *b.status, b.data);
		const std::vector<reference_combination> all = reference.run(b.srcdst, b.dstsrc, b.enemy_dstsrc);
		ASSERT_FALSE(found.empty());

		double best_found = -1000.0;
		for(const attack_analysis& a : found) {
			const reference_combination* r = find_in(all, a);
			ASSERT_NE(r, nullptr) << "a combination the reference does not know";
			expect_same_values(a, r->analysis);
			const double rating = a.rating(b.teams[0].aggression(), *b.player);
			EXPECT_NEAR(rating, r->rating, 1e-9);
			best_found = std::max(best_found, rating);
		}
		double best_reference = -1000.0;
		for(const reference_combination& r : all) {
			best_reference = std::max(best_reference, r.rating);
			if(r.analysis.movements.size() == 1 && r.rating > -1.0) {
				const bool listed = std::any_of(found.begin(), found.end(), [&](const attack_analysis& a) {
					return a.target == r.analysis.target && a.movements == r.analysis.movements;
				});
				EXPECT_TRUE(listed) << "a single attacker rated " << r.rating << " is missing";
			}
		}
		// The search prunes by design: its best need not be the reference's.
		std::cout << id << ": search " << found.size() << " combinations, best " << best_found << "; reference "
				  << all.size() << ", best " << best_reference << "\n";
		EXPECT_LE(best_found, best_reference + 1e-9);
	}
}

TEST(ai_analyze_targets, leaves_units_and_candidates_as_they_were)
{
	ai_combat_board b("equal_6");
	std::vector<std::string> before;
	for(auto u = b.units.begin(); u != b.units.end(); ++u) {
		std::ostringstream s;
		s << u->first << u->second.type_id() << u->second.hitpoints();
		before.push_back(s.str());
	}
	b.analyze_targets();
	std::vector<std::string> after;
	for(auto u = b.units.begin(); u != b.units.end(); ++u) {
		std::ostringstream s;
		s << u->first << u->second.type_id() << u->second.hitpoints();
		after.push_back(s.str());
	}
	EXPECT_EQ(after, before);
}

TEST(ai_analyze_targets, tile_with_backstab_bonus_and_surround_factor)
{
	ai_combat_board b("backstab");
	const std::vector<attack_analysis> found = b.analyze_targets();
	// The ally on 3,3 makes 3,5 the backstab hex: a backstabber takes it for
	// its doubled terrain rating, its exposure divided and support multiplied by 1.2.
	const auto nightblade = std::find_if(found.begin(), found.end(),
		[](const attack_analysis& a) { return a.movements.size() == 1 && a.movements[0].first == hex(1, 6); });
	ASSERT_NE(nightblade, found.end());
	EXPECT_EQ(nightblade->movements[0].second, hex(3, 5));
	ai::move_map full_srcdst, full_dstsrc;
	ai::moves_map ignored;
	b.player->calculate_possible_moves(ignored, full_srcdst, full_dstsrc, false, true);
	EXPECT_NEAR(nightblade->vulnerability, b.player->power_projection(hex(3, 5), b.enemy_dstsrc) / 1.2, 1e-12);
	EXPECT_NEAR(nightblade->support, b.player->power_projection(hex(3, 5), full_dstsrc, false) * 1.2, 1e-12);
	EXPECT_GT(nightblade->vulnerability, 0.0);
}

TEST(ai_analyze_targets, slowing_unit_only_first)
{
	ai_combat_board b("slowing");
	const std::vector<attack_analysis> found = b.analyze_targets();
	bool alone = false;
	for(const attack_analysis& a : found) {
		for(std::size_t k = 1; k < a.movements.size(); ++k) {
			EXPECT_NE(a.movements[k].first, hex(3, 2)) << "the slowing unit follows another";
		}
		alone = alone || (a.movements.size() == 1 && a.movements[0].first == hex(3, 2));
	}
	EXPECT_TRUE(alone);
}

TEST(ai_analyze_targets, depth_limit)
{
	for(const auto& [depth, longest] :
		std::vector<std::pair<std::string, std::size_t>>{{"1", 1}, {"2", 2}, {"0", 1}, {"-3", 1}}) {
		SCOPED_TRACE(depth);
		ai_combat_board b("equal_6", ai_params("attack_depth", depth));
		std::size_t most = 0;
		for(const attack_analysis& a : b.analyze_targets()) {
			most = std::max(most, a.movements.size());
		}
		EXPECT_EQ(most, longest);
	}
}

TEST(ai_analyze_targets, stoned_and_exhausted_units_take_no_part)
{
	ai_combat_board b("stoned");
	b.units.find(hex(4, 4))->second.set_attacks(0);
	EXPECT_TRUE(b.analyze_targets().empty());

	ai_combat_board fresh("stoned");
	for(const attack_analysis& a : fresh.analyze_targets()) {
		EXPECT_EQ(a.target, hex(5, 4)) << "the stoned enemy is no target";
	}
}

TEST(ai_analyze_targets, cut_past_a_thousand_combinations)
{
	// A crowded field: enemies apart from each other, the AI's units on every
	// other hex, each able to attack from where it stands.
	ai_combat_board b("empty", ai_params("aggression", "1.0"));
	b.use_open_field(30, 30);
	for(int x = 1; x <= 30; ++x) {
		for(int y = 1; y <= 30; ++y) {
			map_location adj[6];
			hex_neighbours(hex(x, y), adj);
			const bool near_enemy = std::any_of(std::begin(adj), std::end(adj), [&](const map_location& a) {
				const auto u = b.units.find(a);
				return u != b.units.end() && u->second.side() == 2;
			});
			if(!near_enemy && (x + y) % 2 == 0) {
				b.place("Orrin Whelp", 2, x, y);
			}
		}
	}
	for(int x = 1; x <= 30; ++x) {
		for(int y = 1; y <= 30; ++y) {
			if(b.units.count(hex(x, y)) == 0) {
				b.place((x + y) % 3 == 0 ? "Orrin Warden" : "Orrin Twinblade", 1, x, y);
			}
		}
	}
	b.compute_moves();
	severity_scope info("ai", 2);
	captured_log log;
	const std::vector<attack_analysis> found = b.analyze_targets();
	ASSERT_GT(found.size(), 1000u);
	EXPECT_NE(log.str().find("cut analysis short with number of positions\n"), std::string::npos);
	// A target searched wholly after the cut gets single attackers only.
	std::size_t start = 0;
	bool checked = false;
	for(std::size_t i = 1; i <= found.size(); ++i) {
		if(i == found.size() || found[i].target != found[start].target) {
			if(start > 1000) {
				checked = true;
				for(std::size_t k = start; k != i; ++k) {
					EXPECT_EQ(found[k].movements.size(), 1u);
				}
			}
			start = i;
		}
	}
	EXPECT_TRUE(checked);
}

TEST(ai_do_combat, no_enemy_in_reach)
{
	ai_combat_board b("equal_2");
	b.units.erase(hex(3, 4));
	b.compute_moves();
	severity_scope info("ai", 2);
	captured_log log;
	EXPECT_FALSE(b.player->do_combat(b.possible_moves, b.srcdst, b.dstsrc, b.enemy_srcdst, b.enemy_dstsrc));
	EXPECT_NE(log.str().find("for 0 positions. Analyzing..."), std::string::npos);
	EXPECT_NE(log.str().find("simulations: 20\n"), std::string::npos);
}

TEST(ai_do_combat, moves_and_attacks_with_the_best_first_attacker)
{
	ai_combat_board b("equal_3");
	const std::vector<attack_analysis> found = b.analyze_targets();
	const attack_analysis* best = nullptr;
	double best_rating = -1000.0;
	for(const attack_analysis& a : found) {
		const double r = a.rating(b.teams[0].aggression(), *b.player);
		if(r > best_rating) {
			best_rating = r;
			best = &a;
		}
	}
	ASSERT_NE(best, nullptr);
	ASSERT_GT(best_rating, 0.0);
	const map_location from = best->movements[0].first;
	const map_location to = best->movements[0].second;
	const std::size_t attackers = best->movements.size();

	bound_command cmd(config(), 7);
	EXPECT_TRUE(b.player->do_combat(b.possible_moves, b.srcdst, b.dstsrc, b.enemy_srcdst, b.enemy_dstsrc));
	ASSERT_EQ(b.units.count(from), 0u);
	ASSERT_EQ(b.units.count(to), 1u);
	EXPECT_EQ(b.units.find(to)->second.attacks_left(), 0);
	EXPECT_EQ(b.player->attacked_from.count(to), 1u);
	const bool aid = attackers == 1 && b.units.count(hex(3, 4)) != 0;
	ASSERT_EQ(b.player->additional_targets.size(), aid ? 1u : 0u);
	if(aid) {
		EXPECT_EQ(b.player->additional_targets[0].loc, hex(3, 4));
		EXPECT_DOUBLE_EQ(b.player->additional_targets[0].value, 3.0);
		EXPECT_EQ(b.player->additional_targets[0].type, ai::target::BATTLE_AID);
	}
}

TEST(ai_do_combat, lone_attacker_leaves_a_battle_aid_target)
{
	// One attacker cannot kill a full-health warden: it stays, and others are drawn to it.
	ai_combat_board b("equal_2", ai_params("attack_depth", "1"));
	bound_command cmd(config(), 3);
	ASSERT_TRUE(b.player->do_combat(b.possible_moves, b.srcdst, b.dstsrc, b.enemy_srcdst, b.enemy_dstsrc));
	ASSERT_EQ(b.units.count(hex(3, 4)), 1u);
	ASSERT_EQ(b.player->additional_targets.size(), 1u);
	EXPECT_EQ(b.player->additional_targets[0].loc, hex(3, 4));
	EXPECT_DOUBLE_EQ(b.player->additional_targets[0].value, 3.0);
	EXPECT_EQ(b.player->additional_targets[0].type, ai::target::BATTLE_AID);
}

TEST(ai_do_combat, choice_rules)
{
	ai_combat_board b("equal_3");
	attack_analysis base;
	base.target = hex(3, 4);
	base.movements = {{hex(3, 2), hex(3, 3)}};
	base.chance_to_kill = 0.5;
	base.target_value = 15.0;
	base.resources_used = 15.0;
	base.terrain_quality = 0.6;
	base.alternative_terrain_quality = 0.6;

	struct choice_case
	{
		const char* name;
		std::vector<attack_analysis> given;
		bool expected;
		map_location moved_from;
		map_location moved_to;
	};
	attack_analysis second = base;
	second.movements = {{hex(5, 4), hex(4, 4)}};
	attack_analysis zero = base;
	zero.chance_to_kill = 0.0;
	zero.avg_damage_inflicted = 0.0;
	attack_analysis better = second;
	better.chance_to_kill = 0.6;
	const choice_case cases[] = {
		// Equal ratings: the earlier one.
		{"tie", {base, second}, true, hex(3, 2), hex(3, 3)},
		{"better later", {base, better}, true, hex(5, 4), hex(4, 4)},
		// A best of exactly 0 is not carried out.
		{"zero", {zero}, false, map_location(), map_location()},
	};
	ASSERT_DOUBLE_EQ(zero.rating(0.5, *b.player), 0.0);
	for(const choice_case& c : cases) {
		SCOPED_TRACE(c.name);
		ai_combat_board board("equal_3");
		given_targets_ai player(board.info());
		player.given = c.given;
		bound_command cmd(config(), 5);
		EXPECT_EQ(
			player.do_combat(board.possible_moves, board.srcdst, board.dstsrc, board.enemy_srcdst, board.enemy_dstsrc),
			c.expected);
		if(c.expected) {
			EXPECT_EQ(board.units.count(c.moved_from), 0u);
			EXPECT_EQ(board.units.count(c.moved_to), 1u);
			EXPECT_EQ(player.attacked_from.count(c.moved_to), 1u);
		} else {
			EXPECT_EQ(board.units.count(hex(3, 2)), 1u);
			EXPECT_TRUE(player.attacked_from.empty());
		}
	}
}

TEST(ai_do_combat, warns_when_the_unit_ends_elsewhere)
{
	ai_combat_board b("equal_3");
	given_targets_ai player(b.info());
	attack_analysis a;
	a.target = hex(3, 4);
	// 4,4 is taken by the Warden standing there: the Twinblade cannot get in.
	b.place("Orrin Warden", 1, 4, 4);
	a.movements = {{hex(3, 2), hex(4, 4)}};
	a.chance_to_kill = 1.0;
	a.target_value = 15.0;
	a.resources_used = 15.0;
	player.given = {a};
	severity_scope warnings("ai", 1);
	captured_log log;
	EXPECT_TRUE(player.do_combat(b.possible_moves, b.srcdst, b.dstsrc, b.enemy_srcdst, b.enemy_dstsrc));
	// The move stops on the last free hex of its route.
	EXPECT_NE(log.str().find("unit moving to attack has ended up unexpectedly at "), std::string::npos) << log.str();
	EXPECT_NE(log.str().find(" when moving to 4,4 moved from 3,2\n"), std::string::npos) << log.str();
	EXPECT_TRUE(player.attacked_from.empty());
	EXPECT_EQ(b.units.find(hex(3, 4))->second.hitpoints(), 26);
}

TEST(ai_desperate_attack, kills_when_it_can_else_hits_the_most_dangerous)
{
	{
		// The whelp can be killed; the stoned warden is no choice at all.
		ai_combat_board b("stoned");
		bound_command cmd(config(), 9);
		EXPECT_TRUE(b.player->desperate_attack(hex(4, 4)));
		EXPECT_EQ(b.player->attacked_from.count(hex(4, 4)), 1u);
		EXPECT_EQ(b.units.find(hex(3, 4))->second.experience(), 0);
		const auto whelp = b.units.find(hex(5, 4));
		EXPECT_TRUE(whelp == b.units.end() || whelp->second.experience() > 0);
	}
	{
		// Nothing to kill: the warden, whose blows would hurt most, not the bystander.
		ai_combat_board b("stoned");
		b.units.erase(hex(5, 4));
		b.units.find(hex(3, 4))->second.set_state("stoned", "");
		b.place("Orrin Bystander", 2, 4, 5);
		b.units.erase(hex(4, 4));
		b.place("Orrin Twinblade", 1, 4, 4);
		bound_command cmd(config(), 9);
		EXPECT_TRUE(b.player->desperate_attack(hex(4, 4)));
		EXPECT_GT(b.units.find(hex(3, 4))->second.experience(), 0);
		EXPECT_EQ(b.units.find(hex(4, 5))->second.experience(), 0);
	}
	{
		// Only a stoned enemy beside it: no attack.
		ai_combat_board b("stoned");
		b.units.erase(hex(5, 4));
		bound_command cmd(config(), 9);
		EXPECT_FALSE(b.player->desperate_attack(hex(4, 4)));
		EXPECT_TRUE(b.player->attacked_from.empty());
		EXPECT_EQ(b.units.find(hex(4, 4))->second.attacks_left(), 1);
	}
}
