/*
 * Checks how the AI values attacks and carries them out, working up from arithmetic to whole
 * games. Rating is compared with hand-computed numbers, analyze with directly built and repeatedly
 * fought battles, and target search with a brute-force reference. The combat phase is then run on
 * small named boards, where hit points, unit positions, attacked_from, additional_targets and log
 * text show what it did. Each case builds its own board, and the move maps must be recomputed
 * after units change if the AI is to see the change. Fights run under a bound_command with a fixed
 * seed, so their random outcome repeats.
 */
#include "ai/ai_attack.hpp"

#include "ai/ai.hpp"
#include "base/game_config.hpp"
#include "base/log.hpp"
#include "map/map.hpp"
#include "rules/attack.hpp"
#include "rules/attack_prediction.hpp"
#include "rules/battle_context.hpp"
#include "scenario/game_events.hpp"
#include "serialization/parser.hpp"
#include "sides/game_error.hpp"
#include "support/ai_combat_board.hpp"
#include "support/ai_game.hpp"
#include "support/attack_reference.hpp"
#include "support/fight_fixture.hpp"
#include "support/recording_display.hpp"
#include "support/scopes.hpp"
#include "units/unit.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

using korvane::test::ai_combat_board;
using korvane::test::attack_reference;
using korvane::test::bound_command;
using korvane::test::captured_log;
using korvane::test::reference_combination;
using korvane::test::severity_scope;

namespace {

// Takes the one-based coordinates that maps and log texts use and gives the zero-based location:
// hex(3, 4) is map_location(2, 3). Scenario text such as x=3, y=4 names that same hex.
map_location hex(int x, int y)
{
	return map_location(x - 1, y - 1);
}

// The units of a map as (hex, type, hit points), to see that nothing moved.
std::vector<std::string> snapshot(const unit_map& units)
{
	// The strings follow the map's own iteration order, so comparing two snapshots also notices a
	// changed order, not just a changed unit.
	std::vector<std::string> out;
	for(auto u = units.begin(); u != units.end(); ++u) {
		std::ostringstream s;
		s << u->first << " " << u->second.type_id() << " " << u->second.hitpoints();
		out.push_back(s.str());
	}
	return out;
}

// Fills in just what analyze needs as input, the target and one from-to pair; the values to be
// tested are left for analyze to compute.
attack_analysis single(const map_location& target, const map_location& from, const map_location& to)
{
	attack_analysis a;
	a.target = target;
	a.movements.emplace_back(from, to);
	return a;
}

/** One attacker's analysis as the combat phase is handed it: worth 15, 15 spent, killing with @a chance. */
attack_analysis given_attack(const map_location& target, const map_location& from, const map_location& to,
	double chance)
{
	attack_analysis a = single(target, from, to);
	// With the chance 0.5 the expected gain is 0.5 x 15 = 7.5, which is positive, so such a record
	// is worth carrying out as long as no losses or exposure are added to it.
	a.chance_to_kill = chance;
	a.target_value = 15.0;
	a.resources_used = 15.0;
	return a;
}

// The record the rating cases start from: two attackers, neither a leader.
attack_analysis base_record()
{
	attack_analysis a;
	a.target = hex(3, 4);
	// Each pair is where the attacker stands now and the hex it attacks from. Both destinations
	// touch the target at 3,4.
	a.movements = {{hex(3, 2), hex(3, 3)}, {hex(5, 4), hex(4, 4)}};
	a.target_value = 15.0;
	a.avg_losses = 3.0;
	a.chance_to_kill = 0.25;
	a.avg_damage_inflicted = 12.0;
	// Deliberately not a multiple of 3: rating divides this integer by 3 without a fraction, so 4
	// counts as 1.
	a.target_starting_damage = 4;
	a.avg_damage_taken = 10.0;
	a.resources_used = 30.0;
	// The gap of 0.1 to the alternative below is what makes the exposure term non-zero; with equal
	// qualities that term would vanish and go untested.
	a.terrain_quality = 0.6;
	a.alternative_terrain_quality = 0.5;
	a.vulnerability = 2.0;
	a.support = 4.0;
	return a;
}

// Values are passed as text, as in a scenario file, so that cases like "0" and "-3" reach the AI's
// own parsing and limits.
config ai_params(const std::string& key, const std::string& value)
{
	config c;
	c[key] = value;
	return c;
}

// Compares the computed values but not target or movements: find_in has already matched those. The
// doubles get a tolerance because the two sides may add in a different order, while the integer
// and the flags must agree exactly.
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

// Matches movements as an ordered list, so the same two attackers in the other order are a
// different combination. That is needed because each fight starts from the state the earlier one
// left. The result points into the given vector and is valid while that vector is unchanged; null
// means no match.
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
class given_targets_ai : public korvane::test::combat_ai
{
public:
	using combat_ai::combat_ai;
	std::vector<attack_analysis> given;
	std::vector<attack_analysis> analyze_targets(const move_map&, const move_map&, const move_map&,
		const move_map&) override
	{
		return given;
	}
};

} // namespace

