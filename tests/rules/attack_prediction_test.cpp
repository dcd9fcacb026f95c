#include "rules/attack_prediction.hpp"

#include "support/strike_loop.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using stats = battle_context::unit_stats;

// One side with a plain weapon; slow damage is the halved damage rounded as the fight numbers round it.
stats side(unsigned hp, unsigned blows, int damage, unsigned chance, unsigned max_hp = 0)
{
	stats s;
	s.hp = hp;
	s.max_hp = std::max(max_hp, hp);
	s.num_blows = s.swarm_min = s.swarm_max = blows;
	s.damage = damage;
	s.slow_damage = std::max(1, (damage + 1) / 2);
	s.chance_to_hit = chance;
	return s;
}

// Every entry of @a dist equals the listed value, 0 where none is listed.
void expect_dist(const std::vector<double>& dist, const std::map<unsigned, double>& expected, double tol = 1e-12)
{
	for(const auto& e : expected) {
		ASSERT_LT(e.first, dist.size()) << "entry " << e.first;
	}
	for(std::size_t h = 0; h < dist.size(); ++h) {
		const auto it = expected.find(static_cast<unsigned>(h));
		EXPECT_NEAR(dist[h], it == expected.end() ? 0.0 : it->second, tol) << "hit points " << h;
	}
}

struct fight_result
{
	std::vector<double> att, def;
	double att_untouched, def_untouched, att_poisoned, def_poisoned, att_slowed, def_slowed;
};

fight_result predict(const stats& a, const stats& d)
{
	combatant ca(a), cd(d);
	ca.fight(cd);
	return {ca.hp_dist, cd.hp_dist, ca.untouched, cd.untouched, ca.poisoned, cd.poisoned, ca.slowed, cd.slowed};
}

TEST(Combatant, HandComputedFights)
{
	// One blow each: B is hit or not; A is struck back only while B lives.
	{
		const fight_result r = predict(side(12, 1, 10, 60), side(10, 1, 5, 50));
		expect_dist(r.def, {{0, 0.6}, {10, 0.4}});
		expect_dist(r.att, {{7, 0.2}, {12, 0.8}});
	}
	// Three blows of 4 at 70 % against two of 5 at 50 %: B's second blow
	// comes before A's third, so B always strikes twice and A strikes its
	// third blow only if it survived both.
	{
		const fight_result r = predict(side(8, 3, 4, 70), side(9, 2, 5, 50));
		expect_dist(r.att, {{0, 0.25}, {3, 0.5}, {8, 0.25}});
		expect_dist(r.def, {{0, 0.25725}, {1, 0.45325}, {5, 0.24675}, {9, 0.04275}});
	}
	// Nobody can die: two independent binomial spreads.
	{
		const fight_result r = predict(side(20, 2, 3, 60), side(15, 3, 4, 50));
		expect_dist(r.att, {{20, 0.125}, {16, 0.375}, {12, 0.375}, {8, 0.125}});
		expect_dist(r.def, {{15, 0.16}, {12, 0.48}, {9, 0.36}});
		EXPECT_NEAR(r.att_untouched, 0.125, 1e-12);
		EXPECT_NEAR(r.def_untouched, 0.16, 1e-12);
	}
}

TEST(Combatant, FirstStrikeDefenderFightsAsIfItAttacked)
{
	stats a = side(8, 3, 4, 70);
	stats d = side(9, 2, 5, 50);
	d.firststrike = true;
	const fight_result r = predict(a, d);
	const fight_result swapped = predict(d, a);
	// B's 5, A's 4, B's 5, A's 4, A's 4: a double hit of B now kills A before its second blow.
	expect_dist(r.att, {{0, 0.25}, {3, 0.5}, {8, 0.25}});
	expect_dist(r.def, {{0, 0.25725}, {1, 0.33075}, {5, 0.31675}, {9, 0.09525}});
	ASSERT_EQ(r.att.size(), swapped.def.size());
	ASSERT_EQ(r.def.size(), swapped.att.size());
	for(std::size_t h = 0; h < r.att.size(); ++h) {
		EXPECT_EQ(r.att[h], swapped.def[h]);
	}
	for(std::size_t h = 0; h < r.def.size(); ++h) {
		EXPECT_EQ(r.def[h], swapped.att[h]);
	}
	// Both with first strike: the attacker leads.
	a.firststrike = true;
	const fight_result both = predict(a, d);
	expect_dist(both.def, {{0, 0.25725}, {1, 0.45325}, {5, 0.24675}, {9, 0.04275}});
}

