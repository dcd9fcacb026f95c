// Restoring a saved game's generator: seed_random with call counts up to the
// largest a save can hold, beside the plain loop of generator steps that it
// replaces (run only up to counts that finish in reasonable time).

#include "sides/game_state.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

void seed_random_jump(benchmark::State& state)
{
	const std::uint32_t calls = static_cast<std::uint32_t>(state.range(0));
	game_state s;
	std::int32_t seed = 42;
	for(auto _ : state) {
		s.seed_random(seed, calls);
		benchmark::DoNotOptimize(s.get_random_pool());
		seed += 1;
	}
}
BENCHMARK(seed_random_jump)->Arg(0)->Arg(1000)->Arg(1000000)->Arg(1 << 24)->Arg(2147483648LL)->Arg(4294967295LL);

void plain_step_loop(benchmark::State& state)
{
	const std::uint32_t calls = static_cast<std::uint32_t>(state.range(0));
	std::int32_t seed = 42;
	for(auto _ : state) {
		std::int32_t pool = seed;
		for(std::uint32_t i = 0; i < calls; ++i) {
			pool = game_random::step(pool);
			benchmark::DoNotOptimize(pool);
		}
		seed += 1;
	}
}
BENCHMARK(plain_step_loop)->Arg(0)->Arg(1000)->Arg(1000000)->Arg(1 << 24)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