TEST(attack_analysis_rating, two_attackers_by_hand)
{
	// The record is made by hand, so no unit of this board enters the sum; the board supplies the
	// AI that rating takes as an argument.
	ai_combat_board b("equal_2");
	// 0.25 x 15 - 3 x 0.5 = 2.25; exposure 0.25 x 30 x 0.1 x 2 / 4 = 0.375, halved: 2.0625;
	// + (4/3 + 12 - 0.5 x 10) / 10 = 2.8625; x 4 / (2 x 0.6) = 9.5416..; / (15 + 9) = 0.3975694..
	EXPECT_NEAR(base_record().rating(0.5, *b.player), 0.3975694444444444, 1e-12);
}

TEST(attack_analysis_rating, cases)
{
	struct rating_case
	{
		// Shown by SCOPED_TRACE when a case fails, since all cases run through the same
		// expectations.
		const char* name;
		double aggression;
		int gold;
		// Gold of side 1. It matters to the rating in the leader cases, where 20 is still free of
		// cost and 21 is not.
		bool can_reach_keep;
		bool attack_near;
		// Edits a fresh base_record, so a case states just its difference from the hand-computed
		// one. A plain function pointer is enough because the lambdas capture nothing.
		void (*change)(attack_analysis&);
		double expected;
	};
	// At aggression 1 the value is 0.25 x 15 + (1 + 12) / 10 = 5.05; x 4 / (2 x 0.6) / 24 gives
	// 0.70138... A leader threat takes 5.05 x 5 / 24 = 1.05208..., without the support factor. For
	// the leader, 3.75 - 3 x 5 - 3 x 5 - 3.7 = -29.95, which x 4 / 1.2 / 24 gives -4.15972...;
	// with 21 gold on a keep the sum is -40.45 instead.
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
				// Without support the support factor is 0. The expected -1 therefore shows that
				// the exposure rule answers before that multiplication; the two cases below that
				// escape the rule end at 0 through it.
				a.support = 0.0;
				a.chance_to_kill = 0.01;
			},
			-1.0},
		{"exposed, surrounded, support 0", 0.5, 100, false, false,
			[](attack_analysis& a) {
				a.vulnerability = 60.0;
				a.support = 0.0;
				a.chance_to_kill = 0.01;
				a.is_surrounded = true;
			},
			0.0},
		{"exposed, surrounded, support 1", 0.5, 100, false, false,
			[](attack_analysis& a) {
				a.vulnerability = 60.0;
				// A support of 1 is enough to lose the exemption that being surrounded gave in the
				// previous case, so the rating is -1 again.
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
				a.resources_used = 0.0;
				// With no vulnerability the exposure and the support factor drop out, and with no
				// resources the final division does too: 2.25 + 0.8 = 3.05 is left as it is.
				a.vulnerability = 0.0;
			},
			3.05},
	};
	for(const rating_case& c : cases) {
		SCOPED_TRACE(c.name);
		// The side's leader on a keep, or on a field without one.
		ai_combat_board b("empty");
		// This string becomes the third row, and its third entry is the hex 3,3 where side 1's
		// leader is placed. With Kh there the leader already stands on a keep; with grass
		// everywhere no keep can be reached.
		const std::string middle = c.can_reach_keep ? "Gg, Gg, Kh, Ch, Gg" : "Gg, Gg, Gg, Gg, Gg";
		const std::string open = "Gg, Gg, Gg, Gg, Gg";
		b.use_field({open, open, middle, open, open});
		b.place("Orrin Warden", 1, 3, 3, "canrecruit=yes");
		b.place("Orrin Warden", 2, 5, 5, "canrecruit=yes");
		b.teams[0].set_gold(c.gold);
		if(c.attack_near) {
			// Stands for an attack made earlier in the turn. It must be entered before rating is
			// called, which looks at the AI's record of such hexes; one of the record's attackers
			// fights from 4,4, close by.
			b.player->attacked_from.insert(hex(5, 5));
		}
		attack_analysis a = base_record();
		c.change(a);
		const double r = a.rating(c.aggression, *b.player);
		EXPECT_TRUE(std::isfinite(r));
		EXPECT_NEAR(r, c.expected, 1e-12);
	}
}