TEST(Combatant, DrainHealsByHalfTheHitPointsTaken)
{
	// 10 of 20 hit points, draining 4 at 100 %, against B at 3: the kill
	// takes 3, healing 1; against B at 12 the hit takes 4, healing 2.
	stats a = side(10, 1, 4, 100, 20);
	a.drains = true;
	{
		const stats prey = side(3, 0, 0, 0);
		combatant ca(a), cd(prey);
		ca.fight(cd);
		ASSERT_EQ(ca.hp_dist.size(), 21u);
		expect_dist(ca.hp_dist, {{11, 1.0}});
		expect_dist(cd.hp_dist, {{0, 1.0}});
	}
	{
		const fight_result r = predict(a, side(12, 0, 0, 0));
		expect_dist(r.att, {{12, 1.0}});
		expect_dist(r.def, {{8, 1.0}});
	}
	// At full hit points a drainer stays at its maximum.
	a.hp = 20;
	{
		const fight_result r = predict(a, side(12, 1, 3, 100));
		expect_dist(r.att, {{17, 1.0}});
		expect_dist(r.def, {{8, 1.0}});
	}
}

TEST(Combatant, SlowingHitHalvesTheOpponentsLaterBlows)
{
	stats a = side(20, 1, 1, 100);
	a.slows = true;
	const fight_result r = predict(a, side(10, 1, 10, 100));
	expect_dist(r.att, {{15, 1.0}});
	expect_dist(r.def, {{9, 1.0}});
	EXPECT_NEAR(r.def_slowed, 1.0, 1e-12);
	EXPECT_NEAR(r.att_slowed, 0.0, 1e-12);

	// A defender already slowed cannot be slowed again: it strikes with its
	// own (already halved) damage and the fight needs no slowed plane.
	stats d = side(10, 1, 5, 100);
	d.is_slowed = true;
	const fight_result again = predict(a, d);
	expect_dist(again.att, {{15, 1.0}});
}

TEST(Combatant, StonedUnitTookOneHitAndLives)
{
	struct
	{
		unsigned hp;
		unsigned expected;
	} cases[] = {{30, 24}, {5, 0}, {6, 0}};
	for(const auto& c : cases) {
		stats a = side(10, 2, 6, 100);
		a.stones = true;
		const fight_result r = predict(a, side(c.hp, 2, 3, 100, 30));
		expect_dist(r.def, {{c.expected, 1.0}});
		// Stoned or dead after A's first blow: B never strikes back.
		expect_dist(r.att, {{10, 1.0}});
	}
}

TEST(Combatant, StoningDoesNotRaiseTheDeadOfAnEarlierFight)
{
	// The first attacker kills B with 0.5; the second stones whatever lives.
	const stats killer = side(10, 1, 10, 50);
	const stats b = side(10, 1, 2, 50);
	stats stoner = side(10, 1, 3, 100);
	stoner.stones = true;
	combatant c1(killer), b1(b);
	c1.fight(b1);
	combatant c2(stoner), b2(b, &b1);
	c2.fight(b2);
	expect_dist(b2.hp_dist, {{0, 0.5}, {7, 0.5}});
	expect_dist(c2.hp_dist, {{10, 1.0}});
	// The same with B striking first: it lies in the matrix's other start.
	stats first = b;
	first.firststrike = true;
	combatant c3(killer), b3(first);
	c3.fight(b3);
	combatant c4(stoner), b4(first, &b3);
	c4.fight(b4);
	expect_dist(b4.hp_dist, {{0, 0.5}, {7, 0.5}});
}

TEST(Combatant, SideWithoutBlowsMovesNothing)
{
	const fight_result r = predict(side(10, 0, 0, 0), side(10, 3, 4, 50));
	expect_dist(r.def, {{10, 1.0}});
	expect_dist(r.att, {{10, 0.125}, {6, 0.375}, {2, 0.375}, {0, 0.125}});
}

