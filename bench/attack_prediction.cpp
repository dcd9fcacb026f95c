// The exact fight prediction beside 10,000 fights drawn strike by strike
// (the answer a sampling prediction would give): one-round, 30-round berserk
// and drain/slow fights, in alternating rounds of as many predictions as
// take about as long as the draws. Targets: the prediction at least 180x
// faster than the draws for one round that kills (259 to 340 measured), 2500x
// for one that does not (3550 to 4100), 45x for berserk (56 to 79), so a
// prediction twice as dear misses; the former 50x and 10x let sixfold and
// more pass. Then a whole fight built on the combat tests' board, choosing
// among 3 x 3 weapons, beside the same fight with both weapons given, each
// predicted, in alternating rounds: at most 9.5 times (6.3 measured, so a
// choice twice as dear misses; the former 200 us let a doubling pass).

#include "bench_support.hpp"

#include "rules/attack_prediction.hpp"

#include "rules/battle_context.hpp"
#include "support/combat_fixture.hpp"
#include "support/strike_loop.hpp"

#include <algorithm>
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
		{"one round, kills", side(18, 42, 3, 7, 60), side(20, 45, 2, 11, 50), 180.0},
		{"one round, nobody dies", side(48, 48, 2, 5, 60), side(52, 52, 3, 4, 50), 2500.0},
		{"berserk 30 rounds", side(36, 40, 1, 5, 40), side(42, 42, 1, 4, 50), 45.0},
		{"drain and slow", side(30, 46, 3, 7, 60), side(41, 41, 3, 9, 50), 0.0},
	};
	cases[2].att.rounds = 30;
	cases[3].att.drains = true;
	cases[3].def.slows = true;

	constexpr unsigned fights = 10000;
	std::printf("%-24s %14s %16s %10s %8s\n", "fight", "prediction us", "10,000 draws us", "ratio", "target");
	for(const bench_case& c : cases) {
		double sink = 0.0;
		const auto predict = [&](int n) {
			for(int i = 0; i < n; ++i) {
				combatant a(c.att), d(c.def);
				a.fight(d);
				sink += a.hp_dist[0] + d.hp_dist[0];
			}
		};
		std::vector<double> att, def;
		const auto draw = [&] {
			korvane::test::strike_loop(c.att, c.def, 28).frequencies(fights, att, def);
			sink += att[0];
		};
		// As many predictions a pass as take about as long as the draws.
		const double once = bench::best_of(5, [&] { predict(1); });
		const int predictions = std::max(1, static_cast<int>(bench::best_of(3, draw) / once));
		const bench::comparison timed = bench::alternate(
			15, [&] { predict(predictions); }, draw);
		const double ratio = predictions / timed.ratio();
		const std::string target = c.target > 0 ? std::to_string(static_cast<int>(c.target)) + "x" : "-";
		std::printf("%-24s %14.2f %16.1f %9.0fx %8s%s\n", c.name, timed.best_a() / predictions * 1e6,
			timed.best_b() * 1e6, ratio, target.c_str(), c.target > 0 && ratio < c.target ? " MISSED" : "");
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
	// Both sides' passes last about 0.3 ms; the ratio is per fight.
	const int chosen_fights = 3, given_fights = 20;
	double sink = 0.0;
	const bench::comparison building = bench::alternate(
		41,
		[&] {
			for(int i = 0; i < chosen_fights; ++i) {
				battle_context bc(*f.map, f.teams, f.units, *f.status, f.data, att, def);
				sink += bc.get_attacker_stats().attack_num + bc.get_attacker_combatant().hp_dist[0];
			}
		},
		[&] {
			for(int i = 0; i < given_fights; ++i) {
				battle_context bc(*f.map, f.teams, f.units, *f.status, f.data, att, def, 2, 2);
				sink += bc.get_attacker_stats().attack_num + bc.get_attacker_combatant().hp_dist[0];
			}
		});
	keep = sink;
	const double choice_ratio = building.ratio() * given_fights / chosen_fights;
	// 6.3 measured: a choice twice as dear misses.
	const double max_choice_ratio = 9.5;
	battle_context chosen(*f.map, f.teams, f.units, *f.status, f.data, att, def);
	std::printf("\nbattle_context choosing among 3 x 3 weapons: %.1f us; chose %d against %d\n",
		building.best_a() / chosen_fights * 1e6, chosen.get_attacker_stats().attack_num,
		chosen.get_defender_stats().attack_num);
	std::printf("battle_context with both weapons given:     %.1f us\n", building.best_b() / given_fights * 1e6);
	std::printf("ratio (median of rounds) %.2f (target: at most %.1f)\n", choice_ratio, max_choice_ratio);
	gate.check(choice_ratio <= max_choice_ratio, "battle_context choosing against weapons given");
	return gate.status();
}
