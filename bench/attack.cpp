// Fights per second of the real attack (no event handlers, no display, 2 to 4
// blows a side) beside the tests' bare strike loop on the same numbers, with
// the ratio. Target: 5,000 fights/s of the attack.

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
};

volatile int keep;

} // namespace

int main()
{
	bench::targets gate;
	const bench_case cases[] = {
		{"2 blows each", "Orrin Warden", "Orrin Warden", 0, 0},
		{"3 blows each", "Orrin Warden", "Orrin Warden", 1, 1},
		{"4 against 3, drain", "Orrin Swarmling", "Orrin Nightblade", 0, 0},
		{"3 against 2, slow", "Orrin Champion", "Orrin Warden", 2, 0},
	};
	constexpr int fights = 2000;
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
		int sink = 0;
		const double attack_time = bench::best_of(3, [&] {
			for(int i = 0; i < fights; ++i) {
				unit_map units = start;
				config cmd;
				random_source src;
				src.set_command(&cmd);
				random_source_scope bound(&src);
				attack(nullptr, *f.map, f.teams, a, d, c.weapon, c.defender_weapon, units, *f.status, f.data, false);
				sink += units.size();
			}
		}) / fights;
		battle_context bc(*f.map, f.teams, f.units, *f.status, f.data, a, d, c.weapon, c.defender_weapon);
		korvane::test::strike_loop loop(bc.get_attacker_stats(), bc.get_defender_stats(), 9);
		const double loop_time = bench::best_of(3, [&] {
			for(int i = 0; i < fights * 10; ++i) {
				sink += loop.fight().defender_hp;
			}
		}) / (fights * 10);
		keep = sink;
		const double per_second = 1.0 / attack_time;
		std::printf("%-22s %14.0f %18.0f %7.0fx %8d%s\n", c.name, per_second, 1.0 / loop_time, attack_time / loop_time,
			5000, per_second < 5000 ? " MISSED" : "");
		gate.check(per_second >= 5000, "at least 5000 fights a second");
	}
	statistics_clear();
	return gate.status();
}
