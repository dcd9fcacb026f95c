#pragma once

// Halos: animated pictures drawn over the finished map as sprites. Each drawn
// halo keeps the screen under it, so erasing it is one blit of that
// background instead of a map redraw. The map display calls unrender with the
// hexes it is about to redraw, redraws them, then calls render. Main thread only.

#include "map/location.hpp"

#include <set>
#include <string>

class map_screen;

namespace halo {

enum orientation
{
	UPRIGHT = 0,
	MIRRORED = 1,
	UPSIDE_DOWN = 2,
	MIRRORED_UPSIDE_DOWN = 3
};

/** Installs @a screen for halos for its lifetime; at its end every halo is forgotten (nothing erased). */
class manager
{
public:
	explicit manager(map_screen& screen);
	~manager();
	manager(const manager&) = delete;
	manager& operator=(const manager&) = delete;

private:
	map_screen* previous_;
};

/**
 * A halo centred on screen point (@a x, @a y); @a images is "name[:ms],..."
 * (100 ms without a duration). Bound to @a loc unless a coordinate is -1.
 * Returns its handle, never 0.
 */
int add(int x, int y, const std::string& images, const map_location& loc, orientation orient = UPRIGHT,
	bool infinite = true);
/** Marks a halo for removal at the next unrender; unknown handles and 0 are ignored. */
void remove(int handle);
/** Moves a halo's centre to screen point (@a x, @a y). */
void set_location(int handle, int x, int y);
/** Erases the halos this frame disturbs; @a invalidated: the hexes about to be redrawn. */
void unrender(std::set<map_location> invalidated);
/** Draws the halos that are new or were erased this frame. */
void render();

/** How many halos exist (for tests and the benchmark). */
std::size_t count();

} // namespace halo
