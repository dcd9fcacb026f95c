#pragma once

// The editor's operations on a whole map that keep no editor state: the hexes
// a brush covers, the area of one terrain and the flood fill over it,
// resizing and flipping (both hand back the new map as text, which the editor
// is rebuilt from), the text of a new map filled with one terrain, the test
// whether a map text loads, and the editor's own random numbers. Main thread only.

#include "map/location.hpp"
#include "map/terrain_translation.hpp"

#include <cstddef>
#include <set>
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

/** The start and every hex joined to it through hexes of exactly its terrain, border ring included. */
std::set<map_location> same_terrain_area(const gamemap& map, const map_location& start);

/** One hex a flood fill changed, with the terrain it had. */
struct fill_log_entry
{
	map_location location;
	t_translation::terrain_code old_terrain;
};

/**
 * Sets the area of the start's terrain to @a fill, in location order, logging
 * each hex when @a log is given. Nothing happens when the start already has
 * @a fill or lies beyond the border ring.
 */
void flood_fill(gamemap& map, const map_location& start, const t_translation::terrain_code& fill,
	std::vector<fill_log_entry>* log = nullptr);

/**
 * The text columns of a map, border included, left to right, each top to
 * bottom, with the number of cells every column has (kept when no column is
 * left) and the terrain that stands in where smart expansion finds no cell to copy.
 */
struct map_tiles
{
	t_translation::terrain_map columns;
	std::size_t rows = 0;
	t_translation::terrain_code background;
};

/** The columns of @a map; a map without any gets its border ring of @a background. */
map_tiles tiles_of(const gamemap& map, const t_translation::terrain_code& background);

// Each side by @a count text columns or rows. A @a filler of NONE_TERRAIN
// copies cells of the map: on the right the leftmost text columns in turn, at
// the bottom the topmost rows in turn, on the left and at the top the border
// column or row that is outermost at that moment. Shrinking by more than the
// map holds throws gamemap::incorrect_format_exception and removes nothing.
void expand_map_right(map_tiles& tiles, std::size_t count, const t_translation::terrain_code& filler);
void expand_map_bottom(map_tiles& tiles, std::size_t count, const t_translation::terrain_code& filler);
void expand_map_left(map_tiles& tiles, std::size_t count, const t_translation::terrain_code& filler);
void expand_map_top(map_tiles& tiles, std::size_t count, const t_translation::terrain_code& filler);
void shrink_map_right(map_tiles& tiles, std::size_t count);
void shrink_map_bottom(map_tiles& tiles, std::size_t count);
void shrink_map_left(map_tiles& tiles, std::size_t count);
void shrink_map_top(map_tiles& tiles, std::size_t count);

/**
 * The window of @a map whose top-left inner hex is the old (@a x_offset,
 * @a y_offset), @a width by @a height hexes, as map text; "" when size and
 * offsets are those of the map. New cells are @a filler, or with @a smart
 * copies of the map's cells (@a filler where there are none). Starting
 * positions move with the offsets; those left outside are dropped. @a map is
 * a working copy and takes the result. Throws gamemap::incorrect_format_exception.
 */
std::string resize_map(gamemap& map, unsigned width, unsigned height, int x_offset, int y_offset, bool smart,
	const t_translation::terrain_code& filler);

/** 0 no flip (what the flip dialog gives for Cancel), 1 top and bottom change places, 2 left and right. */
enum flip_axis
{
	NO_FLIP = 0,
	FLIP_X = 1,
	FLIP_Y = 2
};

/**
 * @a map flipped as map text, a mirror image of the same size; "" for an
 * axis other than 1 and 2. Starting positions travel with their cells.
 * Flipping twice around one axis gives the map back. @a map is a working
 * copy and takes the result.
 */
std::string flip_map(gamemap& map, flip_axis axis);

/** The players (1 to 9) starting on @a a and on @a b change hexes; slot 0 stays. */
void swap_starting_positions(gamemap& map, const map_location& a, const map_location& b);

/** "usage=map\nborder_size=1\n\n" and @a height rows of @a width cells of @a terrain (border ring included). */
std::string make_filled_map_text(int width, int height, const t_translation::terrain_code& terrain);

/**
 * Whether @a text loads as a map of non-zero width and height with the terrain
 * types of @a game_config. A KVL exception is reported on standard error.
 */
bool is_valid_map_text(const std::string& text, const config& game_config);

/** The editor's pseudo-random numbers: the C library's rand(). */
int editor_rand();

} // namespace map_editor