// The board's units must come through analyze unchanged, and the values must equal those of one
// battle_context built by hand for the same fight. That ties the analysis to the combat rules
// rather than to copied numbers.
TEST(attack_analysis_analyze, single_attacker_matches_the_fight)
{
	ai_combat_board b("equal_2");
	attack_analysis a = single(hex(3, 4), hex(5, 4), hex(4, 4));
	// Taken before analyze and compared right after it, because the test itself places a further
	// unit on the map below.
	const std::vector<std::string> before = snapshot(b.units);
	a.analyze(*b.map, b.units, b.teams, *b.status, b.data, *b.player, b.dstsrc, b.srcdst, b.enemy_dstsrc, 0.5);
	EXPECT_EQ(snapshot(b.units), before);

	// The same fight built directly, with the attacker standing on its attack hex.
	const map_location attack_hex = hex(4, 4);
	// The context reads both fighters from the unit map, so the attacker has to be present on its
	// attack hex before bc is built. The placement is a local object and must outlive the
	// context's use.
	temp_unit_placement placed(b.units, attack_hex, b.units.find(hex(5, 4))->second);
	battle_context bc(*b.map, b.teams, b.units, *b.status, b.data, hex(4, 4), hex(3, 4), -1, -1, 0.5);
	const combatant& att = bc.get_attacker_combatant();
	const combatant& def = bc.get_defender_combatant();
	// hp_dist is indexed by hit points, so entry 0 is the probability that the defender ends the
	// fight dead.
	EXPECT_NEAR(a.chance_to_kill, def.hp_dist[0], 1e-12);
	// Both units start with 40 hit points, so the expected damage is 40 less the average left. An
	// average of 31.5, for instance, would mean 8.5 inflicted.
	EXPECT_NEAR(a.avg_damage_inflicted, 40 - def.average_hp(), 1e-12);
	EXPECT_NEAR(a.avg_damage_taken, 40 - att.average_hp(), 1e-12);
	EXPECT_DOUBLE_EQ(a.target_value, 15.0);
	EXPECT_DOUBLE_EQ(a.resources_used, 15.0);
	// The quality is the chance of being hit on the attack hex as a fraction, so lower is better:
	// 60 percent gives 0.6. The defender's statistics hold it because it is the defender who
	// strikes at that hex.
	EXPECT_DOUBLE_EQ(a.terrain_quality, bc.get_defender_stats().chance_to_hit / 100.0);
	// Its best defensive hex is the hill at 5,5.
	EXPECT_DOUBLE_EQ(a.alternative_terrain_quality, 0.4);
	EXPECT_FALSE(a.uses_leader);
	EXPECT_FALSE(a.leader_threat);
}

// Healing is credited against the damage taken, and the terrain value is halved, when the attack
// hex is a village. Both expectations are derived from the plain fight, so a change to the unit's
// weapons or the poison amount does not break them.
TEST(attack_analysis_analyze, village_lowers_the_damage_by_poison_and_halves_the_exposure)
{
	ai_combat_board b("village");
	attack_analysis a = single(hex(3, 2), hex(1, 3), hex(2, 2));
	a.analyze(*b.map, b.units, b.teams, *b.status, b.data, *b.player, b.dstsrc, b.srcdst, b.enemy_dstsrc, 0.5);

	const map_location attack_hex = hex(2, 2);
	temp_unit_placement placed(b.units, attack_hex, b.units.find(hex(1, 3))->second);
	battle_context bc(*b.map, b.teams, b.units, *b.status, b.data, hex(2, 2), hex(3, 2), -1, -1, 0.5);
	const combatant& att = bc.get_attacker_combatant();
	// A dead attacker is not healed, so the credit is weighted by the chance to survive: with died
	// at 0.25, three quarters of twice the poison amount is taken off.
	const double died = att.hp_dist[0];
	EXPECT_NEAR(a.avg_damage_taken, (40 - att.average_hp()) - 2.0 * game_config::poison_amount * (1.0 - died), 1e-12);
	EXPECT_NEAR(a.terrain_quality, 0.5 * bc.get_defender_stats().chance_to_hit / 100.0, 1e-12);
}

