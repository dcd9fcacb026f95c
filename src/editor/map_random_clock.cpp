#include "editor/map_random_clock.hpp"

#include "mapgen/mapgen.hpp"

#include <cstdint>
#include <ctime>

// Real time on purpose: a seed that differs from run to run.
clock_seeded_map_random::clock_seeded_map_random()
	: generator_(std::make_unique<map_random>(static_cast<std::uint32_t>(std::time(nullptr))))
	, scope_(std::make_unique<map_random_scope>(*generator_))
{
}

clock_seeded_map_random::~clock_seeded_map_random() = default;
