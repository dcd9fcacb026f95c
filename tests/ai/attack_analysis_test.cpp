/*
 * Checks how the AI judges a planned attack, in two halves. The rating cases fill an
 * attack_analysis by hand and compare the score with arithmetic; the analyze cases let it fill the
 * record from a named board and compare the numbers with a battle_context built directly, or with
 * thousands of fights played out. analyze moves units about to make its prediction, so snapshots
 * before and after show that the unit map comes back as it was, after errors too.
 */
#include "ai/attack_analysis.hpp"

#include "ai/ai.hpp"
#include "base/game_config.hpp"
#include "map/map.hpp"
#include "rules/attack.hpp"
#include "rules/attack_prediction.hpp"
#include "rules/battle_context.hpp"
#include "sides/game_error.hpp"
#include "support/ai_combat_board.hpp"
#include "support/attack_reference.hpp"
#include "support/fight_fixture.hpp"
#include "units/unit.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using korvane::test::ai_combat_board;
using korvane::test::attack_reference;
using korvane::test::bound_command;

namespace {

// Hexes in these tests count from 1 as on the map, so hex(3, 4) is map_location(2, 3).
map_location hex(int x, int y)
{
	return map_location(x - 1, y - 1);
}

// The units of a map as (hex, type, hit points), to see that nothing moved.
std::vector<std::string> snapshot(const unit_map& units)
{
	// Follows the iteration order of the map, so two snapshots are equal only when the units,
	// their hexes and that order agree.
	std::vector<std::string> out;
	for(auto u = units.begin(); u != units.end(); ++u) {
		std::ostringstream s;
		s << u->first << " " << u->second.type_id() << " " << u->second.hitpoints();
		out.push_back(s.str());
	}
	return out;
}

// A movement is a pair of the hex a unit stands on and the hex it attacks from. The results stay
// at their defaults until analyze fills them.
attack_analysis single(const map_location& target, const map_location& from, const map_location& to)
{
	attack_analysis a;
	a.target = target;
	a.movements.emplace_back(from, to);
	return a;
}

// The record the rating cases start from: two attackers, neither a leader.
attack_analysis base_record()
{
	// The flags for the leader, the leader threat and being surrounded keep their defaults here;
	// the cases switch them on one at a time.
	attack_analysis a;
	a.target = hex(3, 4);
	a.movements = {{hex(3, 2), hex(3, 3)}, {hex(5, 4), hex(4, 4)}};
	a.target_value = 15.0;
	a.avg_losses = 3.0;
	a.chance_to_kill = 0.25;
	a.avg_damage_inflicted = 12.0;
	a.target_starting_damage = 4;
	a.avg_damage_taken = 10.0;
	a.resources_used = 30.0;
	a.terrain_quality = 0.6;
	a.alternative_terrain_quality = 0.5;
	a.vulnerability = 2.0;
	a.support = 4.0;
	return a;
}

} // namespace

TEST(attack_analysis_rating, two_attackers_by_hand)
{
	ai_combat_board b("equal_2");
	// 0.25 x 15 - 3 x 0.5 = 2.25; exposure 0.25 x 30 x 0.1 x 2 / 4 = 0.375, halved: 2.0625;
	// + (4/3 + 12 - 0.5 x 10) / 10 = 2.8625; x 4 / (2 x 0.6) = 9.5416..; / (15 + 9) = 0.3975694..
	EXPECT_NEAR(base_record().rating(0.5, *b.player), 0.3975694444444444, 1e-12);
}

