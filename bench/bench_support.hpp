#pragma once

// What the hand-timed benchmarks share: wall-clock timing of repeated passes,
// two sides of a comparison timed in alternating rounds, the game's own data
// read through the preprocessor, the set-up of a crowded board, and a large
// board of mixed terrain with two sides.

#include "base/binary_paths.hpp"
#include "base/config.hpp"
#include "base/filesystem.hpp"
#include "map/location.hpp"
#include "map/map.hpp"
#include "replay/random.hpp"
#include "serialization/parser.hpp"
#include "serialization/preprocessor.hpp"
#include "sides/game_state.hpp"
#include "sides/gamestatus.hpp"
#include "sides/team.hpp"
#include "units/game_data.hpp"
#include "units/unit.hpp"
#include "units/unit_map.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <istream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <type_traits>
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

/** The times of the two sides of a comparison, round by round (seconds). */
struct comparison
{
	std::vector<double> a, b;

	double best_a() const { return *std::min_element(a.begin(), a.end()); }
	double best_b() const { return *std::min_element(b.begin(), b.end()); }

	/**
	 * The median over the rounds of a's time / b's time in the same round:
	 * the two halves of a round ran under nearly the same load.
	 */
	double ratio() const
	{
		std::vector<double> r;
		for(std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
			r.push_back(b[i] > 0 ? a[i] / b[i] : HUGE_VAL);
		}
		if(r.empty()) {
			return HUGE_VAL;
		}
		std::sort(r.begin(), r.end());
		return r.size() % 2 == 1 ? r[r.size() / 2] : (r[r.size() / 2 - 1] + r[r.size() / 2]) / 2;
	}
};

/**
 * Times @a a and @a b in @a rounds rounds of one pass each, the one that goes
 * first swapped every round. On a shared machine the load changes while a
 * benchmark runs; timing all of one side and then all of the other lets it
 * fall on one side only, where short alternating rounds let it move both.
 * Keep a pass short (milliseconds), the two sides' passes about as long, and
 * give each side a warm-up pass (alternate runs one of each first). A pass
 * that returns a double gives its own time in seconds: one that sets up a
 * board of its own times only the work on it.
 */
template<typename A, typename B>
comparison alternate(int rounds, const A& a, const B& b)
{
	const auto time = [](const auto& pass) -> double {
		if constexpr(std::is_same_v<decltype(pass()), double>) {
			return pass();
		} else {
			const auto t = std::chrono::steady_clock::now();
			pass();
			return seconds_since(t);
		}
	};
	time(a);
	time(b);
	comparison c;
	for(int i = 0; i < rounds; ++i) {
		if(i % 2 == 0) {
			c.a.push_back(time(a));
			c.b.push_back(time(b));
		} else {
			c.b.push_back(time(b));
			c.a.push_back(time(a));
		}
	}
	return c;
}

/**
 * The targets a benchmark prints, each deciding its exit status: check()
 * prints whether one was met and counts a miss; status() is the program's
 * exit status, 1 once a target was missed.
 */
class targets
{
public:
	/** Prints "  target <what>: met" or "... MISSED"; returns @a met. */
	bool check(bool met, const char* what)
	{
		std::printf("  target %s: %s\n", what, met ? "met" : "MISSED");
		missed_ += met ? 0 : 1;
		return met;
	}
	int status() const { return missed_ == 0 ? 0 : 1; }

private:
	int missed_ = 0;
};

/** The source tree's data directory, preprocessed and parsed. */
inline config read_game_data()
{
	game_config::data_dir = KORVANE_SOURCE_DIR;
	config game_cfg;
	std::unique_ptr<std::istream> in(preprocess_file("data/"));
	read_kvl(game_cfg, *in);
	return game_cfg;
}

/** The game data's [units]; the program ends when the data has none. */
inline const config& units_of(const config& game_cfg)
{
	const config* units = game_cfg.child("units");
	if(units == nullptr) {
		std::fprintf(stderr, "the game data has no [units]\n");
		std::exit(1);
	}
	return *units;
}

