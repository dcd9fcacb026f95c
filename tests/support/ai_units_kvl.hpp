#pragma once

// How the AI tests name the hexes of a board and write the units they add to it.

#include "map/location.hpp"

#include <string>

namespace korvane::test {

/** The location of the 1-based hex @a x, @a y. */
inline map_location hex(int x, int y)
{
	return map_location(x - 1, y - 1);
}

/** A [unit] of @a type for @a side on the 1-based hex @a x, @a y, with the KVL @a extra inside. */
inline std::string unit_kvl(const std::string& type, int side, int x, int y, const std::string& extra = "")
{
	return "[unit]\ntype=" + type + "\nside=" + std::to_string(side) + "\nx=" + std::to_string(x)
		   + "\ny=" + std::to_string(y) + "\n" + extra + "[/unit]\n";
}

} // namespace korvane::test
