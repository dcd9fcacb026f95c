#pragma once

// The actions that change the sides and the turn limit: recruit lists
// ([allow_recruit], [disallow_recruit], [set_recruit]), gold, other side
// settings ([modify_side]), [modify_turns], village ownership
// ([capture_village]) and a side's shroud ([remove_shroud], [place_shroud]).
// Malformed attributes take their defaults; none of them fails.

class variable_config;

namespace game_events {

/** [allow_recruit] (@a allow) and [disallow_recruit]; false for a side out of range (stopped at once). */
bool handle_allow_recruit(const variable_config& cfg, bool allow);
/** False for a side out of range. */
bool handle_set_recruit(const variable_config& cfg);
void handle_gold(const variable_config& cfg);
void handle_modify_side(const variable_config& cfg);
void handle_modify_turns(const variable_config& cfg);
void handle_capture_village(const variable_config& cfg);
/** [remove_shroud] (@a remove) and [place_shroud]. */
void handle_shroud(const variable_config& cfg, bool remove);

} // namespace game_events