TEST(attack_analysis_analyze, defender_about_to_advance_counts_as_healed)
{
	ai_combat_board b("advancing");
	attack_analysis a;
	a.target = hex(3, 4);
	a.movements = {{hex(3, 2), hex(3, 3)}, {hex(5, 4), hex(4, 4)}};
	a.analyze(*b.map, b.units, b.teams, *b.status, b.data, *b.player, b.dstsrc, b.srcdst, b.enemy_dstsrc, 0.5);
	attack_analysis first = single(hex(3, 4), hex(3, 2), hex(3, 3));
	first.analyze(*b.map, b.units, b.teams, *b.status, b.data, *b.player, b.dstsrc, b.srcdst, b.enemy_dstsrc, 0.5);

	// 38 of 40: two fights of level-1 attackers bring the 2 it lacks, so it
	// advances and is healed; only the first attacker can kill it.
	EXPECT_GT(first.chance_to_kill, 0.0);
	// The defender enters with 8 hit points and is counted as leaving with 40, which makes the
	// inflicted damage -32. A negative value is legitimate here and must not be clipped to 0.
	EXPECT_DOUBLE_EQ(a.avg_damage_inflicted, 8 - 40);
	EXPECT_NEAR(a.chance_to_kill, first.chance_to_kill, 1e-12);

	// Not close enough: the chained kill chance and damage count.
	b.units.find(hex(3, 4))->second.set_experience(20);
	// The copy brings along the old results as well as the movements. As at most 8 points can be
	// inflicted on this defender, the positive damage below shows that analyze replaces the former
	// -32 instead of adding to it.
	attack_analysis far = a;
	far.analyze(*b.map, b.units, b.teams, *b.status, b.data, *b.player, b.dstsrc, b.srcdst, b.enemy_dstsrc, 0.5);
	EXPECT_GT(far.chance_to_kill, first.chance_to_kill);
	EXPECT_GT(far.avg_damage_inflicted, 0.0);
}

// The two flags are kept apart: uses_leader is about who attacks, leader_threat about whom the
// target endangers. The same leader sets one and then the other as it goes from attacker to
// neighbour.
TEST(attack_analysis_analyze, leader_and_leader_threat)
{
	ai_combat_board b("leader");
	attack_analysis a = single(hex(3, 4), hex(5, 4), hex(4, 4));
	a.analyze(*b.map, b.units, b.teams, *b.status, b.data, *b.player, b.dstsrc, b.srcdst, b.enemy_dstsrc, 0.5);
	EXPECT_TRUE(a.uses_leader);
	EXPECT_FALSE(a.leader_threat);

	// The leader standing next to the target threatens it while another attacks.
	{
		// A unit's hex is the key of its map entry, so it is relocated by taking the pair out,
		// changing the key and putting it back. Ownership passes to leader and then back to the
		// map.
		std::unique_ptr<unit_pair> leader = b.units.extract(hex(5, 4));
		leader->first = hex(4, 4);
		b.units.insert(std::move(leader));
	}
	// The move maps still describe the leader at 5,4; analyze is given them as arguments, so they
	// have to be rebuilt first.
	b.compute_moves();
	attack_analysis other = single(hex(3, 4), hex(3, 2), hex(3, 3));
	other.analyze(*b.map, b.units, b.teams, *b.status, b.data, *b.player, b.dstsrc, b.srcdst, b.enemy_dstsrc, 0.5);
	EXPECT_TRUE(other.leader_threat);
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
	// With nothing spent both terrain values stay 0. Rating uses the terrain value and the
	// resources as divisors, which is why a finite result is checked as well.
	EXPECT_DOUBLE_EQ(a.terrain_quality, 0.0);
	EXPECT_DOUBLE_EQ(a.alternative_terrain_quality, 0.0);
	EXPECT_TRUE(std::isfinite(a.rating(0.5, *b.player)));
}

