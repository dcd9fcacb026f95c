#pragma once

// The game's terrain types, for tests that build maps on the shipped terrain.

#include "base/config.hpp"
#include "serialization/parser.hpp"

#include <fstream>

namespace korvane::test {

/** The terrain types of the game's data (data/core/terrain.cfg), read once. */
inline const config& filter_terrain_cfg()
{
	static const config cfg = [] {
		config c;
		std::ifstream in(KORVANE_SOURCE_DIR "/data/core/terrain.cfg");
		read_kvl(c, in);
		return c;
	}();
	return cfg;
}

} // namespace korvane::test
