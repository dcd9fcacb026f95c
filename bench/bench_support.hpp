#pragma once

// What the hand-timed benchmarks share: wall-clock timing of repeated passes
// and the game's own data read through the preprocessor.

#include "base/config.hpp"
#include "base/filesystem.hpp"
#include "serialization/parser.hpp"
#include "serialization/preprocessor.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <istream>
#include <memory>

namespace bench {

inline double seconds_since(std::chrono::steady_clock::time_point t)
{
	return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

/** Runs @a pass @a reps times; the best time in seconds. */
template<typename F>
double best_of(int reps, const F& pass)
{
	double best = HUGE_VAL;
	for(int i = 0; i < reps; ++i) {
		const auto t = std::chrono::steady_clock::now();
		pass();
		best = std::min(best, seconds_since(t));
	}
	return best;
}

/** The source tree's data directory, preprocessed and parsed. */
inline config read_game_data()
{
	game_config::data_dir = KORVANE_SOURCE_DIR;
	config game_cfg;
	std::unique_ptr<std::istream> in(preprocess_file("data/"));
	read_kvl(game_cfg, *in);
	return game_cfg;
}

} // namespace bench
