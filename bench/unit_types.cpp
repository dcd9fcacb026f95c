// Cached movement costs and defense values of a unit type over the hexes of a
// 100x100 map of the game's own terrains, beside a std::unordered_map filled in
// advance with the same answers, in alternating rounds, and the heap
// allocations of a warm pass. At most 2 times the table: 1.30 to 1.33 in ten
// runs at load 32 to 33; twice the cached lookups measured 2.54 to 2.72.

#include "bench_support.hpp"

#include "base/config.hpp"
#include "base/filesystem.hpp"
#include "map/map.hpp"
#include "serialization/parser.hpp"
#include "serialization/preprocessor.hpp"
#include "units/game_data.hpp"

#include "allocation_count.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <istream>
#include <memory>
#include <new>
#include <random>
#include <unordered_map>
#include <vector>

using bench::allocations;

namespace {

const int W = 100, H = 100;

struct code_hash
{
	std::size_t operator()(const t_translation::terrain_code& c) const
	{
		return std::hash<std::uint64_t>()((std::uint64_t(c.base) << 32) | c.overlay);
	}
};

} // namespace

int main()
{
	const config game_cfg = bench::read_game_data();
	game_data registry(bench::units_of(game_cfg));

	// Every terrain a map may hold, scattered at random.
	std::vector<std::string> codes;
	for(const config* t : game_cfg.get_children("terrain")) {
		const std::string& s = (*t)["string"].str();
		if(!s.empty() && s[0] != '_') {
			codes.push_back(s);
		}
	}
	std::mt19937 rng(20261226);
	std::string body;
	for(int y = 0; y < H + 2; ++y) {
		for(int x = 0; x < W + 2; ++x) {
			body += (x ? ", " : "") + codes[rng() % codes.size()];
		}
		body += '\n';
	}
	const gamemap map(game_cfg, "border_size=1\nusage=map\n\n" + body);
	std::vector<t_translation::terrain_code> hexes;
	for(int x = 0; x < W; ++x) {
		for(int y = 0; y < H; ++y) {
			hexes.push_back(map.get_terrain(gamemap::location(x, y)));
		}
	}

	const unit_type& type = registry.unit_types.at("Vell Spearhand");
	const movement_type& mt = type.movement_type();

	std::unordered_map<t_translation::terrain_code, int, code_hash> costs, defense;
	for(const auto& c : hexes) {
		costs.emplace(c, mt.movement_cost(map, c));
		defense.emplace(c, mt.defense_modifier(map, c));
	}

	// The same answers both ways before the times mean anything.
	long sum_cached = 0, sum_table = 0;
	for(const auto& c : hexes) {
		sum_cached += mt.movement_cost(map, c) + mt.defense_modifier(map, c);
		sum_table += costs.find(c)->second + defense.find(c)->second;
	}
	if(sum_cached != sum_table) {
		std::fprintf(stderr, "the cached answers differ from the table\n");
		return 1;
	}

	// The two sides in alternating rounds of short passes of like length (under a millisecond each), so that
	// few of them are cut by another program.
	const int rounds = 201, passes = 5;
	volatile long sink = 0;
	unsigned long warm_allocs = 0;
	const bench::comparison c = bench::alternate(
		rounds,
		[&] {
			const unsigned long before = allocations.load();
			long s = 0;
			for(int p = 0; p < passes; ++p) {
				for(const auto& h : hexes) {
					s += mt.movement_cost(map, h) + mt.defense_modifier(map, h);
				}
			}
			sink = s;
			warm_allocs += allocations.load() - before;
		},
		[&] {
			long s = 0;
			for(int p = 0; p < passes; ++p) {
				for(const auto& h : hexes) {
					s += costs.find(h)->second + defense.find(h)->second;
				}
			}
			sink = s;
		});
	const double cached = c.best_a(), table = c.best_b(), ratio = c.ratio();
	const double lookups = 2.0 * passes * hexes.size();
	std::printf("map %dx%d of %zu terrain codes (%zu distinct), unit type %s, best of %d rounds\n", W, H, codes.size(),
		costs.size(), type.id().c_str(), rounds);
	std::printf("movement_type cache  %7.3f ms  (%5.2f ns per lookup)\n", cached * 1e3, cached * 1e9 / lookups);
	std::printf("unordered_map        %7.3f ms  (%5.2f ns per lookup)\n", table * 1e3, table * 1e9 / lookups);
	std::printf("ratio cache/table    %7.2f (median of rounds; target: at most 2)\n", ratio);
	std::printf("heap allocations in %d warm passes: %lu\n", (rounds + 1) * passes, warm_allocs);
	(void)sink;
	bench::targets gate;
	gate.check(ratio <= 2.0, "cache at most 2x the table");
	gate.check(warm_allocs == 0, "no allocation when warm");
	return gate.status();
}
