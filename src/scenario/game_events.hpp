#pragma once

// The scenario event engine: the handlers a scenario's [event]s, its unit
// types, its era and its menu items define; the queue into which the rules,
// the turn loop and the actions raise named events; the pump that runs every
// handler whose name and filters match an event; and the conditions of [if],
// [while] and [show_if].
//
// The engine's state is module-wide: one game_events::manager lives at a time
// (the play controller's or the replay viewer's) and installs the scenario's
// map, units, sides, game state, turn status and display for its lifetime.
// Main thread only.

#include "base/config.hpp"
#include "map/location.hpp"
#include "scenario/variable.hpp"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

class display_interface;
class game_state;
class gamemap;
class gamestatus;
class team;
class unit;
class unit_map;
struct game_data;
struct kvl_menu_item;

namespace game_events {

/** The location of an event: a hex and the id ("description") of the unit meant there, empty for none. */
struct entity_location : map_location
{
	entity_location(int x_, int y_, const std::string& id_ = std::string()) : map_location(x_, y_), id(id_) {}
	explicit entity_location(const map_location& loc, const std::string& id_ = std::string())
		: map_location(loc), id(id_)
	{
	}

	/** The hex of a unit-map entry and its unit's "description". */
	static entity_location from_unit(const std::pair<map_location, unit>& u);
	/** Whether @a u is the unit meant: its "description" equals id. */
	bool matches_unit(const unit& u) const;

	std::string id;
};

/** One raised event, waiting in the queue. */
struct queued_event
{
	queued_event(const std::string& name_, const entity_location& loc1_, const entity_location& loc2_,
		const config& data_)
		: name(name_), loc1(loc1_), loc2(loc2_), data(data_)
	{
	}

	std::string name;
	/** Its unit is bound to "unit"; published as "x1", "y1". */
	entity_location loc1;
	/** Its unit is bound to "second_unit"; published as "x2", "y2". */
	entity_location loc2;
	/** Fight events carry the weapons in [first] and [second]. */
	config data;
};

/** One [event] handler: a name, its actions and its filters, viewed through cfg. */
class event_handler
{
public:
	/** A handler of @a event_cfg, which must outlive the handler's place in the table. */
	explicit event_handler(const config& event_cfg);
	/**
	 * A handler that owns a copy of @a event_cfg: for [event] actions, whose
	 * element belongs to a config (a menu item's command) that may be replaced
	 * while the handler lives.
	 */
	static event_handler owning_copy(const config& event_cfg);

	/** The event answered, verbatim: no expansion, no trimming. */
	std::string name;
	bool first_time_only;
	/** Set once a first-time-only handler started running; never cleared. */
	bool disabled = false;
	/** Set by terrain-changing actions; the pump redraws after the handler. */
	bool rebuild_screen = false;
	/** The [event] element: its children are the actions and the filters. */
	variable_config cfg;

private:
	event_handler(const config& event_cfg, std::shared_ptr<const config> owned);
	std::shared_ptr<const config> owned_;
};

/**
 * The actions and loop passes one event pump (with the pumps nested in it) may
 * run: nested [while]s, each bounded alone, would otherwise run for hours.
 */
constexpr std::uint32_t max_pump_steps = 1u << 20;

/** Event names in byte order, a space read as an underscore: "attack end" and "attack_end" are one event. */
struct event_name_less
{
	bool operator()(const std::string& a, const std::string& b) const
	{
		const std::size_t n = a.size() < b.size() ? a.size() : b.size();
		for(std::size_t i = 0; i < n; ++i) {
			const unsigned char x = a[i] == ' ' ? '_' : static_cast<unsigned char>(a[i]);
			const unsigned char y = b[i] == ' ' ? '_' : static_cast<unsigned char>(b[i]);
			if(x != y) {
				return x < y;
			}
		}
		return a.size() < b.size();
	}
};

/** The engine's module state. Exposed for the actions, which read and stage through it. */
struct engine_state
{
	/** By name; one name keeps its handlers in insertion order. */
	std::multimap<std::string, event_handler, event_name_less> event_handlers;
	/** Staged by [event]; they join the table after the current event. */
	std::vector<event_handler> new_handlers;
	/** Staged by [set_menu_item]: (item id, new command). */
	std::vector<std::pair<std::string, std::unique_ptr<config>>> menu_item_command_changes;
	std::deque<queued_event> event_queue;
	/** Ids of the items that were used ("used_items" of saves). */
	std::set<std::string> used_items;
	/** Keys whose [event]s add_events added ("unit_kvl_ids" of saves). */
	std::set<std::string> unit_kvl_ids;
	/** Copies of the [event]s add_events added; the handlers view them. */
	std::vector<std::unique_ptr<config>> unit_type_event_configs;

	display_interface* screen = nullptr;
	gamemap* game_map = nullptr;
	unit_map* units = nullptr;
	std::vector<team>* teams = nullptr;
	game_state* state_of_game = nullptr;
	const game_data* game_data_ptr = nullptr;
	gamestatus* status_ptr = nullptr;

