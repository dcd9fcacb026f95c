#pragma once

// What the hand-timed benchmarks share: wall-clock timing of repeated passes,
// the game's own data read through the preprocessor, and the set-up of a
// crowded board.

#include "base/binary_paths.hpp"
#include "base/config.hpp"
#include "base/filesystem.hpp"
#include "map/location.hpp"
#include "serialization/parser.hpp"
#include "serialization/preprocessor.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <istream>
#include <memory>
#include <string>
#include <vector>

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

/**
 * For a screen of the dummy drivers (unless the environment names others):
 * the source tree's data folder as the place of pictures and fonts.
 */
inline std::unique_ptr<binary_paths_manager> headless_data_paths()
{
	setenv("SDL_VIDEODRIVER", "dummy", 0);
	setenv("SDL_AUDIODRIVER", "dummy", 0);
	game_config::data_dir = KORVANE_SOURCE_DIR;
	config cfg;
	cfg.add_child("binary_path")["path"] = "data/core";
	return std::make_unique<binary_paths_manager>(cfg);
}

/** A config read from KVL text. */
inline config kvl(const std::string& text)
{
	config c;
	read_kvl_string(c, text);
	return c;
}

/** The terrain types of the source tree's data, for building maps. */
inline config read_terrain_config()
{
	config terrain_cfg;
	std::ifstream in(KORVANE_SOURCE_DIR "/data/core/terrain.cfg");
	read_kvl(terrain_cfg, in);
	return terrain_cfg;
}

/**
 * Places @a count units at free hexes of the @a span x @a span block at the
 * top left, drawn from @a rng: types from @a types in turn, sides 1 and 2 by
 * turns, no random traits. @a make builds the unit from its config.
 */
template<typename Rng, typename Units, typename Make>
void place_units(Units& units, int count, int span, Rng& rng, const std::vector<const char*>& types, const Make& make)
{
	int placed = 0;
	while(placed < count) {
		const map_location loc(static_cast<int>(rng() % span), static_cast<int>(rng() % span));
		if(units.find(loc) != units.end()) {
			continue;
		}
		config c = kvl("random_traits=no\n");
		c["id"] = "u" + std::to_string(placed);
		c["type"] = types[placed % types.size()];
		c["side"] = std::to_string(placed % 2 + 1);
		make(loc, c);
		++placed;
	}
}

} // namespace bench
