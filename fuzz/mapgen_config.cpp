// The [generator] of a scenario comes from the game data and from add-ons.
// The input is KVL text read as the generator's node, given to three
// generators in turn:
// - the default random map algorithm on a map of 10x10 to 30x30 picked by the
//   input's size, the counts it would loop over capped as the settings dialog
//   caps them, everything else as written;
// - the default generator, which reads its own keys ("map_width", "players",
//   "island_size", ...) with sizes kept to 30, iterations to 500 and villages
//   to 50 per 1000 tiles;
// - the cave generator, on maps up to 40x40, chambers and passages as written.
// Nothing may crash, hang or grow without bound; an empty map is a failure
// the caller retries, not an error; a cave's starting positions are 1 to 9.

#include "base/config.hpp"
#include "base/kvl_exception.hpp"
#include "fuzz_support.hpp"
#include "map/terrain_translation.hpp"
#include "mapgen/cavegen.hpp"
#include "mapgen/mapgen.hpp"
#include "replay/random.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

int capped_int(const config& cfg, const char* key, int lo, int hi)
{
	return std::clamp(std::atoi(cfg[key].c_str()), lo, hi);
}

/** A setting of the dialog's range; negative ones wrap as the generator's unsigned inputs do. */
std::size_t capped(const config& cfg, const char* key, int lo, int hi)
{
	return static_cast<std::size_t>(capped_int(cfg, key, lo, hi));
}

void cap(config& cfg, const char* key, int lo, int hi)
{
	if(!cfg[key].empty()) {
		cfg[key] = std::to_string(capped_int(cfg, key, lo, hi));
	}
}

/** The map text's header and a body of @a width x @a height cells with its border, starts 1 to 9. */
void check_cave_map(const std::string& text, int width, int height)
{
	const std::string header = "usage=map\nborder_size=1\n\n";
	fuzz::check(text.compare(0, header.size(), header) == 0);
	t_translation::starting_positions starts;
	const t_translation::terrain_map body = t_translation::read_game_map(text.substr(header.size()), starts);
	fuzz::check(body.size() == static_cast<std::size_t>(width + 2));
	for(const auto& column : body) {
		fuzz::check(column.size() == static_cast<std::size_t>(height + 2));
	}
	for(const auto& start : starts) {
		fuzz::check(start.first >= 1 && start.first <= 9);
	}
}

void run_cave(config cfg)
{
	cap(cfg, "map_width", 0, 40);
	cap(cfg, "map_height", 0, 40);
	cave_map_generator generator(&cfg);
	const config scenario = generator.create_scenario({});
	check_cave_map(scenario["map_data"].str(), capped_int(cfg, "map_width", 0, 40),
		capped_int(cfg, "map_height", 0, 40));
}

void run_default_generator(config cfg)
{
	cap(cfg, "map_width", -5, 30);
	cap(cfg, "map_height", -5, 30);
	cap(cfg, "iterations", -5, 500);
	cap(cfg, "hill_size", -5, 50);
	cap(cfg, "max_lakes", -5, 50);
	cap(cfg, "villages", -5, 50);
	// Its default size is 40x40: without a size of its own, a small one.
	if(capped_int(cfg, "map_width", 0, 30) <= 0) {
		cfg["map_width"] = "20";
	}
	if(capped_int(cfg, "map_height", 0, 30) <= 0) {
		cfg["map_height"] = "20";
	}
	default_map_generator generator(&cfg);
	const config scenario = generator.create_scenario({});
	const std::string text = scenario["map_data"].str();
	fuzz::check(text.empty() || text.rfind("usage=map\nborder_size=1\n\n", 0) == 0);
	// The labels lie on the map (the width made even).
	const int width = capped_int(cfg, "map_width", 0, 30) + capped_int(cfg, "map_width", 0, 30) % 2;
	const int height = capped_int(cfg, "map_height", 0, 30);
	for(const config* label : scenario.get_children("label")) {
		const int x = std::atoi((*label)["x"].c_str()), y = std::atoi((*label)["y"].c_str());
		fuzz::check(x >= 1 && x <= width && y >= 1 && y <= height);
	}
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	fuzz::quiet_logs();

	config cfg;
	if(!fuzz::read_kvl_input(cfg, data, size)) {
		return 0;
	}
	// Counts that the algorithm reads itself.
	cap(cfg, "temperature_iterations", 0, 2000);
	cap(cfg, "roads", -10, 40);

	const std::size_t width = 10 + 2 * (size % 11);
	const std::size_t height = 10 + (size / 11) % 21;
	const std::size_t island = capped(cfg, "island_size", 0, 10);
	map_random generator(static_cast<std::uint32_t>(size));
	map_random_scope scope(generator);
	random_source names;
	random_source_scope names_scope(&names);
	place_labels labels;
	try {
		if(size % 2 == 0) {
			const std::string text = default_generate_map(width, height, island * width / 10,
				island % 3 == 1 ? width : 0, capped(cfg, "iterations", 0, 3000), capped(cfg, "hill_size", 0, 50),
				capped(cfg, "max_lakes", 0, 50), capped(cfg, "villages", 0, 50) * width * height / 1000,
				capped(cfg, "castle_size", 0, 20), capped(cfg, "players", 0, 12), cfg["roads_between_castles"] != "no",
				&labels, cfg);
			if(!text.empty()) {
				fuzz::check(text.rfind("usage=map\nborder_size=1\n\n", 0) == 0);
			}
		} else {
			run_default_generator(cfg);
		}
	} catch(const tkvl_exception&) {
	}
	run_cave(cfg);
	return 0;
}
