#pragma once

// The map text of the play tests and benches: w by h hexes inside a one-hex
// border, side 1's keep in the top left corner and side 2's in the bottom
// right, every other hex (border included) what terrain(x, y) gives.

#include <string>

namespace korvane::test {

template<typename Terrain>
std::string corner_keeps_map(int w, int h, Terrain terrain)
{
	std::string map = "border_size=1\nusage=map\n\n";
	for(int y = -1; y <= h; ++y) {
		for(int x = -1; x <= w; ++x) {
			std::string hex = terrain(x, y);
			if(x == 0 && y == 0) {
				hex = "1 Kh";
			} else if(x == w - 1 && y == h - 1) {
				hex = "2 Kh";
			}
			map += (x == -1 ? "" : ", ") + hex;
		}
		map += "\n";
	}
	return map;
}

/** Grass everywhere but the keeps. */
inline std::string corner_keeps_map(int w, int h)
{
	return corner_keeps_map(w, h, [](int, int) { return "Gg"; });
}

} // namespace korvane::test
