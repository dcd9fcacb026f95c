#pragma once

// The actions that copy parts of the running game into variables and back:
// units ([store_unit], [unstore_unit]), hexes ([store_starting_location],
// [store_villages], [store_locations]), side data ([store_side],
// [store_gold]), the turn limit ([store_turns]), and [role], which marks one
// unit for later filters. Each reads its element through a view, so
// attributes come expanded; they work on the installed engine state.

#include <string>

class variable_config;

namespace game_events {

void handle_store_unit(const variable_config& cfg);
/** A unit that cannot stand on the map goes to its side's recall list, or is logged and dropped. */
void handle_unstore_unit(const variable_config& cfg);
void handle_store_starting_location(const variable_config& cfg);
void handle_store_villages(const variable_config& cfg);
void handle_store_locations(const variable_config& cfg);
/** [store_side] and [store_gold]; @a tag names which, and gives the variable's default. */
void handle_store_side(const variable_config& cfg, const std::string& tag);
void handle_store_turns(const variable_config& cfg);
void handle_role(const variable_config& cfg);

} // namespace game_events
