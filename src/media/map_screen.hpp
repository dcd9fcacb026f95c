#pragma once

// What the halos, the positional sound sources and the dialogs ask of the map
// display, which lives in a higher layer and implements this. Main thread only.

#include "map/location.hpp"
#include "media/sdl_utils.hpp"

#include <SDL.h>

#include <string>
#include <utility>

class CVideo;

namespace events {
class generic_event;
}

class map_screen
{
public:
	map_screen() = default;
	map_screen(const map_screen&) = delete;
	map_screen& operator=(const map_screen&) = delete;
	virtual ~map_screen() = default;

	/** Screen pixel position of the top-left corner of the hex's square (zoom, scroll, odd-column shift). */
	virtual int get_location_x(const map_location& loc) const = 0;
	virtual int get_location_y(const map_location& loc) const = 0;
	/** The top-left and bottom-right hexes that @a rect covers, with a one-hex margin. */
	virtual std::pair<map_location, map_location> get_rect_hex_bounds(const SDL_Rect& rect) const = 0;
	/** Pixels per hex (the zoom). */
	virtual int hex_size() const = 0;
	/** A hex drawn at (@a x, @a y) at the current hex size is not wholly inside @a area. */
	virtual bool outside_area(const SDL_Rect& area, int x, int y) const = 0;
	/** The part of the theme's main map rectangle that the map covers: all of it, or a smaller map centred in it. */
	virtual SDL_Rect map_area() const = 0;
	/** The theme's main map rectangle for the current screen size, whatever the map's size. */
	virtual SDL_Rect map_outside_area() const = 0;

	/** Whether there is a viewing side whose shroud and fog apply. */
	virtual bool has_viewpoint() const = 0;
	virtual bool shrouded(const map_location& loc) const = 0;
	virtual bool fogged(const map_location& loc) const = 0;

	/** The frame buffer that halos draw on. */
	virtual surface screen() = 0;
	/** Raised with the name "scrolled" whenever the view scrolls. */
	virtual events::generic_event& scroll_event() = 0;

	/** The video layer the display draws through; dialogs build their widgets on it. */
	virtual CVideo& video() = 0;
	/** Shows the frame buffer (with what the display draws around a flip). */
	virtual void flip() = 0;
	/** Waits @a milliseconds; modal loops call it once per idle pass. */
	virtual void delay(unsigned int milliseconds) = 0;
	/** Marks the whole map for repainting by the next frame. */
	virtual void invalidate_all() = 0;

	/** Whether a game is running on it (Escape and "quit" then ask before ending it). */
	virtual bool in_game() const = 0;
	/** Changes the hex size by @a amount, clamped to the display's bounds. */
	virtual void set_zoom(int amount) = 0;
	/** Between the default hex size and the last zoom. */
	virtual void toggle_default_zoom() = 0;
	/** Saves the screen as a numbered screenshot file; the path written, empty when it failed. */
	virtual std::string screenshot() = 0;
};
