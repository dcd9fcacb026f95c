// Fights per second of the real attack (no event handlers, no display, 2 to 4
// blows a side) beside the tests' bare strike loop on the same numbers, in
// alternating rounds, with the ratio of their times a fight.
// Targets: each fight at most its number of strike loops below (the median of
// the rounds), just under twice the lowest measured (505, 450, 545 and 580
// for the four fights; up to 1.3 times that while other programs fill the
// memory bus, which slows the attack's many small objects more than the
// loop's few numbers), so that twice the work misses. They replace 5,000
// fights a second, a wall-clock figure that the machine's load decides and
// that fights at 16,000 to 30,000 a second met even three times slower.

#include "bench_support.hpp"

#include "rules/attack.hpp"

#include "replay/random.hpp"
#include "rules/battle_context.hpp"
#include "sides/statistics.hpp"
#include "support/combat_fixture.hpp"
#include "support/strike_loop.hpp"

#include <cstdio>
#include <random>

namespace {

struct bench_case
{
	const char* name;
	const char* attacker;
	const char* defender;
	int weapon, defender_weapon;
	double target; ///< at most this many strike loops a fight
};

volatile int keep;

} // namespace

int main()
{
	bench::targets gate;
	const bench_case cases[] = {
		{"2 blows each", "Orrin Warden", "Orrin Warden", 0, 0, 1000},
		{"3 blows each", "Orrin Warden", "Orrin Warden", 1, 1, 880},
		{"4 against 3, drain", "Orrin Swarmling", "Orrin Nightblade", 0, 0, 1080},
		{"3 against 2, slow", "Orrin Champion", "Orrin Warden", 2, 0, 1160},
	};
	// A round: 10 attacks beside 4,000 strike loops, both a few tenths of a ms:
	// on a machine with more work than cores, the longer of two passes is the
	// one a preemption falls into more often.
	constexpr int fights = 10, loops = 4000, rounds = 300;
	std::mt19937 gen(5);
	fresh_random_scope fresh([&gen] { return static_cast<int>(gen() & 0x7fffffff); });
	statistics_scenario_scope scenario("bench");
	std::printf("%-22s %14s %18s %8s %8s\n", "fight", "attack fights/s", "strike loop fights/s", "ratio", "target");
	for(const bench_case& c : cases) {
		korvane::test::combat_fixture f(korvane::test::combat_fixture::dusk);
		f.place(c.attacker, 1, 3, 3);
		f.place(c.defender, 2, 4, 3);
		const map_location a(2, 2), d(3, 2);
		const unit_map start = f.units;
		battle_context bc(*f.map, f.teams, f.units, *f.status, f.data, a, d, c.weapon, c.defender_weapon);
		korvane::test::strike_loop loop(bc.get_attacker_stats(), bc.get_defender_stats(), 9);
		int sink = 0;
		const bench::comparison cmp = bench::alternate(
			rounds,
			[&] {
				for(int i = 0; i < fights; ++i) {
					unit_map units = start;
					config cmd;
					random_source src;
					src.set_command(&cmd);
					random_source_scope bound(&src);
					attack(nullptr, *f.map, f.teams, a, d, c.weapon, c.defender_weapon, units, *f.status, f.data,
						false);
					sink += units.size();
				}
			},
			[&] {
				for(int i = 0; i < loops; ++i) {
					sink += loop.fight().defender_hp;
				}
			});
		keep = sink;
		const double ratio = cmp.ratio() * loops / fights;
		std::printf("%-22s %14.0f %18.0f %7.0fx %7.0fx\n", c.name, fights / cmp.best_a(), loops / cmp.best_b(), ratio,
			c.target);
		char what[80];
		std::snprintf(what, sizeof what, "%s: at most %.0f strike loops a fight", c.name, c.target);
		gate.check(ratio <= c.target, what);
	}
	statistics_clear();
	return gate.status();
}
