// The random map generators on the shipped data, fixed seeds. Targets, each
// the median of the rounds' ratios of two sides timed in alternating rounds of
// passes of like length, each missed by a generator twice as slow as measured
// (ten runs at load 41 to 44, and twice the generator's work in a scratch
// build):
// - The default algorithm, 2 players: one 60x60 map beside four 30x30 ones.
//   At most 6 times a 30x30 map (the area is 4 times; 4.05 to 4.24, doubled
//   7.4 to 9.0). And one 60x60 map beside the game reading its text 28 times:
//   at most 45 times a reading (28.4 to 35.3, doubled 66 to 69; the reads in a
//   row measure less each than one after a map, which measured 20.6 to 27).
//   The second replaces "median under 200 ms", which the 14 to 22 ms measured
//   met at ten times as slow.
// - The default generator at 60x60: create_scenario (place names and labels)
//   beside create_map. At most 1.3 times (1.00 to 1.13, doubled 1.95 to
//   2.17).
// - The cave generator on "2p_cave_warrens": four scenarios beside the game's
//   reading of their maps' texts. At most 1.4 times (0.90 to 1.03, doubled
//   1.99 to 2.00); it replaces "median under 50 ms", which the 0.15 to
//   0.27 ms measured met at two hundred times as slow.

#include "base/language.hpp"
#include "bench_support.hpp"
#include "map/map.hpp"
#include "mapgen/cavegen.hpp"
#include "mapgen/mapgen.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

int key(const config& gen, const char* k)
{
	return std::atoi(gen[k].c_str());
}

const config* shipped_generator(const config& game, const char* id = "multiplayer_Random_Map")
{
	for(const config* mp : game.get_children("multiplayer")) {
		if((*mp)["id"] == id) {
			return mp->child("generator");
		}
	}
	return nullptr;
}

/** The place-name templates of the game's english.cfg, as the game installs them. */
void install_name_templates()
{
	game_config::data_dir = KORVANE_SOURCE_DIR;
	std::unique_ptr<std::istream> in(preprocess_file("data/hardwired/english.cfg"));
	config cfg;
	read_kvl(cfg, *in);
	if(const config* language = cfg.child("language")) {
		for(const auto& attr : language->values()) {
			language::string_table[attr.first] = attr.second;
		}
	}
}

/** The default generator at 60x60 with the iterations the shipped rules give that size. */
config generator_at_60(const config& gen)
{
	config c = gen;
	const std::size_t ref = static_cast<std::size_t>(key(gen, "map_width")) * key(gen, "map_height");
	c["iterations"] = std::to_string(static_cast<std::size_t>(key(gen, "iterations")) * 60 * 60 / ref);
	c["map_width"] = "60";
	c["map_height"] = "60";
	return c;
}

/** One map of @a size x @a size with the default generator's inland settings, its text in @a text. */
double time_map(const config& gen, std::size_t size, std::string& text)
{
	map_random generator(20261227);
	map_random_scope scope(generator);
	random_source names;
	random_source_scope names_scope(&names);
	const std::size_t ref = static_cast<std::size_t>(key(gen, "map_width")) * key(gen, "map_height");
	const std::size_t iterations = static_cast<std::size_t>(key(gen, "iterations")) * size * size / ref;
	const auto t = std::chrono::steady_clock::now();
	text = default_generate_map(size, size, 0, 0, iterations, key(gen, "hill_size"), key(gen, "max_lakes"),
		size * size * key(gen, "villages") / 1000, key(gen, "castle_size"), 2, true, nullptr, gen);
	const double s = bench::seconds_since(t);
	if(text.empty()) {
		std::fprintf(stderr, "no map at %zux%zu\n", size, size);
		std::exit(1);
	}
	return s;
}

double median(std::vector<double> v)
{
	std::sort(v.begin(), v.end());
	return v[v.size() / 2];
}

/** Seconds to read @a text as the game reads a generated map. */
double time_reading(const config& game, const std::string& text)
{
	const auto t = std::chrono::steady_clock::now();
	const gamemap map(game, text);
	const double s = bench::seconds_since(t);
	if(map.width() <= 0) {
		std::fprintf(stderr, "a generated map read empty\n");
		std::exit(1);
	}
	return s;
}

} // namespace

