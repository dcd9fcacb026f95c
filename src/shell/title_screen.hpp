#pragma once

// The title screen: the background, the logo faded in column by column on the
// first visit of a run, the version, the nine menu buttons in their frame,
// the tip of the day with its three buttons, and the statistics consent
// button in the corner. Its loop runs until a choice is made. Main thread only.

#include "widgets/dialog_frame.hpp"

#include <SDL.h>

class config;
class map_screen;
class surface_restorer;

namespace gui {

class button;

/** What the title screen returns; the values are the title loop's (9 is never produced). */
enum class title_result
{
	tutorial = 0,
	campaign = 1,
	multiplayer = 2,
	load = 3,
	addons = 4,
	language = 5,
	preferences = 6,
	credits = 7,
	quit = 8,
	redraw = 10,
	help = 11,
	statistics_consent = 12
};

/**
 * Shows the title screen on @a screen until a choice; @a tips is the title
 * loop's tips of the day (empty on the first call; read and shuffled then).
 */
title_result show_title(map_screen& screen, config& tips);

/**
 * Draws the logo at (@a x, @a y), faded in on the first call of the run (a key
 * ends the fade at once). False when the video mode changed meanwhile: the
 * caller redraws the background and calls again.
 */
bool fade_logo(map_screen& screen, int x, int y);

/**
 * The tip to show, reading and shuffling the file into an empty @a tips first;
 * null when no tip can be shown. Tips not unlocked yet are passed over by
 * next_tip_of_day with @a to_back, the way the player is turning.
 */
const config* read_tips_of_day(config& tips, bool to_back = false);

/**
 * The next tip: the last [tip] moves to the front (@a to_back false), or the
 * first one moves to the end (@a to_back true).
 */
void next_tip_of_day(config& tips, bool to_back);

/**
 * Draws the current tip's box with its bottom level with @a main_dialog_area's,
 * left of it, and places the three buttons in it; nothing when the tips are
 * switched off or none can be shown.
 */
void draw_tip_of_day(map_screen& screen, config& tips, const dialog_frame::style& style, button* previous, button* next,
	button* help, const SDL_Rect& main_dialog_area, surface_restorer& tip_of_day_restorer);

/** Sets whether the logo was faded in already this run, for its lifetime; the tests start afresh. */
class logo_fade_scope
{
public:
	explicit logo_fade_scope(bool faded);
	~logo_fade_scope();
	logo_fade_scope(const logo_fade_scope&) = delete;
	logo_fade_scope& operator=(const logo_fade_scope&) = delete;

private:
	bool previous_;
};

} // namespace gui
