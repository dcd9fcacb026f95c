#pragma once

// The actions that create, recall, change and remove units: [unit], [recall],
// [object], [kill] and [unstone]. [kill] with fire_event, [recall] and [unit]
// on a village run nested events inside the action.

class variable_config;

namespace game_events {

struct queued_event;

/** A unit that finds no hex on the map goes to its side's recall list, or is logged and dropped. */
void handle_unit(const variable_config& cfg);
/** A unit that cannot be placed goes back to its place on the recall list (logged). */
void handle_recall(const variable_config& cfg);
/**
 * Applies an [object] and tells the player. The branch whose children run
 * next ("then" or "else"), or null when the item was used already.
 */
const char* handle_object(const queued_event& ev, const variable_config& cfg);
void handle_kill(const variable_config& cfg);
void handle_unstone(const variable_config& cfg);

} // namespace game_events
