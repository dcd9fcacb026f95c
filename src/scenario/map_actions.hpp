#pragma once

// The actions that change the map and where units stand or are seen:
// [teleport], [terrain], [terrain_mask], [hide_unit], [unhide_unit] and
// [move_unit_fake], which only shows a unit walking a route.

class variable_config;

namespace game_events {

class event_handler;
struct queued_event;

void handle_teleport(const queued_event& ev, const variable_config& cfg);
/** Sets the handler's rebuild_screen flag. */
void handle_terrain(event_handler& handler, const variable_config& cfg);
/** False when the mask could not be read (logged or shown): the action stopped short. */
bool handle_terrain_mask(event_handler& handler, const variable_config& cfg);
void handle_hide_unit(const variable_config& cfg);
void handle_unhide_unit(const variable_config& cfg);
void handle_move_unit_fake(const variable_config& cfg);

} // namespace game_events
