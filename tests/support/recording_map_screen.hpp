#pragma once

// A map screen for media tests: a plain surface as the frame buffer, square
// hex layout with the odd columns half a hex down, a scroll offset, shroud and
// fog sets, and a record of what was asked.

#include "media/map_screen.hpp"
#include "support/pixel_support.hpp"
#include "widgets/generic_event.hpp"

#include <set>
#include <utility>

namespace korvane::test {

class recording_map_screen : public map_screen
{
public:
	explicit recording_map_screen(int w = 1024, int h = 768, Uint32 background = 0xFF204020)
		: screen_(filled_surface(w, h, background)), area_{0, 0, static_cast<Uint16>(w), static_cast<Uint16>(h)}
	{
	}

	int get_location_x(const map_location& loc) const override { return area_.x + loc.x * column_width() - xpos; }
	int get_location_y(const map_location& loc) const override
	{
		return area_.y + loc.y * zoom + ((loc.x & 1) != 0 ? zoom / 2 : 0) - ypos;
	}
	std::pair<map_location, map_location> get_rect_hex_bounds(const SDL_Rect& rect) const override
	{
		++bounds_asked;
		const int left = rect.x - area_.x + xpos;
		const int top = rect.y - area_.y + ypos;
		return {map_location(floor_div(left, column_width()) - 1, floor_div(top, zoom) - 1),
			map_location(floor_div(left + rect.w, column_width()) + 1, floor_div(top + rect.h, zoom) + 1)};
	}
	int hex_size() const override { return zoom; }
	bool outside_area(const SDL_Rect& area, int x, int y) const override
	{
		return x < area.x || y < area.y || x + zoom > area.x + area.w || y + zoom > area.y + area.h;
	}
	SDL_Rect map_area() const override { return area_; }
	bool has_viewpoint() const override { return viewpoint; }
	bool shrouded(const map_location& loc) const override { return shroud.count(loc) != 0; }
	bool fogged(const map_location& loc) const override { return fog.count(loc) != 0; }
	surface screen() override { return screen_; }
	events::generic_event& scroll_event() override { return scrolled_; }

	/** Moves the view by (@a dx, @a dy) pixels and raises "scrolled". */
	void scroll(int dx, int dy)
	{
		xpos += dx;
		ypos += dy;
		++scrolls;
		scrolled_.notify_observers();
	}
	void set_map_area(const SDL_Rect& area) { area_ = area; }

	int zoom = 72;
	int xpos = 0, ypos = 0;
	bool viewpoint = true;
	std::set<map_location> shroud, fog;
	int scrolls = 0;
	mutable int bounds_asked = 0;

private:
	int column_width() const { return zoom * 3 / 4; }
	static int floor_div(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

	surface screen_;
	SDL_Rect area_;
	events::generic_event scrolled_{"scrolled"};
};

} // namespace korvane::test