TEST(Combatant, PoisonAndSlowCountTheChanceOfBeingTouched)
{
	// A first fight leaves the defender poisoned with 0.2 and untouched with
	// 0.8; in a second fight it is touched with 0.8 * 0.5 = 0.4 more.
	stats first = side(10, 1, 1, 20);
	first.poisons = true;
	stats def = side(10, 0, 0, 0);
	combatant a1(first), d1(def);
	a1.fight(d1);
	EXPECT_NEAR(d1.poisoned, 0.2, 1e-12);
	EXPECT_NEAR(d1.untouched, 0.8, 1e-12);

	stats second = side(10, 1, 1, 50);
	second.poisons = true;
	second.slows = true;
	combatant a2(second), d2(def, &d1);
	a2.fight(d2);
	EXPECT_NEAR(d2.poisoned, 0.2 + 0.8 * 0.4, 1e-12);
	EXPECT_NEAR(d2.slowed, 0.4, 1e-12);
	expect_dist(d2.hp_dist, {{10, 0.4}, {9, 0.5}, {8, 0.1}});

	// A unit that starts poisoned stays poisoned with certainty.
	stats sick = side(10, 0, 0, 0);
	sick.is_poisoned = true;
	combatant a3(second), d3(sick);
	a3.fight(d3);
	EXPECT_DOUBLE_EQ(d3.poisoned, 1.0);
}

TEST(Combatant, AverageHitPointsHealsUpToTheMaximumAndSkipsTheDead)
{
	stats a = side(25, 0, 0, 0, 30);
	const fight_result safe = predict(a, side(10, 0, 0, 0));
	const stats foe = side(10, 1, 25, 50);
	combatant ca(a), cd(foe);
	ca.fight(cd);
	expect_dist(ca.hp_dist, {{0, 0.5}, {25, 0.5}});
	EXPECT_DOUBLE_EQ(ca.average_hp(), 12.5);
	EXPECT_DOUBLE_EQ(ca.average_hp(8), 15.0);
	EXPECT_DOUBLE_EQ(cd.average_hp(8), 10.0);
	expect_dist(safe.att, {{25, 1.0}});
	// Before any fight the distribution is all zeros.
	combatant fresh(a);
	EXPECT_DOUBLE_EQ(fresh.average_hp(8), 0.0);
}

TEST(Combatant, SwarmAfterAnEarlierFightUsesTheChanceOfHavingTheHitPoints)
{
	// A swarm of 0 to 4 blows at 40 hit points that earlier lost 20 with
	// 0.5: its first two blows always come, the last two only at 40.
	stats swarm = side(40, 4, 20, 60);
	swarm.swarm = true;
	swarm.swarm_min = 0;
	const stats foe1 = side(30, 1, 20, 50), foe2 = side(30, 0, 0, 0), foe3 = side(30, 1, 100, 100),
				foe4 = side(30, 1, 1, 100);
	combatant first_foe(foe1), s1(swarm);
	first_foe.fight(s1);
	expect_dist(s1.hp_dist, {{40, 0.5}, {20, 0.5}});

	combatant second_foe(foe2), s2(swarm, &s1);
	second_foe.fight(s2);
	ASSERT_EQ(s2.hit_chances().size(), 4u);
	const double expected[4] = {0.6, 0.6, 0.3, 0.3};
	for(int j = 0; j < 4; ++j) {
		EXPECT_NEAR(s2.hit_chances()[j], expected[j], 1e-12) << "blow " << j;
	}

	// Limits the wrong way round (3 blows at 0 hit points, 1 at full): 10 hit
	// points give 1 blow, 5 give 2.
	stats odd = side(10, 1, 5, 50);
	odd.swarm = true;
	odd.swarm_min = 3;
	const stats foe5 = side(30, 1, 5, 50);
	combatant o_foe(foe5), o1(odd);
	o_foe.fight(o1);
	expect_dist(o1.hp_dist, {{10, 0.5}, {5, 0.5}});
	combatant o_next(foe2), o2(odd, &o1);
	o_next.fight(o2);
	ASSERT_EQ(o2.hit_chances().size(), 3u);
	EXPECT_NEAR(o2.hit_chances()[0], 0.5, 1e-12);
	EXPECT_NEAR(o2.hit_chances()[1], 0.25, 1e-12);
	EXPECT_EQ(o2.hit_chances()[2], 0.0);

	// Certainly dead after the earlier fight: every chance stays 0, no NaN.
	combatant killer(foe3), s3(swarm);
	killer.fight(s3);
	expect_dist(s3.hp_dist, {{0, 1.0}});
	combatant next(foe4), s4(swarm, &s3);
	next.fight(s4);
	for(const double p : s4.hit_chances()) {
		EXPECT_EQ(p, 0.0);
	}
	expect_dist(next.hp_dist, {{30, 1.0}});
	expect_dist(s4.hp_dist, {{0, 1.0}});
}

