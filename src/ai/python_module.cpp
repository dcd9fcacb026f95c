// The game module korvane: its functions, its unit handles and its creation.

#include "ai/python_module.hpp"

#include "ai/python_ai.hpp"
#include "ai/python_interpreter.hpp"
#include "ai/python_variables.hpp"
#include "base/game_config.hpp"
#include "map/map.hpp"
#include "rules/battle_context.hpp"
#include "sides/team.hpp"
#include "units/unit_map.hpp"

#include <map>
#include <memory>

namespace korvane_python {

// Gives the game data of the AI now playing. It dereferences python_ai::running() without a check,
// so a caller must first have seen running_ai() or current_turn() succeed.
ai_interface::info& game()
{
	return python_ai::running()->get_info();
}

// Sides count from 1 and the vector from 0: side 1 is teams[0], side 3 is teams[2]. Like game(),
// it needs a running AI.
team& own_team()
{
	return game().teams[static_cast<std::size_t>(game().team_num - 1)];
}

// Appends a new reference and gives it up in every case, since PyList_Append takes a reference of
// its own. On failure, a null item included, the list is released as well, so the caller must
// return nullptr at once and not touch the list again.
bool append_stolen(PyObject* list, PyObject* item)
{
	if(item == nullptr || PyList_Append(list, item) != 0) {
		Py_XDECREF(item);
		Py_DECREF(list);
		return false;
	}
	Py_DECREF(item);
	return true;
}

// Takes over the references to key and value, either of which may be null from a failed
// constructor; that counts as failure. On failure the dict is released too, so a caller can build
// both objects inside the call and has nothing left to free.
bool set_stolen(PyObject* dict, PyObject* key, PyObject* value)
{
	const int rc = key != nullptr && value != nullptr ? PyDict_SetItem(dict, key, value) : -1;
	Py_XDECREF(key);
	Py_XDECREF(value);
	if(rc != 0) {
		Py_DECREF(dict);
		return false;
	}
	return true;
}

// Joins two new references into a tuple. If either is null the other is released and null is
// returned, with the Python error of the failed construction still set.
PyObject* stolen_pair(PyObject* a, PyObject* b)
{
	if(a == nullptr || b == nullptr) {
		Py_XDECREF(a);
		Py_XDECREF(b);
		return nullptr;
	}
	// "N" hands the references over to the tuple, where "O" would add one to each and leak both
	// objects.
	return Py_BuildValue("(NN)", a, b);
}

namespace {

// Turns a multimap of location pairs into a dict of lists: the entries (A, B), (A, C), (D, B)
// become {A: [B, C], D: [B]}. Every location is a new Python object, so grouping rests on the
// location type's equality and hash, not on object identity. Returns a new reference, or null with
// a Python error set.
PyObject* move_map_dict(const ai_interface::move_map& moves)
{
	PyObject* dict = PyDict_New();
	if(dict == nullptr) {
		return nullptr;
	}
	for(const auto& entry : moves) {
		PyObject* key = new_location(entry.first);
		PyObject* value = new_location(entry.second);
		if(key == nullptr || value == nullptr) {
			Py_XDECREF(key);
			Py_XDECREF(value);
			Py_DECREF(dict);
			return nullptr;
		}
		// Equal keys share one list, their values in map order.
		PyObject* list = PyDict_GetItemWithError(dict, key);
		// Stays 0 while all is well; -1 means a Python error is set. Collecting the result here
		// lets key and value be released in one place on both paths.
		int rc = 0;
		if(list == nullptr) {
			// A null from the lookup means either a missing key or a failed hash or comparison;
			// only the error indicator tells them apart.
			if(PyErr_Occurred()) {
				rc = -1;
			} else {
				list = PyList_New(0);
				rc = list != nullptr ? PyDict_SetItem(dict, key, list) : -1;
				// The dict now holds the list, so the pointer stays usable for the append below as
				// a borrowed reference, just like one found by the lookup. If the insertion failed
				// the list is gone, but then rc keeps it from being used.
				Py_XDECREF(list);
			}
		}
		if(rc == 0) {
			rc = PyList_Append(list, value);
		}
		Py_DECREF(key);
		Py_DECREF(value);
		if(rc != 0) {
			Py_DECREF(dict);
			return nullptr;
		}
	}
	return dict;
}

// The twenty functions, in the order of the module's table.

PyObject* log_message(PyObject*, PyObject* args)
{
	// The text points into the string object held by args, so it is good only for the length of
	// this call. In this check, as in the other functions, a bad argument or a missing AI has
	// already set the Python error that the null return reports.
	const char* text = nullptr;
	if(!PyArg_ParseTuple(args, "s", &text) || running_ai() == nullptr) {
		return nullptr;
	}
	return guarded([&]() {
		python_ai::running()->log_message(text);
		Py_RETURN_NONE;
	});
}

// Builds a fresh dict of every unit on the map, whatever its side. The values carry a unit's
// record id and not its address, so an object the script keeps does not dangle when the unit dies.
PyObject* get_units(PyObject*, PyObject* args)
{
	if(!PyArg_ParseTuple(args, "") || running_ai() == nullptr) {
		return nullptr;
	}
	return guarded([]() -> PyObject* {
		PyObject* dict = PyDict_New();
		if(dict == nullptr) {
			Py_RETURN_NONE;
		}
		for(unit_map::const_iterator u = game().units.begin(); u != game().units.end(); ++u) {
			if(!set_stolen(dict, new_location(u->first), new_unit(u.get()))) {
				return nullptr;
			}
		}
		return dict;
	});
}

// Coordinates count from 0, so on a map 20 hexes wide x runs from 0 to 19. A position off the map
// gives None rather than an error.
PyObject* get_location(PyObject*, PyObject* args)
{
	int x = 0;
	int y = 0;
	if(!PyArg_ParseTuple(args, "ii", &x, &y) || running_ai() == nullptr) {
		return nullptr;
	}
	const gamemap& map = game().map;
	if(x < 0 || y < 0 || x >= map.width() || y >= map.height()) {
		Py_RETURN_NONE;
	}
	return new_location(map_location(x, y));
}

PyObject* get_map(PyObject*, PyObject* args)
{
	if(!PyArg_ParseTuple(args, "") || running_ai() == nullptr) {
		return nullptr;
	}
	return new_gamemap();
}

PyObject* get_teams(PyObject*, PyObject* args)
{
	if(!PyArg_ParseTuple(args, "") || running_ai() == nullptr) {
		return nullptr;
	}
	PyObject* list = PyList_New(0);
	// The null test in the loop condition covers a failed PyList_New: the loop is skipped and the
	// null list is returned with its error set.
	for(std::size_t i = 0; list != nullptr && i < game().teams.size(); ++i) {
		if(!append_stolen(list, new_team(i))) {
			return nullptr;
		}
	}
	return list;
}

PyObject* get_current_team(PyObject*, PyObject*)
{
	if(running_ai() == nullptr) {
		return nullptr;
	}
	return new_team(static_cast<std::size_t>(game().team_num - 1));
}

// This and the next three functions copy a map the AI holds into new Python objects at each call.
// A script may change the dict without touching the game, but a dict fetched before a move, an
// attack or a recruitment does not follow the recalculation done afterwards and must be fetched
// again.
PyObject* get_destinations_by_unit(PyObject*, PyObject*)
{
	python_ai* ai = running_ai();
	return ai != nullptr ? move_map_dict(ai->destinations_by_unit) : nullptr;
}

PyObject* get_units_by_destination(PyObject*, PyObject*)
{
	python_ai* ai = running_ai();
	return ai != nullptr ? move_map_dict(ai->units_by_destination) : nullptr;
}

PyObject* get_enemy_destinations_by_unit(PyObject*, PyObject*)
{
	python_ai* ai = running_ai();
	return ai != nullptr ? move_map_dict(ai->enemy_destinations_by_unit) : nullptr;
}

PyObject* get_enemy_units_by_destination(PyObject*, PyObject*)
{
	python_ai* ai = running_ai();
	return ai != nullptr ? move_map_dict(ai->enemy_units_by_destination) : nullptr;
}

// Parses two location objects, and an int when extra is given; the format must match that choice.
// "O!" refuses objects of another type and yields borrowed references, so the values are copied
// out. With an optional int left out, extra keeps the value its caller put there.
bool two_locations(PyObject* args, const char* format, map_location& a, map_location& b, int* extra = nullptr)
{
	PyObject* first = nullptr;
	PyObject* second = nullptr;
	const bool ok = extra != nullptr
						? PyArg_ParseTuple(args, format, location_type(), &first, location_type(), &second, extra)
						: PyArg_ParseTuple(args, format, location_type(), &first, location_type(), &second);
	if(!ok) {
		return false;
	}
	a = location_of(first);
	b = location_of(second);
	return true;
}

/** Tells the scripted AI's listener that a call acted: a child sends on what was done. */
PyObject* acted(PyObject* result)
{
	// The guarded call is evaluated as the argument, so its changes are finished before the
	// listener runs. The listener also runs after a refused call that returned None, or one that
	// failed, and so cannot take a call as proof that something changed.
	if(python_ai::after_action) {
		python_ai::after_action();
	}
	return result;
}

PyObject* move_unit(PyObject*, PyObject* args)
{
	map_location from, to;
	if(!two_locations(args, "O!O!", from, to) || running_ai() == nullptr) {
		return nullptr;
	}
	return acted(guarded([&]() -> PyObject* {
		python_ai* ai = python_ai::running();
		// Only the moves the side's own units can make this turn.
		bool possible = false;
		// The map has one entry for each destination, so all entries under the unit's hex are
		// searched. A hex without a movable unit has an empty range and ends in None.
		const auto range = ai->destinations_by_unit.equal_range(from);
		for(auto it = range.first; it != range.second; ++it) {
			possible = possible || it->second == to;
		}
		if(!possible) {
			Py_RETURN_NONE;
		}
		// The hex reached is what the script gets back, and it need not be the one asked for.
		const map_location end = ai->move_unit(from, to, ai->possible_moves);
		PyObject* result = new_location(end);
		// The move changed what units can reach, and the next move_unit checks against these maps.
		recalculate_move_maps();
		return result;
	}));
}

PyObject* attack_unit(PyObject*, PyObject* args)
{
	map_location attacker, defender;
	int weapon = -1;
	if(!two_locations(args, "O!O!|i", attacker, defender, &weapon) || running_ai() == nullptr) {
		return nullptr;
	}
	// A refused attack returns None and raises nothing, whether the hexes are apart, one is empty,
	// the sides are wrong or the weapon does not exist. The checks run in this order because the
	// later ones read the units found by the first.
	return acted(guarded([&]() -> PyObject* {
		ai_interface::info& g = game();
		const auto a = g.units.find(attacker);
		const auto d = g.units.find(defender);
		if(!hexes_adjacent(attacker, defender) || a == g.units.end() || d == g.units.end()) {
			Py_RETURN_NONE;
		}
		// The side attacks with its own units and only its enemies, as a replay of
		// the recorded attack would insist.
		if(a->second.side() != g.team_num || !own_team().is_enemy(d->second.side())) {
			Py_RETURN_NONE;
		}
		// With two attacks the script may pass 0 or 1, or -1 to leave the choice to the battle
		// calculation; -2 and 2 are refused.
		if(weapon < -1 || weapon >= static_cast<int>(a->second.attacks().size())) {
			Py_RETURN_NONE;
		}
		int att_weapon = -1;
		int def_weapon = -1;
		{
			// Settles the weapons of both sides before the fight. The numbers are copied out and
			// the context is destroyed at the end of the block, before the attack can alter the
			// units it was computed from.
			battle_context bc(g.map, g.teams, g.units, g.state, g.gameinfo, attacker, defender, weapon, -1, 0.0,
				nullptr);
			att_weapon = bc.get_attacker_stats().attack_num;
			def_weapon = bc.get_defender_stats().attack_num;
		}
		// A negative number means that no weapon was settled on for the attacker, so there is
		// nothing to fight with.
		if(att_weapon < 0) {
			Py_RETURN_NONE;
		}
		python_ai* ai = python_ai::running();
		try {
			ai->attack_enemy(attacker, defender, att_weapon, def_weapon);
		} catch(...) {
			// An attack can throw after it has already changed the board, for instance when it
			// ends the scenario, so the maps are brought up to date before the exception goes on.
			recalculate_move_maps();
			throw;
		}
		recalculate_move_maps();
		Py_RETURN_NONE;
	}));
}

PyObject* get_adjacent_tiles(PyObject*, PyObject* args)
{
	PyObject* o = nullptr;
	if(!PyArg_ParseTuple(args, "O!", location_type(), &o) || running_ai() == nullptr) {
		return nullptr;
	}
	const gamemap& map = game().map;
	map_location around[6];
	hex_neighbours(location_of(o), around);
	PyObject* list = PyList_New(0);
	// All six neighbours are computed and those off the map left out, so a hex at the border
	// yields a shorter list.
	for(int i = 0; list != nullptr && i < 6; ++i) {
		if(!around[i].valid(map.width(), map.height())) {
			continue;
		}
		if(!append_stolen(list, new_location(around[i]))) {
			return nullptr;
		}
	}
	return list;
}

PyObject* recruit_unit(PyObject*, PyObject* args)
{
	const char* type = nullptr;
	PyObject* where = nullptr;
	if(!PyArg_ParseTuple(args, "sO!", &type, location_type(), &where) || running_ai() == nullptr) {
		return nullptr;
	}
	const map_location loc = location_of(where);
	return acted(guarded([&]() -> PyObject* {
		bool done = false;
		try {
			done = python_ai::running()->recruit(type, loc);
		} catch(...) {
			// As in attack_unit, the maps are refreshed on the way out of a throw too, since the
			// board may already have changed.
			recalculate_move_maps();
			throw;
		}
		recalculate_move_maps();
		return py_bool(done);
	}));
}

PyObject* get_gamestatus(PyObject*, PyObject* args)
{
	if(!PyArg_ParseTuple(args, "") || running_ai() == nullptr) {
		return nullptr;
	}
	return new_gamestatus();
}

PyObject* set_variable(PyObject*, PyObject* args)
{
	const char* name = nullptr;
	PyObject* value = nullptr;
	if(!PyArg_ParseTuple(args, "sO", &name, &value) || running_ai() == nullptr) {
		return nullptr;
	}
	// Unlike get_variable, which answers None to a bad name, storing under one is an error: the
	// value would otherwise be lost without the script noticing.
	if(!valid_python_variable_name(name)) {
		PyErr_Format(PyExc_ValueError, "a variable name holds 1 to %zu letters, digits and '_'",
			python_variable_max_name);
		return nullptr;
	}
	std::string text;
	if(!encode_python_variable(value, text)) {
		return nullptr;
	}
	// The new value goes into a copy of the side's memory, which replaces the old one only once
	// the whole is known to fit. A value too large therefore leaves all the stored variables as
	// they were. The size is judged with the new value in place, so overwriting a long value with
	// a short one can make room.
	return acted(guarded([&]() {
		team& side = own_team();
		config memory = side.ai_memory();
		memory[name] = text;
		if(!python_memory_fits(memory)) {
			PyErr_Format(PyExc_ValueError, "the stored variables would be longer than %zu bytes",
				python_memory_max_bytes);
			// The cast keeps the lambda's return type: a bare nullptr would not agree with the
			// PyObject* that Py_RETURN_NONE returns.
			return static_cast<PyObject*>(nullptr);
		}
		side.set_ai_memory(memory);
		Py_RETURN_NONE;
	}));
}

PyObject* get_variable(PyObject*, PyObject* args)
{
	const char* name = nullptr;
	if(!PyArg_ParseTuple(args, "s", &name) || running_ai() == nullptr) {
		return nullptr;
	}
	if(!valid_python_variable_name(name)) {
		Py_RETURN_NONE;
	}
	const std::string text = own_team().ai_memory()[name].str();
	// An absent variable reads as empty text, which is why this counts as not set.
	if(text.empty()) {
		Py_RETURN_NONE;
	}
	return decode_python_variable(text);
}

// Needs no running AI, unlike the other functions here, so it also works outside a turn.
PyObject* get_version(PyObject*, PyObject* args)
{
	if(!PyArg_ParseTuple(args, "")) {
		return nullptr;
	}
	return PyUnicode_FromString(game_config::version.c_str());
}

PyObject* raise_user_interact(PyObject*, PyObject* args)
{
	if(!PyArg_ParseTuple(args, "") || running_ai() == nullptr) {
		return nullptr;
	}
	return guarded([]() {
		python_ai::running()->raise_user_interact();
		Py_RETURN_NONE;
	});
}

// Answers "what could the enemy do if this unit stood there" by changing the real unit map for a
// moment, computing the moves and putting everything back. The AI's own move maps are not touched;
// the results go into local ones.
PyObject* test_move(PyObject*, PyObject* args)
{
	PyObject* first = nullptr;
	PyObject* second = nullptr;
	if(!PyArg_ParseTuple(args, "O!|O!", location_type(), &first, location_type(), &second) || running_ai() == nullptr) {
		return nullptr;
	}
	const map_location from = location_of(first);
	const map_location to = second != nullptr ? location_of(second) : map_location();
	return guarded([&]() -> PyObject* {
		python_ai* ai = python_ai::running();
		// Staying in place changes nothing, so the maps already at hand are the answer. It also
		// keeps equal hexes away from the code below, which takes the units of both hexes out
		// separately.
		if(from == to) {
			PyObject* a = move_map_dict(ai->enemy_destinations_by_unit);
			return stolen_pair(a, a != nullptr ? move_map_dict(ai->enemy_units_by_destination) : nullptr);
		}
		unit_map& units = game().units;
		if(units.count(from) == 0) {
			Py_RETURN_NONE;
		}
		ai_interface::move_map dst_by_unit, unit_by_dst;
		ai_interface::possible_moves moves;
		{
			// The same records come back, so the script's unit objects stay valid.
			std::unique_ptr<unit_pair> at_to = units.extract(to);
			// Held outside the map while a copy of the unit stands on the target hex; the original
			// itself is never altered.
			std::unique_ptr<unit_pair> moving = units.extract(from);
			// Undoes the change when the block is left, by an exception from the calculation too;
			// otherwise the game would go on with a displaced unit.
			struct restore
			{
				unit_map& units;
				std::unique_ptr<unit_pair>& moving;
				std::unique_ptr<unit_pair>& at_to;
				const map_location& to;
				~restore()
				{
					// The copy must go first to free the hex for its former occupant. With A on
					// (3,4) tried on (5,6), where B stands: the copy of A is erased from (5,6), A
					// returns to (3,4), then B to (5,6).
					units.erase(to);
					units.insert(std::move(moving));
					if(at_to) {
						units.insert(std::move(at_to));
					}
				}
			} guard{units, moving, at_to, to};
			units.insert(std::make_unique<unit_pair>(to, moving->second));
			ai->calculate_moves(units, moves, dst_by_unit, unit_by_dst, true, false, nullptr, false);
		}
		PyObject* a = move_map_dict(dst_by_unit);
		// The second dict is built only if the first succeeded, so no further Python objects are
		// made while an error is pending.
		return stolen_pair(a, a != nullptr ? move_map_dict(unit_by_dst) : nullptr);
	});
}

const char same_destinations_doc[] =
	"Returns: moves\nReturns a dictionary. Keys are korvane.location objects pointing to player's units, values are "
	"lists of possible destinations for this unit.";

// Python keeps pointers into this table and the definition below, so both must live as long as the
// interpreter. The row of nulls ends the table and must stay last.
PyMethodDef functions[] = {{"log_message", log_message, METH_VARARGS,
							   "Parameters: string\nLogs a message, displayed as a chat message, if debug is enabled."},
	{"get_units", get_units, METH_VARARGS, "Returns: units\nReturns a dictionary containing (location, unit) pairs."},
	{"get_location", get_location, METH_VARARGS,
		"Parameters: x, y\nReturns: location\nReturns a korvane.location object pointing to position (x, y) on the "
		"map."},
	{"get_map", get_map, METH_VARARGS, "Returns: map\nReturns a korvane.gamemap object representing the current map."},
	{"get_teams", get_teams, METH_VARARGS,
		"Returns: teams\nReturns a list containing korvane.team objects, representing the current teams in the "
		"game."},
	{"get_current_team", get_current_team, METH_VARARGS,
		"Returns: team\nReturns a korvane.team object representing the current team."},
	{"get_destinations_by_unit", get_destinations_by_unit, METH_VARARGS, same_destinations_doc},
	{"get_units_by_destination", get_units_by_destination, METH_VARARGS,
		"Returns: moves\nReturns a dictionary. Keys are korvane.location objects pointing to positions the player's "
		"units can reach, values are lists of locations where units that can reach this position are."},
	{"get_enemy_destinations_by_unit", get_enemy_destinations_by_unit, METH_VARARGS, same_destinations_doc},
	{"get_enemy_units_by_destination", get_enemy_units_by_destination, METH_VARARGS,
		"Returns: moves\nReturns a dictionary. Keys are korvane.location objects pointing to positions the enemie's "
		"units can reach, values are lists of locations where units that can reach this position are."},
	{"move_unit", move_unit, METH_VARARGS,
		"Parameters: location from, location to\nReturns: new_position\nMoves the unit on 'from' to the location "
		"specified by 'to', and returns a korvane.location object representing the position the unit was moved to."},
	{"attack_unit", attack_unit, METH_VARARGS,
		"Parameters: location attacker, location defender, int weapon = -1\nUnit at position 'attacker' attacks unit "
		"at position 'defender' with weapon 'weapon'. The weapon parameter is optional, and the same weapon which "
		"would be highlighted for a human player is used if it is omitted."},
	{"get_adjacent_tiles", get_adjacent_tiles, METH_VARARGS,
		"Parameters: location\nReturns: positions\nReturns a list of korvane.location representing tiles adjacent to "
		"the specified location."},
	{"recruit_unit", recruit_unit, METH_VARARGS,
		"Parameters: string name, location where\nReturns: result\nRecruits the unit of type 'name', at the location "
		"'where'. Returns 1 on success, 0 on failure."},
	{"get_gamestatus", get_gamestatus, METH_VARARGS,
		"Returns: status\nReturns a korvane.gamestatus object representing the current game status."},
	{"set_variable", set_variable, METH_VARARGS,
		"Parameters: variable, value\nSets a persistent variable 'variable' to 'value'. This can be used to make the "
		"AI save strings (and other python values which can be marshalled) over multiple turns."},
	{"get_variable", get_variable, METH_VARARGS,
		"Parameters: variable\nReturns: value\nRetrieves a persistent variable 'variable' from the AI, which has "
		"previously been set with set_variable - or None if it can't be found."},
	{"get_version", get_version, METH_VARARGS, "Returns a string containing current Korvane version"},
	{"raise_user_interact", raise_user_interact, METH_VARARGS,
		"Function which should be called frequently to allow the user to interact with the interface.\nThis function "
		"will make sure that interaction doesn't occur too often, so there is no problem with calling it very "
		"regularly."},
	{"test_move", test_move, METH_VARARGS,
		"Parameters: from location, to location (optional)\nReturns: (enemy_destinations_by_unit, "
		"enemy_units_by_destination) or None\nReturns two dictionaries, representing the possible enemy moves if the "
		"unit were to move from 'from location' to 'test location'. If 'to location' is not given, it returns the "
		"possible enemy moves ignoring this unit. The results will be the same as if "
		"korvane.get_enemy_destinations_by_unit() and korvane.get_enemy_units_by_destination() were called after "
		"actually performing the move.\nReturns None if there is no unit at 'from location'."},
	{nullptr, nullptr, 0, nullptr}};

// The -1 says that the module keeps its state in globals, so it cannot be set up separately for
// several interpreters.
PyModuleDef module_definition = {PyModuleDef_HEAD_INIT, "korvane",
	"This is the korvane AI module. The python script will be executed once for each turn of the side with the "
	"python AI using the script.",
	-1, functions, nullptr, nullptr, nullptr, nullptr};

// Set only once the module is fully installed, so a failed initialization can be tried again.
bool module_ready = false;

} // namespace

// The gate for functions that need a turn in progress: null comes with a Python ValueError set, so
// a caller can simply return null.
python_ai* running_ai()
{
	python_ai* ai = python_ai::running();
	if(ai == nullptr) {
		PyErr_SetString(PyExc_ValueError, "no scripted AI is playing");
	}
	return ai;
}

// Guards objects that a script kept beyond its turn, for instance in an imported module, which
// stays loaded. An object made under serial 7 and used under serial 8 raises ValueError. False
// always comes with an error set.
bool current_turn(std::uint64_t serial)
{
	python_ai* ai = running_ai();
	if(ai == nullptr) {
		return false;
	}
	if(ai->turn_serial() != serial) {
		PyErr_SetString(PyExc_ValueError, "this korvane object belongs to an earlier turn");
		return false;
	}
	return true;
}

// Looks a handle up afresh by walking all units, so the cost grows with their number. Null means
// that the unit is no longer on the map; no Python error is set, and that is left to the caller.
// The pointer should not be held across a call that changes the units.
const unit_pair* unit_record(std::uint64_t handle)
{
	// Compared by record, never by hex: a moved unit is still itself, a new one on its hex is not.
	for(unit_map::const_iterator u = game().units.begin(); u != game().units.end(); ++u) {
		if(u->second.record_id() == handle) {
			return &u.get();
		}
	}
	return nullptr;
}

PyObject* new_unit(const unit_pair& record)
{
	return new_unit_object(record.second.record_id());
}

// Stores a copy of the exception with the running AI, a later one replacing an earlier one.
// Without a running AI it does nothing.
void keep_level_end(const end_level_exception& e)
{
	if(python_ai* ai = python_ai::running()) {
		ai->pending_level_end = e;
	}
}

} // namespace korvane_python

// Registers the module once; later calls return at once. Must come before a script's first "import
// korvane". Failures leave as python_error, with the Python error cleared so that it cannot
// surface in an unrelated call later.
void initialize_python_module()
{
	using namespace korvane_python;
	if(module_ready) {
		return;
	}
	// Has to come before any other Python call here, and does nothing if the interpreter already
	// runs.
	start_python_interpreter();
	PyObject* module = PyModule_Create(&module_definition);
	if(module == nullptr || !add_types(module)) {
		Py_XDECREF(module);
		PyErr_Clear();
		throw python_error("cannot create the korvane module");
	}
	// A built-in module: "import korvane" finds it without any file.
	PyObject* modules = PyImport_GetModuleDict();
	if(PyDict_SetItemString(modules, "korvane", module) != 0) {
		Py_DECREF(module);
		PyErr_Clear();
		throw python_error("cannot install the korvane module");
	}
	// The modules dict holds its own reference and keeps the module alive.
	Py_DECREF(module);
	module_ready = true;
}
