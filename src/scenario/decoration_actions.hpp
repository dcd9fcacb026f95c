#pragma once

// The actions that decorate the map without changing the rules: [item] and
// [removeitem] (pictures and halos on hexes), [unit_overlay] and
// [remove_unit_overlay] (pictures over a unit), [label], and [sound_source]
// and [remove_sound_source] (ambient sounds bound to hexes).

class variable_config;

namespace game_events {

struct queued_event;

void handle_item(const variable_config& cfg);
/** Without a hex, the items of the event's first location. */
void handle_removeitem(const queued_event& ev, const variable_config& cfg);
void handle_unit_overlay(const variable_config& cfg);
void handle_remove_unit_overlay(const variable_config& cfg);
void handle_label(const variable_config& cfg);
/**
 * Its "x" and "y" are used as given, 0-based. A delay or chance that is no
 * integer leaves the source out, a coordinate that is none its hex; each is
 * logged.
 */
void handle_sound_source(const variable_config& cfg);
void handle_remove_sound_source(const variable_config& cfg);

} // namespace game_events
