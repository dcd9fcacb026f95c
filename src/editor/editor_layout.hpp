#pragma once

// Where the editor's own widgets stand: the brush bar and, under it, the
// terrain palette, to the right of the map area. Recomputed whenever the
// screen is laid out again.

#include <cstdint>

class display;

/** The layout record of the terrain palette and the brush bar; pixels, except the column count. */
struct editor_size_spec
{
	std::int32_t terrain_size = 36;
	std::int32_t terrain_padding = 2;
	std::int32_t terrain_space = 38;
	std::int32_t terrain_width = 3;
	std::int32_t palette_x = 0;
	std::int32_t palette_y = 0;
	std::int32_t palette_h = 20;
	std::int32_t palette_w = 10;
	std::int32_t brush_x = 0;
	std::int32_t brush_y = 0;
	std::int32_t brush_padding = 5;
};

/**
 * Places the brush bar 165 pixels down, right of the theme's main map (its
 * width only), and the palette 142 pixels under it, down to 5 pixels above
 * the bottom of the screen.
 */
void adjust_sizes(const display& disp, editor_size_spec& sizes);