TEST(attack_analysis_rating, cases)
{
	struct rating_case
	{
		const char* name;
		double aggression;
		// Counts only for the leader cases. At 20 gold the sum is 3.75 - 15 - 15 - 3.7 = -29.95,
		// and x 4 / 1.2 / 24 gives -4.1597222; 21 gold takes off 10.5 more, and -40.45 becomes
		// -5.6180555.
		int gold;
		// When false, 21 gold rates the same as 20 does with the keep in reach.
		bool can_reach_keep;
		bool attack_near;
		// A plain function pointer, which the lambdas below convert to because they capture
		// nothing.
		void (*change)(attack_analysis&);
		double expected;
	};
	// At aggression 1 the sum is 0.25 x 15 + (1 + 12) / 10 = 5.05, and x 4 / (2 x 0.6) / 24 gives
	// 0.7013888. The leader threat leaves out the factor of support over vulnerability: 5.05 x 5 /
	// 24 = 1.0520833.
	const rating_case cases[] = {
		// Losses and damage taken weigh nothing at aggression 1.
		{"aggression 1", 1.0, 100, false, false, [](attack_analysis&) {}, 0.7013888888888888},
		{"aggression 1, no losses", 1.0, 100, false, false, [](attack_analysis& a) { a.avg_losses = 0.0; },
			0.7013888888888888},
		// Rated at aggression 1 whatever is passed, and five times over.
		{"leader threat", 0.5, 100, false, false, [](attack_analysis& a) { a.leader_threat = true; },
			1.0520833333333333},
		{"leader threat, cautious side", -2.0, 100, false, false, [](attack_analysis& a) { a.leader_threat = true; },
			1.0520833333333333},
		// The leader attacks at aggression -4 and double exposure; 21 gold cost it 10.5 more.
		{"leader, 21 gold", 0.5, 21, true, false, [](attack_analysis& a) { a.uses_leader = true; }, -5.618055555555555},
		{"leader, 20 gold", 0.5, 20, true, false, [](attack_analysis& a) { a.uses_leader = true; }, -4.159722222222222},
		{"leader away from its keep, 21 gold", 0.5, 21, false, false, [](attack_analysis& a) { a.uses_leader = true; },
			-4.159722222222222},
		// Starting damage 7 adds 7 / 3 = 2 to the damage sum.
		{"starting damage 7", 0.5, 100, false, false, [](attack_analysis& a) { a.target_starting_damage = 7; },
			0.4114583333333333},
		{"starting damage 0", 0.5, 100, false, false, [](attack_analysis& a) { a.target_starting_damage = 0; },
			0.3836805555555556},
		// Hopeless and exposed: -1, unless surrounded without support or an attack was made nearby.
		{"exposed", 0.5, 100, false, false,
			[](attack_analysis& a) {
				a.vulnerability = 60.0;
				a.support = 0.0;
				a.chance_to_kill = 0.01;
			},
			-1.0},
		{"exposed, surrounded, support 0", 0.5, 100, false, false,
			[](attack_analysis& a) {
				// Where the -1 doesn't apply, the support of 0 multiplies the whole sum, so the
				// rating is 0.
				a.vulnerability = 60.0;
				a.support = 0.0;
				a.chance_to_kill = 0.01;
				a.is_surrounded = true;
			},
			0.0},
		{"exposed, surrounded, support 1", 0.5, 100, false, false,
			[](attack_analysis& a) {
				a.vulnerability = 60.0;
				a.support = 1.0;
				a.chance_to_kill = 0.01;
				a.is_surrounded = true;
			},
			-1.0},
		{"exposed, attack nearby", 0.5, 100, false, true,
			[](attack_analysis& a) {
				a.vulnerability = 60.0;
				a.support = 0.0;
				a.chance_to_kill = 0.01;
			},
			0.0},
		// Costs of 0 (data) leave the divisors at 1, not at a division by 0.
		{"no resources", 0.5, 100, false, false,
			[](attack_analysis& a) {
				// Without resources the exposure term is 0 as well, which leaves 2.25 + 0.8 = 3.05
				// with nothing to scale it.
				a.resources_used = 0.0;
				a.vulnerability = 0.0;
			},
			3.05},
	};
	for(const rating_case& c : cases) {
		SCOPED_TRACE(c.name);
		// A new board for each case, so that gold, the keep flag and the hexes attacked from don't
		// carry over to the next.
		ai_combat_board b("equal_2");
		b.teams[0].set_gold(c.gold);
		b.player->set_leader_can_reach_keep(c.can_reach_keep);
		if(c.attack_near) {
			b.player->attacked_from.insert(hex(5, 5));
		}
		attack_analysis a = base_record();
		c.change(a);
		const double r = a.rating(c.aggression, *b.player);
		EXPECT_TRUE(std::isfinite(r));
		EXPECT_NEAR(r, c.expected, 1e-12);
	}
}

