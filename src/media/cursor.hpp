#pragma once

// The mouse cursor in eight shapes: two-colour hardware cursors that the
// system draws, or colour pictures that the program draws onto the frame
// buffer just before each flip and takes off just after it. Main thread only.

#include "media/sdl_utils.hpp"

#include <functional>

namespace cursor {

enum CURSOR_TYPE
{
	NORMAL,
	WAIT,
	MOVE,
	ATTACK,
	SELECT,
	MOVE_DRAG,
	ATTACK_DRAG,
	NO_CURSOR,
	NUM_CURSORS ///< where a type is asked for: keep the current one
};

/** Hardware cursors whatever the preference (the map editor's choice). */
extern bool force_hardware;

/** Shows the system pointer while it lives and frees the hardware cursors at its end. */
class manager
{
public:
	manager();
	~manager();
	manager(const manager&) = delete;
	manager& operator=(const manager&) = delete;
};

/** Frees the hardware cursors made so far; they are made again when next shown. SDL's end calls it. */
void release_hardware_cursors();

/** Sets the shape (NUM_CURSORS keeps the current one) and applies the hardware cursor. */
void set(CURSOR_TYPE type = NUM_CURSORS);
/** Moves and attacks show their drag shapes while @a drag; other shapes are left alone. */
void set_dragging(bool drag);
CURSOR_TYPE get();

/** Records whether the window has the mouse or keyboard focus; losing it shows the real shape. */
void set_focus(bool focus);
/** Whether the window has the focus, as last recorded; true at start. */
bool has_focus();

/** Draws the colour cursor onto @a screen and saves what lies under it (colour cursors only). */
void draw(surface screen);
/** Puts back what the last draw covered. */
void undraw(surface screen);

/** Shows the hardware cursor of the current shape until the next colour drawing. */
void show_hardware_cursor();

/** Shows a shape for its lifetime and then the one it found. */
class setter
{
public:
	explicit setter(CURSOR_TYPE type);
	~setter();
	setter(const setter&) = delete;
	setter& operator=(const setter&) = delete;

private:
	CURSOR_TYPE old_;
};

/**
 * How the cursor reads and switches off the colour-cursor preference: by
 * default preferences::use_colour_cursors and preferences::set_colour_cursors.
 * Tests install their own.
 */
struct colour_preference
{
	std::function<bool()> use;
	std::function<void(bool)> set;
};

/** Installs @a pref for the rest of the run; returns the previous one. */
colour_preference set_colour_preference(colour_preference pref);

/** Installs a preference for its lifetime; the destructor restores the previous one. */
class colour_preference_scope
{
public:
	explicit colour_preference_scope(colour_preference pref);
	~colour_preference_scope();
	colour_preference_scope(const colour_preference_scope&) = delete;
	colour_preference_scope& operator=(const colour_preference_scope&) = delete;

private:
	colour_preference previous_;
};

} // namespace cursor
