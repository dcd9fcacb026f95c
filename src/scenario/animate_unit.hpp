#pragma once

// The [animate_unit] action: plays one of a unit's animations, chosen by its
// event name, attacks, hit kind and value, waits for it to end and puts the
// unit back to standing. Nothing is recorded; a unit on a hex the viewing
// side cannot see is not animated.

class variable_config;

namespace game_events {

struct queued_event;

void handle_animate_unit(const queued_event& ev, const variable_config& cfg);

} // namespace game_events
