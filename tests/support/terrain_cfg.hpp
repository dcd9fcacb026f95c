#pragma once

// The game's terrain types, for tests that build maps on the shipped terrain.

#include "base/config.hpp"
#include "serialization/parser.hpp"

#include <fstream>
#include <string>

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

/** A map of @a w x @a h hexes of @a code inside a border of the same. */
inline std::string uniform_map(int w, int h, const std::string& code = "Gg")
{
	std::string text = "border_size=1\nusage=map\n\n";
	for(int y = 0; y < h + 2; ++y) {
		for(int x = 0; x < w + 2; ++x) {
			text += (x > 0 ? ", " : "") + code;
		}
		text += "\n";
	}
	return text;
}

} // namespace korvane::test