// Three inputs that must throw: no attacker, no unit on the target hex, and two attackers for one
// hex. The snapshot at the end covers all three, since none of them may leave a unit displaced.
TEST(attack_analysis_analyze, errors_leave_the_units_in_place)
{
	ai_combat_board b("equal_2");
	const std::vector<std::string> before = snapshot(b.units);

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
	// The clash shows up only at the second movement, when the first attacker has already been put
	// on 3,3. The exception must therefore undo that placement on its way out.
	clash.movements = {{hex(3, 2), hex(3, 3)}, {hex(5, 4), hex(3, 3)}};
	EXPECT_THROW(
		clash.analyze(*b.map, b.units, b.teams, *b.status, b.data, *b.player, b.dstsrc, b.srcdst, b.enemy_dstsrc, 0.5),
		game::game_error);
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
	// Counts on through all fights of all combinations, so each fight has its own random sequence
	// and a rerun of the test repeats every one.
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
			unit_map placed = b.units;
			// prev_def points into the context that prev owns, so the previous context has to live
			// until the next one has been built from it.
			std::unique_ptr<battle_context> prev;
			const combatant* prev_def = nullptr;
			for(const auto& m : a.movements) {
				std::unique_ptr<unit_pair> p = placed.extract(m.first);
				p->first = m.second;
				placed.insert(std::move(p));
				// The -1 for both weapons leaves the choice to the context, which also gets the
				// target's predicted state after the earlier fights. A weapon that is best against
				// a healthy target may not be best against a wounded one.
				auto bc = std::make_unique<battle_context>(*b.map, b.teams, placed, *b.status, b.data, m.second, target,
					-1, -1, b.teams[0].aggression(), prev_def);
				// The returned combatant is not needed. The call passes prev_def into this fight's
				// prediction before get_defender_combatant, which takes no argument, is asked for
				// the result.
				bc->get_attacker_combatant(prev_def);
				weapons.emplace_back(bc->get_attacker_stats().attack_num, bc->get_defender_stats().attack_num);
				// Moving bc here destroys the previous context, and prev_def dangles until the
				// next line sets it. Both steps must come after the last use of the old pointer.
				prev = std::move(bc);
				prev_def = &prev->get_defender_combatant();
			}
		}

		double kills = 0.0, inflicted = 0.0, inflicted_sq = 0.0, taken = 0.0, taken_sq = 0.0;
		const int start_hp = b.units.find(target)->second.hitpoints();
		for(int r = 0; r != runs; ++r) {
			// Every run starts from untouched units, so damage, experience and deaths do not carry
			// over from one run to the next.
			unit_map copy = b.units;
			double run_taken = 0.0;
			// Stops as soon as the target is dead. The remaining attackers then neither move nor
			// take damage, which is how the expected damage taken is to be understood.
			for(std::size_t k = 0; k != a.movements.size() && copy.count(target) != 0; ++k) {
				const auto& m = a.movements[k];
				std::unique_ptr<unit_pair> p = copy.extract(m.first);
				p->first = m.second;
				// Read before the unit is handed back to the map, since p no longer owns it
				// afterwards.
				const int hp_before = p->second.hitpoints();
				copy.insert(std::move(p));
				bound_command cmd(config(), ++seed);
				attack(nullptr, *b.map, b.teams, m.second, target, weapons[k].first, weapons[k].second, copy, *b.status,
					b.data, false);
				const auto after = copy.find(m.second);
				// An attacker missing from its hex has died, and all the hit points it had are
				// counted as taken: from 40 to gone adds 40, from 40 to 31 adds 9.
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
		// Standard error of a proportion: at p_kill 0.25 it is sqrt(0.1875 / 10000) = 0.0043, so
		// four of them allow about 0.017. The floor of 1e-4 keeps the tolerance above 0 when no
		// run, or every run, kills.
		const double se_kill = std::sqrt(std::max(p_kill * (1.0 - p_kill), 1e-4) / n);
		// Standard error of a mean from the running sums: mean of the squares less square of the
		// mean, over n. The floor also covers a variance that rounding has pushed slightly below
		// 0.
		auto se = [&](double sum, double sq) { return std::sqrt(std::max(sq / n - (sum / n) * (sum / n), 1e-4) / n); };
		EXPECT_NEAR(p_kill, a.chance_to_kill, 4.0 * se_kill);
		EXPECT_NEAR(inflicted / n, a.avg_damage_inflicted, 4.0 * se(inflicted, inflicted_sq));
		EXPECT_NEAR(taken / n, a.avg_damage_taken, 4.0 * se(taken, taken_sq));
	}
	// Guards against a loop that compares nothing: if the reference produced no combinations, all
	// the expectations above would be skipped.
	EXPECT_EQ(checked, 12);
}

// Holds in one direction for all combinations and in the other for single attackers: whatever the
// search finds must be in the reference with equal values and rating, but of the reference's
// entries just the single attackers rated above -1 must have been found.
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
		// The search picks from a subset of the reference's combinations, so its best can be equal
		// or lower, never higher; the small allowance is for rounding.
		EXPECT_LE(best_found, best_reference + 1e-9);
	}
}