TEST(attack_analysis_analyze, single_attacker_matches_the_fight)
{
	ai_combat_board b("equal_2");
	attack_analysis a = single(hex(3, 4), hex(5, 4), hex(4, 4));
	const std::vector<std::string> before = snapshot(b.units);
	a.analyze(*b.map, b.units, b.teams, *b.status, b.data, *b.player, b.dstsrc, b.srcdst, b.enemy_dstsrc, 0.5);
	EXPECT_EQ(snapshot(b.units), before);

	// The same fight built directly, with the attacker standing on its attack hex.
	temp_unit_placement placed(b.units, hex(4, 4), b.units.find(hex(5, 4))->second);
	// The two -1 leave the choice of weapons to the context, and 0.5 is the aggression given to
	// analyze; another value could pick other weapons and so other numbers.
	battle_context bc(*b.map, b.teams, b.units, *b.status, b.data, hex(4, 4), hex(3, 4), -1, -1, 0.5);
	const combatant& att = bc.get_attacker_combatant();
	const combatant& def = bc.get_defender_combatant();
	// Entry 0 of the distribution is the chance to end the fight with 0 hit points, which is the
	// chance to be killed.
	EXPECT_NEAR(a.chance_to_kill, def.hp_dist[0], 1e-12);
	// Both units start at 40 hit points, so the expected loss is 40 less the average left over.
	EXPECT_NEAR(a.avg_damage_inflicted, 40 - def.average_hp(), 1e-12);
	EXPECT_NEAR(a.avg_damage_taken, 40 - att.average_hp(), 1e-12);
	EXPECT_DOUBLE_EQ(a.target_value, 15.0);
	EXPECT_DOUBLE_EQ(a.resources_used, 15.0);
	// The quality of an attack hex is the defender's chance to hit there as a fraction, so lower
	// is better: 60 percent is 0.6.
	EXPECT_DOUBLE_EQ(a.terrain_quality, bc.get_defender_stats().chance_to_hit / 100.0);
	// Its best defensive hex is the hill at 5,5.
	EXPECT_DOUBLE_EQ(a.alternative_terrain_quality, 0.4);
	EXPECT_FALSE(a.uses_leader);
	EXPECT_FALSE(a.leader_threat);
}

TEST(attack_analysis_analyze, village_lowers_the_damage_by_poison_and_halves_the_exposure)
{
	ai_combat_board b("village");
	attack_analysis a = single(hex(3, 2), hex(1, 3), hex(2, 2));
	a.analyze(*b.map, b.units, b.teams, *b.status, b.data, *b.player, b.dstsrc, b.srcdst, b.enemy_dstsrc, 0.5);

	// The context looks its fighters up by hex, so the attacker has to stand in the village before
	// it is built.
	temp_unit_placement placed(b.units, hex(2, 2), b.units.find(hex(1, 3))->second);
	battle_context bc(*b.map, b.teams, b.units, *b.status, b.data, hex(2, 2), hex(3, 2), -1, -1, 0.5);
	const combatant& att = bc.get_attacker_combatant();
	const double died = att.hp_dist[0];
	// The village is worth twice the poison amount, but only to an attacker that lives: with a
	// chance of 0.25 to die, 1.5 times the amount comes off the damage.
	EXPECT_NEAR(a.avg_damage_taken, (40 - att.average_hp()) - 2.0 * game_config::poison_amount * (1.0 - died), 1e-12);
	// Halved for the village, so a chance to hit of 60 percent counts as 0.3.
	EXPECT_NEAR(a.terrain_quality, 0.5 * bc.get_defender_stats().chance_to_hit / 100.0, 1e-12);
}

TEST(attack_analysis_analyze, defender_about_to_advance_counts_as_healed)
{
	ai_combat_board b("advancing");
	attack_analysis a;
	a.target = hex(3, 4);
	a.movements = {{hex(3, 2), hex(3, 3)}, {hex(5, 4), hex(4, 4)}};
	a.analyze(*b.map, b.units, b.teams, *b.status, b.data, *b.player, b.dstsrc, b.srcdst, b.enemy_dstsrc, 0.5);
	// The first attack alone gives the kill chance that the pair is measured against.
	attack_analysis first = single(hex(3, 4), hex(3, 2), hex(3, 3));
	first.analyze(*b.map, b.units, b.teams, *b.status, b.data, *b.player, b.dstsrc, b.srcdst, b.enemy_dstsrc, 0.5);

	// 38 of 40: two fights of level-1 attackers bring the 2 it lacks, so it
	// advances and is healed; only the first attacker can kill it.
	EXPECT_GT(first.chance_to_kill, 0.0);
	// The target enters with 8 hit points and counts as healed to 40, so the damage is negative: 8
	// - 40 = -32.
	EXPECT_DOUBLE_EQ(a.avg_damage_inflicted, 8 - 40);
	EXPECT_NEAR(a.chance_to_kill, first.chance_to_kill, 1e-12);

	// Not close enough: the chained kill chance and damage count.
	b.units.find(hex(3, 4))->second.set_experience(20);
	// With 20 of 40 experience the 2 points of the two fights are far too few. The copy still
	// holds the earlier results, so analyze must also work on a record that was filled before.
	attack_analysis far = a;
	far.analyze(*b.map, b.units, b.teams, *b.status, b.data, *b.player, b.dstsrc, b.srcdst, b.enemy_dstsrc, 0.5);
	EXPECT_GT(far.chance_to_kill, first.chance_to_kill);
	EXPECT_GT(far.avg_damage_inflicted, 0.0);
}

