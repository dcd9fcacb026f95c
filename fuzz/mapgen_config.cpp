// The [generator] of a scenario comes from the game data and from add-ons.
// The input is KVL text read as the generator's node; its size picks a map
// of 10x10 to 30x30. The counts the algorithm would loop over are capped here
// as the settings dialog caps them; everything else goes in as written.
// Nothing may crash, hang or grow without bound; an empty map is a failure
// the caller retries, not an error.

#include "base/config.hpp"
#include "base/kvl_exception.hpp"
#include "fuzz_support.hpp"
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
		const std::string text = default_generate_map(width, height, island * width / 10, island % 3 == 1 ? width : 0,
			capped(cfg, "iterations", 0, 3000), capped(cfg, "hill_size", 0, 50), capped(cfg, "max_lakes", 0, 50),
			capped(cfg, "villages", 0, 50) * width * height / 1000, capped(cfg, "castle_size", 0, 20),
			capped(cfg, "players", 0, 12), cfg["roads_between_castles"] != "no", &labels, cfg);
		if(!text.empty()) {
			fuzz::check(text.rfind("usage=map\nborder_size=1\n\n", 0) == 0);
		}
	} catch(const tkvl_exception&) {
	}
	return 0;
}