TEST(Combatant, BerserkStopsOnceTheFightIsDecided)
{
	stats a = side(20, 1, 3, 50);
	stats d = side(20, 1, 3, 50);
	a.rounds = 30;
	const fight_result full = predict(a, d);

	// The first round count after which a side is dead with 0.99 or more.
	unsigned decided_at = 0;
	for(unsigned n = 1; n <= 30 && decided_at == 0; ++n) {
		stats an = a;
		an.rounds = n;
		const fight_result r = predict(an, d);
		if(r.att[0] + r.def[0] >= 0.99) {
			decided_at = n;
		}
	}
	ASSERT_GT(decided_at, 1u);
	ASSERT_LT(decided_at, 30u);
	a.rounds = decided_at;
	const fight_result stopped = predict(a, d);
	EXPECT_EQ(full.att, stopped.att);
	EXPECT_EQ(full.def, stopped.def);
	EXPECT_GE(full.att[0] + full.def[0], 0.99);

	// A round count of 0 (berserk of value 0 in hand-made numbers) fights one round and ends.
	a.rounds = 0;
	d.rounds = 0;
	const fight_result zero = predict(a, d);
	expect_dist(zero.att, {{20, 0.5}, {17, 0.5}});
}

TEST(Combatant, BerserkWithSingleBlowsUsesEveryRound)
{
	stats a = side(6, 1, 3, 50);
	a.rounds = 2;
	const fight_result r = predict(a, side(6, 0, 0, 0));
	expect_dist(r.def, {{6, 0.25}, {3, 0.5}, {0, 0.25}});
}

TEST(Combatant, CopyBoundToOtherStatsKeepsTheOutcome)
{
	stats a = side(8, 3, 4, 70);
	stats d = side(9, 2, 5, 50);
	auto* ca = new combatant(a);
	combatant cd(d);
	ca->fight(cd);
	stats a_copy = a;
	combatant copy(*ca, a_copy);
	delete ca;
	expect_dist(copy.hp_dist, {{0, 0.25}, {3, 0.5}, {8, 0.25}});
	EXPECT_EQ(&copy.get_stats(), &a_copy);
	EXPECT_DOUBLE_EQ(copy.average_hp(), 0.5 * 3 + 0.25 * 8);
}

// Exact enumeration of every strike sequence under the prediction's own
// rules: a drainer heals by half the hit points it took, a stoning hit leaves
// the victim at its starting hit points less one hit, a side already slowed
// at the start cannot be slowed, and berserk rounds stop after the first
// round at whose end a side is dead (or stoned) with 0.99 or more. A
// defender chained from an earlier fight starts from that fight's outcome.
class fight_enumeration
{
public:
	fight_enumeration(const stats& att, const stats& def, const std::vector<double>* def_start = nullptr)
		: def_start_(def_start)
	{
		const bool swapped = def.firststrike && !att.firststrike;
		s_[0] = swapped ? &def : &att;
		s_[1] = swapped ? &att : &def;
		attacker_index_ = swapped ? 1 : 0;
		for(int i = 0; i < 2; ++i) {
			cap_[i] = s_[i]->drains ? s_[i]->max_hp : s_[i]->hp;
			slows_[i] = s_[i]->slows && !s_[1 - i]->is_slowed;
		}
		if(def_start_) {
			cap_[1 - attacker_index_] = static_cast<unsigned>(def_start_->size() - 1);
		}
		const unsigned blows = std::max(s_[0]->num_blows, s_[1]->num_blows);
		for(unsigned b = 0; b < blows; ++b) {
			for(int i = 0; i < 2; ++i) {
				if(b < s_[i]->num_blows) {
					schedule_.push_back(i);
				}
			}
		}
	}

