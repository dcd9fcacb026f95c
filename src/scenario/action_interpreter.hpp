#pragma once

// The action interpreter: runs the children of an [event] (or of a nested
// [command], [then], [else], [do]) in document order, each by its tag, for
// one handler and one event. Unknown tags are ignored; the control actions
// [command], [allow_undo], [if], [while], [event], [set_menu_item] and
// [endlevel] live here, the variable actions in variable_actions, the actions
// on units, sides and the map in storage_actions, side_actions, map_actions
// and unit_actions, the ones that talk to the player in message_action,
// notice_actions, view_actions, decoration_actions and animate_unit.

#include <string_view>

class variable_config;

namespace game_events {

class event_handler;
struct queued_event;

/**
 * The action tags in the order a tag is matched against them. The order is
 * part of the data format: never reorder.
 */
enum class action_tag
{
	command,
	allow_undo,
	remove_shroud,
	place_shroud,
	teleport,
	unstone,
	allow_recruit,
	disallow_recruit,
	set_recruit,
	music,
	sound,
	colour_adjust,
	delay,
	scroll,
	scroll_to,
	scroll_to_unit,
	gold,
	modify_side,
	store_side,
	store_gold,
	modify_turns,
	store_turns,
	move_unit_fake,
	objectives,
	set_variable,
	if_,
	while_,
	role,
	removeitem,
	unit_overlay,
	remove_unit_overlay,
	hide_unit,
	unhide_unit,
	item,
	sound_source,
	remove_sound_source,
	terrain,
	terrain_mask,
	unit,
	recall,
	object,
	print,
	deprecated_message,
	debug_message,
	message,
	kill,
	event,
	set_menu_item,
	store_unit,
	unstore_unit,
	store_starting_location,
	store_villages,
	store_locations,
	capture_village,
	clear_variable,
	endlevel,
	redraw,
	animate_unit,
	label,
	unknown
};

/** The number of action tags. */
constexpr int action_tag_count = static_cast<int>(action_tag::unknown);

/** The action a tag selects; unknown for any other text. */
action_tag action_for_tag(std::string_view tag);
/** The tag of an action (empty for unknown). */
std::string_view tag_of_action(action_tag action);

/** How many times [while] tests its condition at most. */
constexpr unsigned max_while_passes = 65536;

/**
 * Runs @a actions (the handler's own [event] when null) for @a handler and
 * @a ev. A first-time-only handler is disabled before its first action.
 * False when an [allow_undo] was met in the list or in a list nested in it.
 * [endlevel] throws end_level_exception out of it; other exceptions of the
 * actions pass too, leaving the handler partly run.
 */
bool handle_event_command(event_handler& handler, const queued_event& ev, const variable_config& actions);

} // namespace game_events
