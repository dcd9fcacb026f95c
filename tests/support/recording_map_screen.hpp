#pragma once

// A map screen for media tests: a plain surface as the frame buffer, square
// hex layout with the odd columns half a hex down, a scroll offset, shroud and
// fog sets, and a record of what was asked. Dialogs get the video layer they
// are given; flips, waits, invalidations, zoom changes and screenshots are
// counted, and waits advance a clock that tests may read through
// lg::clock_scope.

#include "media/map_screen.hpp"
#include "media/video.hpp"
#include "support/pixel_support.hpp"
#include "widgets/generic_event.hpp"

#include <algorithm>
#include <functional>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace korvane::test {

class recording_map_screen : public map_screen
{
public:
	explicit recording_map_screen(int w = 1024, int h = 768, Uint32 background = 0xFF204020)
		: screen_(filled_surface(w, h, background)), area_{0, 0, static_cast<Uint16>(w), static_cast<Uint16>(h)}
	{
	}
	/** A map screen whose dialogs draw on @a video. */
	explicit recording_map_screen(CVideo& video) : recording_map_screen() { video_ = &video; }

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
	/** The map area, or what set_outside_area gave. */
	SDL_Rect map_outside_area() const override { return outside_ ? *outside_ : area_; }
	bool has_viewpoint() const override { return viewpoint; }
	bool shrouded(const map_location& loc) const override { return shroud.count(loc) != 0; }
	bool fogged(const map_location& loc) const override { return fog.count(loc) != 0; }
	surface screen() override { return screen_; }
	events::generic_event& scroll_event() override { return scrolled_; }
	CVideo& video() override
	{
		if(video_ == nullptr) {
			throw std::logic_error("recording_map_screen: no video layer given");
		}
		return *video_;
	}
	void flip() override
	{
		++flips;
		if(video_ != nullptr) {
			video_->flip();
		}
		if(on_flip) {
			on_flip();
		}
	}
	void delay(unsigned int milliseconds) override
	{
		++delays;
		elapsed += milliseconds;
		if(on_delay) {
			on_delay();
		}
	}
	void invalidate_all() override { ++invalidations; }
	bool in_game() const override { return playing; }
	void set_zoom(int amount) override
	{
		zoom_changes.push_back(amount);
		zoom = std::clamp(zoom + amount, 4, 200);
	}
	void toggle_default_zoom() override { ++default_zoom_toggles; }
	std::string screenshot() override
	{
		++screenshots;
		return "Screenshot_00000.bmp";
	}

	/** Moves the view by (@a dx, @a dy) pixels and raises "scrolled". */
	void scroll(int dx, int dy)
	{
		xpos += dx;
		ypos += dy;
		++scrolls;
		scrolled_.notify_observers();
	}
	void set_map_area(const SDL_Rect& area) { area_ = area; }
	/** The theme's rectangle around a map area smaller than it. */
	void set_outside_area(const SDL_Rect& area) { outside_ = area; }

	int zoom = 72;
	int xpos = 0, ypos = 0;
	bool viewpoint = true;
	std::set<map_location> shroud, fog;
	int scrolls = 0;
	mutable int bounds_asked = 0;
	int flips = 0, delays = 0, invalidations = 0;
	/** What in_game answers. */
	bool playing = false;
	std::vector<int> zoom_changes;
	int default_zoom_toggles = 0, screenshots = 0;
	/** The milliseconds waited through delay. */
	Uint32 elapsed = 0;
	/** Called after each wait: a modal loop's tests feed their input here, one pass at a time. */
	std::function<void()> on_delay;
	/** Called after each flip: loops that never wait (a connect's) run their steps here. */
	std::function<void()> on_flip;

private:
	int column_width() const { return zoom * 3 / 4; }
	static int floor_div(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

	surface screen_;
	SDL_Rect area_;
	std::optional<SDL_Rect> outside_;
	events::generic_event scrolled_{"scrolled"};
	CVideo* video_ = nullptr;
};

} // namespace korvane::test
