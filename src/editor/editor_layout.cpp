#include "editor/editor_layout.hpp"

#include "display/display.hpp"

void adjust_sizes(const display& disp, editor_size_spec& sizes)
{
	const SDL_Rect screen = disp.screen_area();
	const SDL_Rect map = disp.get_theme().main_map_location(screen);
	sizes.brush_y = 165;
	sizes.brush_x = map.w + 22;
	sizes.palette_x = map.w + 16;
	sizes.palette_y = sizes.brush_y + 142;
	// Three columns of cells whatever terrain_width says: the layout was drawn for three.
	sizes.palette_w = sizes.terrain_space * 3;
	sizes.palette_h = screen.h - sizes.palette_y - 5;
}
