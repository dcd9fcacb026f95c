#pragma once

// The actions that play sound and music and move, tint, pause or redraw the
// map view: [music], [sound], [colour_adjust], [delay], [scroll],
// [scroll_to], [scroll_to_unit] and [redraw]. Nothing of theirs is recorded:
// they run again whenever their event runs again.

class variable_config;

namespace game_events {

class event_handler;

void handle_music(const variable_config& cfg);
void handle_sound(const variable_config& cfg);
void handle_colour_adjust(const variable_config& cfg);
/** A negative time is no pause. */
void handle_delay(const variable_config& cfg);
void handle_scroll(const variable_config& cfg);
void handle_scroll_to(const variable_config& cfg);
void handle_scroll_to_unit(const variable_config& cfg);
/** Recomputes one side's fog when "side" names one (else logs and leaves the fog), and rebuilds the terrain when @a
 * handler changed it. */
void handle_redraw(event_handler& handler, const variable_config& cfg);

} // namespace game_events
