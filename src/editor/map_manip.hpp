#pragma once

// The editor's operations on a whole map that keep no editor state: the hexes
// a brush covers, the text of a new map filled with one terrain, and the test
// whether a map text loads. Main thread only.
//
// Not built yet: the same-terrain area, the flood fill, resizing, flipping and
// the editor's own random numbers; the map manipulation work adds them here.

#include "map/location.hpp"
#include "map/terrain_translation.hpp"

#include <string>
#include <vector>

class config;
class gamemap;

namespace map_editor {

/**
 * The centre first (whether or not it is on the map), then ring 1 to radius - 1:
 * each walked from its north corner clockwise, starting south-east, keeping the
 * hexes on the map or its border ring. @a radius 1 gives the centre alone.
 */
std::vector<map_location> hexes_within_radius(const gamemap& map, const map_location& centre, unsigned radius);

/** "usage=map\nborder_size=1\n\n" and @a height rows of @a width cells of @a terrain (border ring included). */
std::string make_filled_map_text(int width, int height, const t_translation::terrain_code& terrain);

/**
 * Whether @a text loads as a map of non-zero width and height with the terrain
 * types of @a game_config. A KVL exception is reported on standard error.
 */
bool is_valid_map_text(const std::string& text, const config& game_config);

} // namespace map_editor
