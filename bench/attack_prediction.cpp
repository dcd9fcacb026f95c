// The exact fight prediction beside 10,000 fights drawn strike by strike
// (the answer a sampling prediction would give): one-round, 30-round berserk
// and drain/slow fights. Targets: the prediction at least 50x faster than the
// draws for one round, 10x for berserk. Then a whole fight built on the
// combat tests' board, choosing among 3 x 3 weapons: target under 200 us.

#include "bench_support.hpp"

#include "rules/attack_prediction.hpp"

#include "rules/battle_context.hpp"
#include "support/combat_fixture.hpp"
#include "support/strike_loop.hpp"

#include <cstdio>
#include <string>
#include <vector>

namespace {

using stats = battle_context::unit_stats;

stats side(unsigned hp, unsigned max_hp, unsigned blows, int damage, unsigned chance)
{
	stats s;
	s.hp = hp;
	s.max_hp = max_hp;
	s.num_blows = s.swarm_min = s.swarm_max = blows;
	s.damage = damage;
	s.slow_damage = (damage + 1) / 2;
	s.chance_to_hit = chance;
	return s;
}

// Keeps the results alive past the optimiser.
volatile double keep;

struct bench_case
{
	const char* name;
	stats att, def;
	double target;
};

} // namespace

int main()
{
	bench::targets gate;
	bench_case cases[] = {
		{"one round, kills", side(18, 42, 3, 7, 60), side(20, 45, 2, 11, 50), 50.0},
		{"one round, nobody dies", side(48, 48, 2, 5, 60), side(52, 52, 3, 4, 50), 50.0},
		{"berserk 30 rounds", side(36, 40, 1, 5, 40), side(42, 42, 1, 4, 50), 10.0},
		{"drain and slow", side(30, 46, 3, 7, 60), side(41, 41, 3, 9, 50), 0.0},
	};
	cases[2].att.rounds = 30;
	cases[3].att.drains = true;
	cases[3].def.slows = true;

	constexpr int predictions = 1000;
	constexpr unsigned fights = 10000;
	std::printf("%-24s %14s %16s %10s %8s\n", "fight", "prediction us", "10,000 draws us", "ratio", "target");
	for(const bench_case& c : cases) {
		double sink = 0.0;
		const double predicted = bench::best_of(5, [&] {
			for(int i = 0; i < predictions; ++i) {
				combatant a(c.att), d(c.def);
				a.fight(d);
				sink += a.hp_dist[0] + d.hp_dist[0];
			}
		}) / predictions;
		std::vector<double> att, def;
		const double drawn = bench::best_of(3, [&] {
			korvane::test::strike_loop(c.att, c.def, 28).frequencies(fights, att, def);
			sink += att[0];
		});
		const double ratio = drawn / predicted;
		const std::string target = c.target > 0 ? std::to_string(static_cast<int>(c.target)) + "x" : "-";
		std::printf("%-24s %14.2f %16.1f %9.0fx %8s%s\n", c.name, predicted * 1e6, drawn * 1e6, ratio, target.c_str(),
			c.target > 0 && ratio < c.target ? " MISSED" : "");
		if(c.target > 0) {
			gate.check(ratio >= c.target, c.name);
		}
		keep = sink;
	}

	// Three melee weapons (plain, draining, slowing) against three melee answers.
	korvane::test::combat_fixture f(korvane::test::combat_fixture::dusk);
	f.place("Orrin Champion", 1, 3, 3);
	f.place("Orrin Duelist", 2, 4, 3);
	const map_location att(2, 2), def(3, 2);
	constexpr int fights_built = 200;
	double sink = 0.0;
	const double built = bench::best_of(5, [&] {
		for(int i = 0; i < fights_built; ++i) {
			battle_context bc(*f.map, f.teams, f.units, *f.status, f.data, att, def);
			sink += bc.get_attacker_stats().attack_num + bc.get_defender_stats().attack_num;
		}
	}) / fights_built;
	keep = sink;
	battle_context chosen(*f.map, f.teams, f.units, *f.status, f.data, att, def);
	std::printf("\nbattle_context choosing among 3 x 3 weapons: %.1f us (target 200 us)%s; chose %d against %d\n",
		built * 1e6, built * 1e6 > 200 ? " MISSED" : "", chosen.get_attacker_stats().attack_num,
		chosen.get_defender_stats().attack_num);
	gate.check(built * 1e6 <= 200, "battle_context under 200 us");
	return gate.status();
}