int main()
{
	const config game = bench::read_game_data();
	const config* gen = shipped_generator(game);
	const config* cave = shipped_generator(game, "2p_cave_warrens");
	if(gen == nullptr || cave == nullptr) {
		std::fprintf(stderr, "no multiplayer_Random_Map or 2p_cave_warrens [generator]\n");
		return 1;
	}
	install_name_templates();

	// 60x60 beside four 30x30 maps, then beside reading its text 28 times: in alternating rounds of passes of
	// like length (some 15 ms).
	const int small_maps = 4, reads = 28;
	std::string text_60;
	time_map(*gen, 60, text_60);
	const auto map_60 = [&] {
		std::string text;
		return time_map(*gen, 60, text);
	};
	const bench::comparison sizes = bench::alternate(15, map_60, [&] {
		double s = 0;
		for(int i = 0; i < small_maps; ++i) {
			std::string text;
			s += time_map(*gen, 30, text);
		}
		return s;
	});
	const bench::comparison reading = bench::alternate(15, map_60, [&] {
		double s = 0;
		for(int i = 0; i < reads; ++i) {
			s += time_reading(game, text_60);
		}
		return s;
	});
	const double sizes_ratio = sizes.ratio() * small_maps, reading_ratio = reading.ratio() * reads;
	bench::targets gate;
	std::printf("30x30: median %.1f ms\n60x60: median %.1f ms, reading its map %.2f ms\n",
		median(sizes.b) / small_maps * 1e3, median(sizes.a) * 1e3, median(reading.b) / reads * 1e3);
	std::printf("ratio 60x60 / 30x30: %.2f (median of rounds; target: at most 6)\n", sizes_ratio);
	std::printf("ratio 60x60 / reading it: %.1f (median of rounds; target: at most 45)\n", reading_ratio);
	gate.check(sizes_ratio <= 6.0, "60x60 at most 6x 30x30");
	gate.check(reading_ratio <= 45.0, "60x60 at most 45x reading its map");

	// The same seed for both sides of a round: the same map, once with its names.
	const config at_60 = generator_at_60(*gen);
	std::uint32_t seed = 20261227;
	bench::comparison wrapped = bench::alternate(
		15,
		[&] {
			map_random generator(seed);
			map_random_scope scope(generator);
			random_source names;
			random_source_scope names_scope(&names);
			default_map_generator g(&at_60);
			if(g.create_scenario({})["map_data"].empty()) {
				std::fprintf(stderr, "no scenario at 60x60\n");
				std::exit(1);
			}
		},
		[&] {
			map_random generator(seed++);
			map_random_scope scope(generator);
			random_source names;
			random_source_scope names_scope(&names);
			default_map_generator g(&at_60);
			if(g.create_map({}).empty()) {
				std::fprintf(stderr, "no map at 60x60\n");
				std::exit(1);
			}
		});
	std::printf("default generator 60x60: create_scenario median %.1f ms, create_map median %.1f ms, ratio %.2f "
				"(median of rounds; target: at most 1.3)\n",
		median(wrapped.a) * 1e3, median(wrapped.b) * 1e3, wrapped.ratio());
	gate.check(wrapped.ratio() <= 1.3, "create_scenario at most 1.3x create_map");

	// A cave scenario beside the game's reading of its map's text, four seeds a pass (some 0.6 ms), the next
	// four each round: the texts are made first, for a round whose reading goes first.
	const std::uint32_t per_pass = 4, rounds = 101;
	std::vector<std::string> cave_texts;
	for(std::uint32_t n = 0; n != per_pass * (rounds + 1); ++n) {
		map_random generator(n);
		map_random_scope scope(generator);
		cave_map_generator g(cave);
		cave_texts.push_back(g.create_scenario({})["map_data"].str());
		if(cave_texts.back().empty()) {
			std::fprintf(stderr, "no cave\n");
			return 1;
		}
	}
	std::uint32_t made = 0, read = 0;
	double slowest = 0;
	const bench::comparison caves = bench::alternate(
		static_cast<int>(rounds),
		[&] {
			double s = 0;
			for(std::uint32_t i = 0; i != per_pass; ++i, ++made) {
				map_random generator(made);
				map_random_scope scope(generator);
				const auto t = std::chrono::steady_clock::now();
				cave_map_generator g(cave);
				const config scenario = g.create_scenario({});
				const double one = bench::seconds_since(t);
				slowest = std::max(slowest, one);
				s += one;
				if(scenario["map_data"].empty()) {
					std::fprintf(stderr, "no cave\n");
					std::exit(1);
				}
			}
			return s;
		},
		[&] {
			double s = 0;
			for(std::uint32_t i = 0; i != per_pass; ++i, ++read) {
				s += time_reading(game, cave_texts[read]);
			}
			return s;
		});
	std::printf("cave 2p_cave_warrens: median %.2f ms, slowest %.2f ms, reading its map %.3f ms\n",
		median(caves.a) / per_pass * 1e3, slowest * 1e3, median(caves.b) / per_pass * 1e3);
	std::printf("ratio cave / reading it: %.2f (median of rounds; target: at most 1.4)\n", caves.ratio());
	gate.check(caves.ratio() <= 1.4, "the cave at most 1.4x reading its map");
	return gate.status();
}
