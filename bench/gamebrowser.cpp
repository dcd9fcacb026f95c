// The lobby's game browser rebuilding its rows from a list of 200 games on 20
// maps (40 by 30 hexes of mixed terrain): once when every map was listed
// before, so each preview is taken from the previous rows, and beside it, in
// the same run, when every map is new (the list alternates between two sets
// of 20 maps), so the preview of every row is built (rows of one rebuild do
// not share the previews they build). Dummy video driver at
// 1024x768, the data folder's fonts and pictures.

#include "bench_support.hpp"

#include "base/binary_paths.hpp"
#include "base/config.hpp"
#include "media/events.hpp"
#include "media/font.hpp"
#include "media/video.hpp"
#include "multiplayer/multiplayer_lobby.hpp"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>

namespace {

constexpr int game_count = 200;
constexpr int map_count = 20;

/** 200 games on @a maps, in turn, with the settings a server lists. */
config game_list(const std::vector<std::string>& maps)
{
	config list;
	config& games = list.add_child("gamelist");
	for(int i = 0; i < game_count; ++i) {
		config& g = games.add_child("game");
		g["id"] = std::to_string(i + 1);
		g["name"] = "Game number " + std::to_string(i + 1);
		g["mp_era"] = "default";
		g["mp_scenario"] = "duel";
		g["hash"] = "abc";
		g["map_data"] = maps[static_cast<std::size_t>(i % map_count)];
		g["slots"] = i % 3 == 0 ? "0/2" : "1/2";
		if(i % 3 == 0) {
			g["turn"] = "4/20";
		}
		g["mp_village_gold"] = "2";
		g["experience_modifier"] = "70";
		g["mp_fog"] = "yes";
	}
	return list;
}

struct screen
{
	screen()
	{
		paths = bench::headless_data_paths();
		video.set_mode(1024, 768, 32, 0);
		font::load_font_config();
		game_cfg = bench::read_terrain_config();
		game_cfg.add_child("era")["id"] = "default";
		game_cfg.add_child("multiplayer")["id"] = "duel";
		game_cfg.add_child("multiplayer_hashes")["duel"] = "abc";
		std::mt19937 rng(42);
		std::vector<std::string> first, second;
		for(int i = 0; i < map_count; ++i) {
			first.push_back(bench::varied_map(rng, 40, 30, false));
		}
		for(int i = 0; i < map_count; ++i) {
			second.push_back(bench::varied_map(rng, 40, 30, true));
		}
		lists[0] = game_list(first);
		lists[1] = game_list(second);
		browser = std::make_unique<mp::gamebrowser>(video, game_cfg.child("multiplayer_hashes"));
		browser->set_location(SDL_Rect{20, 70, 816, 480});
		browser->set_game_items(*lists[0].child("gamelist"), game_cfg);
	}

	/** The same list again: no preview is built. */
	void no_map_new() { browser->set_game_items(*lists[shown].child("gamelist"), game_cfg); }
	/** The other list: every preview is built. */
	void every_map_new()
	{
		shown = 1 - shown;
		browser->set_game_items(*lists[shown].child("gamelist"), game_cfg);
	}

	bench::dummy_drivers drivers;
	CVideo video;
	font::manager fonts;
	std::unique_ptr<binary_paths_manager> paths;
	events::event_context context;
	config game_cfg;
	config lists[2];
	int shown = 0;
	std::unique_ptr<mp::gamebrowser> browser;
};

screen& the_screen()
{
	static screen s;
	return s;
}

void rebuild_200_games_no_map_new(benchmark::State& state)
{
	screen& s = the_screen();
	for(auto _ : state) {
		s.no_map_new();
	}
}
BENCHMARK(rebuild_200_games_no_map_new)->Unit(benchmark::kMillisecond);

void rebuild_200_games_every_map_new(benchmark::State& state)
{
	screen& s = the_screen();
	for(auto _ : state) {
		s.every_map_new();
	}
}
BENCHMARK(rebuild_200_games_every_map_new)->Unit(benchmark::kMillisecond);

// Both in alternating rounds, for their ratio under the same load.
void no_map_new_against_every_map_new(benchmark::State& state)
{
	screen& s = the_screen();
	bench::comparison c;
	const unsigned built_before = s.browser->minimaps_built();
	for(auto _ : state) {
		c = bench::alternate(
			21, [&s] { s.no_map_new(); }, [&s] { s.every_map_new(); });
	}
	state.counters["no_map_new_ms"] = c.best_a() * 1e3;
	state.counters["every_map_new_ms"] = c.best_b() * 1e3;
	state.counters["ratio"] = c.ratio();
	state.counters["times_cheaper"] = 1.0 / c.ratio();
	state.counters["previews_built"] = static_cast<double>(s.browser->minimaps_built() - built_before);
}
BENCHMARK(no_map_new_against_every_map_new)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
