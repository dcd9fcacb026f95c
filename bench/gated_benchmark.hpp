#pragma once

// Google Benchmark programs with targets: their cases check the targets on
// gate() (a comparison of two sides is a case of one iteration with
// bench::alternate inside), and the main of GATED_BENCHMARK_MAIN returns the
// targets' status once every case has run.

#include "bench_support.hpp"

#include <benchmark/benchmark.h>

namespace bench {

/** The program's targets, shared by its cases. */
inline targets& gate()
{
	static targets t;
	return t;
}

/** bench::alternate of @a rounds rounds, a side's pass calling it @a calls times. */
template<typename A, typename B>
comparison alternate_calls(int rounds, int calls, const A& a, const B& b)
{
	return alternate(
		rounds,
		[&] {
			for(int i = 0; i < calls; ++i) {
				a();
			}
		},
		[&] {
			for(int i = 0; i < calls; ++i) {
				b();
			}
		});
}

/**
 * The best times of @a c's sides (seconds times @a scale) as the counters
 * @a a and @a b of @a state, and its ratio as "ratio".
 */
inline void count_comparison(benchmark::State& state, const comparison& c, const char* a, const char* b, double scale)
{
	state.counters[a] = scale * c.best_a();
	state.counters[b] = scale * c.best_b();
	state.counters["ratio"] = c.ratio();
}

} // namespace bench

#define GATED_BENCHMARK_MAIN()                                                                                         \
	int main(int argc, char** argv)                                                                                    \
	{                                                                                                                  \
		benchmark::Initialize(&argc, argv);                                                                            \
		if(benchmark::ReportUnrecognizedArguments(argc, argv)) {                                                       \
			return 1;                                                                                                  \
		}                                                                                                              \
		benchmark::RunSpecifiedBenchmarks();                                                                           \
		benchmark::Shutdown();                                                                                         \
		return bench::gate().status();                                                                                 \
	}                                                                                                                  \
	int main(int, char**)