// The search tries attackers out on the real unit map, so type, hit points, hex and iteration
// order are compared around a complete search.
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
	ai::possible_move_map ignored;
	// Support is projected from the side's own units using full_dstsrc, not b.dstsrc, so these
	// maps are calculated here. The threat comes from b.enemy_dstsrc, which the board already
	// holds.
	b.player->calculate_possible_moves(ignored, full_srcdst, full_dstsrc, false, true);
	EXPECT_NEAR(nightblade->vulnerability, b.player->power_projection(hex(3, 5), b.enemy_dstsrc) / 1.2, 1e-12);
	EXPECT_NEAR(nightblade->support, b.player->power_projection(hex(3, 5), full_dstsrc, false) * 1.2, 1e-12);
	// Without any threat the division by 1.2 would be 0 on both sides and the check above would
	// prove nothing.
	EXPECT_GT(nightblade->vulnerability, 0.0);
}

TEST(ai_analyze_targets, slowing_unit_only_first)
{
	ai_combat_board b("slowing");
	const std::vector<attack_analysis> found = b.analyze_targets();
	bool alone = false;
	for(const attack_analysis& a : found) {
		// Starts at 1 because position 0 is the one place where the unit from 3,2 is allowed. A
		// combination led by it is accepted with any followers.
		for(std::size_t k = 1; k < a.movements.size(); ++k) {
			EXPECT_NE(a.movements[k].first, hex(3, 2)) << "the slowing unit follows another";
		}
		alone = alone || (a.movements.size() == 1 && a.movements[0].first == hex(3, 2));
	}
	EXPECT_TRUE(alone);
}

// The longest combination must reach the limit exactly, not merely stay under it. Depths of 0 and
// below behave as 1, so even a senseless setting still yields single attackers.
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
	// Takes away the attacks of the AI's unit at 4,4; with no attacker left the result has to be
	// empty. The second half needs a new board because this change stays.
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
			// Looks at the enemies placed so far, which is enough: of two neighbouring hexes the
			// later one always sees the earlier. For example 1,1 gets an enemy, 1,2 does not, and
			// 1,3 does again.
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
			// The enemies had to be placed first; this pass fills whatever they left. At 1,2 the
			// sum 3 is divisible by 3 and gives a Warden, while an empty hex with sum 7 gives a
			// Twinblade.
			if(b.units.count(hex(x, y)) == 0) {
				b.place((x + y) % 3 == 0 ? "Orrin Warden" : "Orrin Twinblade", 1, x, y);
			}
		}
	}
	b.compute_moves();
	// The level is raised and the log captured before the search, since the message about the cut
	// is part of what is tested.
	severity_scope info("ai", 2);
	captured_log log;
	const std::vector<attack_analysis> found = b.analyze_targets();
	ASSERT_GT(found.size(), 1000u);
	EXPECT_NE(log.str().find("cut analysis short with number of positions\n"), std::string::npos);
	// A target searched wholly after the cut gets single attackers only.
	std::size_t start = 0;
	bool checked = false;
	// Walks over runs of analyses with equal target, which lie next to each other. The index goes
	// one past the end so that the last run is closed too; the size test comes first and keeps
	// found[i] in range. A run from 1200 to 1205 is checked when i is 1206.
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
	// Without a run that starts beyond index 1000 the inner check would never have been made.
	EXPECT_TRUE(checked);
}

TEST(ai_do_combat, no_enemy_in_reach)
{
	ai_combat_board b("equal_2");
	b.units.erase(hex(3, 4));
	// The erased enemy is still in the move maps until they are rebuilt, and do_combat is given
	// those maps.
	b.compute_moves();
	severity_scope info("ai", 2);
	captured_log log;
	EXPECT_FALSE(b.player->do_combat(b.possible_moves, b.srcdst, b.dstsrc, b.enemy_srcdst, b.enemy_dstsrc));
	EXPECT_NE(log.str().find("for 0 positions. Analyzing..."), std::string::npos);
	EXPECT_NE(log.str().find("simulations: 20\n"), std::string::npos);
}

