// The default AI's combat search (analyze_targets) around two enemies with 2,
// 4 and 6 attackers at attack depth 5, beside the brute force over every
// ordered sequence of attackers: times, combination counts and best ratings,
// in alternating rounds of one brute force against as many searches as take
// about as long. Target: with six attackers, the search at least 115 times
// faster than the brute force (169 to 178 measured, so a search twice as dear
// misses; the former 20 ms and 10x let a thirteenfold and a seventeenfold
// slowdown pass).

#include "bench_support.hpp"

#include "ai/ai.hpp"
#include "support/ai_combat_board.hpp"
#include "support/attack_reference.hpp"

#include <algorithm>
#include <cstdio>
#include <vector>

int main()
{
	std::printf("%-10s %12s %8s %10s %12s %8s %10s %8s\n", "attackers", "search ms", "count", "best", "brute ms",
		"count", "best", "ratio");
	double six = 0;
	for(const std::size_t attackers : {2u, 4u, 6u}) {
		korvane::test::ai_combat_board b("two_enemies");
		std::vector<map_location> own;
		for(auto u = b.units.begin(); u != b.units.end(); ++u) {
			if(u->second.side() == 1 && !u->second.is_stoned()) {
				own.push_back(u->first);
			}
		}
		for(std::size_t i = attackers; i < own.size(); ++i) {
			b.units.erase(own[i]);
		}
		b.compute_moves();

		std::size_t found = 0;
		double best_found = -1000.0;
		const auto searched = [&] {
			const std::vector<attack_analysis> res = b.analyze_targets();
			found = res.size();
			best_found = -1000.0;
			for(const attack_analysis& a : res) {
				best_found = std::max(best_found, a.rating(b.teams[0].aggression(), *b.player));
			}
		};
		std::size_t all = 0;
		double best_all = -1000.0;
		const auto brute_force = [&] {
			korvane::test::attack_reference reference(*b.player, *b.map, b.units, b.teams, *b.status, b.data);
			const auto res = reference.run(b.srcdst, b.dstsrc, b.enemy_dstsrc);
			all = res.size();
			best_all = -1000.0;
			for(const auto& r : res) {
				best_all = std::max(best_all, r.rating);
			}
		};
		const double once = bench::best_of(5, searched);
		const int searches = std::max(1, static_cast<int>(bench::best_of(1, brute_force) / once));
		const bench::comparison c = bench::alternate(
			5,
			[&] {
				for(int i = 0; i < searches; ++i) {
					searched();
				}
			},
			brute_force);
		const double search = c.best_a() / searches, brute = c.best_b();
		const double ratio = searches / c.ratio();
		std::printf("%-10zu %12.3f %8zu %10.4f %12.3f %8zu %10.4f %8.1f\n", attackers, search * 1000.0, found,
			best_found, brute * 1000.0, all, best_all, ratio);
		if(attackers == 6) {
			six = ratio;
		}
	}
	// 169 to 178 measured: a search twice as dear misses.
	const double min_ratio = 115;
	std::printf("six attackers: %.1f times faster than brute force (median of rounds), target at least %.0f\n", six,
		min_ratio);
	bench::targets gate;
	gate.check(six >= min_ratio, "six attackers against brute force");
	return gate.status();
}
