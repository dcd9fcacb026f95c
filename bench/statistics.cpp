// Writing the statistics of a long campaign into a save: statistics_write of
// 20 scenarios with 8 sides and 50 chances to hit each, beside write_kvl of the
// same tree as a config (what the writer should keep up with).

#include "sides/statistics.hpp"

#include "serialization/writer.hpp"

#include <benchmark/benchmark.h>

#include <sstream>
#include <string>

namespace {

const char* const types[] = {"Vellish Spearman", "Vellish Bowman", "Vellish Pikeman", "Ysken Ghoul", "Ysken Shade"};

void fill_records()
{
	// The records are shared by the whole program, so leftovers from an earlier call must go
	// before the same set is built again.
	statistics_clear();
	for(int sc = 0; sc < 20; ++sc) {
		// Has to stay alive for the whole loop body, so that everything recorded below falls
		// within this scenario.
		statistics_scenario_scope scope("Scenario " + std::to_string(sc));
		for(int side = 1; side <= 8; ++side) {
			for(const char* t : types) {
				statistics_recruit_unit(t, side, 14);
				statistics_recall_unit(t, side, 20);
				statistics_advance_unit(t, side);
			}
			for(int chance = 1; chance <= 50; ++chance) {
				for(int strikes = 0; strikes < 4; ++strikes) {
					// The opponent is the next side, with side 8 wrapping round to 1. The doubled
					// chance runs from 2 to 100, the other from 1 to 50.
					attack_statistics fight(types[strikes], side, types[4 - strikes], side % 8 + 1, chance * 2, chance);
					for(int k = 0; k <= strikes; ++k) {
						fight.attack_result(k % 2 ? strike_hit : strike_miss, 5);
						// k reaches 3 only in the longest fight, and there it is the last round,
						// so nothing follows a kill.
						fight.defend_result(k == 3 ? strike_kill : strike_miss, 4);
					}
				}
			}
		}
	}
}

void statistics_write_text(benchmark::State& state)
{
	fill_records();
	std::size_t bytes = 0;
	for(auto _ : state) {
		std::ostringstream out;
		{
			config_writer w(out, false, "");
			statistics_write(w);
		}
		bytes += out.str().size();
		benchmark::DoNotOptimize(out);
	}
	state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
	statistics_clear();
}
BENCHMARK(statistics_write_text)->Unit(benchmark::kMillisecond);

void write_kvl_of_the_same_tree(benchmark::State& state)
{
	fill_records();
	const config tree = statistics_write_config();
	// The tree is a separate config, so the records can be dropped before timing starts.
	statistics_clear();
	std::size_t bytes = 0;
	for(auto _ : state) {
		std::ostringstream out;
		write_kvl(out, tree);
		bytes += out.str().size();
		benchmark::DoNotOptimize(out);
	}
	state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(write_kvl_of_the_same_tree)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
