/*
 * Runs a list of scenario actions by looking up each child's tag and calling its handler.
 * handle_event_command is the centre: it calls itself for [command], and through run_children for
 * the branches of [if], [while] and [object], so one handler and one event are passed down through
 * every nested list. A false result travels back up the same way and means that [allow_undo] was
 * met. All the nested lists draw on the same pump steps, which bound the work. Only [endlevel] is
 * meant to leave by exception, through end_level.
 */
#include "scenario/action_interpreter.hpp"

#include "base/lexical_cast.hpp"
#include "base/log.hpp"
#include "rules/end_level_exception.hpp"
#include "rules/sound_hooks.hpp"
#include "scenario/animate_unit.hpp"
#include "scenario/decoration_actions.hpp"
#include "scenario/engine_access.hpp"
#include "scenario/game_events.hpp"
#include "scenario/map_actions.hpp"
#include "scenario/message_action.hpp"
#include "scenario/notice_actions.hpp"
#include "scenario/side_actions.hpp"
#include "scenario/storage_actions.hpp"
#include "scenario/unit_actions.hpp"
#include "scenario/variable_actions.hpp"
#include "scenario/view_actions.hpp"
#include "serialization/interpolate.hpp"
#include "serialization/string_utils.hpp"
#include "sides/game_state.hpp"
#include "units/unit_map.hpp"

#include <array>
#include <iostream>
#include <memory>
#include <optional>
#include <vector>

namespace game_events {

namespace {

// Indexed by the value of action_tag, so both lists must keep the same order. A surplus name does
// not compile, but a missing one does: the last entry would then be an empty string, and every
// name after the gap would select the wrong action.
constexpr std::array<std::string_view, action_tag_count> action_names = {"command", "allow_undo", "remove_shroud",
	"place_shroud", "teleport", "unstone", "allow_recruit", "disallow_recruit", "set_recruit", "music", "sound",
	"colour_adjust", "delay", "scroll", "scroll_to", "scroll_to_unit", "gold", "modify_side", "store_side",
	"store_gold", "modify_turns", "store_turns", "move_unit_fake", "objectives", "set_variable", "if", "while", "role",
	"removeitem", "unit_overlay", "remove_unit_overlay", "hide_unit", "unhide_unit", "item", "sound_source",
	"remove_sound_source", "terrain", "terrain_mask", "unit", "recall", "object", "print", "deprecated_message",
	"debug_message", "message", "kill", "event", "set_menu_item", "store_unit", "unstore_unit",
	"store_starting_location", "store_villages", "store_locations", "capture_village", "clear_variable", "endlevel",
	"redraw", "animate_unit", "label"};

// Tags looked up by their length: a handful of names share one, so a tag is
// compared with those few only, in table order.
constexpr std::size_t longest_name = 24;

struct name_buckets
{
	// One slot for each length from 0 to 24. A name longer than longest_name would index past the
	// array in the constructor; the longest at present, store_starting_location, has 23
	// characters.
	std::array<std::vector<action_tag>, longest_name + 1> by_length;

