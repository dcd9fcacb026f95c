#pragma once

// The actions that put text before the player or the scenario's author
// without a dialog: [print] (a text in the middle of the map, replacing the
// previous one), [deprecated_message], [debug_message] and [objectives].

class variable_config;

namespace game_events {

void handle_print(const variable_config& cfg);
void handle_deprecated_message(const variable_config& cfg);
void handle_debug_message(const variable_config& cfg);
/** A side number beyond the sides is logged and changes nothing. */
void handle_objectives(const variable_config& cfg);

} // namespace game_events