	/** False when a round's decided probability lies too close to the stop mark to compare. */
	bool run(std::vector<double>& att, std::vector<double>& def)
	{
		const unsigned rounds = std::max(std::max(s_[0]->rounds, s_[1]->rounds), 1u);
		std::vector<double> dist[2];
		for(unsigned n = 1; n <= rounds; ++n) {
			dist[0].assign(cap_[0] + 1, 0.0);
			dist[1].assign(cap_[1] + 1, 0.0);
			double decided = 0.0;
			if(def_start_) {
				for(std::size_t h = 0; h < def_start_->size(); ++h) {
					state st{{s_[0]->hp, s_[1]->hp}, {false, false}, false};
					st.hp[1 - attacker_index_] = static_cast<unsigned>(h);
					walk(st, 0, n, (*def_start_)[h], dist, decided);
				}
			} else {
				state st{{s_[0]->hp, s_[1]->hp}, {false, false}, false};
				walk(st, 0, n, 1.0, dist, decided);
			}
			if(std::fabs(decided - 0.99) < 1e-9) {
				return false;
			}
			if(decided >= 0.99) {
				break;
			}
		}
		att = dist[attacker_index_];
		def = dist[1 - attacker_index_];
		return true;
	}

private:
	struct state
	{
		unsigned hp[2];
		bool slowed[2];
		bool over;
	};

	void walk(const state& st, std::size_t step, unsigned rounds, double prob, std::vector<double> dist[2],
		double& decided) const
	{
		if(prob == 0.0) {
			return;
		}
		if(st.over || st.hp[0] == 0 || st.hp[1] == 0 || schedule_.empty()
			|| (step == schedule_.size() && rounds == 1)) {
			dist[0][st.hp[0]] += prob;
			dist[1][st.hp[1]] += prob;
			if(st.over || st.hp[0] == 0 || st.hp[1] == 0) {
				decided += prob;
			}
			return;
		}
		if(step == schedule_.size()) {
			walk(st, 0, rounds - 1, prob, dist, decided);
			return;
		}
		const int i = schedule_[step];
		const int y = 1 - i;
		const double p = s_[i]->chance_to_hit / 100.0;
		walk(st, step + 1, rounds, prob * (1.0 - p), dist, decided);

		state hit = st;
		const unsigned d = static_cast<unsigned>(st.slowed[i] ? s_[i]->slow_damage : s_[i]->damage);
		unsigned heal = 0;
		if(s_[i]->stones) {
			heal = st.hp[y] / 2;
			hit.hp[y] = s_[y]->hp > d ? std::min(s_[y]->hp - d, cap_[y]) : 0;
			hit.over = true;
		} else if(d >= st.hp[y]) {
			heal = st.hp[y] / 2;
			hit.hp[y] = 0;
			hit.over = true;
		} else {
			heal = d / 2;
			hit.hp[y] -= d;
		}
		if(s_[i]->drains) {
			hit.hp[i] = std::min(hit.hp[i] + heal, cap_[i]);
		}
		if(slows_[i]) {
			hit.slowed[y] = true;
		}
		walk(hit, step + 1, rounds, prob * p, dist, decided);
	}

	const std::vector<double>* def_start_;
	const stats* s_[2];
	int attacker_index_;
	unsigned cap_[2];
	bool slows_[2];
	std::vector<int> schedule_;
};

std::string describe(const stats& s)
{
	std::ostringstream out;
	out << s.hp << "/" << s.max_hp << " hp, " << s.num_blows << "x" << s.damage << " (slowed " << s.slow_damage
		<< ") at " << s.chance_to_hit << "%, rounds " << s.rounds << (s.slows ? " slows" : "")
		<< (s.drains ? " drains" : "") << (s.stones ? " stones" : "") << (s.poisons ? " poisons" : "")
		<< (s.firststrike ? " firststrike" : "") << (s.is_slowed ? " is_slowed" : "");
	return out.str();
}

