#pragma once

// Google Benchmark programs with targets: a case that compares two sides
// (one iteration, bench::alternate inside) checks its target on gate(), and
// the main of GATED_BENCHMARK_MAIN returns the targets' status once every
// case has run.

#include "bench_support.hpp"

#include <benchmark/benchmark.h>

namespace bench {

/** The program's targets, shared by its cases. */
inline targets& gate()
{
	static targets t;
	return t;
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