/** A copy of the game data's multiplayer scenario @a id; the program ends when the data has none. */
inline config multiplayer_scenario(const config& game_cfg, const std::string& id)
{
	const config* scenario = game_cfg.find_child("multiplayer", "id", translatable_string(id));
	if(scenario == nullptr) {
		std::fprintf(stderr, "the game data has no %s\n", id.c_str());
		std::exit(1);
	}
	return *scenario;
}

/**
 * Names the dummy video and audio drivers unless the environment names others.
 * A screen's first member (before its CVideo), so that SDL starts with them.
 */
struct dummy_drivers
{
	dummy_drivers()
	{
		setenv("SDL_VIDEODRIVER", "dummy", 0);
		setenv("SDL_AUDIODRIVER", "dummy", 0);
	}
};

/**
 * For a screen of the dummy drivers (see dummy_drivers): the source tree's
 * data folder as the place of pictures and fonts.
 */
inline std::unique_ptr<binary_paths_manager> headless_data_paths()
{
	const dummy_drivers drivers;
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

/**
 * A @a w x @a h map of mixed terrain within a border of one hex, drawn from
 * @a rng; with @a road, the middle row is all road (and draws nothing).
 */
inline std::string varied_map(std::mt19937& rng, int w, int h, bool road)
{
	const char* terrain[] = {"Gg", "Gg", "Gg", "Gg", "Rr", "Gg^Ff", "Gg^Ff", "Hh", "Hh", "Mm", "Ww", "Ss", "Gg^Vh"};
	std::ostringstream out;
	out << "border_size=1\nusage=map\n\n";
	for(int y = 0; y < h + 2; ++y) {
		for(int x = 0; x < w + 2; ++x) {
			const bool on_road = road && y == h / 2 + 1;
			out << (x > 0 ? ", " : "") << (on_road ? "Rr" : terrain[rng() % (sizeof(terrain) / sizeof(*terrain))]);
		}
		out << "\n";
	}
	return out.str();
}

/**
 * The game's units on a 100 x 100 map of mixed terrain (see varied_map), with
 * the sides of @a sides_kvl (100 gold each) installed, a single time of day and
 * a random source bound for as long as the board lives.
 */
struct mixed_board
{
	static constexpr int W = 100, H = 100;

	mixed_board(std::mt19937& rng, const std::string& sides_kvl, bool road)
		: map(read_terrain_config(), varied_map(rng, W, H, road)), teams(read_teams(sides_kvl))
	{
		status.teams = &teams;
	}
	/** The same with the map of @a map_text instead. */
	mixed_board(const std::string& map_text, const std::string& sides_kvl)
		: map(read_terrain_config(), map_text), teams(read_teams(sides_kvl))
	{
		status.teams = &teams;
	}
	mixed_board(const mixed_board&) = delete;
	mixed_board& operator=(const mixed_board&) = delete;

	/** A unit of @a type for @a side at @a at, without random traits or gender. */
	unit& place(const std::string& type, int side, const map_location& at)
	{
		config c;
		c["type"] = type;
		c["side"] = std::to_string(side);
		c["id"] = type + std::to_string(at.x) + "," + std::to_string(at.y);
		c["random_traits"] = "no";
		c["random_gender"] = "no";
		units.insert(std::make_unique<unit_pair>(at, unit(&registry, &units, &map, &status, &teams, c)));
		return units.find(at)->second;
	}

	config game_cfg = read_game_data();
	game_data registry{*game_cfg.child("units")};
	random_source source;
	random_source_scope installed{&source};
	const gamemap map;
	std::vector<team> teams;
	side_list_scope sides_installed{teams};
	config time_cfg = kvl("[time]\nid=day\n[/time]\n");
	game_state state;
	gamestatus status{time_cfg, -1, &state};
	unit_map units;

private:
	static std::vector<team> read_teams(const std::string& sides_kvl)
	{
		const config sides = kvl(sides_kvl);
		std::vector<team> teams;
		for(const config* s : sides.get_children("side")) {
			teams.emplace_back(*s, 100);
		}
		return teams;
	}
};

} // namespace bench
