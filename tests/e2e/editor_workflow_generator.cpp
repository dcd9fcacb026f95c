// The random map generator's side of the editor workflow: apart from the
// script because the generator's header and the map display's do not mix.

#include "editor/editor_dialogs.hpp"
#include "mapgen/map_generator.hpp"
#include "mapgen/mapgen.hpp"

#include <cstdint>
#include <string>

namespace korvane::test {

void seed_map_generator(std::uint32_t seed)
{
	current_map_random().set_seed(seed);
}

std::string map_generated_from(std::uint32_t seed)
{
	std::unique_ptr<map_generator>& generator = map_editor::random_map_generator();
	if(!generator) {
		return "";
	}
	seed_map_generator(seed);
	return generator->create_map({});
}

} // namespace korvane::test
