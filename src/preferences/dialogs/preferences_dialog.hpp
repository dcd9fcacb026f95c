#pragma once

// The preferences window.

class config;
class map_screen;

namespace preferences {

/**
 * Runs the preferences window over @a disp. Least form: the window with its
 * sections (general, display, sound, multiplayer, advanced) is not built yet;
 * it shows nothing and changes no setting.
 */
void show_preferences_dialog(map_screen& disp, const config& game_cfg);

} // namespace preferences