	name_buckets()
	{
		// Going up by enum value keeps table order inside each bucket. Length 4, for example,
		// holds gold, role, item, unit and kill, so the tag "kill" takes five comparisons.
		for(int i = 0; i < action_tag_count; ++i) {
			by_length[action_names[i].size()].push_back(static_cast<action_tag>(i));
		}
	}
};

// Filled during static initialisation, so action_for_tag must not be called from the static
// initialisers of another source file, which may run earlier.
const name_buckets buckets;

/** Runs every @a tag child of @a element as a nested list; false when one of them met [allow_undo]. */
bool run_children(event_handler& handler, const queued_event& ev, const variable_config& element, const char* tag)
{
	bool result = true;
	// No early exit: when one child meets [allow_undo], the children after it still run, and only
	// the result remembers it.
	for(const config* c : element.get_config().get_children(tag)) {
		if(!handle_event_command(handler, ev, variable_config(c))) {
			result = false;
		}
	}
	return result;
}

/** [if] and [while]: false when a nested list met [allow_undo]. */
bool if_or_while(event_handler& handler, const queued_event& ev, const variable_config& cfg, bool is_if)
{
	LOG_SCOPE(lg::log_domain_general, is_if ? "if" : "while");
	const char* pass_branch = is_if ? "then" : "do";
	const char* fail_branch = is_if ? "else" : nullptr;
	const unsigned passes = is_if ? 1 : max_while_passes;
	bool result = true;
	// The pass limit is tested first, so no pump step is spent once the passes are used up. When
	// the steps run out, the loop ends quietly with the result gathered so far.
	for(unsigned pass = 0; pass < passes && take_pump_step(); ++pass) {
		// Evaluated anew on each pass, so actions inside "do" can change the variables that end
		// the loop. A failed [if] runs "else"; a failed [while] has no branch and stops.
		const char* branch = conditional_passed(state().units, cfg, true) ? pass_branch : fail_branch;
		if(branch == nullptr) {
			break;
		}
		if(!run_children(handler, ev, cfg, branch)) {
			result = false;
		}
	}
	return result;
}

void set_menu_item(const variable_config& cfg)
{
	game_state& gs = require(state().state_of_game, "state_of_game != NULL");
	const std::string id = cfg["id"].str();
	// Looking up the id creates an empty slot for a new item. An existing item is updated in
	// place: attributes and children missing from the element keep their earlier values, so an
	// element with just an id and an image changes only the image.
	std::unique_ptr<kvl_menu_item>& slot = gs.menu_items[id];
	if(!slot) {
		slot = std::make_unique<kvl_menu_item>(id);
	}
	kvl_menu_item& item = *slot;
	const config& raw = cfg.get_config();
	if(cfg.has_attribute("image")) {
		item.image = cfg["image"].str();
	}
	if(cfg.has_attribute("description")) {
		item.description = cfg["description"];
	}
	if(cfg.has_attribute("needs_select")) {
		item.needs_select = utils::parse_bool(cfg["needs_select"].str(), false);
	}
	if(const config* c = raw.child("show_if")) {
		item.show_if = *c;
	}
	if(const config* c = raw.child("filter_location")) {
		item.filter_location = *c;
	}
	// Only the command is put off; the fields above change at once. The copy is needed because the
	// queue outlives this element's run.
	if(const config* c = raw.child("command")) {
		// Applied between events: the item's handler may be running now.
		state().menu_item_command_changes.emplace_back(id, std::make_unique<config>(*c));
	}
}

// Leaves by exception on every path. The units and next_scenario are settled before the result is
// read, so those changes apply to a defeat as well as to a victory.
[[noreturn]] void end_level(const variable_config& cfg)
{
	engine_state& st = state();
	unit_map& units = require(st.units, "units != NULL");
	std::vector<map_location> fallen;
	// Hexes are collected first and erased afterwards, because erasing from the map during the
	// walk could invalidate the iterator. Units at 0 hitpoints or less are thus gone before the
	// level ends.
	for(const auto& u : units) {
		if(u.second.hitpoints() <= 0) {
			fallen.push_back(u.first);
		}
	}
	for(const map_location& loc : fallen) {
		units.erase(loc);
	}

	const std::string next_scenario = cfg["next_scenario"].str();
	// An empty value leaves the next scenario already set in the game state.
	if(!next_scenario.empty()) {
		require(st.state_of_game, "state_of_game != NULL").next_scenario = next_scenario;
	}

	const std::string result = cfg["result"].base_str();
	// A missing result counts as victory. Only this branch reads the bonus and carryover
	// attributes; a percentage that is missing or not a number becomes 80.
	if(result.empty() || result == "victory") {
		const bool bonus = utils::parse_bool(cfg["bonus"].str(), true);
		const int percentage = lexical_cast_default<int>(cfg["carryover_percentage"].str(), 80);
		const bool add = utils::parse_bool(cfg["carryover_add"].str(), false);
		throw end_level_exception(level_result::victory, bonus, percentage, add);
	}
	if(result == "continue") {
		throw end_level_exception(level_result::continue_level);
	}
	if(result == "continue_no_save") {
		throw end_level_exception(level_result::continue_level_no_save);
	}
	INF_LOG(lg::log_domain_engine) << "throwing event defeat...\n";
	// Reached by any result not matched above, so a misspelt "victory" ends in defeat.
	throw end_level_exception(level_result::defeat);
}

} // namespace

action_tag action_for_tag(std::string_view tag)
{
	// Must come before the lookup: by_length has no slot for a length above longest_name.
	if(tag.size() > longest_name) {
		return action_tag::unknown;
	}
	for(action_tag a : buckets.by_length[tag.size()]) {
		if(action_names[static_cast<int>(a)] == tag) {
			return a;
		}
	}
	return action_tag::unknown;
}

std::string_view tag_of_action(action_tag action)
{
	const int i = static_cast<int>(action);
	// unknown has the value action_tag_count, so the upper bound turns it away along with any
	// number cast from outside the enum.
	return i >= 0 && i < action_tag_count ? action_names[i] : std::string_view();
}

// Works through the list in order and gathers a result instead of stopping at [allow_undo]. Nested
// calls pass the same handler and event but their own list; a null list means the handler's own,
// so nested callers always pass a real element.
bool handle_event_command(event_handler& handler, const queued_event& ev, const variable_config& actions)
{
	// Done before any action runs, so the handler is already marked if its own actions cause
	// further events. Nested lists set the flag again, which changes nothing.
	if(handler.first_time_only) {
		handler.disabled = true;
	}
	const variable_config list = actions.null() ? handler.cfg : actions;
	bool result = true;
	// Set by a plain [message] left with Escape; a nested list starts without it.
	bool skip_messages = false;

	for(const auto& child : list.get_config().all_children()) {
		// Each action costs one step, nested ones included. Running out ends this list early, yet
		// the music commit and the return below still happen.
		if(!take_pump_step()) {
			break;
		}
		const variable_config cfg(&child.cfg);
		// The scope writes only at debug level; not made otherwise, as it costs an allocation per action.
		std::optional<lg::scope_logger> scope;
		if(!lg::logger_debug.dont_log(lg::log_domain_engine)) {
			scope.emplace(lg::log_domain_engine, "handle_event_command");
		}
		INF_LOG(lg::log_domain_engine) << "handling command: '" << child.key << "'\n";

		// A few actions stop short of their end (logged by them): no closing line then.
		bool done = true;
		try {
			switch(action_for_tag(child.key)) {
			case action_tag::command:
				if(!handle_event_command(handler, ev, cfg)) {
					result = false;
				}
				break;
			case action_tag::allow_undo:
				// Only records the fact; the actions after it in the list still run.
				result = false;
				break;
			case action_tag::if_:
			case action_tag::while_:
				// Both tags share one function, so the key decides between a single pass with an
				// "else" and repeated passes.
				if(!if_or_while(handler, ev, cfg, child.key == "if")) {
					result = false;
				}
				break;
			case action_tag::set_variable:
				done = handle_set_variable(cfg);
				break;
			case action_tag::clear_variable:
				handle_clear_variable(cfg);
				break;
			case action_tag::event:
				// A copy: the element may belong to a menu item's command, which can be replaced.
				state().new_handlers.push_back(event_handler::owning_copy(child.cfg));
				break;
			case action_tag::set_menu_item:
				set_menu_item(cfg);
				break;
			case action_tag::endlevel:
				// Does not return, so the closing log line and the music commit at the end are
				// skipped for this list and the lists around it.
				end_level(cfg);
				break;
			case action_tag::store_unit:
				handle_store_unit(cfg);
				break;
			case action_tag::unstore_unit:
				handle_unstore_unit(cfg);
				break;
			case action_tag::store_starting_location:
				handle_store_starting_location(cfg);
				break;
			case action_tag::store_villages:
				handle_store_villages(cfg);
				break;
			case action_tag::store_locations:
				handle_store_locations(cfg);
				break;
			case action_tag::store_side:
			case action_tag::store_gold:
				handle_store_side(cfg, child.key);
				break;
			case action_tag::store_turns:
				handle_store_turns(cfg);
				break;
			case action_tag::role:
				handle_role(cfg);
				break;
			case action_tag::allow_recruit:
			case action_tag::disallow_recruit:
				done = handle_allow_recruit(cfg, child.key == "allow_recruit");
				break;
			case action_tag::set_recruit:
				done = handle_set_recruit(cfg);
				break;
			case action_tag::gold:
				handle_gold(cfg);
				break;
			case action_tag::modify_side:
				handle_modify_side(cfg);
				break;
			case action_tag::modify_turns:
				handle_modify_turns(cfg);
				break;
			case action_tag::capture_village:
				handle_capture_village(cfg);
				break;
			case action_tag::remove_shroud:
			case action_tag::place_shroud:
				handle_shroud(cfg, child.key == "remove_shroud");
				break;
			case action_tag::teleport:
				handle_teleport(ev, cfg);
				break;
			case action_tag::terrain:
				handle_terrain(handler, cfg);
				break;
			case action_tag::terrain_mask:
				done = handle_terrain_mask(handler, cfg);
				break;
			case action_tag::hide_unit:
				handle_hide_unit(cfg);
				break;
			case action_tag::unhide_unit:
				handle_unhide_unit(cfg);
				break;
			case action_tag::move_unit_fake:
				handle_move_unit_fake(cfg);
				break;
			case action_tag::unit:
				handle_unit(cfg);
				break;
			case action_tag::recall:
				handle_recall(cfg);
				break;
			case action_tag::object:
				// The handler names the child branch to run, and its children run here as a nested
				// list. Null means that there is no branch to run, and the closing log line is
				// left out.
				if(const char* branch = handle_object(ev, cfg)) {
					if(!run_children(handler, ev, cfg, branch)) {
						result = false;
					}
				} else {
					done = false;
				}
				break;
			case action_tag::kill:
				handle_kill(cfg);
				break;
			case action_tag::unstone:
				handle_unstone(cfg);
				break;
			case action_tag::message:
				// skip_messages is shared by the messages of this list, so one message can affect
				// those that follow it here but not those in an outer or nested list.
				if(!handle_message(handler, ev, cfg, skip_messages)) {
					result = false;
				}
				break;
			case action_tag::print:
				handle_print(cfg);
				break;
			case action_tag::deprecated_message:
				handle_deprecated_message(cfg);
				break;
			case action_tag::debug_message:
				handle_debug_message(cfg);
				break;
			case action_tag::objectives:
				handle_objectives(cfg);
				break;
			case action_tag::music:
				handle_music(cfg);
				break;
			case action_tag::sound:
				handle_sound(cfg);
				break;
			case action_tag::colour_adjust:
				handle_colour_adjust(cfg);
				break;
			case action_tag::delay:
				handle_delay(cfg);
				break;
			case action_tag::scroll:
				handle_scroll(cfg);
				break;
			case action_tag::scroll_to:
				handle_scroll_to(cfg);
				break;
			case action_tag::scroll_to_unit:
				handle_scroll_to_unit(cfg);
				break;
			case action_tag::redraw:
				handle_redraw(handler, cfg);
				break;
			case action_tag::item:
				handle_item(cfg);
				break;
			case action_tag::removeitem:
				handle_removeitem(ev, cfg);
				break;
			case action_tag::unit_overlay:
				handle_unit_overlay(cfg);
				break;
			case action_tag::remove_unit_overlay:
				handle_remove_unit_overlay(cfg);
				break;
			case action_tag::label:
				handle_label(cfg);
				break;
			case action_tag::sound_source:
				handle_sound_source(cfg);
				break;
			case action_tag::remove_sound_source:
				handle_remove_sound_source(cfg);
				break;
			case action_tag::animate_unit:
				handle_animate_unit(ev, cfg);
				break;
			default:
				// Unknown tags are ignored.
				break;
			}
		} catch(const utils::text_too_long& e) {
			// An expansion past the cap (a text doubled in a loop): this action fails, the game goes on.
			ERR_LOG(lg::log_domain_engine) << "[" << child.key << "] failed: " << e.what() << "\n";
			done = false;
			// Charges one step per 1024 units of the length cap on top of the action's own step; a
			// cap of 4096 would cost 4. A loop that keeps failing this way therefore uses up its
			// steps much sooner than its passes.
			take_pump_steps(static_cast<std::uint32_t>(utils::max_text_length >> 10));
		}
		if(done) {
			DBG_LOG(lg::log_domain_engine) << "done handling command...\n";
		}
	}

	// Runs at the end of every list, so a nested list commits its music changes before the outer
	// list goes on.
	sound_hooks::commit_music_changes();
	return result;
}

} // namespace game_events
