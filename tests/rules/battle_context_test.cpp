#include "rules/battle_context.hpp"

#include "base/kvl_exception.hpp"
#include "rules/attack_prediction.hpp"
#include "sides/game_error.hpp"
#include "support/combat_fixture.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

namespace {

using korvane::test::combat_fixture;
using stats = battle_context::unit_stats;

/** The sum of the chances of a hit-point distribution: 1 for a whole one. */
double total_chance(const std::vector<double>& hp_dist)
{
	return std::accumulate(hp_dist.begin(), hp_dist.end(), 0.0);
}

struct arena : combat_fixture
{
	using combat_fixture::combat_fixture;

	/** The fight of the unit on 1-based hex @a ax, @a ay against the one on @a dx, @a dy. */
	battle_context fight(int ax, int ay, int dx, int dy, int aw = -1, int dw = -1, double aggression = 0.0,
		const combatant* prev_def = nullptr)
	{
		return battle_context(*map, teams, units, *status, data, map_location(ax - 1, ay - 1),
			map_location(dx - 1, dy - 1), aw, dw, aggression, prev_def);
	}
};

TEST(RoundDamage, ExactHalvesRoundTowardsTheBaseDamage)
{
	struct
	{
		int base, multiplier, divisor, expected;
	} cases[] = {
		{6, 12500, 10000, 7},                       // 7.5 at a factor above 1: down
		{6, 7500, 10000, 5},                        // 4.5 at a factor below 1: up
		{7, 12500, 10000, 9},                       // 8.75: nearest
		{5, 10000, 10000, 5}, {5, 10000, 20000, 3}, // 2.5, the factor 1/2 is below 1: up
		{1, 5000, 10000, 1},                        // never below 1
		{10, 0, 10000, 1}, {10, -5000, 10000, 1}, {10, 12000, 10000, 12},
		{100000, 30000, 10000, 300000},   // the product passes 32 bits
		{INT_MAX, 20000, 10000, INT_MAX}, // the result does not fit: the largest int
	};
	for(const auto& c : cases) {
		EXPECT_EQ(round_damage(c.base, c.multiplier, c.divisor), c.expected)
			<< c.base << " at " << c.multiplier << "/" << c.divisor;
	}
}

TEST(UnitStats, LeadershipAndTimeOfDayRaiseDamageBeforeResistance)
{
	// A lawful level-1 unit by day (+25) beside a captain (+25) against blade
	// resistance 80: (100 + 25 + 25) * 80 = 12000, so the sword's 10 gives 12.
	arena f(combat_fixture::day);
	f.place("Orrin Warden", 1, 3, 3);
	f.place("Orrin Captain", 1, 3, 2);
	f.place("Orrin Warden", 2, 4, 3);
	{
		battle_context bc = f.fight(3, 3, 4, 3, 0);
		const stats& a = bc.get_attacker_stats();
		EXPECT_EQ(a.damage, 12);
		EXPECT_EQ(a.slow_damage, 6);
		EXPECT_EQ(a.chance_to_hit, 60u);
		EXPECT_EQ(a.num_blows, 2u);
		EXPECT_EQ(a.rounds, 1u);
		EXPECT_EQ(a.hp, 40u);
		EXPECT_EQ(a.max_hp, 40u);
		EXPECT_TRUE(a.is_attacker);
		EXPECT_EQ(a.attack_num, 0);
		EXPECT_EQ(a.weapon, &f.at(3, 3).attacks()[0]);
		// The defender (side 2) has no captain beside it: 125 * 80 = 10000.
		EXPECT_FALSE(bc.get_defender_stats().is_attacker);
	}
	f.units.erase(map_location(2, 1));
	EXPECT_EQ(f.fight(3, 3, 4, 3, 0).get_attacker_stats().damage, 10);
}

TEST(UnitStats, AlignmentAndFearlessnessChooseTheHourBonus)
{
	const std::string fearless = "[modifications]\n[trait]\nid=fearless\n[/trait]\n[/modifications]\n";
	struct
	{
		const char* type;
		int weapon;
		combat_fixture::hour hour;
		bool fearless;
		int expected;
	} cases[] = {
		{"Orrin Warden", 2, combat_fixture::day, false, 7},   // lawful bow 6 at 125 %: 7.5 rounds down
		{"Orrin Warden", 2, combat_fixture::night, false, 5}, // at 75 %: 4.5 rounds up
		{"Orrin Warden", 2, combat_fixture::night, true, 6},
		{"Orrin Weaver", 2, combat_fixture::day, false, 5}, // neutral
		{"Orrin Weaver", 2, combat_fixture::night, false, 5},
		{"Orrin Nightblade", 2, combat_fixture::day, false, 3}, // chaotic venom 4 at 75 %
		{"Orrin Nightblade", 2, combat_fixture::night, false, 5},
		{"Orrin Nightblade", 2, combat_fixture::day, true, 4},
	};
	for(const auto& c : cases) {
		arena f(c.hour);
		f.face_off(c.type, "Orrin Warden", c.fearless ? fearless : "");
		EXPECT_EQ(f.fight(3, 3, 4, 3, c.weapon).get_attacker_stats().damage, c.expected)
			<< c.type << " at hour " << c.hour << (c.fearless ? ", fearless" : "");
	}
}

TEST(UnitStats, SwarmBlowsFollowHitPointsBetweenTheLimits)
{
	struct
	{
		int weapon;
		int hp;
		unsigned blows, lo, hi;
	} cases[] = {
		{0, 20, 2, 0, 4},
		{0, 39, 3, 0, 4},
		{0, 40, 4, 0, 4},
		// attacks_min above attacks_max: still between the two.
		{1, 40, 2, 5, 2},
		{1, 20, 4, 5, 2},
		{1, 1, 5, 5, 2},
	};
	for(const auto& c : cases) {
		arena f(combat_fixture::dusk);
		f.place("Orrin Swarmling", 1, 3, 3, "hitpoints=" + std::to_string(c.hp) + "\n");
		f.place("Orrin Warden", 2, 4, 3);
		const stats s = f.fight(3, 3, 4, 3, c.weapon).get_attacker_stats();
		EXPECT_TRUE(s.swarm);
		EXPECT_EQ(s.num_blows, c.blows) << "weapon " << c.weapon << " at " << c.hp;
		EXPECT_EQ(s.swarm_min, c.lo);
		EXPECT_EQ(s.swarm_max, c.hi);
	}
	// Without the special the blow count is the weapon's.
	arena f(combat_fixture::dusk);
	f.face_off("Orrin Swarmling", "Orrin Warden", "hitpoints=20\n");
	const stats plain = f.fight(3, 3, 4, 3, 2).get_attacker_stats();
	EXPECT_FALSE(plain.swarm);
	EXPECT_EQ(plain.num_blows, 2u);
	EXPECT_EQ(plain.swarm_min, 2u);
	EXPECT_EQ(plain.swarm_max, 2u);
}

TEST(UnitStats, DrainPoisonAndPlagueAreRefusedWhereTheyCannotTakeHold)
{
	struct
	{
		const char* what;
		const char* attacker;
		int weapon;
		const char* target;
		int tx, ty;
		const char* state;
		const char* value;
		bool drains, poisons, plagues;
	} cases[] = {
		{"drain a living unit", "Orrin Nightblade", 0, "Orrin Warden", 4, 3, "", "", true, false, false},
		{"drain not_living yes", "Orrin Nightblade", 0, "Orrin Shell", 4, 3, "", "", false, false, false},
		{"drain not_living true", "Orrin Nightblade", 0, "Orrin Warden", 4, 3, "not_living", "true", false, false,
			false},
		{"poison a living unit", "Orrin Nightblade", 2, "Orrin Warden", 4, 3, "", "", false, true, false},
		{"poison not_living true", "Orrin Nightblade", 2, "Orrin Warden", 4, 3, "not_living", "true", false, true,
			false},
		{"poison not_living yes", "Orrin Nightblade", 2, "Orrin Shell", 4, 3, "", "", false, false, false},
		{"poison the poisoned", "Orrin Nightblade", 2, "Orrin Warden", 4, 3, "poisoned", "yes", false, false, false},
		{"plague on open ground", "Orrin Rotcaller", 0, "Orrin Warden", 4, 3, "", "", false, false, true},
		{"plague on a village", "Orrin Rotcaller", 0, "Orrin Warden", 2, 2, "", "", false, false, false},
		{"plague not_living", "Orrin Rotcaller", 0, "Orrin Shell", 4, 3, "", "", false, false, false},
		// The Shell, living for once: its type has no undead variation.
		{"plague on no undead variation", "Orrin Rotcaller", 0, "Orrin Shell", 4, 3, "not_living", "", false, false,
			false},
	};
	for(const auto& c : cases) {
		arena f(combat_fixture::dusk);
		unit& target = f.place(c.target, 2, c.tx, c.ty);
		if(*c.state != '\0') {
			target.set_state(c.state, c.value);
		}
		// The attacker stands next to the target.
		const int ax = 3;
		const int ay = c.tx == 2 ? 2 : 3;
		f.place(c.attacker, 1, ax, ay);
		const stats s = f.fight(ax, ay, c.tx, c.ty, c.weapon).get_attacker_stats();
		EXPECT_EQ(s.drains, c.drains) << c.what;
		EXPECT_EQ(s.poisons, c.poisons) << c.what;
		EXPECT_EQ(s.plagues, c.plagues) << c.what;
		if(std::string(c.attacker) == "Orrin Rotcaller") {
			// Set whether or not the plague takes hold; by default the plaguer's own type.
			EXPECT_EQ(s.plague_type, "Orrin Rotcaller") << c.what;
		} else {
			EXPECT_EQ(s.plague_type, "") << c.what;
		}
	}
	arena f(combat_fixture::dusk);
	f.face_off("Orrin Rotcaller", "Orrin Warden");
	EXPECT_EQ(f.fight(3, 3, 4, 3, 1).get_attacker_stats().plague_type, "Orrin Warden");
}

TEST(UnitStats, SpecialFlagsOfTheWeapon)
{
	arena f(combat_fixture::dusk);
	f.place("Orrin Weaver", 1, 3, 3);
	f.place("Orrin Frenzied", 1, 3, 4);
	f.place("Orrin Swarmling", 1, 5, 3);
	f.place("Orrin Warden", 2, 4, 3);
	f.place("Orrin Warden", 2, 4, 4);
	EXPECT_TRUE(f.fight(3, 3, 4, 3, 0).get_attacker_stats().slows);
	EXPECT_FALSE(f.fight(3, 3, 4, 3, 0).get_attacker_stats().stones);
	EXPECT_TRUE(f.fight(3, 3, 4, 3, 1).get_attacker_stats().stones);
	EXPECT_TRUE(f.fight(5, 3, 4, 3, 2).get_attacker_stats().firststrike);
	EXPECT_FALSE(f.fight(5, 3, 4, 3, 0).get_attacker_stats().firststrike);
	// Berserk 30 fights 30 rounds; 0 and -2 count as 1, so no fight can run on endlessly.
	const unsigned rounds[] = {30, 1, 1};
	for(int w = 0; w < 3; ++w) {
		battle_context bc = f.fight(3, 4, 4, 4, w);
		EXPECT_EQ(bc.get_attacker_stats().rounds, rounds[w]) << "weapon " << w;
		EXPECT_NEAR(total_chance(bc.get_defender_combatant().hp_dist), 1.0, 1e-12);
	}
}

TEST(UnitStats, BackstabAndChanceToHitSpecials)
{
	// The dirk doubles in backstab position: a unit hostile to the defender
	// on the far side of it. Blade resistance 80 at dusk: 5 * 2 * 0.8 = 8.
	arena f(combat_fixture::dusk);
	f.face_off("Orrin Nightblade", "Orrin Warden");
	{
		const stats s = f.fight(3, 3, 4, 3, 1).get_attacker_stats();
		EXPECT_FALSE(s.backstab_pos);
		EXPECT_EQ(s.damage, 4);
	}
	// 4,3 has the attacker on its north-west; its south-east neighbour is 5,4.
	f.place("Orrin Warden", 3, 5, 4);
	{
		const stats s = f.fight(3, 3, 4, 3, 1).get_attacker_stats();
		EXPECT_TRUE(s.backstab_pos);
		EXPECT_EQ(s.damage, 8);
		// Backstab position counts only for the attacker.
		EXPECT_FALSE(f.fight(3, 3, 4, 3, 1).get_defender_stats().backstab_pos);
	}

	// Witchfire hits 70 % of the time wherever the target stands; deadeye
	// raises the chance to 60 % while attacking and keeps a higher one.
	f.place("Orrin Weaver", 1, 6, 4);
	f.place("Orrin Warden", 2, 7, 4); // in the cave: hit 80 %
	f.place("Orrin Warden", 2, 6, 5); // on open ground: 60 %
	f.place("Orrin Warden", 2, 5, 5); // on the hill: 40 %
	struct
	{
		int weapon, tx, ty;
		unsigned expected;
	} cases[] = {
		{2, 7, 4, 70},
		{2, 6, 5, 70},
		{2, 5, 5, 70},
		{3, 7, 4, 80},
		{3, 6, 5, 60},
		{3, 5, 5, 60},
		{0, 5, 5, 40},
	};
	for(const auto& c : cases) {
		EXPECT_EQ(f.fight(6, 4, c.tx, c.ty, c.weapon).get_attacker_stats().chance_to_hit, c.expected)
			<< "weapon " << c.weapon << " against " << c.tx << "," << c.ty;
	}
	// Deadeye only attacking: answering the bow of a unit on the hill, the hill's 40 % stands.
	f.place("Orrin Weaver", 1, 5, 4);
	EXPECT_EQ(f.fight(5, 5, 5, 4, 2, 3).get_defender_stats().chance_to_hit, 40u);
	EXPECT_EQ(f.fight(5, 5, 5, 4, 2, 2).get_defender_stats().chance_to_hit, 70u);
}

TEST(UnitStats, HitPointsStatesAndASideWithoutWeapon)
{
	arena f(combat_fixture::dusk);
	unit& w = f.place("Orrin Warden", 1, 3, 3, "hitpoints=-5\n");
	f.place("Orrin Captain", 2, 4, 3);
	w.set_state("slowed", "yes");
	w.set_state("poisoned", "yes");
	// The bow against a unit with no ranged weapon: no answer.
	battle_context bc = f.fight(3, 3, 4, 3, 2);
	const stats& a = bc.get_attacker_stats();
	EXPECT_EQ(a.hp, 0u);
	EXPECT_TRUE(a.is_slowed);
	EXPECT_TRUE(a.is_poisoned);
	// Slowed: the damage is the slow damage, 6 halved.
	EXPECT_EQ(a.damage, 3);
	EXPECT_EQ(a.slow_damage, 3);

	const stats& d = bc.get_defender_stats();
	EXPECT_EQ(d.weapon, nullptr);
	EXPECT_EQ(d.attack_num, -1);
	EXPECT_EQ(d.num_blows, 0u);
	EXPECT_EQ(d.rounds, 1u);
	EXPECT_EQ(d.damage, 0);
	EXPECT_EQ(d.chance_to_hit, 0u);
	EXPECT_FALSE(d.slows || d.drains || d.stones || d.poisons || d.plagues || d.firststrike || d.swarm);
	EXPECT_EQ(d.hp, 40u);
	EXPECT_EQ(d.max_hp, 40u);

	f.place("Orrin Warden", 1, 3, 3, "hitpoints=55\n");
	EXPECT_EQ(f.fight(3, 3, 4, 3, 0).get_attacker_stats().hp, 40u);
}

TEST(BattleContext, ASingleWeaponIsTakenWithoutRating)
{
	arena f(combat_fixture::dusk);
	f.face_off("Orrin Captain", "Orrin Warden");
	battle_context bc = f.fight(3, 3, 4, 3, -1, 1);
	EXPECT_EQ(bc.get_attacker_stats().attack_num, 0);
	EXPECT_EQ(bc.get_defender_stats().attack_num, 1);
}

TEST(BattleContext, WeightZeroLeavesAWeaponOutOfTheChoice)
{
	arena f(combat_fixture::dusk);
	f.face_off("Orrin Bystander", "Orrin Warden");
	battle_context none = f.fight(3, 3, 4, 3);
	EXPECT_EQ(none.get_attacker_stats().attack_num, -1);
	EXPECT_EQ(none.get_attacker_stats().weapon, nullptr);
	EXPECT_EQ(none.get_attacker_stats().num_blows, 0u);
	EXPECT_EQ(none.get_defender_stats().attack_num, -1);

	// Its pebble of defence weight 0 does not answer the bow.
	f.face_off("Orrin Warden", "Orrin Bystander");
	EXPECT_EQ(f.fight(3, 3, 4, 3, 2).get_defender_stats().attack_num, -1);
}

TEST(BattleContext, DefenderAnswersWithTheBestWeaponThatReachesTheBar)
{
	arena f(combat_fixture::dusk);
	f.place("Orrin Warden", 1, 3, 3);
	// Identical blades: a full tie keeps the first.
	f.place("Orrin Twinblade", 2, 4, 3);
	EXPECT_EQ(f.fight(3, 3, 4, 3, 0).get_defender_stats().attack_num, 0);
	// The rapier (weight 1) sets the bar at 60 * 2 * 4; the greatsword of
	// half weight clears it (60 * 2 * 12 / 2) and fights better, the stick
	// (60 * 1 * 1 / 2) never counts.
	f.place("Orrin Duelist", 2, 4, 3);
	battle_context bc = f.fight(3, 3, 4, 3, 0);
	EXPECT_EQ(bc.get_defender_stats().attack_num, 2);
	// The chosen pair's predictions are kept.
	EXPECT_EQ(bc.get_defender_combatant().get_stats().attack_num, 2);
	// The bow finds no ranged answer.
	EXPECT_EQ(f.fight(3, 3, 4, 3, 2).get_defender_stats().attack_num, -1);
}

TEST(BattleContext, AttackerTakesTheWeaponThatFightsBest)
{
	arena f(combat_fixture::dusk);
	f.face_off("Orrin Warden", "Orrin Shell");
	for(const double aggression : {0.0, 0.5, 1.0}) {
		battle_context chosen = f.fight(3, 3, 4, 3, -1, -1, aggression);
		const int pick = chosen.get_attacker_stats().attack_num;
		ASSERT_GE(pick, 0);
		// No other weapon, with the defender's own answer to it, is better.
		for(int w = 0; w < 3; ++w) {
			battle_context other = f.fight(3, 3, 4, 3, w, -1, aggression);
			EXPECT_EQ(other.get_defender_stats().attack_num, w == 2 ? -1 : 0);
			if(w != pick) {
				EXPECT_FALSE(other.better_attack(chosen, 1.0 - aggression)) << "weapon " << w;
			}
		}
	}
}

// Fights with distributions set by hand: better_combat reads only those.
struct rated
{
	stats s_us, s_them;
	std::unique_ptr<combatant> us, them;
	rated(const std::vector<double>& us_dist, const std::vector<double>& them_dist)
	{
		s_us.max_hp = static_cast<unsigned>(us_dist.size() - 1);
		s_them.max_hp = static_cast<unsigned>(them_dist.size() - 1);
		us = std::make_unique<combatant>(s_us);
		them = std::make_unique<combatant>(s_them);
		us->hp_dist = us_dist;
		them->hp_dist = them_dist;
	}
};

TEST(BattleContext, BetterCombatKillsFirstThenAverageHitPoints)
{
	// Kills differ by exactly 0.01: not enough, the averages decide.
	const rated a({0, 0, 1}, {0.01, 0, 0, 0.99});
	const rated b({0, 0, 1}, {0, 0, 1, 0});
	EXPECT_FALSE(battle_context::better_combat(*a.us, *a.them, *b.us, *b.them, 1.0));
	EXPECT_TRUE(battle_context::better_combat(*b.us, *b.them, *a.us, *a.them, 1.0));
	// A kill chance higher by more than 0.01 wins outright.
	const rated c({0, 0, 1}, {0.02, 0, 0, 0.98});
	EXPECT_TRUE(battle_context::better_combat(*c.us, *c.them, *b.us, *b.them, 1.0));
	// Our own death weighs by the harm weight.
	const rated d({0.5, 0, 0.5}, {0.02, 0, 0, 0.98});
	EXPECT_FALSE(battle_context::better_combat(*d.us, *d.them, *b.us, *b.them, 1.0));
	EXPECT_TRUE(battle_context::better_combat(*d.us, *d.them, *b.us, *b.them, 0.0));
	// Balances equal within 0.01: the fight leaving the opponent weaker wins.
	const rated e({0, 0, 0, 1}, {0, 0, 1, 0});
	const rated g({0, 0, 1, 0}, {0, 1, 0, 0});
	EXPECT_TRUE(battle_context::better_combat(*g.us, *g.them, *e.us, *e.them, 1.0));
	EXPECT_FALSE(battle_context::better_combat(*e.us, *e.them, *g.us, *g.them, 1.0));
	// Equal fights: false, so the first of equal candidates stays.
	EXPECT_FALSE(battle_context::better_combat(*e.us, *e.them, *e.us, *e.them, 1.0));
}

TEST(BattleContext, FightAgainstItselfIsNotBetter)
{
	arena f(combat_fixture::day);
	f.face_off("Orrin Warden", "Orrin Nightblade");
	battle_context bc = f.fight(3, 3, 4, 3);
	EXPECT_FALSE(bc.better_attack(bc, 0.5));
	battle_context same = f.fight(3, 3, 4, 3);
	EXPECT_FALSE(bc.better_attack(same, 0.5));
	EXPECT_FALSE(same.better_attack(bc, 0.5));
}

TEST(BattleContext, CopiesOutliveTheirSource)
{
	arena f(combat_fixture::night);
	f.face_off("Orrin Nightblade", "Orrin Warden");
	auto source = std::make_unique<battle_context>(f.fight(3, 3, 4, 3, 0));
	const std::vector<double> dist = source->get_defender_combatant().hp_dist;
	battle_context copy(*source);
	battle_context assigned = f.fight(3, 3, 4, 3, 1);
	assigned = *source;
	assigned = assigned;
	// Without predictions yet, a copy has none either and computes its own.
	battle_context bare(source->get_attacker_stats(), source->get_defender_stats());
	source.reset();
	for(battle_context* bc : {&copy, &assigned}) {
		EXPECT_EQ(bc->get_defender_combatant().hp_dist, dist);
		EXPECT_EQ(&bc->get_defender_combatant().get_stats(), &bc->get_defender_stats());
		EXPECT_EQ(&bc->get_attacker_combatant().get_stats(), &bc->get_attacker_stats());
		EXPECT_TRUE(bc->get_attacker_stats().drains);
	}
	EXPECT_EQ(bare.get_defender_combatant().hp_dist, dist);
}

TEST(BattleContext, EarlierPredictionOfTheDefenderCarriesOver)
{
	arena f(combat_fixture::dusk);
	f.place("Orrin Warden", 1, 3, 3);
	f.place("Orrin Warden", 1, 5, 3);
	f.place("Orrin Shell", 2, 4, 3);
	// The maul: 8 impact a hit, 3 blows; one fight cannot kill 40 hit points, two can.
	battle_context first = f.fight(3, 3, 4, 3, 1);
	const combatant& after_first = first.get_defender_combatant();
	battle_context second = f.fight(5, 3, 4, 3, 1, -1, 0.0, &after_first);
	battle_context alone = f.fight(5, 3, 4, 3, 1);
	EXPECT_EQ(alone.get_defender_combatant().hp_dist[0], 0.0);
	EXPECT_GT(second.get_defender_combatant(&after_first).hp_dist[0], alone.get_defender_combatant().hp_dist[0]);
	EXPECT_NEAR(total_chance(second.get_defender_combatant().hp_dist), 1.0, 1e-12);
}

TEST(BattleContext, InvalidWeaponsAreRefusedWithTheirMessages)
{
	arena f(combat_fixture::dusk);
	f.face_off("Orrin Warden", "Orrin Captain");
	const auto message_of = [&f](int aw, int dw) -> tkvl_exception {
		try {
			f.fight(3, 3, 4, 3, aw, dw);
		} catch(const tkvl_exception& e) {
			return e;
		}
		ADD_FAILURE() << "no error for weapons " << aw << ", " << dw;
		return tkvl_exception(translatable_string(), "");
	};
	const tkvl_exception attacker = message_of(3, -1);
	EXPECT_EQ(attacker.user_message.str(), "An invalid weapon is selected, possibly by the Python AI.");
	EXPECT_NE(attacker.dev_message.find("attacker_weapon"), std::string::npos) << attacker.dev_message;
	EXPECT_NE(attacker.dev_message.find("'battle_context'"), std::string::npos) << attacker.dev_message;

	const tkvl_exception defender = message_of(0, 1);
	EXPECT_EQ(defender.user_message.str(), "An invalid weapon is selected, possibly by the Python AI.");
	EXPECT_NE(defender.dev_message.find("defender_weapon"), std::string::npos) << defender.dev_message;

	const tkvl_exception send = message_of(-1, 0);
	EXPECT_EQ(send.user_message.str(), "An invalid weapon is send, possibly due to the Python AI.");
	EXPECT_NE(send.dev_message.find("defender_weapon == -1"), std::string::npos) << send.dev_message;

	EXPECT_EQ(message_of(-2, -1).user_message.str(), "An invalid weapon is selected, possibly by the Python AI.");
	EXPECT_EQ(message_of(0, -3).user_message.str(), "An invalid weapon is selected, possibly by the Python AI.");
}

TEST(BattleContext, AnEmptyHexIsAnError)
{
	arena f(combat_fixture::dusk);
	f.place("Orrin Warden", 1, 3, 3);
	EXPECT_THROW(f.fight(3, 3, 4, 3), game::game_error);
	EXPECT_THROW(f.fight(4, 3, 3, 3), game::game_error);
}

} // namespace
