/*
 * Queues named events and runs the handlers whose name and filters match them, all on one shared
 * engine_state. A manager fills that state for a scenario; raise appends to the queue, and pump
 * takes events off the front, publishes their hexes as variables and hands them to process_event.
 * Handlers and menu commands staged by actions enter the table after the current event, through
 * the two commit functions. Nesting depth and work are both bounded, and a pump that exceeds
 * either limit drops the waiting events. While an engine_scope lives, raise, pump, add_events and
 * get_state_of_game go to its engine instead.
 */
#include "scenario/game_events.hpp"

#include "base/lexical_cast.hpp"
#include "base/log.hpp"
#include "rules/display_interface.hpp"
#include "scenario/action_interpreter.hpp"
#include "scenario/engine_access.hpp"
#include "serialization/string_utils.hpp"
#include "sides/game_state.hpp"
#include "units/unit.hpp"
#include "units/unit_map.hpp"

#include <charconv>
#include <climits>
#include <optional>

namespace game_events {

namespace {

// Not owned. Null means that the calls work on the module state below.
engine* installed = nullptr;

engine_state& module_state()
{
	static engine_state st;
	return st;
}

// The set iterates in sorted order, so equal sets give equal text: b and a become "a,b", and an
// empty set becomes "". An item must not contain a comma, because insert_all splits there on
// loading.
std::string join(const std::set<std::string>& items)
{
	std::string res;
	for(const std::string& s : items) {
		if(!res.empty()) {
			res += ',';
		}
		res += s;
	}
	return res;
}

// Adds to what is already in the set; duplicates collapse, so "a, b,,a" adds just a and b.
void insert_all(std::set<std::string>& into, const translatable_string& list)
{
	for(std::string& s : utils::split(list.str(), ',', utils::REMOVE_EMPTY | utils::STRIP_SPACES)) {
		into.insert(std::move(s));
	}
}

void insert_handler(engine_state& st, const event_handler& h)
{
	// A multimap puts a new handler behind the ones already there under its name.
	st.event_handlers.emplace(h.name, h);
}

/** The menu item whose command @a cfg is, or null. */
const kvl_menu_item* menu_item_of(const game_state& state, const config* cfg)
{
	for(const auto& item : state.menu_items) {
		// Compares addresses, not contents: a menu item's handler views the command inside the
		// item itself, so identity tells it from an ordinary [event] with the same text.
		if(item.second && &item.second->command == cfg) {
			return item.second.get();
		}
	}
	return nullptr;
}

// Stands in when no unit map is installed, so that process_event can call find and end on a real
// map and simply meets no unit.
const unit_map& no_units()
{
	static const unit_map empty;
	return empty;
}

/** The deepest pump ran into the limit: nested pumps drop their events until the outermost one ends. */
bool pump_overflowed = false;

// Counts pump nesting by scope, so that every way out of pump, an exception included, lowers the
// depth again.
class pump_depth_guard
{
public:
	explicit pump_depth_guard(engine_state& st) : st_(st)
	{
		// Only the outermost pump refills the budget; nested ones go on spending what is left of
		// it.
		if(++st_.pump_depth == 1) {
			st_.pump_steps_left = st_.pump_step_budget;
			st_.pump_budget_spent = false;
		}
	}
	~pump_depth_guard()
	{
		if(--st_.pump_depth == 0) {
			pump_overflowed = false;
			if(st_.pump_budget_spent) {
				// Raised by the rules after the budget ran out: they belong to the stopped run.
				st_.event_queue.clear();
			}
			st_.pump_budget_spent = false;
			st_.pump_steps_left = st_.pump_step_budget;
		}
	}
	pump_depth_guard(const pump_depth_guard&) = delete;
	pump_depth_guard& operator=(const pump_depth_guard&) = delete;

private:
	engine_state& st_;
};

// Turns 0-based hexes into the 1-based numbers that event data uses: loc1 at (0, 4) gives x1 = "1"
// and y1 = "5".
void set_location_variables(game_state& state, const queued_event& ev)
{
	// Plain top-level names: written in place, as set_variable would, without resolving them.
	const auto put = [&](const char* name, int value) {
		// The longest int, "-2147483648", takes 11 characters. to_chars writes no terminator, so
		// the length comes from the end pointer.
		char buf[16];
		// Values near the int limits (hostile saves) must not overflow.
		const auto end = std::to_chars(buf, buf + sizeof buf, value == INT_MAX ? value : value + 1).ptr;
		state.variables[name] = translatable_string(std::string_view(buf, static_cast<std::size_t>(end - buf)));
	};
	put("x1", ev.loc1.x);
	put("y1", ev.loc1.y);
	put("x2", ev.loc2.x);
	put("y2", ev.loc2.y);
}

/** Whether the unit at @a u (may be end) passes every one of @a filters; a non-empty one marks it filtered. */
bool unit_filters_pass(const std::vector<variable_config>& filters, const unit_map& units, unit_map::const_iterator u,
	const map_location& loc, bool& filtered)
{
	if(filters.empty()) {
		return true;
	}
	// Even an empty filter demands that a unit stands there; only a handler without filters passes
	// on a bare hex.
	if(u == units.end()) {
		return false;
	}
	for(const variable_config& f : filters) {
		// Marked before matching. process_event checks the unit's identity only when a filter with
		// content has asked about the unit.
		if(!f.get_config().empty()) {
			filtered = true;
		}
		if(!u->second.matches_filter(f, loc, false)) {
			return false;
		}
	}
	return true;
}

/** Whether one of the [special_filter]-like children accepts the weapon; every non-empty one marks the unit. */
bool special_filters_pass(const std::vector<variable_config>& filters, bool unit_there, const config* weapon,
	bool& filtered)
{
	if(filters.empty()) {
		return true;
	}
	bool accepted = false;
	// One accepting filter is enough here, whereas unit_filters_pass needs all of them. The loop
	// still runs on after a match, because a later non-empty filter must set the mark too.
	for(const variable_config& f : filters) {
		if(!f.get_config().empty()) {
			filtered = true;
		}
		if(!accepted && unit_there && matches_special_filter(weapon, f)) {
			accepted = true;
		}
	}
	return accepted;
}

} // namespace

entity_location entity_location::from_unit(const std::pair<map_location, unit>& u)
{
	return entity_location(u.first, u.second.description());
}

bool entity_location::matches_unit(const unit& u) const
{
	// Units are told apart by description alone, so two units sharing one count as the same unit
	// here.
	return id == u.description();
}

// Views event_cfg without owning it; owned_ stays null.
event_handler::event_handler(const config& event_cfg) : event_handler(event_cfg, nullptr) {}

event_handler::event_handler(const config& event_cfg, std::shared_ptr<const config> owned)
	: name(event_cfg["name"].str())
	, first_time_only(utils::parse_bool(event_cfg["first_time_only"].str(), true))
	, cfg(&event_cfg)
	, owned_(std::move(owned))
{
}

// The copy is held by a shared_ptr, so copies of the handler, such as the one insert_handler puts
// into the table, share one config and their cfg pointers stay valid.
event_handler event_handler::owning_copy(const config& event_cfg)
{
	auto copy = std::make_shared<const config>(event_cfg);
	// The reference is taken before the move: within one call the pointer might be moved from
	// before it is dereferenced.
	const config& ref = *copy;
	return event_handler(ref, std::move(copy));
}

engine_state& state()
{
	return module_state();
}

bool take_pump_step()
{
	return take_pump_steps(1);
}

// A request larger than the remainder spends all of it: with 5 left, asking for 8 fails and leaves
// 0, so asking for 1 afterwards fails as well.
bool take_pump_steps(std::uint32_t steps)
{
	engine_state& st = module_state();
	if(st.pump_steps_left >= steps || st.pump_depth == 0) {
		// Outside a pump nothing is counted.
		st.pump_steps_left -= st.pump_depth == 0 ? 0 : steps;
		return true;
	}
	st.pump_steps_left = 0;
	// The flag limits the message and the clearing to the first failure in an outermost pump;
	// later requests just return false.
	if(!st.pump_budget_spent) {
		st.pump_budget_spent = true;
		ERR_LOG(lg::log_domain_engine) << "events ran more than " << st.pump_step_budget
									   << " actions and loop passes in one pump: stopping them, dropping "
									   << st.event_queue.size() << " waiting events\n";
		// The event being run is not affected, since pump has already moved it out of the queue.
		st.event_queue.clear();
	}
	return false;
}

manager::manager(const config& scenario_cfg, display_interface* screen, gamemap* map, unit_map* units,
	std::vector<team>* teams, game_state* state_of_game, gamestatus* status, const game_data* data)
	: variable_manager_(require(state_of_game, "state_of_game != NULL"))
{
	engine_state& st = module_state();
	// Scenario events go in before the menu commands, and handlers of one name run in insertion
	// order.
	for(const config* ev : scenario_cfg.get_children("event")) {
		insert_handler(st, event_handler(*ev));
	}
	// Loaded before any add_events call: a save already holds the events of these keys as plain
	// [event]s, and the keys keep them from being added twice.
	insert_all(st.unit_kvl_ids, scenario_cfg["unit_kvl_ids"]);

	st.teams = teams;
	st.state_of_game = state_of_game;
	st.screen = screen;
	st.game_map = map;
	st.units = units;
	st.game_data_ptr = data;
	st.status_ptr = status;

	// The destructor leaves this set alone, so items of an earlier scenario are removed here.
	st.used_items.clear();
	insert_all(st.used_items, scenario_cfg["used_items"]);

	std::size_t items = 0;
	for(const auto& item : state_of_game->menu_items) {
		if(item.second && !item.second->command.empty()) {
			// The handler views the command inside the item, so a command assigned there later
			// runs through this same handler.
			insert_handler(st, event_handler(item.second->command));
		}
		++items;
	}
	if(items > 0) {
		INF_LOG(lg::log_domain_engine) << items << " KVL menu items found, loaded.\n";
	}
}

manager::~manager()
{
	engine_state& st = module_state();
	st.event_queue.clear();
	// Handlers view configs in the scenario and in unit_type_event_configs, so they must go before
	// those configs do.
	st.event_handlers.clear();
	// Staged handlers and commands view configs of this scenario: the next
	// scenario must not commit them (an [endlevel] leaves them behind).
	st.new_handlers.clear();
	st.menu_item_command_changes.clear();

	// With a null screen, raise drops events and pump returns at once until the next manager is
	// built.
	st.screen = nullptr;
	st.game_map = nullptr;
	st.units = nullptr;
	st.game_data_ptr = nullptr;
	st.state_of_game = nullptr;
	st.status_ptr = nullptr;

	st.unit_type_event_configs.clear();
	// The keys must go together with their handlers, or add_events would skip the same unit types
	// in the next scenario.
	st.unit_kvl_ids.clear();
}

engine::~engine() = default;

// Scopes may nest, provided they end in reverse order: each one puts back the engine it found.
engine_scope::engine_scope(engine& e) : previous_(installed)
{
	installed = &e;
}

engine_scope::~engine_scope()
{
	installed = previous_;
}

void raise(const std::string& event, const entity_location& loc1, const entity_location& loc2, const config& data)
{
	if(installed != nullptr) {
		installed->raise(event, loc1, loc2, data);
		return;
	}
	engine_state& st = module_state();
	// Without a display nothing would pump the event, so it is dropped instead of waiting for a
	// later scenario.
	if(st.screen == nullptr) {
		return;
	}
	st.event_queue.emplace_back(event, loc1, loc2, data);
}

bool pump()
{
	if(installed != nullptr) {
		return installed->pump();
	}
	engine_state& st = module_state();
	if(st.screen == nullptr) {
		return false;
	}
	// Built before the limit check, so that this pump is included in the depth and is counted down
	// on the early return as well.
	const pump_depth_guard depth(st);
	// The 101st nested pump is the first to be refused. From then on nested pumps are refused at
	// any depth, which lets the chain unwind instead of climbing to the limit again; the outermost
	// pump keeps its loop.
	if(st.pump_depth > max_pump_depth || (pump_overflowed && st.pump_depth > 1)) {
		if(!pump_overflowed) {
			ERR_LOG(lg::log_domain_engine) << "events raise each other more than " << max_pump_depth
										   << " deep: dropping " << st.event_queue.size() << " waiting events\n";
		}
		pump_overflowed = true;
		st.event_queue.clear();
		return false;
	}

	bool result = false;
	while(!st.event_queue.empty() && !st.pump_budget_spent) {
		// Taken out first, so that events raised meanwhile go behind those waiting.
		const queued_event ev = std::move(st.event_queue.front());
		st.event_queue.pop_front();
		unit::clear_visibility_caches();

		// The range is fixed now; handlers of this name that a nested pump
		// commits land inside it (a multimap inserts behind equal keys).
		const auto range = st.event_handlers.equal_range(ev.name);
		// An event without handlers leaves x1, y1, x2 and y2 as they were.
		if(range.first != range.second) {
			if(st.state_of_game != nullptr) {
				set_location_variables(*st.state_of_game, ev);
			}
			for(auto i = range.first; i != range.second && !st.pump_budget_spent; ++i) {
				INF_LOG(lg::log_domain_engine) << "processing event '" << ev.name << "'\n";
				// Each handler gets its turn whatever the earlier ones reported; a single true
				// makes the pump return true.
				if(process_event(i->second, ev)) {
					result = true;
				}
			}
		}

		// Done after all handlers of the event: a handler staged by an [event] action in this pump
		// first answers a later event.
		commit_menu_item_commands();
		commit_new_handlers();

		// While the display is locked the notices stay in the stream and are shown after a later
		// event.
		if(st.screen != nullptr && !st.screen->update_locked()) {
			show_deprecation_messages();
		}
	}
	return result;
}

// Events already waiting run first, and they count too: the result may be true because of a
// handler for one of those.
bool fire(const std::string& event, const entity_location& loc1, const entity_location& loc2, const config& data)
{
	raise(event, loc1, loc2, data);
	return pump();
}

bool fire(const std::string& event)
{
	// The id is empty, so process_event makes no identity check for such events.
	const entity_location none(map_location::null_location);
	return fire(event, none, none, config());
}

// The filters are judged before anything runs, so an event they reject does not use up a
// first-time-only handler.
bool process_event(event_handler& handler, const queued_event& ev)
{
	if(handler.disabled) {
		return false;
	}
	engine_state& st = module_state();
	const unit_map& units = st.units != nullptr ? *st.units : no_units();
	const auto unit1 = units.find(ev.loc1);
	const auto unit2 = units.find(ev.loc2);

	// Written only when a name first reaches them; the old values come back at the end.
	std::optional<scoped_xy_unit> unit_var, second_unit_var;
	// Bound before the filters are judged, so that they can refer to both units. The bindings end
	// on every return path.
	if(variable_repository() != nullptr) {
		unit_var.emplace("unit", ev.loc1, units);
		second_unit_var.emplace("second_unit", ev.loc2, units);
	}

	const config& body = handler.cfg.get_config();
	bool filtered1 = false;
	bool filtered2 = false;
	if(!unit_filters_pass(handler.cfg.get_children("filter"), units, unit1, ev.loc1, filtered1)) {
		return false;
	}
	// An event without weapon data in [first] fails any handler with a [special_filter], even an
	// empty one.
	if(!special_filters_pass(handler.cfg.get_children("special_filter"), unit1 != units.end(), ev.data.child("first"),
		   filtered1)) {
		return false;
	}
	if(!unit_filters_pass(handler.cfg.get_children("filter_second"), units, unit2, ev.loc2, filtered2)) {
		return false;
	}
	if(!special_filters_pass(handler.cfg.get_children("special_filter_second"), unit2 != units.end(),
		   ev.data.child("second"), filtered2)) {
		return false;
	}
	// An event raised for a unit that has since been replaced at its hex does not pass a unit filter.
	if(!ev.loc1.id.empty() && filtered1 && (unit1 == units.end() || !ev.loc1.matches_unit(unit1->second))) {
		return false;
	}
	if(!ev.loc2.id.empty() && filtered2 && (unit2 == units.end() || !ev.loc2.matches_unit(unit2->second))) {
		return false;
	}

	bool result;
	if(st.state_of_game != nullptr && menu_item_of(*st.state_of_game, &body) != nullptr) {
		// A menu item's command may be replaced while it runs (a nested pump
		// commits a [set_menu_item]): run a copy, keep the flags.
		const config snapshot = body;
		event_handler running = handler;
		// Until this line the copy still views the live command, whose contents may change during
		// the run.
		running.cfg = variable_config(&snapshot);
		result = handle_event_command(running, ev, variable_config());
		// Merged, not assigned: a nested run of the same handler may have set a flag on the
		// original meanwhile.
		handler.disabled = handler.disabled || running.disabled;
		handler.rebuild_screen = handler.rebuild_screen || running.rebuild_screen;
	} else {
		result = handle_event_command(handler, ev, variable_config());
	}

	// Reached only when a handler's filters passed. offered_menu_items reads this hex for items
	// that need a selection.
	if(ev.name == "select" && st.state_of_game != nullptr) {
		st.state_of_game->last_selected = ev.loc1;
	}
	if(handler.rebuild_screen) {
		// Cleared before redrawing, so that the next run redraws only if an action asks for it
		// again.
		handler.rebuild_screen = false;
		if(st.screen != nullptr) {
			st.screen->rebuild_minimap();
			st.screen->invalidate_all();
			st.screen->rebuild_all();
		}
	}
	return result;
}

void add_events(const std::vector<config*>& events, const std::string& key)
{
	if(installed != nullptr) {
		installed->add_events(events, key);
		return;
	}
	engine_state& st = module_state();
	// Inserting also records the key, even with an empty list of events; a second call with the
	// same key returns here.
	if(!st.unit_kvl_ids.insert(key).second) {
		return;
	}
	for(const config* ev : events) {
		// Each copy has its own allocation, so its address, which the handler keeps, survives
		// growth of the vector.
		st.unit_type_event_configs.push_back(std::make_unique<config>(*ev));
		insert_handler(st, event_handler(*st.unit_type_event_configs.back()));
	}
}

void write_events(config& out)
{
	engine_state& st = module_state();
	for(const auto& entry : st.event_handlers) {
		const event_handler& h = entry.second;
		// A first-time-only handler that has run is left out of the save and so does not come back
		// on loading.
		if(h.disabled) {
			continue;
		}
		const game_state& gs = require(st.state_of_game, "state_of_game != NULL");
		// A menu item's command is saved with its item.
		if(menu_item_of(gs, &h.cfg.get_config()) != nullptr) {
			continue;
		}
		// Handlers of one name are written in table order, so they run in the same order after
		// loading.
		out.add_child("event", h.cfg.get_config());
	}
	out["used_items"] = join(st.used_items);
	out["unit_kvl_ids"] = join(st.unit_kvl_ids);
	if(st.screen != nullptr) {
		st.screen->write_overlays(out);
	}
}

void commit_new_handlers()
{
	engine_state& st = module_state();
	while(!st.new_handlers.empty()) {
		// Taken from the back: if A and then B were staged for one name, B enters the table first
		// and runs before A.
		insert_handler(st, st.new_handlers.back());
		INF_LOG(lg::log_domain_engine) << "spawning new handler for event " << st.new_handlers.back().name << "\n";
		st.new_handlers.pop_back();
	}
}

void commit_menu_item_commands()
{
	engine_state& st = module_state();
	while(!st.menu_item_command_changes.empty()) {
		auto& change = st.menu_item_command_changes.back();
		if(st.state_of_game == nullptr) {
			st.menu_item_command_changes.clear();
			return;
		}
		// An unknown id creates an empty slot, which is filled just below.
		std::unique_ptr<kvl_menu_item>& slot = st.state_of_game->menu_items[change.first];
		if(!slot) {
			slot = std::make_unique<kvl_menu_item>(change.first);
		}
		kvl_menu_item& item = *slot;
		// Must be read before the assignment, because it tells whether the table already has a
		// handler for this command.
		const bool had_command = !item.command.empty();
		// Assigned in place: the config keeps its address, which the handler in the table still
		// views.
		item.command = *change.second;
		if(!item.command.empty()) {
			item.command["name"] = item.event_name;
			item.command["first_time_only"] = "no";
			if(!had_command) {
				insert_handler(st, event_handler(item.command));
			}
			// Otherwise the item's handler views this very config and runs the new actions.
		} else if(had_command) {
			// The handler stays in the table, so an emptied command becomes a harmless one with
			// only [allow_undo]. It then counts as present, and setting a new command later adds
			// no second handler.
			item.command["name"] = item.event_name;
			item.command["first_time_only"] = "no";
			item.command.add_child("allow_undo");
		}
		INF_LOG(lg::log_domain_engine) << "setting command for " << item.event_name << "\n";
		INF_LOG(lg::log_domain_engine) << *change.second;
		st.menu_item_command_changes.pop_back();
	}
}

game_state* get_state_of_game()
{
	if(installed != nullptr) {
		return installed->state_of_game();
	}
	return module_state().state_of_game;
}

bool unit_matches_filter(const std::pair<map_location, unit>& u, const variable_config& filter)
{
	return u.second.matches_filter(filter, u.first, false);
}

bool matches_special_filter(const config* weapon, const variable_config& filter)
{
	if(weapon == nullptr) {
		return false;
	}
	const std::string wanted = filter["weapon"].str();
	// An empty "weapon" accepts any weapon. The children then adjust the result in document order:
	// for a bow, weapon=sword with [or] weapon=bow and then [not] weapon=bow goes false, true,
	// false.
	bool match = wanted.empty() || (*weapon)["weapon"].str() == wanted;
	for(const auto& child : filter.get_config().all_children()) {
		const variable_config sub(&child.cfg);
		if(child.key == "and") {
			if(match && !matches_special_filter(weapon, sub)) {
				match = false;
			}
		} else if(child.key == "or") {
			if(!match && matches_special_filter(weapon, sub)) {
				match = true;
			}
		} else if(child.key == "not") {
			if(match && matches_special_filter(weapon, sub)) {
				match = false;
			}
		}
	}
	return match;
}

std::vector<map_location> config_locations(const variable_config& cfg)
{
	return parse_location_range(cfg["x"].str(), cfg["y"].str(), nullptr);
}

map_location config_location(const variable_config& cfg, int default_x, int default_y)
{
	// Data coordinates are 1-based; the lowest int has no 0-based neighbour.
	const auto zero_based = [](int v) { return v == INT_MIN ? v : v - 1; };
	// x=5, y=3 gives the hex (4, 2); a missing x with the default -999 gives -1000.
	const int x = lexical_cast_default<int>(cfg["x"].str(), default_x);
	const int y = lexical_cast_default<int>(cfg["y"].str(), default_y);
	return map_location(zero_based(x), zero_based(y));
}

void show_deprecation_messages()
{
	std::stringstream& stream = lg::kvl_warning_stream();
	if(stream.rdbuf()->in_avail() <= 0) {
		// Resets any end-of-file state, so that later notices can still be written.
		stream.clear();
		return;
	}
	// Groups equal lines and orders them by text, not by arrival.
	std::map<std::string, int> counts;
	std::string line;
	while(std::getline(stream, line)) {
		if(stream.eof()) {
			break; // no line break after it: not a whole line
		}
		if(!line.empty()) {
			++counts[line];
		}
	}
	// Start afresh, so that the text read does not pile up over a game.
	stream.str(std::string());
	// Reading to the end set the failure bits; left set, they would make every later write to the
	// stream do nothing.
	stream.clear();

	display_interface* screen = module_state().screen;
	for(const auto& entry : counts) {
		std::string message = entry.first;
		// A notice found three times is shown once with " (3)" behind it.
		if(entry.second > 1) {
			message += " (" + std::to_string(entry.second) + ")";
		}
		if(screen != nullptr) {
			screen->add_chat_message(lg::wall_time(), "Deprecated KVL found", 0, message,
				display_interface::MESSAGE_PUBLIC, false);
		}
		// Written even without a display, so the notice is not lost.
		lg::write_log_text("Deprecated KVL found: " + message + "\n");
	}
}

} // namespace game_events
