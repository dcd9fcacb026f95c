#pragma once

// The terrains of the game data as a display draws them on a map: each one
// alone on a map of its own (so no neighbour's shore or transition counts),
// and a lake crossed by a bridge in each of its three directions, each
// bridge with a road at both of its ends. For the game's and the editor's
// display tests.

#include "map/location.hpp"
#include "map/map.hpp"
#include "map/terrain_translation.hpp"
#include "media/sdl_utils.hpp"
#include "support/pixel_support.hpp"
#include "support/screenshot.hpp"
#include "support/terrain_cfg.hpp"

#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace korvane::test {

/** The 72x72 pixels of @a screen whose top left corner is (@a x, @a y): a hex as drawn. */
inline surface drawn_hex(const surface& screen, int x, int y)
{
	SDL_Rect r{static_cast<Sint16>(x), static_cast<Sint16>(y), 72, 72};
	return get_surface_portion(screen, r);
}

/** The code of every terrain of data/core/terrain.cfg, in its order. */
inline std::vector<std::string> terrain_codes()
{
	std::vector<std::string> codes;
	for(const config* t : filter_terrain_cfg().get_children("terrain")) {
		codes.push_back((*t)["string"].str());
	}
	return codes;
}

/**
 * Draws each terrain on a 5x5 map of it alone through @a hex_pixels (the
 * drawn pixels of a hex of the map) and answers the terrains drawn exactly as
 * another one ("Ww^Bn drawn as Ww"): empty when each looks like itself.
 */
inline std::vector<std::string> terrain_on_map(
	const std::function<surface(const gamemap&, const map_location&)>& hex_pixels)
{
	std::map<std::string, std::string> drawn_by;
	std::vector<std::string> faults;
	for(const std::string& code : terrain_codes()) {
		const gamemap map(filter_terrain_cfg(), uniform_map(5, 5, code));
		const std::string sum = pixel_checksum(hex_pixels(map, map_location(2, 2)));
		const auto [at, fresh] = drawn_by.emplace(sum, code);
		if(!fresh) {
			faults.push_back(code + " drawn as " + at->second);
		}
	}
	return faults;
}

/** Where a bridge hex's three crossings are: its side from the north, the north-east and the south-east. */
inline const std::vector<std::pair<std::string, map_location::direction>>& bridge_ways()
{
	static const std::vector<std::pair<std::string, map_location::direction>> ways{{"Ww^Bn", map_location::north},
		{"Ww^Bne", map_location::north_east}, {"Ww^Bse", map_location::south_east}};
	return ways;
}

/** The bridge hexes of bridges_map(), in the order of bridge_ways(). */
inline std::vector<map_location> bridge_hexes()
{
	return {map_location(2, 3), map_location(6, 3), map_location(10, 3)};
}

/** A 13x7 meadow with a lake around each bridge hex, the bridge's ends on a road. */
inline std::string bridges_map()
{
	const int w = 13, h = 7;
	std::vector<std::vector<std::string>> cells(h + 2, std::vector<std::string>(w + 2, "Gg"));
	auto set = [&](const map_location& l, const std::string& code) { cells[l.y + 1][l.x + 1] = code; };
	const std::vector<map_location> hexes = bridge_hexes();
	for(std::size_t i = 0; i < hexes.size(); ++i) {
		const map_location& at = hexes[i];
		for(int d = 0; d < 6; ++d) {
			set(at.get_direction(static_cast<map_location::direction>(d)), "Ww");
		}
		const map_location::direction way = bridge_ways()[i].second;
		set(at.get_direction(way), "Rr");
		set(at.get_direction(map_location::get_opposite_dir(way)), "Rr");
		set(at, bridge_ways()[i].first);
	}
	std::string text = "border_size=1\nusage=map\n\n";
	for(const auto& row : cells) {
		for(std::size_t x = 0; x < row.size(); ++x) {
			text += (x > 0 ? ", " : "") + row[x];
		}
		text += "\n";
	}
	return text;
}

/**
 * The faults of the bridges of bridges_map() as drawn (@a hex_pixels: the
 * drawn 72x72 pixels of a hex): each bridge's planks reach the two sides it
 * joins and none of the other four.
 */
inline std::vector<std::string> bridges_drawn(const gamemap& map,
	const std::function<surface(const map_location&)>& hex_pixels)
{
	// A point of each side's crossing, a plank's length inside, in the order of the directions.
	static const int side_points[6][2] = {{36, 8}, {56, 22}, {56, 50}, {36, 64}, {16, 50}, {16, 22}};
	auto plank = [](Uint32 argb) {
		const int r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
		return std::abs(r - 0x8C) < 16 && std::abs(g - 0x5A) < 16 && std::abs(b - 0x32) < 16;
	};
	std::vector<std::string> faults;
	const std::vector<map_location> hexes = bridge_hexes();
	for(std::size_t i = 0; i < hexes.size(); ++i) {
		const std::string code = t_translation::write_terrain_code(map.get_terrain(hexes[i]));
		const surface s = hex_pixels(hexes[i]);
		const std::vector<Uint32> px = argb_of(s);
		const map_location::direction way = bridge_ways()[i].second;
		for(int d = 0; d < 6; ++d) {
			const bool joined = d == way || d == map_location::get_opposite_dir(way);
			const Uint32 p = px[static_cast<std::size_t>(side_points[d][1] * s->w + side_points[d][0])];
			if(plank(p) != joined) {
				faults.push_back(code + (joined ? " has no planks at side " : " has planks at side ")
								 + map_location::write_direction(static_cast<map_location::direction>(d)));
			}
		}
	}
	return faults;
}

} // namespace korvane::test
