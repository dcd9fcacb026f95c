// The questions asked at every step of path finding and for every drawn hex:
// is_enemy and fogged, over a 100x100 map with 8 sides in two alliances of
// view-sharing allies, beside direct bit tests of the same maps. The
// "allocs" counter is the number of heap allocations per query.
//
// Each query is followed by a memory clobber in both forms: in real use other
// work lies between two questions, so neither form may keep the maps' fields
// in registers from one question to the next.

#include "base/config.hpp"
#include "sides/team.hpp"

#include "allocation_count.hpp"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <random>
#include <string>
#include <utility>
#include <vector>

using bench::allocations;

namespace {

constexpr int width = 100;
constexpr int height = 100;
constexpr int nsides = 8;

// Cells of the border ring included, as the side's maps store them.
constexpr int cells_w = width + 2;
constexpr int cells_h = height + 2;

/** One map as a flat array of bits, the direct form the baseline tests. */
struct flat_map
{
	bool enabled = true;
	std::vector<std::uint64_t> bits = std::vector<std::uint64_t>((cells_w * cells_h + 63) / 64, 0);
	void set(int x, int y)
	{
		const int i = x * cells_h + y;
		bits[i >> 6] |= std::uint64_t(1) << (i & 63);
	}
	bool cleared(int x, int y) const
	{
		const int i = x * cells_h + y;
		return (bits[i >> 6] >> (i & 63)) & 1;
	}
};

struct world
{
	std::vector<team> sides;
	std::vector<flat_map> shroud, fog;
	std::vector<std::vector<int>> allies; // indexes of the maps each side sees through
	std::vector<std::vector<bool>> enemy;

	world()
	{
		sides.reserve(nsides);
		for(int i = 0; i < nsides; ++i) {
			config cfg;
			cfg["side"] = std::to_string(i + 1);
			cfg["team_name"] = i % 2 == 0 ? "east" : "west";
			cfg["share_view"] = "yes";
			cfg["shroud"] = "yes";
			cfg["fog"] = "yes";
			sides.emplace_back(cfg, 100);
		}
		shroud.resize(nsides);
		fog.resize(nsides);
		std::mt19937 rng(8);
		std::bernoulli_distribution half(0.5);
		for(int i = 0; i < nsides; ++i) {
			for(int x = -1; x <= width; ++x) {
				for(int y = -1; y <= height; ++y) {
					if(half(rng)) {
						sides[i].clear_shroud(map_location(x, y));
						shroud[i].set(x + 1, y + 1);
					}
					// Fog clears less: a unit's sight, not the whole history.
					if(half(rng) && half(rng)) {
						sides[i].clear_fog(map_location(x, y));
						fog[i].set(x + 1, y + 1);
					}
				}
			}
		}
		allies.resize(nsides);
		enemy.assign(nsides, std::vector<bool>(nsides, false));
		for(int i = 0; i < nsides; ++i) {
			for(int j = 0; j < nsides; ++j) {
				enemy[i][j] = (i % 2) != (j % 2);
				if(!enemy[i][j]) {
					allies[i].push_back(j);
				}
			}
		}
	}
};

world& the_world()
{
	static world w;
	return w;
}

void report_allocations(benchmark::State& state, std::size_t before, std::size_t queries)
{
	const std::size_t made = allocations.load() - before;
	state.counters["allocs"] = benchmark::Counter(static_cast<double>(made) / static_cast<double>(queries));
	state.SetItemsProcessed(static_cast<std::int64_t>(queries));
}

/** Who asks about whom: a fixed random sequence, as path finding asks about the units it meets. */
const std::vector<std::pair<int, int>>& questions()
{
	static const std::vector<std::pair<int, int>> q = [] {
		std::mt19937 rng(16);
		std::uniform_int_distribution<int> side(0, nsides - 1);
		std::vector<std::pair<int, int>> v;
		for(int i = 0; i < 4096; ++i) {
			v.emplace_back(side(rng), side(rng) + 1);
		}
		return v;
	}();
	return q;
}

void is_enemy_team(benchmark::State& state)
{
	world& w = the_world();
	side_list_scope scope(w.sides);
	for(const team& t : w.sides) {
		for(int n = 1; n <= nsides; ++n) {
			benchmark::DoNotOptimize(t.is_enemy(n));
		}
	}
	const auto& q = questions();
	const std::size_t before = allocations.load();
	std::size_t queries = 0;
	for(auto _ : state) {
		int count = 0;
		for(const auto& [asker, other] : q) {
			count += w.sides[asker].is_enemy(other);
			benchmark::ClobberMemory();
		}
		benchmark::DoNotOptimize(count);
		queries += q.size();
	}
	report_allocations(state, before, queries);
}
BENCHMARK(is_enemy_team);

void is_enemy_direct(benchmark::State& state)
{
	world& w = the_world();
	const auto& q = questions();
	const std::size_t before = allocations.load();
	std::size_t queries = 0;
	for(auto _ : state) {
		int count = 0;
		for(const auto& [asker, other] : q) {
			count += w.enemy[asker][other - 1];
			benchmark::ClobberMemory();
		}
		benchmark::DoNotOptimize(count);
		queries += q.size();
	}
	report_allocations(state, before, queries);
}
BENCHMARK(is_enemy_direct);

void fogged_team(benchmark::State& state)
{
	world& w = the_world();
	side_list_scope scope(w.sides);
	const team& t = w.sides[static_cast<std::size_t>(state.range(0))];
	benchmark::DoNotOptimize(t.fogged(map_location(0, 0)));
	const std::size_t before = allocations.load();
	std::size_t queries = 0;
	for(auto _ : state) {
		int count = 0;
		for(int x = 0; x < width; ++x) {
			for(int y = 0; y < height; ++y) {
				count += t.fogged(map_location(x, y));
				benchmark::ClobberMemory();
			}
		}
		benchmark::DoNotOptimize(count);
		queries += width * height;
	}
	report_allocations(state, before, queries);
}
BENCHMARK(fogged_team)->Arg(0)->Arg(5);

void fogged_direct(benchmark::State& state)
{
	world& w = the_world();
	const std::vector<int>& allies = w.allies[static_cast<std::size_t>(state.range(0))];
	auto covered = [&](const std::vector<flat_map>& maps, int x, int y) {
		for(const int a : allies) {
			if(maps[a].enabled && maps[a].cleared(x, y)) {
				return false;
			}
		}
		return true;
	};
	const std::size_t before = allocations.load();
	std::size_t queries = 0;
	for(auto _ : state) {
		int count = 0;
		for(int x = 0; x < width; ++x) {
			for(int y = 0; y < height; ++y) {
				count += covered(w.shroud, x + 1, y + 1) || covered(w.fog, x + 1, y + 1);
				benchmark::ClobberMemory();
			}
		}
		benchmark::DoNotOptimize(count);
		queries += width * height;
	}
	report_allocations(state, before, queries);
}
BENCHMARK(fogged_direct)->Arg(0)->Arg(5);

} // namespace

BENCHMARK_MAIN();