// Picks the best analysis the way do_combat is expected to and then compares the board afterwards.
// Just the first attacker of the chosen combination moves and fights in one call.
TEST(ai_do_combat, moves_and_attacks_with_the_best_first_attacker)
{
	ai_combat_board b("equal_3");
	const std::vector<attack_analysis> found = b.analyze_targets();
	const attack_analysis* best = nullptr;
	double best_rating = -1000.0;
	for(const attack_analysis& a : found) {
		const double r = a.rating(b.teams[0].aggression(), *b.player);
		// Strictly greater, so the earlier of two equal ratings is kept, as in do_combat.
		if(r > best_rating) {
			best_rating = r;
			best = &a;
		}
	}
	ASSERT_NE(best, nullptr);
	// A best rating of 0 or less would not be carried out, so the rest of the test depends on
	// this.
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
	// Worked out after the fight, because whether the target survived depends on the dice. Help is
	// asked for when a lone attacker leaves its target standing; with more attackers planned, no
	// such target is added.
	const bool aid = attackers == 1 && b.units.count(hex(3, 4)) != 0;
	ASSERT_EQ(b.player->additional_targets.size(), aid ? 1u : 0u);
	if(aid) {
		EXPECT_EQ(b.player->additional_targets[0].loc, hex(3, 4));
		EXPECT_DOUBLE_EQ(b.player->additional_targets[0].value, 3.0);
		EXPECT_EQ(b.player->additional_targets[0].type, ai::target::battle_aid);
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
	EXPECT_EQ(b.player->additional_targets[0].type, ai::target::battle_aid);
}

TEST(ai_do_combat, choice_rules)
{
	ai_combat_board b("equal_3");
	attack_analysis base = given_attack(hex(3, 4), hex(3, 2), hex(3, 3), 0.5);
	base.terrain_quality = 0.6;
	// Equal to the terrain value above, which makes the exposure term 0. The cases then differ
	// just by what they change.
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
	// Makes sure the case really sits on the boundary: no chance to kill and no damage leave
	// nothing to add, and the result must be exactly 0 for the case to mean anything.
	ASSERT_DOUBLE_EQ(zero.rating(0.5, *b.player), 0.0);
	for(const choice_case& c : cases) {
		SCOPED_TRACE(c.name);
		// A board of its own for each case, as do_combat moves units and spends attacks. The outer
		// board serves just for the rating check above.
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
			// With nothing carried out, the attacker is still at home and no attack hex has been
			// noted.
			EXPECT_TRUE(player.attacked_from.empty());
		}
	}
}

TEST(ai_do_combat, warns_when_the_unit_ends_elsewhere)
{
	ai_combat_board b("equal_3");
	given_targets_ai player(b.info());
	// 4,4 is taken by the Warden standing there: the Twinblade cannot get in.
	b.place("Orrin Warden", 1, 4, 4);
	player.given = {given_attack(hex(3, 4), hex(3, 2), hex(4, 4), 1.0)};
	severity_scope warnings("ai", 1);
	captured_log log;
	// True although no blow is struck: the unit has moved, so the board has changed. The target's
	// hit points and the empty attacked_from show that the attack itself was left out.
	EXPECT_TRUE(player.do_combat(b.possible_moves, b.srcdst, b.dstsrc, b.enemy_srcdst, b.enemy_dstsrc));
	// The move stops on the last free hex of its route.
	EXPECT_NE(log.str().find("unit moving to attack has ended up unexpectedly at "), std::string::npos) << log.str();
	EXPECT_NE(log.str().find(" when moving to 4,4 moved from 3,2\n"), std::string::npos) << log.str();
	EXPECT_TRUE(player.attacked_from.empty());
	EXPECT_EQ(b.units.find(hex(3, 4))->second.hitpoints(), 26);
}

