#pragma once

// The display-aware preference setters: each stores the setting, then applies
// it at once to the published map display or to its video. A display_manager
// publishes a display; without one the setters only store. The four setters
// that lower layers call (resolution, full screen, turbo, colour cursors) are
// declared in preferences/display.hpp and reach their bodies here through the
// hooks that display_setters_scope installs.

#include "preferences/display.hpp"

#include <utility>

class config;
class display;

namespace preferences {

void set_grid(bool on);
void set_turbo_speed(double speed);
void set_idle_anim(bool on);
void set_idle_anim_rate(int rate);
/**
 * Stores @a gamma (percent); while gamma adjustment is on, the video takes it,
 * brought into 50..200 so that a hand-edited value cannot make the screen unreadable.
 */
void set_gamma(int gamma);
/** Turning adjustment off resets the video's gamma to 1.0; then stores. */
void set_adjust_gamma(bool on);

/** The published display, or null. */
display* published_display();

/**
 * Installs the display-aware bodies of set_resolution, set_fullscreen,
 * set_turbo and set_colour_cursors for its lifetime. The programs create one
 * at start; the cursor's fallback and the window-resize monitor call those
 * setters and so reach the bodies too.
 */
class display_setters_scope
{
public:
	display_setters_scope();

private:
	display_hooks_scope hooks_;
};

/**
 * Publishes a display for its lifetime and brings it in line with the stored
 * preferences: the hotkeys, grid, turbo and its speed, full screen, gamma and
 * the colour cursors. Its end leaves no display published, even when another
 * manager published one before it.
 */
class display_manager
{
public:
	explicit display_manager(display* disp);
	~display_manager();
	display_manager(const display_manager&) = delete;
	display_manager& operator=(const display_manager&) = delete;
};

/**
 * Lets the player choose a full-screen mode the video offers (and the current
 * size); true when a different size was handed to set_resolution.
 */
bool show_video_mode_dialog(display& disp);

/**
 * The hotkey settings window: every visible command with its binding, bound
 * anew by pressing a key. The bindings are written into @a save_config when
 * given, else into the preferences; no file is written.
 */
void show_hotkeys_dialog(display& disp, config* save_config = nullptr);

} // namespace preferences