TEST(attack_analysis_analyze, leader_and_leader_threat)
{
	ai_combat_board b("leader");
	attack_analysis a = single(hex(3, 4), hex(5, 4), hex(4, 4));
	a.analyze(*b.map, b.units, b.teams, *b.status, b.data, *b.player, b.dstsrc, b.srcdst, b.enemy_dstsrc, 0.5);
	EXPECT_TRUE(a.uses_leader);
	EXPECT_FALSE(a.leader_threat);

	// The leader standing next to the target threatens it while another attacks.
	{
		// The hex is the key of the unit map, so the pair is taken out, changed and put back
		// rather than edited in place.
		std::unique_ptr<unit_pair> leader = b.units.extract(hex(5, 4));
		leader->first = hex(4, 4);
		b.units.insert(std::move(leader));
	}
	// The move maps still describe the leader on its old hex until they are computed again.
	b.compute_moves();
	attack_analysis other = single(hex(3, 4), hex(3, 2), hex(3, 3));
	other.analyze(*b.map, b.units, b.teams, *b.status, b.data, *b.player, b.dstsrc, b.srcdst, b.enemy_dstsrc, 0.5);
	EXPECT_TRUE(other.leader_threat);
	// Standing beside the target isn't taking part: the leader isn't among the movements.
	EXPECT_FALSE(other.uses_leader);
}

TEST(attack_analysis_analyze, zero_cost_attackers_give_finite_values)
{
	ai_combat_board b("zero_cost");
	attack_analysis a;
	a.target = hex(3, 4);
	a.movements = {{hex(3, 2), hex(3, 3)}, {hex(5, 4), hex(4, 4)}};
	a.analyze(*b.map, b.units, b.teams, *b.status, b.data, *b.player, b.dstsrc, b.srcdst, b.enemy_dstsrc, 0.5);
	EXPECT_DOUBLE_EQ(a.resources_used, 0.0);
	// A cost sum of 0 has to give qualities of 0; a NaN from 0 / 0 would spread into the rating
	// below.
	EXPECT_DOUBLE_EQ(a.terrain_quality, 0.0);
	EXPECT_DOUBLE_EQ(a.alternative_terrain_quality, 0.0);
	EXPECT_TRUE(std::isfinite(a.rating(0.5, *b.player)));
}

TEST(attack_analysis_analyze, errors_leave_the_units_in_place)
{
	ai_combat_board b("equal_2");
	const std::vector<std::string> before = snapshot(b.units);

	// An attack without movements is refused.
	attack_analysis none;
	none.target = hex(3, 4);
	EXPECT_THROW(
		none.analyze(*b.map, b.units, b.teams, *b.status, b.data, *b.player, b.dstsrc, b.srcdst, b.enemy_dstsrc, 0.5),
		game::game_error);

	attack_analysis empty_target = single(hex(6, 6), hex(5, 4), hex(5, 5));
	EXPECT_THROW(empty_target.analyze(*b.map, b.units, b.teams, *b.status, b.data, *b.player, b.dstsrc, b.srcdst,
					 b.enemy_dstsrc, 0.5),
		game::game_error);

	// The second attacker asks for the hex the first one took: the first goes back.
	attack_analysis clash;
	clash.target = hex(3, 4);
	clash.movements = {{hex(3, 2), hex(3, 3)}, {hex(5, 4), hex(3, 3)}};
	EXPECT_THROW(
		clash.analyze(*b.map, b.units, b.teams, *b.status, b.data, *b.player, b.dstsrc, b.srcdst, b.enemy_dstsrc, 0.5),
		game::game_error);
	// One comparison covers all three errors, so a unit left behind by any of them shows here.
	EXPECT_EQ(snapshot(b.units), before);
}