// Experience tells who fought: a unit that took part and survived has more than 0, and a bystander
// still has 0.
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
		// The whelp may be dead or have survived, depending on the dice. Either outcome shows that
		// it was the one attacked, so both are accepted.
		EXPECT_TRUE(whelp == b.units.end() || whelp->second.experience() > 0);
	}
	{
		// Nothing to kill: the warden, whose blows would hurt most, not the bystander.
		ai_combat_board b("stoned");
		b.units.erase(hex(5, 4));
		// Clears the state, which makes the warden a possible target again.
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

// Whole games of the river ford: the default AI (side 1) against the sample
// AI, fifteen turns, three seeds. The default AI attacks, each game is the
// same when played again, and its stream replays to the same board.
TEST(ai_combat_game, attacks_in_headless_games_that_replay)
{
	const config level = korvane::test::data_multiplayer_scenario("2p_river_ford.cfg");
	int games_with_attacks = 0;
	for(const unsigned seed : {1u, 2u, 3u}) {
		SCOPED_TRACE(seed);
		const korvane::test::ai_game_result live = korvane::test::play_ai_game(level, seed, 15, {"", "sample_ai"});
		// Same level, seed, turns and AIs as the game before; any difference in the stream or
		// final state means that something outside the seed influenced play.
		const korvane::test::ai_game_result again = korvane::test::play_ai_game(level, seed, 15, {"", "sample_ai"});
		EXPECT_EQ(again.stream, live.stream);
		EXPECT_EQ(again.state, live.state);
		// The replay is fed the recorded commands and must arrive at the same state, so every
		// effect on the board has to follow from them.
		EXPECT_EQ(korvane::test::replay_ai_game(level, live.commands, live.turns), live.state);

		// The side of a command is worked out by counting: side 1 begins and each end_turn passes
		// to the other. In attack, end_turn, attack, end_turn, attack the first and third attacks
		// are credited to side 1.
		int side = 1;
		int attacks = 0;
		for(const config* c : live.commands.get_children("command")) {
			if(c->child("end_turn") != nullptr) {
				side = side == 1 ? 2 : 1;
			} else if(side == 1 && c->child("attack") != nullptr) {
				++attacks;
			}
		}
		std::cout << "seed " << seed << ": " << live.turns << " turns, " << attacks << " attacks by the default AI"
				  << (live.ended ? ", decided" : "") << "\n";
		games_with_attacks += attacks > 0 ? 1 : 0;
	}
	EXPECT_EQ(games_with_attacks, 3);
}

// An event fired by the attacker's arrival kills the target, so do_combat must look for the
// defender again after the move instead of relying on what it knew before it. It still returns
// true, because the move was made.
TEST(ai_do_combat, no_attack_when_the_move_took_the_defender_away)
{
	ai_combat_board b("equal_3");
	config level;
	read_kvl_string(level, "[event]\nname=moveto\n[kill]\nx=3\ny=4\n[/kill]\n[/event]\n");
	// Events run only with a display to show them on.
	korvane::test::recording_display display;
	// The manager is given pointers to the display and the board, so both are declared before it
	// and outlive it. It has to exist while do_combat runs for the moveto event to fire.
	game_events::manager events(level, &display, b.map.get(), &b.units, &b.teams, &b.state, b.status.get(), &b.data);
	given_targets_ai player(b.info());
	player.given = {given_attack(hex(3, 4), hex(3, 2), hex(3, 3), 1.0)};
	severity_scope warnings("ai", 1);
	captured_log log;
	EXPECT_TRUE(player.do_combat(b.possible_moves, b.srcdst, b.dstsrc, b.enemy_srcdst, b.enemy_dstsrc));
	EXPECT_EQ(b.units.count(hex(3, 4)), 0u);
	EXPECT_EQ(b.units.count(hex(3, 3)), 1u);
	EXPECT_TRUE(player.attacked_from.empty());
	EXPECT_NE(log.str().find("the unit to attack at 3,4 is gone"), std::string::npos) << log.str();
}

TEST(ai_desperate_attack, attacker_named_by_its_own_map_entry_may_die)
{
	// The leader phase names the unit by the unit map's entry, which goes with the unit.
	int deaths = 0;
	for(const std::uint32_t seed : {1u, 2u, 3u, 4u}) {
		// Nothing to kill, and the warden it strikes answers with every weapon.
		ai_combat_board b("stoned");
		b.units.erase(hex(5, 4));
		b.units.find(hex(3, 4))->second.set_state("stoned", "");
		// One hit point left, so a single blow from the warden kills the attacker.
		b.units.find(hex(4, 4))->second.set_hitpoints(1);
		bound_command cmd(config(), seed);
		// The argument is the key stored in the unit map, not a separate copy. If the attacker
		// dies, that entry goes away during the call, yet the hex must still be noted in
		// attacked_from.
		EXPECT_TRUE(b.player->desperate_attack(b.units.find(hex(4, 4))->first));
		// Asked with a freshly made hex, since the unit's entry may no longer exist.
		EXPECT_EQ(b.player->attacked_from.count(hex(4, 4)), 1u);
		deaths += b.units.count(hex(4, 4)) == 0 ? 1 : 0;
	}
	// At least one of the four seeds must end in the attacker's death, or the situation this test
	// is about never occurred.
	EXPECT_GT(deaths, 0);
}