stats random_side(std::mt19937& gen)
{
	const auto roll = [&gen](unsigned lo, unsigned hi) { return std::uniform_int_distribution<unsigned>(lo, hi)(gen); };
	const auto often = [&gen](double p) { return std::bernoulli_distribution(p)(gen); };
	stats s;
	s.hp = often(0.03) ? 0 : roll(1, 12);
	s.max_hp = roll(std::max(s.hp, 1u), 12);
	s.num_blows = s.swarm_min = s.swarm_max = roll(0, 3);
	s.damage = static_cast<int>(roll(1, 12));
	s.slow_damage = std::max(1, (s.damage + 1) / 2);
	s.chance_to_hit = often(0.1) ? (often(0.5) ? 0 : 100) : roll(0, 100);
	s.slows = often(0.2);
	s.drains = often(0.2);
	s.stones = often(0.1);
	s.poisons = often(0.2);
	s.firststrike = often(0.2);
	s.is_slowed = often(0.1);
	if(s.is_slowed) {
		s.damage = s.slow_damage;
	}
	s.rounds = often(0.3) ? 2 : 1;
	return s;
}

bool same_dist(const std::vector<double>& got, const std::vector<double>& want)
{
	for(std::size_t h = 0; h < std::max(got.size(), want.size()); ++h) {
		const double g = h < got.size() ? got[h] : 0.0;
		const double w = h < want.size() ? want[h] : 0.0;
		if(std::fabs(g - w) > 1e-9) {
			return false;
		}
	}
	return true;
}

// A second attacker on a defender that an earlier fight left wounded or
// dead (not slowed nor stoned: those outcomes carry a state the hit points
// do not show), through both starts of the matrix: the defender struck
// first, or striking first itself.
TEST(Combatant, ChainedFightsEqualExactEnumeration)
{
	std::mt19937 gen(2828);
	int compared = 0;
	for(int n = 0; n < 2000; ++n) {
		stats first = random_side(gen);
		first.slows = first.stones = false;
		first.hp = std::max(first.hp, 1u);
		stats d = random_side(gen);
		d.hp = std::max(d.hp, 1u);
		const stats second = random_side(gen);
		combatant c1(first), d1(d);
		c1.fight(d1);
		std::vector<double> att, def;
		if(!fight_enumeration(second, d, &d1.hp_dist).run(att, def)) {
			continue;
		}
		++compared;
		combatant c2(second), d2(d, &d1);
		c2.fight(d2);
		ASSERT_TRUE(same_dist(c2.hp_dist, att)) << "case " << n << "\nfirst " << describe(first) << "\ndefender "
												<< describe(d) << "\nsecond " << describe(second);
		ASSERT_TRUE(same_dist(d2.hp_dist, def)) << "case " << n << "\nfirst " << describe(first) << "\ndefender "
												<< describe(d) << "\nsecond " << describe(second);
	}
	EXPECT_GT(compared, 1900);
}

TEST(Combatant, SmallFightsEqualExactEnumeration)
{
	std::mt19937 gen(28);
	int compared = 0;
	for(int n = 0; n < 3000; ++n) {
		const stats a = random_side(gen);
		const stats d = random_side(gen);
		std::vector<double> att, def;
		if(!fight_enumeration(a, d).run(att, def)) {
			continue;
		}
		++compared;
		const fight_result r = predict(a, d);
		ASSERT_TRUE(same_dist(r.att, att))
			<< "case " << n << "\nattacker " << describe(a) << "\ndefender " << describe(d);
		ASSERT_TRUE(same_dist(r.def, def))
			<< "case " << n << "\nattacker " << describe(a) << "\ndefender " << describe(d);
		double total = 0.0;
		for(const double p : r.att) {
			total += p;
		}
		ASSERT_NEAR(total, 1.0, 1e-9);
	}
	EXPECT_GT(compared, 2900);
}

// Monte-Carlo: seeded fights of the resolution's strike loop against the
// prediction, entry by entry within 4 standard errors.

constexpr unsigned mc_fights = 100000;

