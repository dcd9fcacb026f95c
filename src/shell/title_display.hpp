#pragma once

// The display the title screen and the menus draw on: one over an empty map,
// an empty configuration (as theme, game configuration and level), an empty
// unit map, a turn status of no turns and no sides.

#include <memory>

class CVideo;
class display;
class map_screen;

/** A new title display over @a video; the empty objects behind it are made once per process. */
std::unique_ptr<map_screen> make_title_display(CVideo& video);

/** Has the title display repaint everything at its next frame. */
void redraw_title_display(map_screen& screen);

/** @a screen as a map display; null for another kind of screen (the tests' recording one). */
display* as_map_display(map_screen& screen);
