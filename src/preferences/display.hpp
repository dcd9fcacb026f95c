#pragma once

// The display-related setters every layer may call. Alone they only store the
// setting (the command line runs before there is a screen); the display-aware
// bodies (preferences/display/preferences_display.hpp) install themselves in
// these hooks, so a hotkey, a window resize or the cursor's fallback that
// calls a setter here also switches the video mode or the cursor.

#include <functional>
#include <utility>

namespace preferences {

/**
 * Switches the video mode, then stores the size through store_resolution;
 * stores nothing when the mode is refused. Without a hook: stores only.
 */
void set_resolution(const std::pair<int, int>& size);
/** Store the setting, then apply it through the hook. */
void set_fullscreen(bool on);
void set_turbo(bool on);
void set_colour_cursors(bool on);

/**
 * What the setters above do beyond storing; empty members do nothing. The
 * resolution hook replaces the store, since a refused mode stores nothing.
 */
struct display_hooks
{
	std::function<void(const std::pair<int, int>&)> resolution;
	std::function<void(bool)> fullscreen;
	std::function<void(bool)> turbo;
	std::function<void(bool)> colour_cursors;
};

/** Installs @a hooks for the rest of the run; returns the previous ones. */
display_hooks set_display_hooks(display_hooks hooks);

/** Installs hooks for its lifetime; the destructor restores the previous ones. */
class display_hooks_scope
{
public:
	explicit display_hooks_scope(display_hooks hooks);
	~display_hooks_scope();
	display_hooks_scope(const display_hooks_scope&) = delete;
	display_hooks_scope& operator=(const display_hooks_scope&) = delete;

private:
	display_hooks previous_;
};

} // namespace preferences