// Entries where the drawn frequencies and the prediction lie more than 4 standard errors apart.
std::vector<std::string> mc_outliers(const std::vector<double>& predicted, const std::vector<double>& drawn)
{
	std::vector<std::string> out;
	for(std::size_t h = 0; h < std::max(predicted.size(), drawn.size()); ++h) {
		const double p = h < predicted.size() ? predicted[h] : 0.0;
		const double f = h < drawn.size() ? drawn[h] : 0.0;
		// A floor of one fight in the variance keeps near-impossible outcomes from failing on a single draw.
		const double se = std::sqrt(std::max(p * (1.0 - p), 1.0 / mc_fights) / mc_fights);
		if(std::fabs(p - f) > 4.0 * se) {
			std::ostringstream line;
			line << h << " hp: predicted " << p << ", drawn " << f;
			out.push_back(line.str());
		}
	}
	return out;
}

struct mc_case
{
	const char* name;
	stats att, def;
};

stats with(stats s, const std::function<void(stats&)>& change)
{
	change(s);
	return s;
}

std::vector<mc_case> mc_cases()
{
	const auto slowed = [](stats& s) {
		s.is_slowed = true;
		s.damage = s.slow_damage;
	};
	return {
		{"single blows", side(12, 1, 10, 60), side(10, 1, 5, 50)},
		{"three against two", side(8, 3, 4, 70), side(9, 2, 5, 50)},
		{"nobody can die", side(20, 2, 3, 60), side(15, 3, 4, 50)},
		{"larger units", side(40, 4, 6, 60), side(45, 2, 11, 40)},
		{"first strike defender", side(24, 3, 5, 60), with(side(22, 2, 8, 50), [](stats& s) { s.firststrike = true; })},
		{"both first strike", with(side(24, 3, 5, 60), [](stats& s) { s.firststrike = true; }),
			with(side(22, 2, 8, 50), [](stats& s) { s.firststrike = true; })},
		{"attacker slows", with(side(28, 3, 6, 60), [](stats& s) { s.slows = true; }), side(30, 2, 12, 60)},
		{"defender slows", side(28, 4, 6, 60), with(side(26, 2, 9, 60), [](stats& s) { s.slows = true; })},
		{"attacker starts slowed", with(side(28, 3, 8, 60), slowed), side(21, 3, 7, 50)},
		{"slower against slowed", with(side(25, 2, 7, 70), [](stats& s) { s.slows = true; }),
			with(side(25, 3, 9, 60), slowed)},
		{"drain without kills", with(side(20, 3, 4, 70, 30), [](stats& s) { s.drains = true; }), side(40, 2, 6, 60)},
		{"both drain", with(side(18, 3, 6, 60, 34), [](stats& s) { s.drains = true; }),
			with(side(22, 2, 9, 60, 30), [](stats& s) { s.drains = true; })},
		{"attacker stones", with(side(20, 2, 5, 40), [](stats& s) { s.stones = true; }), side(30, 3, 6, 60)},
		{"defender stones", side(20, 4, 6, 60), with(side(16, 1, 4, 40, 20), [](stats& s) { s.stones = true; })},
		{"poison", with(side(26, 2, 6, 60), [](stats& s) { s.poisons = true; }), side(24, 3, 5, 60)},
		{"swarm at half hit points",
			with(side(20, 2, 4, 60, 40),
				[](stats& s) {
					s.swarm = true;
					s.swarm_min = 0;
					s.swarm_max = 4;
				}),
			side(20, 2, 6, 60)},
		{"defender without weapon", side(30, 4, 7, 60), side(33, 0, 0, 0)},
		{"certain and impossible hits", side(20, 2, 5, 100), side(18, 3, 6, 0)},
		{"berserk 2 rounds", with(side(24, 2, 6, 50), [](stats& s) { s.rounds = 2; }), side(30, 2, 5, 60)},
		{"drain and slow",
			with(side(30, 3, 6, 60, 40),
				[](stats& s) {
					s.drains = true;
					s.slows = true;
				}),
			side(34, 3, 8, 60)},
	};
}

TEST(CombatantMonteCarlo, AgreesWithTheStrikeLoop)
{
	std::uint32_t seed = 2800;
	for(const mc_case& c : mc_cases()) {
		const fight_result r = predict(c.att, c.def);
		std::vector<double> att, def;
		korvane::test::strike_loop(c.att, c.def, ++seed).frequencies(mc_fights, att, def);
		const auto att_out = mc_outliers(r.att, att);
		const auto def_out = mc_outliers(r.def, def);
		for(const auto& o : att_out) {
			ADD_FAILURE() << c.name << ", attacker at " << o;
		}
		for(const auto& o : def_out) {
			ADD_FAILURE() << c.name << ", defender at " << o;
		}
	}
}

