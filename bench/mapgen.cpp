// The default random map algorithm on the shipped rules, 2 players, a fixed
// seed: 60x60 beside 30x30 in one run, taken in turns so that both see the
// same machine. Target: 60x60 median under 200 ms, at most 6 times 30x30
// (the area is 4 times).

#include "bench_support.hpp"
#include "mapgen/mapgen.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

const config* shipped_generator(const config& game)
{
	for(const config* mp : game.get_children("multiplayer")) {
		if((*mp)["id"] == "multiplayer_Random_Map") {
			return mp->child("generator");
		}
	}
	return nullptr;
}

int key(const config& gen, const char* k)
{
	return std::atoi(gen[k].c_str());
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
	if(gen == nullptr) {
		std::fprintf(stderr, "no multiplayer_Random_Map [generator]\n");
		return 1;
	}
	std::vector<double> small, large;
	for(int round = 0; round != 15; ++round) {
		small.push_back(time_map(*gen, 30));
		large.push_back(time_map(*gen, 60));
	}
	const double s = median(small), l = median(large);
	std::printf("30x30: median %.1f ms\n60x60: median %.1f ms\nratio 60x60 / 30x30: %.2f\n", s * 1e3, l * 1e3, l / s);
	return l < 0.2 && l <= 6 * s ? 0 : 2;
}
