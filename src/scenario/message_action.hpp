#pragma once

// The [message] action: a speaker on the map, a picture, a caption, the text,
// and optionally a menu of [option]s with their own actions and one text
// entry whose text lands in a variable. Choices and texts are recorded as
// [choose] and [input]; a replay takes them back at the same point of the
// event instead of asking the player.

class variable_config;

namespace game_events {

class event_handler;
struct queued_event;

/**
 * Runs one [message] for @a handler and @a ev. @a skip_messages belongs to
 * the running command list: a plain message left with Escape sets it, and
 * while it is set later plain messages of the list are not shown. False when
 * the chosen option's commands met an [allow_undo]. Throws replay::error for
 * a replay without the expected answer or an answer out of range.
 */
bool handle_message(event_handler& handler, const queued_event& ev, const variable_config& cfg, bool& skip_messages);

} // namespace game_events