// On a kill the prediction heals a drainer by half the hit points it took,
// the resolution by half its damage per hit.
TEST(CombatantMonteCarlo, DrainOnAKillIsTheIntendedDifference)
{
	stats a = side(10, 2, 12, 70, 30);
	a.drains = true;
	const stats d = side(9, 2, 5, 50);
	const fight_result r = predict(a, d);

	std::vector<double> att, def;
	korvane::test::strike_loop_rules taken;
	taken.drain_full_damage_on_kill = false;
	korvane::test::strike_loop(a, d, 71, taken).frequencies(mc_fights, att, def);
	EXPECT_TRUE(mc_outliers(r.att, att).empty());
	EXPECT_TRUE(mc_outliers(r.def, def).empty());

	korvane::test::strike_loop(a, d, 72).frequencies(mc_fights, att, def);
	EXPECT_FALSE(mc_outliers(r.att, att).empty());
	// A kill of B (9 hit points) by an untouched A heals 4 in the
	// prediction, 6 in the resolution: first blow, or second after two misses.
	EXPECT_NEAR(r.att[14], 0.7 + 0.3 * 0.5 * 0.7, 1e-12);
	EXPECT_NEAR(att[16], 0.805, 0.01);
	EXPECT_TRUE(mc_outliers(r.def, def).empty());
}

// The prediction stops a berserk fight once it is decided with 0.99; the
// resolution fights on to the last round.
TEST(CombatantMonteCarlo, BerserkStopAtDecidedIsTheIntendedDifference)
{
	stats a = side(30, 1, 3, 30);
	a.rounds = 30;
	const stats d = side(30, 1, 3, 30);
	const fight_result r = predict(a, d);

	unsigned decided_at = 0;
	for(unsigned n = 1; n <= 30 && decided_at == 0; ++n) {
		stats an = a;
		an.rounds = n;
		const fight_result rn = predict(an, d);
		if(rn.att[0] + rn.def[0] >= 0.99) {
			decided_at = n;
		}
	}
	ASSERT_EQ(decided_at, 0u) << "the case must stay undecided over all 30 rounds";

	// Undecided at 30 rounds: the prediction runs every round and agrees.
	std::vector<double> att, def;
	korvane::test::strike_loop(a, d, 91).frequencies(mc_fights, att, def);
	EXPECT_TRUE(mc_outliers(r.att, att).empty());
	EXPECT_TRUE(mc_outliers(r.def, def).empty());

	// Stronger blows decide the fight early: the prediction agrees with a
	// loop cut at that round, not with the full 30.
	stats strong = side(30, 1, 6, 50);
	strong.rounds = 30;
	const stats foe = side(30, 1, 6, 50);
	const fight_result rs = predict(strong, foe);
	decided_at = 0;
	for(unsigned n = 1; n <= 30 && decided_at == 0; ++n) {
		stats an = strong;
		an.rounds = n;
		const fight_result rn = predict(an, foe);
		if(rn.att[0] + rn.def[0] >= 0.99) {
			decided_at = n;
		}
	}
	ASSERT_GT(decided_at, 1u);
	ASSERT_LT(decided_at, 30u);
	korvane::test::strike_loop_rules cut;
	cut.rounds_limit = decided_at;
	korvane::test::strike_loop(strong, foe, 92, cut).frequencies(mc_fights, att, def);
	EXPECT_TRUE(mc_outliers(rs.att, att).empty());
	EXPECT_TRUE(mc_outliers(rs.def, def).empty());

	// The full loop decides the last share of fights that the prediction
	// leaves undecided: far more than the sampling error of that sum.
	korvane::test::strike_loop(strong, foe, 93).frequencies(mc_fights, att, def);
	const double predicted = rs.att[0] + rs.def[0];
	const double drawn = att[0] + def[0];
	EXPECT_LE(1.0 - predicted, 0.01);
	EXPECT_GT(drawn - predicted, 4.0 * std::sqrt(predicted * (1.0 - predicted) / mc_fights));
}

} // namespace