	/** How many pumps are running, one inside the other. */
	int pump_depth = 0;
	/** What an outermost pump may spend on actions and loop passes (tests lower it). */
	std::uint32_t pump_step_budget = max_pump_steps;
	/** What the outermost running pump may still spend. */
	std::uint32_t pump_steps_left = max_pump_steps;
	/** Set once they are spent: every action list and loop ends, until the outermost pump ends. */
	bool pump_budget_spent = false;
};

/** The module state (empty, all pointers null, before the first manager). */
engine_state& state();

/** A pump nested deeper than this drops the waiting events: handlers that raise each other cannot overflow the stack.
 */
constexpr int max_pump_depth = 100;

/** Counts one action or loop pass against the running pump's budget; false once it is spent. */
bool take_pump_step();
/** Counts @a steps at once (long texts are counted by their size); outside a pump, nothing. */
bool take_pump_steps(std::uint32_t steps);

/**
 * Installs the engine for one scenario and tears it down at its end: the
 * scenario's [event]s (viewed in @a scenario_cfg, which must outlive the
 * manager), "unit_kvl_ids", "used_items", the menu items' commands and the
 * pointers. @a screen may be null: events are then dropped. @a state must not
 * be null; it is also published as the variable repository.
 */
class manager
{
public:
	manager(const config& scenario_cfg, display_interface* screen, gamemap* map, unit_map* units,
		std::vector<team>* teams, game_state* state, gamestatus* status, const game_data* data);
	/** Drops the waiting events, the handlers, the staged handlers and commands; pointers but teams go null. */
	~manager();
	manager(const manager&) = delete;
	manager& operator=(const manager&) = delete;

private:
	variable_manager variable_manager_;
};

/**
 * What the calls below reach instead of the engine while a stand-in is
 * installed: tests of the rules record what is raised through one.
 */
class engine
{
public:
	virtual ~engine();
	/** Queues a copy of the event. */
	virtual void raise(const std::string& event, const entity_location& loc1, const entity_location& loc2,
		const config& data) = 0;
	/** Runs the queued events; true when a handler that ran reported true. */
	virtual bool pump() = 0;
	/** The game state the events work on, or null. */
	virtual game_state* state_of_game() const = 0;
	/** Adds the [event] nodes under @a id once; by default nothing. */
	virtual void add_events(const std::vector<config*>& events, const std::string& id)
	{
		(void)events;
		(void)id;
	}
};

/** Installs a stand-in engine for its lifetime and puts the previous one (or none) back. */
class engine_scope
{
public:
	explicit engine_scope(engine& e);
	~engine_scope();
	engine_scope(const engine_scope&) = delete;
	engine_scope& operator=(const engine_scope&) = delete;

private:
	engine* previous_;
};

/** Queues a copy of the event; dropped while no display is installed. */
void raise(const std::string& event, const entity_location& loc1, const entity_location& loc2, const config& data);
/**
 * Runs the waiting events until the queue is empty, front first, also those
 * raised meanwhile; true when a handler that ran reported true (met no
 * [allow_undo]). Nothing runs and false comes back while no display is installed.
 */
bool pump();
/** raise, then pump; returns what the pump returned. */
bool fire(const std::string& event, const entity_location& loc1, const entity_location& loc2, const config& data);
/** fire with the null locations and no data ("prestart", "start", turns). */
bool fire(const std::string& event);
/** Runs one handler for one event if its filters accept it; the interpreter's result, false when it did not run. */
bool process_event(event_handler& handler, const queued_event& ev);
/** Adds handlers for copies of @a events, once per @a key (a unit type id, "era_events"). */
void add_events(const std::vector<config*>& events, const std::string& key);
/** Writes the enabled handlers (but menu items'), "used_items", "unit_kvl_ids" and the item overlays into a save. */
void write_events(config& out);
/** Moves the staged handlers into the table, the last staged first. */
void commit_new_handlers();
/** Applies the staged menu-item commands, the last staged first (so the first staged stays). */
void commit_menu_item_commands();
/** The game state the events work on; null outside a scenario. */
game_state* get_state_of_game();

/** Whether the unit of @a u matches @a filter at its own hex. */
bool unit_matches_filter(const std::pair<map_location, unit>& u, const variable_config& filter);
/** The weapon filter of [special_filter]: "weapon" and [and], [or], [not]; false without a weapon. */
bool matches_special_filter(const config* weapon, const variable_config& filter);
/** The hexes the 1-based "x" and "y" range lists name. */
std::vector<map_location> config_locations(const variable_config& cfg);
/** The 0-based hex of "x" and "y", each @a default_x or @a default_y when it is no number (before the minus 1). */
map_location config_location(const variable_config& cfg, int default_x = -999, int default_y = -999);
/** Shows the collected deprecation notices in the chat area and on standard error, once each with its count. */
void show_deprecation_messages();

/**
 * Whether a condition holds: its [have_unit], [have_location] and [variable]
 * all hold, then [and], [or] and [not] in document order. Two or more [or]
 * and nothing else read, while @a backwards_compat, as "any of them".
 */
bool conditional_passed(const unit_map* units, const variable_config& cond, bool backwards_compat = true);
/** The plain conditions alone; clears @a compat when there is one. */
bool internal_conditional_passed(const unit_map* units, const variable_config& cond, bool& compat);

/**
 * The scenario menu items offered at @a hex, at most seven in the order of
 * their ids: [show_if] passes, [filter_location] matches the hex, and one
 * that needs a selection has one. While they are judged "unit" is bound to
 * the unit there; "x1" and "y1" are set to the hex and keep it.
 */
std::vector<kvl_menu_item*> offered_menu_items(game_state& state, const map_location& hex, const gamemap& map,
	const gamestatus& status, const unit_map& units);

} // namespace game_events