// The chained prediction against the real fights: every two- and
// three-attacker combination of a board, each fought out 10,000 times on
// copies of the unit map with the weapons the prediction chose.
TEST(attack_analysis_analyze, chained_prediction_matches_real_fights)
{
	ai_combat_board b("equal_3");
	attack_reference reference(*b.player, *b.map, b.units, b.teams, *b.status, b.data);
	const auto combinations = reference.run(b.srcdst, b.dstsrc, b.enemy_dstsrc);
	const map_location target = hex(3, 4);
	const int runs = 10000;
	int checked = 0;
	// Runs on through all fights and combinations, so each fight gets its own seed while the whole
	// test repeats exactly.
	std::uint32_t seed = 0;
	for(const auto& c : combinations) {
		const attack_analysis& a = c.analysis;
		if(a.movements.size() < 2 || a.movements.size() > 3) {
			continue;
		}
		++checked;
		std::ostringstream label;
		for(const auto& m : a.movements) {
			label << m.first << "->" << m.second << " ";
		}
		SCOPED_TRACE(label.str());

		// The weapons the chain chooses, fight by fight.
		std::vector<std::pair<int, int>> weapons;
		{
			// Attackers are moved on this copy one by one and stay there, so a later fight sees
			// the earlier attackers in place.
			unit_map placed = b.units;
			// Keeps the last context alive, because prev_def points into it.
			std::unique_ptr<battle_context> prev;
			const combatant* prev_def = nullptr;
			for(const auto& m : a.movements) {
				std::unique_ptr<unit_pair> p = placed.extract(m.first);
				p->first = m.second;
				placed.insert(std::move(p));
				auto bc = std::make_unique<battle_context>(*b.map, b.teams, placed, *b.status, b.data, m.second, target,
					-1, -1, b.teams[0].aggression(), prev_def);
				bc->get_attacker_combatant(prev_def);
				weapons.emplace_back(bc->get_attacker_stats().attack_num, bc->get_defender_stats().attack_num);
				// Destroys the context before this one, so it must come after the last use of the
				// old prev_def, which is then set to the new defender.
				prev = std::move(bc);
				prev_def = &prev->get_defender_combatant();
			}
		}

		double kills = 0.0, inflicted = 0.0, inflicted_sq = 0.0, taken = 0.0, taken_sq = 0.0;
		const int start_hp = b.units.find(target)->second.hitpoints();
		for(int r = 0; r != runs; ++r) {
			unit_map copy = b.units;
			double run_taken = 0.0;
			// Once the target is dead the remaining attackers stay where they are and lose
			// nothing.
			for(std::size_t k = 0; k != a.movements.size() && copy.count(target) != 0; ++k) {
				const auto& m = a.movements[k];
				std::unique_ptr<unit_pair> p = copy.extract(m.first);
				p->first = m.second;
				const int hp_before = p->second.hitpoints();
				copy.insert(std::move(p));
				bound_command cmd(config(), ++seed);
				attack(nullptr, *b.map, b.teams, m.second, target, weapons[k].first, weapons[k].second, copy, *b.status,
					b.data, false);
				const auto after = copy.find(m.second);
				// An attacker missing from the map has died and lost all the hit points it had.
				run_taken += hp_before - (after == copy.end() ? 0 : after->second.hitpoints());
			}
			const auto def = copy.find(target);
			const double run_inflicted = start_hp - (def == copy.end() ? 0 : def->second.hitpoints());
			kills += def == copy.end() ? 1.0 : 0.0;
			inflicted += run_inflicted;
			inflicted_sq += run_inflicted * run_inflicted;
			taken += run_taken;
			taken_sq += run_taken * run_taken;
		}
		const double n = runs;
		const double p_kill = kills / n;
		// The floor of 1e-4 keeps the tolerance above 0 when no run or each run kills: 4 x
		// sqrt(1e-4 / 10000) = 0.0004. At a kill chance of 0.25 the tolerance is about 0.017.
		const double se_kill = std::sqrt(std::max(p_kill * (1.0 - p_kill), 1e-4) / n);
		// The variance is the mean of the squares less the square of the mean, with the same
		// floor.
		auto se = [&](double sum, double sq) { return std::sqrt(std::max(sq / n - (sum / n) * (sum / n), 1e-4) / n); };
		EXPECT_NEAR(p_kill, a.chance_to_kill, 4.0 * se_kill);
		EXPECT_NEAR(inflicted / n, a.avg_damage_inflicted, 4.0 * se(inflicted, inflicted_sq));
		EXPECT_NEAR(taken / n, a.avg_damage_taken, 4.0 * se(taken, taken_sq));
	}
	// Fails if the filter on the number of attackers lets through too few or too many
	// combinations.
	EXPECT_EQ(checked, 12);
}
