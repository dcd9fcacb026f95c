// The random map generators on the shipped data, fixed seeds.
// - The default algorithm, 2 players: 60x60 beside 30x30 in one run, taken
//   in turns so that both see the same machine. Target: 60x60 median under
//   200 ms, at most 6 times 30x30 (the area is 4 times).
// - The default generator at 60x60: create_scenario (place names and labels)
//   beside create_map, in alternating rounds. Target: at most 1.3 times.
// - The cave generator on "2p_cave_warrens": one scenario. Target: median
//   under 50 ms.

#include "base/language.hpp"
#include "bench_support.hpp"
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

/** One map of @a size x @a size with the default generator's inland settings. */
double time_map(const config& gen, std::size_t size)
{
	map_random generator(20261227);
	map_random_scope scope(generator);
	random_source names;
	random_source_scope names_scope(&names);
	const std::size_t ref = static_cast<std::size_t>(key(gen, "map_width")) * key(gen, "map_height");
	const std::size_t iterations = static_cast<std::size_t>(key(gen, "iterations")) * size * size / ref;
	const auto t = std::chrono::steady_clock::now();
	const std::string text =
		default_generate_map(size, size, 0, 0, iterations, key(gen, "hill_size"), key(gen, "max_lakes"),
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

	std::vector<double> small, large;
	for(int round = 0; round != 15; ++round) {
		small.push_back(time_map(*gen, 30));
		large.push_back(time_map(*gen, 60));
	}
	const double s = median(small), l = median(large);
	std::printf("30x30: median %.1f ms\n60x60: median %.1f ms\nratio 60x60 / 30x30: %.2f\n", s * 1e3, l * 1e3, l / s);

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
	std::printf("default generator 60x60: create_scenario median %.1f ms, create_map median %.1f ms, ratio %.2f\n",
		median(wrapped.a) * 1e3, median(wrapped.b) * 1e3, wrapped.ratio());

	std::vector<double> caves;
	for(std::uint32_t round = 0; round != 31; ++round) {
		map_random generator(round);
		map_random_scope scope(generator);
		const auto t = std::chrono::steady_clock::now();
		cave_map_generator g(cave);
		const config scenario = g.create_scenario({});
		caves.push_back(bench::seconds_since(t));
		if(scenario["map_data"].empty()) {
			std::fprintf(stderr, "no cave\n");
			return 1;
		}
	}
	const double c = median(caves);
	std::printf("cave 2p_cave_warrens: median %.2f ms, slowest %.2f ms\n", c * 1e3,
		*std::max_element(caves.begin(), caves.end()) * 1e3);
	return l < 0.2 && l <= 6 * s && wrapped.ratio() <= 1.3 && c < 0.05 ? 0 : 2;
}
