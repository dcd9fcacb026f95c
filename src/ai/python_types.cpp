// The seven types of the module korvane: thin views of the game's records.

#include "ai/python_module.hpp"

#include "ai/python_ai.hpp"
#include "map/astar.hpp"
#include "map/map.hpp"
#include "rules/attack_prediction.hpp"
#include "rules/battle_context.hpp"
#include "rules/pathfind.hpp"
#include "scenario/variable.hpp"
#include "serialization/string_utils.hpp"
#include "sides/gamestatus.hpp"
#include "sides/team.hpp"
#include "units/game_data.hpp"
#include "units/unit.hpp"
#include "units/unit_map.hpp"

#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>

namespace korvane_python {
namespace {

// Every object: the header, then what it refers to, then the turn it belongs to.
struct unit_object
{
	// The header must come first, because the code casts freely between PyObject* and this struct.
	// The handle is looked up again at each use, so a unit that died is noticed instead of being
	// reached through an old address.
	PyObject_HEAD std::uint64_t handle;
	std::uint64_t serial;
};
struct location_object
{
	// Owned: new_location allocates it and location_dealloc deletes it. A location is a plain
	// value and refers to no record, so it has no serial and may be used in any turn.
	PyObject_HEAD map_location* loc;
};
struct record_object ///< gamemap, gamestatus
{
	// Nothing but the turn is stored. The methods fetch the map or the status through game() at
	// each call, so one layout serves both types.
	PyObject_HEAD std::uint64_t serial;
};
struct unittype_object
{
	// Borrowed from the game data, never freed here. The pointer may be followed only after
	// current_turn has accepted the serial.
	PyObject_HEAD const unit_type* type;
	std::uint64_t serial;
};
struct team_object
{
	// Counts from 0 and indexes the vector of teams; the side number that scripts see is one
	// higher.
	PyObject_HEAD std::size_t index;
	std::uint64_t serial;
};
struct attacktype_object
{
	// An owned copy, freed by attacktype_dealloc. It outlives the unit or type it was read from,
	// which is why this struct needs no serial.
	PyObject_HEAD attack_type* attack;
};

// Filled by add_types, with one reference held per type. The entries are null until then, so no
// object can be made and no argument parsed before add_types has succeeded.
PyObject* type_objects[7] = {};
// The order must match the table in add_types, whose entry i goes to type_objects[i]. Swapping two
// names in one place only would allocate objects with another type's size and destructor.
enum
{
	T_UNIT,
	T_LOCATION,
	T_GAMEMAP,
	T_UNITTYPE,
	T_TEAM,
	T_ATTACKTYPE,
	T_GAMESTATUS
};

PyTypeObject* type_of(int t)
{
	return reinterpret_cast<PyTypeObject*>(type_objects[t]);
}

// Returns a new reference, or null with a Python error set. tp_alloc zeroes the memory and takes a
// reference on the type, which plain_dealloc gives back. T must be the struct whose size was given
// to make_type for the type t.
template<typename T>
T* allocate(int t)
{
	PyTypeObject* tp = type_of(t);
	return reinterpret_cast<T*>(tp->tp_alloc(tp, 0));
}

void plain_dealloc(PyObject* self)
{
	// The type is read before the object is freed, since the pointer to it lies in the object.
	// Instances of types made with PyType_FromSpec hold a reference to their type, so it is
	// dropped here, and only after tp_free has been called through it.
	PyTypeObject* tp = Py_TYPE(self);
	tp->tp_free(self);
	Py_DECREF(tp);
}

void location_dealloc(PyObject* self)
{
	// The copy goes first, because plain_dealloc releases the memory that holds the pointer to it.
	delete reinterpret_cast<location_object*>(self)->loc;
	plain_dealloc(self);
}

void attacktype_dealloc(PyObject* self)
{
	// As in location_dealloc, the owned copy must be deleted while the object still holds its
	// address.
	delete reinterpret_cast<attacktype_object*>(self)->attack;
	plain_dealloc(self);
}

PyObject* compare_result(long long a, long long b, int op)
{
	// The macro itself returns, giving Python's True or False for the operator op. Comparisons
	// therefore yield real booleans, unlike the getters, which use the integers of py_bool.
	Py_RETURN_RICHCOMPARE(a, b, op);
}

// unit

/** The live record of a unit object of this turn; null (no error) for a dead unit, null with an error for a stale one.
 */
const unit_pair* live_unit(PyObject* self, bool& stale)
{
	const unit_object* u = reinterpret_cast<unit_object*>(self);
	// The turn is tested before the record is looked up, and a failed test has already set
	// ValueError. Callers must look at stale first, because a null result alone does not tell
	// whether an error is set.
	stale = !current_turn(u->serial);
	return stale ? nullptr : unit_record(u->handle);
}

// The common path of the unit's getters and of its methods other than find_path. A stale object
// returns null with the ValueError from live_unit, a dead unit gives None, and a live one is
// passed to f. f must return a new reference, or null with an error set, and may throw because
// guarded surrounds it.
template<typename F>
PyObject* with_unit(PyObject* self, F f)
{
	return guarded([&]() -> PyObject* {
		bool stale = false;
		const unit_pair* p = live_unit(self, stale);
		if(stale) {
			return nullptr;
		}
		if(p == nullptr) {
			Py_RETURN_NONE;
		}
		return f(*p);
	});
}

PyObject* unit_is_valid(PyObject* self, void*)
{
	// Does not go through with_unit, which would answer None for a dead unit: here a dead unit
	// must give 0. An object of an earlier turn still raises ValueError instead of answering 0.
	bool stale = false;
	const unit_pair* p = live_unit(self, stale);
	return stale ? nullptr : py_bool(p != nullptr);
}

// Defines a read-only getter around with_unit. The expression sees the record as p and the unit as
// u, and is evaluated only for a live unit of this turn. It must yield a new reference.
#define UNIT_GETTER(fname, expr)                                                                                       \
	PyObject* fname(PyObject* self, void*)                                                                             \
	{                                                                                                                  \
		return with_unit(self, [&](const unit_pair& p) -> PyObject* {                                                  \
			const unit& u = p.second;                                                                                  \
			(void)u;                                                                                                   \
			return expr;                                                                                               \
		});                                                                                                            \
	}

// Truth values come out as 1 or 0. can_attack is a count instead: a unit with two attacks left
// gives 2, and a stoned one gives 0 whatever it has left. PyUnicode_FromString expects UTF-8 and
// returns null with an error set for other bytes.
UNIT_GETTER(unit_name, PyUnicode_FromString(u.description().c_str()))
UNIT_GETTER(unit_is_enemy, py_bool(own_team().is_enemy(u.side())))
UNIT_GETTER(unit_can_recruit, py_bool(u.can_recruit()))
UNIT_GETTER(unit_hitpoints, PyLong_FromLong(u.hitpoints()))
UNIT_GETTER(unit_max_hitpoints, PyLong_FromLong(u.max_hitpoints()))
UNIT_GETTER(unit_experience, PyLong_FromLong(u.experience()))
UNIT_GETTER(unit_max_experience, PyLong_FromLong(u.max_experience()))
UNIT_GETTER(unit_side, PyLong_FromLong(u.side()))
UNIT_GETTER(unit_movement_left, PyLong_FromLong(u.movement_left()))
UNIT_GETTER(unit_max_movement, PyLong_FromLong(u.total_movement()))
UNIT_GETTER(unit_can_attack, PyLong_FromLong(u.is_stoned() ? 0 : u.attacks_left()))
UNIT_GETTER(unit_poisoned, py_bool(utils::parse_bool(u.get_state("poisoned"), false)))
UNIT_GETTER(unit_slowed, py_bool(utils::parse_bool(u.get_state("slowed"), false)))
UNIT_GETTER(unit_stoned, py_bool(utils::parse_bool(u.get_state("stoned"), false)))

PyObject* unit_type_method(PyObject* self, PyObject*)
{
	return with_unit(self, [](const unit_pair& p) -> PyObject* {
		const unit_type* t = p.second.type();
		if(t == nullptr) {
			// A unit whose type the game data lacks has no type to show.
			Py_RETURN_NONE;
		}
		// new_unittype keeps the address of the type, so it must be given the game's own record
		// and never a local copy.
		return new_unittype(*t);
	});
}

// A new list with a copy of each attack, so a script may keep it after the unit is gone. No
// attacks give an empty list.
PyObject* attack_list(const std::vector<attack_type>& attacks)
{
	PyObject* list = PyList_New(0);
	// A null list ends the loop at once and is returned with its error set. When an append fails,
	// append_stolen has already dropped the list, so dropping it here again would release it
	// twice.
	for(std::size_t i = 0; list != nullptr && i < attacks.size(); ++i) {
		if(!append_stolen(list, new_attacktype(attacks[i]))) {
			return nullptr;
		}
	}
	return list;
}

PyObject* unit_attacks(PyObject* self, PyObject*)
{
	return with_unit(self, [](const unit_pair& p) { return attack_list(p.second.attacks()); });
}

// Takes exactly one location; anything else, None included, raises TypeError, and loc is then left
// as it was. The type check of "O!" is what makes the cast in location_of valid.
bool parse_location(PyObject* args, map_location& loc)
{
	PyObject* o = nullptr;
	if(!PyArg_ParseTuple(args, "O!", type_of(T_LOCATION), &o)) {
		return false;
	}
	// o is a borrowed reference, so nothing is released. The value is copied, and loc does not
	// depend on the argument's lifetime.
	loc = location_of(o);
	return true;
}

/** The attack of the one attacktype argument in @a args; null with a Python error set. */
const attack_type* parse_attack(PyObject* args)
{
	PyObject* a = nullptr;
	if(!PyArg_ParseTuple(args, "O!", type_of(T_ATTACKTYPE), &a)) {
		return nullptr;
	}
	// The result points into the argument object, which the args tuple keeps alive for the length
	// of the call. Callers must neither free it nor store it.
	return reinterpret_cast<attacktype_object*>(a)->attack;
}

/** A number @a f finds for the unit and the terrain of the one location argument in @a args. */
template<typename F>
PyObject* unit_terrain_number(PyObject* self, PyObject* args, F f)
{
	// The argument is parsed before the unit is looked up, so a wrong argument raises TypeError
	// even when the unit is dead and the answer would have been None.
	map_location loc;
	if(!parse_location(args, loc)) {
		return nullptr;
	}
	return with_unit(self,
		[&](const unit_pair& p) { return PyLong_FromLong(f(p.second, game().map.get_terrain(loc))); });
}

PyObject* unit_movement_cost(PyObject* self, PyObject* args)
{
	// The auto parameter takes the terrain just as get_terrain returns it, so its type need not be
	// named here.
	return unit_terrain_number(self, args, [](const unit& u, const auto& t) { return u.movement_cost(t); });
}

PyObject* unit_defense_modifier(PyObject* self, PyObject* args)
{
	return unit_terrain_number(self, args, [](const unit& u, const auto& t) { return u.defense_modifier(t); });
}

PyObject* unit_damage_from(PyObject* self, PyObject* args)
{
	const attack_type* attack = parse_attack(args);
	if(attack == nullptr) {
		return nullptr;
	}
	// Only the type of the attack enters the result, not its damage or its number of hits. The
	// location passed is the null one, so no hex is named for the unit.
	return with_unit(self, [&](const unit_pair& p) {
		return PyLong_FromLong(p.second.resistance_against(attack->type(), true, map_location()));
	});
}

/** The route search gives up at its no-path value: the stop cost stays below it, and NaN means nothing is affordable.
 */
double clamp_path_cost(double max_cost)
{
	// NaN has to be caught first: each comparison with it is false, so std::min would hand it back
	// unchanged. With a cost of 0 the search still gets a usable limit.
	if(std::isnan(max_cost) || max_cost < 0) {
		return 0;
	}
	// An infinite max_cost becomes 42424241, and a cost of 7.5 stays 7.5. unit_find_path adds 1 to
	// the result before it searches.
	return std::min(max_cost, 42424242.0 - 1.0);
}

PyObject* unit_find_path(PyObject* self, PyObject* args)
{
	PyObject* from = nullptr;
	PyObject* to = nullptr;
	double max_cost = -1;
	bool given = false;
	{
		// NaN is only a filler for an omitted argument. Whether max_cost was given is read from
		// the length of the tuple, because a script may pass NaN or a negative number itself.
		double m = std::nan("");
		if(!PyArg_ParseTuple(args, "O!O!|d", type_of(T_LOCATION), &from, type_of(T_LOCATION), &to, &m)) {
			return nullptr;
		}
		// Omitted and unusable costs differ: without max_cost the unit's remaining movement is the
		// budget, while an explicit -1 is clamped to 0.
		given = PyTuple_GET_SIZE(args) > 2;
		max_cost = m;
	}
	// Does not use with_unit, because a dead unit is an error here and not None. The steps are
	// otherwise the same: turn first, then record, then work.
	return guarded([&]() -> PyObject* {
		bool stale = false;
		const unit_pair* p = live_unit(self, stale);
		if(stale) {
			return nullptr;
		}
		if(p == nullptr) {
			// live_unit sets no error for a dead unit, so one must be set here: returning null to
			// the interpreter without an error raises SystemError.
			PyErr_SetString(PyExc_ValueError, "the unit is no longer valid");
			return nullptr;
		}
		const unit& u = p->second;
		const double budget = clamp_path_cost(given ? max_cost : static_cast<double>(u.movement_left()));
		// The records are fetched anew for each call. The route is judged for this unit from the
		// side of the running AI, with the units and teams as they stand now.
		ai_interface::info& g = game();
		const shortest_path_calculator calc(u, own_team(), g.units, g.teams, g.map);
		// With 5 movement points left and no max_cost, the budget is 5 and the search is given 6.
		// It works through the address of calc, which therefore has to live until it returns.
		const paths::route route = a_star_search(location_of(from), location_of(to), budget + 1, &calc,
			static_cast<std::size_t>(g.map.width()), static_cast<std::size_t>(g.map.height()));
		// A route without steps leaves the list empty, which is how a script learns that there is
		// no path. Each step is copied into a location of its own.
		PyObject* list = PyList_New(0);
		for(std::size_t i = 0; list != nullptr && i < route.steps.size(); ++i) {
			if(!append_stolen(list, new_location(route.steps[i]))) {
				return nullptr;
			}
		}
		return list;
	});
}

/** {hit points: probability} for every outcome that can happen. */
PyObject* hp_distribution(const combatant& c)
{
	// The index into hp_dist is the number of hit points. A distribution of 0, 0.5, 0, 0.5 gives
	// {1: 0.5, 3: 0.5}, the zero entries being left out. The result is a new reference, or null
	// with an error set.
	PyObject* d = PyDict_New();
	for(std::size_t hp = 0; d != nullptr && hp < c.hp_dist.size(); ++hp) {
		if(c.hp_dist[hp] <= 0) {
			continue;
		}
		// set_stolen takes over both new objects and copes with either being null. On failure it
		// has dropped d as well, so only null is left to return.
		if(!set_stolen(d, PyLong_FromSize_t(hp), PyFloat_FromDouble(c.hp_dist[hp]))) {
			return nullptr;
		}
	}
	return d;
}

PyObject* unit_attack_statistics(PyObject* self, PyObject* args)
{
	PyObject* from = nullptr;
	PyObject* to = nullptr;
	// -1 stands for no choice and is passed on to battle_context as it is.
	int weapon = -1;
	if(!PyArg_ParseTuple(args, "O!O!|i", type_of(T_LOCATION), &from, type_of(T_LOCATION), &to, &weapon)) {
		return nullptr;
	}
	return with_unit(self, [&](const unit_pair& p) -> PyObject* {
		const unit& u = p.second;
		// from and to are borrowed from args, which outlives the callback, so references into them
		// are enough.
		const map_location& a = location_of(from);
		const map_location& d = location_of(to);
		ai_interface::info& g = game();
		// The fight needs a defender on another hex than the attacker's.
		if(weapon < -1 || weapon >= static_cast<int>(u.attacks().size()) || a == d || g.units.count(d) == 0
			|| !g.map.on_board(a)) {
			// A fight that cannot be set up is answered with None and not with an exception. For a
			// unit with two attacks, the weapons -1, 0 and 1 pass and 2 does not. The attacker's
			// hex must lie on the map because the unit is placed there below, while the defender's
			// is proved by the unit found on it.
			Py_RETURN_NONE;
		}
		PyObject* own = nullptr;
		PyObject* enemy = nullptr;
		{
			// u refers to a record in g.units, the map that the placement is about to work on, so
			// the unit is copied beforehand. The order of declaration matters: at the end of the
			// block bc is destroyed first, then the placement, then the copy it was given.
			const unit copy(u);
			const temp_unit_placement placed(g.units, a, copy);
			battle_context bc(g.map, g.teams, g.units, g.state, g.gameinfo, a, d, weapon, -1, 0.0, nullptr);
			own = hp_distribution(bc.get_attacker_combatant());
			// The second dictionary is built only if the first succeeded, because Python objects
			// should not be made while an error is pending. Both pointers may be null here;
			// stolen_pair drops whichever one exists.
			enemy = own != nullptr ? hp_distribution(bc.get_defender_combatant()) : nullptr;
		}
		return stolen_pair(own, enemy);
	});
}

PyObject* unit_compare(PyObject* a, PyObject* b, int op)
{
	// NotImplemented lets Python try the other operand. If that fails too, == gives False and an
	// ordering such as < raises TypeError.
	if(!PyObject_TypeCheck(b, type_of(T_UNIT))) {
		Py_RETURN_NOTIMPLEMENTED;
	}
	// Two objects made for one unit are equal, though they are distinct Python objects. Neither
	// the turn nor the record is looked up, so dead units and objects of earlier turns still
	// compare, and sorting follows the ids.
	return compare_result(static_cast<long long>(reinterpret_cast<unit_object*>(a)->handle),
		static_cast<long long>(reinterpret_cast<unit_object*>(b)->handle), op);
}

// Methods a unit and a unit type share, by their text.
const char attacks_doc[] = "Returns: attacktype[]\nReturns list of possible attack types.\n";
const char movement_cost_doc[] =
	"Parameters: location\nReturns: cost\nReturns the cost of moving over the given location.";
const char defense_modifier_doc[] =
	"Parameters: location\nReturns: percent\nReturns the defense modifier in % (probability "
	"the unit will be hit) on the given location.";

// The type keeps pointers into this table, so it must have static storage, and the null entry
// marks its end. A METH_NOARGS function is called with null as its second argument, whereas
// METH_VARARGS passes the tuple that PyArg_ParseTuple needs.
PyMethodDef unit_methods[] = {
	{"type", unit_type_method, METH_NOARGS, "Returns: unittype\nReturns the type of the unit."},
	{"attacks", unit_attacks, METH_NOARGS, attacks_doc},
	{"movement_cost", unit_movement_cost, METH_VARARGS, movement_cost_doc},
	{"defense_modifier", unit_defense_modifier, METH_VARARGS, defense_modifier_doc},
	{"damage_from", unit_damage_from, METH_VARARGS,
		"Parameters: attacktype\nReturns: percent\nReturns the damage in percent the unit receives when attacked with "
		"the given attack type. (0 means no damage at all, 100 means full damage, 200 means double damage.)"},
	{"find_path", unit_find_path, METH_VARARGS,
		"Parameters: location from, location to, float max_cost = unit.movement_left\nReturns: location[] path\nFinds "
		"a path from 'from' to 'to' costing less than 'max_cost' movement points to reach and returns it as a list of "
		"locations. path[0] will be 'from', path[-1] will be 'to'. If no path can be found (for example, if the "
		"target is not reachable, or it would cost more than max_cost), an empty list is returned."},
	{"attack_statistics", unit_attack_statistics, METH_VARARGS,
		"Parameters: location from, location to, int attack = -1\nReturns: own_hp, enemy_hp\nReturns two "
		"dictionaries with the expected battle results when the unit attacks from 'from' to the unit at 'to', "
		"optionally using the attack with index 'attack', or if no attack is given the attack which would be "
		"presented to the player in the attack dialog. The dictionaries contain the expected hitpoints after the "
		"fight, as a mapping from hitpoints to percent, where percent are specified as floating point value from 0 "
		"to 1. For example, a return of: {0:1}, {50:0.5, 40:0.5} would mean, the attacking unit is certain to die "
		"(probability for 0 hitpoints is 1), and the enemy unit will either remain at 50 or 40 HP after the fight, "
		"with equal probability of 0.5."},
	{nullptr, nullptr, 0, nullptr}};

// The null after each getter means there is no setter, so assigning to the attribute raises
// AttributeError. The last null is the closure, which the getters ignore.
PyGetSetDef unit_getset[] = {{"name", unit_name, nullptr, "Name of the unit (''description'' from KVL).", nullptr},
	{"is_enemy", unit_is_enemy, nullptr, "True if this is an enemy unit, False if it is allied.", nullptr},
	{"can_recruit", unit_can_recruit, nullptr, "If the unit can recruit.", nullptr},
	{"hitpoints", unit_hitpoints, nullptr, "Current hitpoints of the unit.", nullptr},
	{"max_hitpoints", unit_max_hitpoints, nullptr, "Maximum hitpoints of the unit.", nullptr},
	{"experience", unit_experience, nullptr, "Current experience of the unit.", nullptr},
	{"max_experience", unit_max_experience, nullptr, "Maximum experience of the unit.", nullptr},
	{"is_valid", unit_is_valid, nullptr,
		"Indicates if the unit is still valid in the game. This is the only accessible field of an invalid unit, all "
		"others trigger an exception.",
		nullptr},
	{"side", unit_side, nullptr, "The side of the unit, starting with 1.", nullptr},
	{"movement_left", unit_movement_left, nullptr, "How many movement points the unit has left.", nullptr},
	{"max_movement", unit_max_movement, nullptr, "Maximum movement points of the unit.", nullptr},
	{"can_attack", unit_can_attack, nullptr, "If the unit can still attack.", nullptr},
	{"poisoned", unit_poisoned, nullptr, "If the unit is poisoned.", nullptr},
	{"slowed", unit_slowed, nullptr, "If the unit is slowed.", nullptr},
	{"stoned", unit_stoned, nullptr, "If the unit is stoned.", nullptr}, {nullptr, nullptr, nullptr, nullptr, nullptr}};

// location

PyObject* location_x(PyObject* self, void*)
{
	// Reads the held copy directly, without a turn check or guarded: there is no record to be out
	// of date and nothing here that throws.
	return PyLong_FromLong(location_of(self).x);
}
PyObject* location_y(PyObject* self, void*)
{
	return PyLong_FromLong(location_of(self).y);
}

PyObject* location_adjacent_to(PyObject* self, PyObject* args)
{
	map_location other;
	if(!parse_location(args, other)) {
		return nullptr;
	}
	// Works on the two coordinates alone. The map is not consulted, so neither hex has to lie on
	// it.
	return py_bool(hexes_adjacent(location_of(self), other));
}

PyObject* location_distance_to(PyObject* self, PyObject* args)
{
	map_location other;
	if(!parse_location(args, other)) {
		return nullptr;
	}
	return PyLong_FromUnsignedLong(hex_distance(location_of(self), other));
}

PyObject* location_compare(PyObject* a, PyObject* b, int op)
{
	if(!PyObject_TypeCheck(b, type_of(T_LOCATION))) {
		Py_RETURN_NOTIMPLEMENTED;
	}
	const map_location& l = location_of(a);
	const map_location& r = location_of(b);
	// Orders by x and then by y, so (1, 9) comes before (2, 0). c is -1, 0 or 1, and comparing it
	// with 0 under op serves all six operators.
	const int c = l.x != r.x ? (l.x < r.x ? -1 : 1) : (l.y != r.y ? (l.y < r.y ? -1 : 1) : 0);
	return compare_result(c, 0, op);
}

// Equal locations hash alike, as dictionaries require. (3, 5) gives 3 * 256 + 5 = 773. Only the
// low byte of each coordinate counts, so (3, 5) and (259, 5) share a hash and are told apart by
// location_compare. The cast to unsigned gives negative coordinates a low byte too: the null
// location has 24 in both, and 24 * 256 + 24 = 6168. The result lies between 0 and 65535 and so is
// never -1, which Python reserves for a failed hash.
Py_hash_t location_hash(PyObject* self)
{
	const map_location& l = location_of(self);
	// Stored in no file, but scripts may count on it: the null location hashes to 6168.
	return static_cast<Py_hash_t>((static_cast<unsigned>(l.x) & 0xff) * 256 + (static_cast<unsigned>(l.y) & 0xff));
}

PyMethodDef location_methods[] = {
	{"adjacent_to", location_adjacent_to, METH_VARARGS,
		"Parameters: location\nReturns: result\nReturns True if the location is adjacent to this one, False "
		"otherwise."},
	{"distance_to", location_distance_to, METH_VARARGS,
		"Parameters: location\nReturns: int distance\nReturns the distance in hexes to the other location."},
	{nullptr, nullptr, 0, nullptr}};

PyGetSetDef location_getset[] = {
	{"x", location_x, nullptr, "X position, starting with 0 for leftmost column.", nullptr},
	{"y", location_y, nullptr, "Y position, starting with 0 for topmost row.", nullptr},
	{nullptr, nullptr, nullptr, nullptr, nullptr}};

// gamemap and gamestatus

template<typename F>
PyObject* with_record(PyObject* self, F f)
{
	// The check comes before f runs, because f reaches the game through game(). On failure
	// ValueError is already set, so null is all that has to be returned.
	if(!current_turn(reinterpret_cast<record_object*>(self)->serial)) {
		return nullptr;
	}
	return guarded(f);
}

// The three terrain questions share this path and differ only in test, which receives the
// terrain's description and not its code.
template<typename Test>
PyObject* map_test(PyObject* self, PyObject* args, Test test)
{
	map_location loc;
	if(!parse_location(args, loc)) {
		return nullptr;
	}
	return with_record(self, [&]() {
		const gamemap& m = game().map;
		// The order inside the && matters: a location off the map ends the test with 0 before its
		// terrain is asked for.
		return py_bool(m.on_board(loc) && test(m.get_terrain_info(m.get_terrain(loc))));
	});
}

PyObject* gamemap_is_village(PyObject* self, PyObject* args)
{
	return map_test(self, args, [](const terrain_type& t) { return t.is_village(); });
}
PyObject* gamemap_is_keep(PyObject* self, PyObject* args)
{
	return map_test(self, args, [](const terrain_type& t) { return t.is_keep(); });
}
PyObject* gamemap_is_castle(PyObject* self, PyObject* args)
{
	return map_test(self, args, [](const terrain_type& t) { return t.is_castle(); });
}
PyObject* gamemap_x(PyObject* self, void*)
{
	return with_record(self, []() { return PyLong_FromLong(game().map.width()); });
}
PyObject* gamemap_y(PyObject* self, void*)
{
	return with_record(self, []() { return PyLong_FromLong(game().map.height()); });
}

PyMethodDef gamemap_methods[] = {
	{"is_village", gamemap_is_village, METH_VARARGS,
		"Parameters: location\nReturns: result\nReturns True if a village is at the given location, False "
		"otherwise."},
	{"is_keep", gamemap_is_keep, METH_VARARGS,
		"Parameters: location\nReturns: result\nReturns True if a keep (where a leader must stand to recruit) is at "
		"the given location, False otherwise."},
	{"is_castle", gamemap_is_castle, METH_VARARGS,
		"Parameters: location\nReturns: result\nReturns True if the given location is a castle tile (where units are "
		"recruited to), False otherwise."},
	{nullptr, nullptr, 0, nullptr}};

// Both values are read from the map at each access and not stored in the object.
PyGetSetDef gamemap_getset[] = {{"x", gamemap_x, nullptr, "Width of the map in hexes.", nullptr},
	{"y", gamemap_y, nullptr, "Height of the map in hexes.", nullptr}, {nullptr, nullptr, nullptr, nullptr, nullptr}};

PyObject* gamestatus_turn(PyObject* self, void*)
{
	return with_record(self, []() { return PyLong_FromUnsignedLong(game().state.turn()); });
}
PyObject* gamestatus_number_of_turns(PyObject* self, void*)
{
	return with_record(self, []() { return PyLong_FromLong(game().state.number_of_turns()); });
}
PyObject* gamestatus_lawful_bonus(PyObject* self, void*)
{
	// No location is passed, so this is the time of day of the status as a whole and not that of a
	// particular hex.
	return with_record(self, []() { return PyLong_FromLong(game().state.get_time_of_day().lawful_bonus); });
}
PyObject* gamestatus_previous_lawful_bonus(PyObject* self, void*)
{
	return with_record(self, []() { return PyLong_FromLong(game().state.get_previous_time_of_day().lawful_bonus); });
}

PyGetSetDef gamestatus_getset[] = {{"turn", gamestatus_turn, nullptr, "The current turn.", nullptr},
	{"number_of_turns", gamestatus_number_of_turns, nullptr, "The maximum number of turns of the whole game.", nullptr},
	{"lawful_bonus", gamestatus_lawful_bonus, nullptr,
		"The bonus for lawful units in the current turn. This is the percentage to add to the attack damage of "
		"lawful units (alignment = 0), and to subtract from chaotic units (alignment = 2). Neutral units (alignment "
		"= 1) are not affected.",
		nullptr},
	{"previous_lawful_bonus", gamestatus_previous_lawful_bonus, nullptr,
		"The value of lawful_bonus in the previous turn.", nullptr},
	{nullptr, nullptr, nullptr, nullptr, nullptr}};

// unittype

template<typename F>
PyObject* with_type(PyObject* self, F f)
{
	// The counterpart of with_unit for types. The serial is checked before o->type is followed,
	// since the pointer belongs to the turn that made the object. There is no case for a dead
	// record, so f receives a reference.
	const unittype_object* o = reinterpret_cast<unittype_object*>(self);
	if(!current_turn(o->serial)) {
		return nullptr;
	}
	return guarded([&]() { return f(*o->type); });
}

/** A list of unittype objects for the ids of @a ids; ids the game data lacks are left out. */
PyObject* type_list(const std::vector<std::string>& ids)
{
	PyObject* list = PyList_New(0);
	const unit_type_map& types = game().gameinfo.unit_types;
	// The order of ids is kept, and so are repeated ids. With three ids of which the middle one is
	// unknown, the list holds two types.
	for(std::size_t i = 0; list != nullptr && i < ids.size(); ++i) {
		const auto t = types.find(ids[i]);
		if(t == types.end()) {
			continue;
		}
		// t->second is the entry in the game's own map, not a copy, which matters because the new
		// object keeps its address.
		if(!append_stolen(list, new_unittype(t->second))) {
			return nullptr;
		}
	}
	return list;
}

int cfg_int(const unit_type& t, const char* key)
{
	// Text that does not start with a number gives 0, and "12abc" gives 12; atoi reports no error.
	// Any temporary string made here lives until the end of the full expression, so c_str() stays
	// valid during the call.
	return std::atoi(t.get_cfg()[key].str().c_str());
}

// Like UNIT_GETTER, but the expression sees the type as t and runs only for an object of this
// turn.
#define TYPE_GETTER(fname, expr)                                                                                       \
	PyObject* fname(PyObject* self, void*)                                                                             \
	{                                                                                                                  \
		return with_type(self, [&](const unit_type& t) -> PyObject* { return expr; });                                 \
	}

// Abilities are asked for in two ways: curing and steadfast by their id, the others through
// has_ability. level, hitpoints, movement and cost are read from the type's configuration by
// cfg_int. alignment is the bare enum number, so the order of that enum is part of what scripts
// see.
TYPE_GETTER(unittype_name, PyUnicode_FromString(t.id().c_str()))
TYPE_GETTER(unittype_heals, py_bool(t.has_ability("heals")))
TYPE_GETTER(unittype_curing, py_bool(t.has_ability_by_id("curing")))
TYPE_GETTER(unittype_regenerate, py_bool(t.has_ability("regenerate")))
TYPE_GETTER(unittype_leadership, py_bool(t.has_ability("leadership")))
TYPE_GETTER(unittype_illuminates, py_bool(t.has_ability("illuminates")))
TYPE_GETTER(unittype_skirmisher, py_bool(t.has_ability("skirmisher")))
TYPE_GETTER(unittype_teleport, py_bool(t.has_ability("teleport")))
TYPE_GETTER(unittype_steadfast, py_bool(t.has_ability_by_id("steadfast")))
TYPE_GETTER(unittype_not_living, py_bool(t.not_living()))
TYPE_GETTER(unittype_can_advance, py_bool(t.can_advance()))
TYPE_GETTER(unittype_has_zoc, py_bool(t.has_zoc()))
TYPE_GETTER(unittype_level, PyLong_FromLong(cfg_int(t, "level")))
TYPE_GETTER(unittype_hitpoints, PyLong_FromLong(cfg_int(t, "hitpoints")))
TYPE_GETTER(unittype_usage, PyUnicode_FromString(t.usage().c_str()))
TYPE_GETTER(unittype_movement, PyLong_FromLong(cfg_int(t, "movement")))
TYPE_GETTER(unittype_cost, PyLong_FromLong(cfg_int(t, "cost")))
TYPE_GETTER(unittype_alignment, PyLong_FromLong(static_cast<long>(t.alignment())))

PyObject* unittype_advances_to(PyObject* self, PyObject*)
{
	// Advancements the game data lacks are skipped by type_list, so the result can be shorter than
	// the type's own list.
	return with_type(self, [](const unit_type& t) { return type_list(t.advances_to()); });
}
PyObject* unittype_attacks(PyObject* self, PyObject*)
{
	return with_type(self, [](const unit_type& t) { return attack_list(t.attacks()); });
}
/** A number @a f finds for the type's movement type and the terrain of the one location argument in @a args. */
template<typename F>
PyObject* unittype_terrain_number(PyObject* self, PyObject* args, F f)
{
	map_location loc;
	if(!parse_location(args, loc)) {
		return nullptr;
	}
	// Asks the type's movement type and no unit, so nothing about a particular unit's state can
	// enter. The movement type also needs the map, which the unit's version of this call does not
	// pass.
	return with_type(self, [&](const unit_type& t) {
		const gamemap& m = game().map;
		return PyLong_FromLong(f(t.movement_type(), m, m.get_terrain(loc)));
	});
}
PyObject* unittype_movement_cost(PyObject* self, PyObject* args)
{
	return unittype_terrain_number(self, args,
		[](const auto& mt, const gamemap& m, const auto& t) { return mt.movement_cost(m, t); });
}
PyObject* unittype_defense_modifier(PyObject* self, PyObject* args)
{
	return unittype_terrain_number(self, args,
		[](const auto& mt, const gamemap& m, const auto& t) { return mt.defense_modifier(m, t); });
}
PyObject* unittype_damage_from(PyObject* self, PyObject* args)
{
	// Parsed before the turn check in with_type, so a wrong argument raises TypeError even on an
	// object of an earlier turn.
	const attack_type* attack = parse_attack(args);
	if(attack == nullptr) {
		return nullptr;
	}
	return with_type(self,
		[&](const unit_type& t) { return PyLong_FromLong(t.movement_type().resistance_against(*attack)); });
}

PyObject* unittype_compare(PyObject* a, PyObject* b, int op)
{
	if(!PyObject_TypeCheck(b, type_of(T_UNITTYPE))) {
		Py_RETURN_NOTIMPLEMENTED;
	}
	// By id, not by address: a script's sorted() must not follow the heap, or
	// two peers running one script would play differently.
	const unittype_object* l = reinterpret_cast<unittype_object*>(a);
	const unittype_object* r = reinterpret_cast<unittype_object*>(b);
	// Unlike units and teams, types are compared through their records, so both must belong to
	// this turn. The || stops at the first stale one, and the error it set is the one the script
	// sees.
	if(!current_turn(l->serial) || !current_turn(r->serial)) {
		return nullptr;
	}
	// string::compare may return any negative or positive number. Only its sign matters once it is
	// compared with 0.
	return compare_result(l->type->id().compare(r->type->id()), 0, op);
}

PyMethodDef unittype_methods[] = {
	{"advances_to", unittype_advances_to, METH_NOARGS,
		"Returns: unittype[]\nReturns a list of korvane.unittype of possible advancements."},
	{"attacks", unittype_attacks, METH_NOARGS, attacks_doc},
	{"movement_cost", unittype_movement_cost, METH_VARARGS, movement_cost_doc},
	{"defense_modifier", unittype_defense_modifier, METH_VARARGS, defense_modifier_doc},
	{"damage_from", unittype_damage_from, METH_VARARGS,
		"Parameters: attacktype\nReturns: percent\nReturns the damage in percent a unit of this type receives when "
		"attacked with the given attack type. (0 means no damage at all, 100 means full damage, 200 means double "
		"damage.)"},
	{nullptr, nullptr, 0, nullptr}};

PyGetSetDef unittype_getset[] = {{"name", unittype_name, nullptr, "Name of the unit type.", nullptr},
	{"heals", unittype_heals, nullptr, "If type can heal others (either healing or curing ability).", nullptr},
	{"curing", unittype_curing, nullptr, "If type has curing ability (remove poison from others).", nullptr},
	{"regenerate", unittype_regenerate, nullptr, "If type has regenerate ability.", nullptr},
	{"leadership", unittype_leadership, nullptr, "If type has leadership ability.", nullptr},
	{"illuminates", unittype_illuminates, nullptr, "If type has illuminates ability.", nullptr},
	{"skirmisher", unittype_skirmisher, nullptr, "If type has skirmisher ability.", nullptr},
	{"teleport", unittype_teleport, nullptr, "If type has teleport ability.", nullptr},
	{"steadfast", unittype_steadfast, nullptr, "If type has steadfast ability.", nullptr},
	{"not_living", unittype_not_living, nullptr, "If type has not-living ability.", nullptr},
	{"can_advance", unittype_can_advance, nullptr, "If type can advance.", nullptr},
	{"has_zoc", unittype_has_zoc, nullptr, "If type has a ZOC.", nullptr},
	{"level", unittype_level, nullptr, "Level of the type.", nullptr},
	{"hitpoints", unittype_hitpoints, nullptr, "Hitpoints of the type.", nullptr},
	{"usage", unittype_usage, nullptr,
		"AI's usage hint of the type, one of: 'archer', 'fighter', 'healer', 'mixed fighter', 'scout'.", nullptr},
	{"movement", unittype_movement, nullptr, "Movement points of the type.", nullptr},
	{"cost", unittype_cost, nullptr, "Cost of the type.", nullptr},
	{"alignment", unittype_alignment, nullptr, "Alignment of the type: 0=lawful, 1=neutral, 2=chaotic.", nullptr},
	{nullptr, nullptr, nullptr, nullptr, nullptr}};

// team

template<typename F>
PyObject* with_team(PyObject* self, F f)
{
	// The object holds an index and not an address, because teams is a vector whose elements can
	// move when it changes. The index is tested against the current size at each use. f receives
	// it beside the team, since the side number is derived from it.
	const team_object* o = reinterpret_cast<team_object*>(self);
	if(!current_turn(o->serial)) {
		return nullptr;
	}
	return guarded([&]() -> PyObject* {
		std::vector<team>& teams = game().teams;
		if(o->index >= teams.size()) {
			PyErr_SetString(PyExc_ValueError, "the side is no longer in the game");
			return nullptr;
		}
		return f(teams[o->index], o->index);
	});
}

PyObject* team_owns_village(PyObject* self, PyObject* args)
{
	map_location loc;
	if(!parse_location(args, loc)) {
		return nullptr;
	}
	return with_team(self, [&](const team& t, std::size_t) { return py_bool(t.owns_village(loc)); });
}

PyObject* team_recruits(PyObject* self, PyObject*)
{
	return with_team(self, [](const team& t, std::size_t) {
		// type_list takes a vector, so the ids are copied over in the order in which the recruits
		// are iterated.
		const std::vector<std::string> ids(t.recruits().begin(), t.recruits().end());
		return type_list(ids);
	});
}

PyObject* team_targets(PyObject* self, PyObject*)
{
	return with_team(self, [](const team&, std::size_t) -> PyObject* {
		// The targets are the scripted side's, whichever side the object shows.
		const std::vector<team::target>& targets = own_team().targets();
		// The results are gathered in C++ before any Python object exists, so an exception from
		// the filters leaves no dictionary behind. The sorted map also fixes the order in which
		// entries are inserted, which is the order a script sees when it walks the dictionary.
		std::map<map_location, int> found;
		// Tests each unit on the map against each target, so the work grows with the product of
		// the two counts. A unit no target matches gets no entry.
		for(unit_map::const_iterator u = game().units.begin(); u != game().units.end(); ++u) {
			for(const team::target& t : targets) {
				const variable_config filter(&t.criteria);
				if(u->second.matches_filter(filter, u->first)) {
					// The last matching target wins: if a unit matches targets worth 3 and then 5,
					// its location maps to 5. The cast cuts off the fraction, so 2.9 becomes 2.
					found[u->first] = static_cast<int>(t.value);
				}
			}
		}
		PyObject* dict = PyDict_New();
		for(auto it = found.begin(); dict != nullptr && it != found.end(); ++it) {
			// Key and value are handed over even when one of them is null. set_stolen then drops
			// the other one and the dictionary, so nothing remains to be released here.
			if(!set_stolen(dict, new_location(it->first), PyLong_FromLong(it->second))) {
				return nullptr;
			}
		}
		return dict;
	});
}

PyObject* team_name(PyObject* self, void*)
{
	return with_team(self, [](const team& t, std::size_t) { return PyUnicode_FromString(t.team_name().c_str()); });
}
PyObject* team_gold(PyObject* self, void*)
{
	return with_team(self, [](const team& t, std::size_t) { return PyLong_FromLong(t.gold()); });
}
PyObject* team_income(PyObject* self, void*)
{
	return with_team(self, [](const team& t, std::size_t) { return PyLong_FromLong(t.income()); });
}
PyObject* team_side(PyObject* self, void*)
{
	// Index 0 is side 1. The team itself is not needed, but with_team has still checked that the
	// index exists.
	return with_team(self, [](const team&, std::size_t i) { return PyLong_FromSize_t(i + 1); });
}
PyObject* team_is_enemy(PyObject* self, void*)
{
	// The relation is seen from the side of the running AI, whichever team the object shows.
	// is_enemy expects a side number, hence the + 1.
	return with_team(self,
		[](const team&, std::size_t i) { return py_bool(own_team().is_enemy(static_cast<int>(i + 1))); });
}

PyObject* team_compare(PyObject* a, PyObject* b, int op)
{
	if(!PyObject_TypeCheck(b, type_of(T_TEAM))) {
		Py_RETURN_NOTIMPLEMENTED;
	}
	// Compares positions only, without a turn check, so objects made for one side in different
	// turns are equal. Sorting gives the order of the sides.
	return compare_result(static_cast<long long>(reinterpret_cast<team_object*>(a)->index),
		static_cast<long long>(reinterpret_cast<team_object*>(b)->index), op);
}

PyMethodDef team_methods[] = {
	{"owns_village", team_owns_village, METH_VARARGS,
		"Parameters: location\nReturns: result\nTrue if the team owns a village at the given location."},
	{"recruits", team_recruits, METH_NOARGS,
		"Returns: recruits\nReturns a list of korvane.unittype objects of all possible recruits for this team."},
	{"targets", team_targets, METH_NOARGS,
		"Returns: targets\nReturns a dictionary containing all KVL targets for the team, mapping their locations to "
		"the scores in KVL."},
	{nullptr, nullptr, 0, nullptr}};

PyGetSetDef team_getset[] = {{"name", team_name, nullptr, "The name of this team.", nullptr},
	{"gold", team_gold, nullptr, "The current amount of gold this team has.", nullptr},
	{"income", team_income, nullptr, "The current per-turn income if this team.", nullptr},
	{"side", team_side, nullptr, "Side number of this team, starting with 1.", nullptr},
	{"is_enemy", team_is_enemy, nullptr, "Whether this team is an enemy.", nullptr},
	{nullptr, nullptr, nullptr, nullptr, nullptr}};

// attacktype

const attack_type& attack_of(PyObject* self)
{
	// Neither the turn nor the type of self is checked. The attack is the object's own copy, and
	// Python calls a getter only on an object of its type. The reference lives as long as self.
	return *reinterpret_cast<attacktype_object*>(self)->attack;
}

// The expression sees the attack as a. It runs inside guarded but without a turn check, so an
// attacktype kept from an earlier turn can still be read.
#define ATTACK_GETTER(fname, expr)                                                                                     \
	PyObject* fname(PyObject* self, void*)                                                                             \
	{                                                                                                                  \
		const attack_type& a = attack_of(self);                                                                        \
		return guarded([&]() -> PyObject* { return expr; });                                                           \
	}

// These values describe the attack alone, with no opponent, terrain or time of day applied. The
// two weights are floats, and the specials come out as 1 or 0.
ATTACK_GETTER(attack_name, PyUnicode_FromString(a.name().c_str()))
ATTACK_GETTER(attack_damage, PyLong_FromLong(a.damage()))
ATTACK_GETTER(attack_num_attacks, PyLong_FromLong(a.num_attacks()))
ATTACK_GETTER(attack_attack_weight, PyFloat_FromDouble(a.attack_weight()))
ATTACK_GETTER(attack_defense_weight, PyFloat_FromDouble(a.defense_weight()))
ATTACK_GETTER(attack_backstab, py_bool(a.has_special("backstab")))
ATTACK_GETTER(attack_slow, py_bool(a.has_special("slow")))
ATTACK_GETTER(attack_berserk, py_bool(a.has_special("berserk")))
ATTACK_GETTER(attack_stones, py_bool(a.has_special("stones")))
ATTACK_GETTER(attack_plague, py_bool(a.has_special("plague")))
ATTACK_GETTER(attack_marksman, py_bool(a.has_special("marksman")))
ATTACK_GETTER(attack_magical, py_bool(a.has_special("magical")))
ATTACK_GETTER(attack_charge, py_bool(a.has_special("charge")))
ATTACK_GETTER(attack_drains, py_bool(a.has_special("drains")))
ATTACK_GETTER(attack_poison, py_bool(a.has_special("poison")))
ATTACK_GETTER(attack_range, PyUnicode_FromString(a.range().c_str()))

PyGetSetDef attacktype_getset[] = {{"name", attack_name, nullptr, "Name of the attack.", nullptr},
	{"damage", attack_damage, nullptr, "Attack damage.", nullptr},
	{"num_attacks", attack_num_attacks, nullptr, "Number of hits.", nullptr},
	{"attack_weight", attack_attack_weight, nullptr, "AI setting, floating point number.", nullptr},
	{"defense_weight", attack_defense_weight, nullptr, "AI setting, floating point number.", nullptr},
	{"backstab", attack_backstab, nullptr, "This attack has backstab.", nullptr},
	{"slow", attack_slow, nullptr, "This attack causes slow.", nullptr},
	{"berserk", attack_berserk, nullptr, "This attack uses berserk.", nullptr},
	{"stones", attack_stones, nullptr, "This attack has 'stones' special.", nullptr},
	{"plague", attack_plague, nullptr, "This attack has 'plague' special.", nullptr},
	{"marksman", attack_marksman, nullptr, "This attack has 'marksman' special.", nullptr},
	{"magical", attack_magical, nullptr, "This attack is magical.", nullptr},
	{"charge", attack_charge, nullptr, "This attack has the 'charge' special.", nullptr},
	{"drains", attack_drains, nullptr, "This attack has the 'drains' special.", nullptr},
	{"poison", attack_poison, nullptr, "This attack has the 'poison' special.", nullptr},
	{"range", attack_range, nullptr, "String with the name of the attack range.", nullptr},
	{nullptr, nullptr, nullptr, nullptr, nullptr}};

// The types themselves

PyObject* make_type(const char* name, const char* doc, std::size_t size, destructor dealloc, PyMethodDef* methods,
	PyGetSetDef* getset, richcmpfunc compare, hashfunc hash)
{
	// The vector and the spec are needed only until PyType_FromSpec returns. The method and getset
	// tables are kept by address, so callers must pass static ones.
	std::vector<PyType_Slot> slots;
	slots.push_back({Py_tp_doc, const_cast<char*>(doc)});
	slots.push_back({Py_tp_dealloc, reinterpret_cast<void*>(dealloc)});
	// attacktype and gamestatus have attributes only and pass null, so the slot is left out for
	// them.
	if(methods != nullptr) {
		slots.push_back({Py_tp_methods, methods});
	}
	slots.push_back({Py_tp_getset, getset});
	// gamemap, gamestatus and attacktype pass no comparison and keep Python's defaults: two such
	// objects are equal only if they are the same object, and they can be hashed. Of the types
	// that do compare, location alone brings a hash and can serve as a dictionary key.
	if(compare != nullptr) {
		slots.push_back({Py_tp_richcompare, reinterpret_cast<void*>(compare)});
		// Compared by record, hashed by nothing: such objects are no dictionary keys.
		slots.push_back({Py_tp_hash, reinterpret_cast<void*>(hash != nullptr ? hash : PyObject_HashNotImplemented)});
	}
	// The zero entry ends the list for PyType_FromSpec, so no slot may be added after it.
	slots.push_back({0, nullptr});
	PyType_Spec spec;
	spec.name = name;
	// This is the size tp_alloc reserves, so it must be that of the struct allocate casts to. An
	// itemsize of 0 means that all objects of the type are equally large.
	spec.basicsize = static_cast<int>(size);
	spec.itemsize = 0;
	// Scripts cannot make these objects nor derive from them.
	spec.flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION | Py_TPFLAGS_IMMUTABLETYPE;
	// Taken only after the last push_back, because a growing vector moves its elements and would
	// leave this pointer dangling.
	spec.slots = slots.data();
	return PyType_FromSpec(&spec);
}

} // namespace

bool add_types(PyObject* module)
{
	// The entries must stand in the order of the T_ enum, because the loop below stores them by
	// position. All the types are made before the first is checked, and a failed one shows as null
	// with its Python error set.
	struct
	{
		const char* attr;
		PyObject* type;
	} made[] = {
		{"unit", make_type("korvane.unit",
					 "Represents a single unit. Trying to use a method or access a property, with the exception of "
					 "is_valid, will result in an exception if the unit is invalid (was destroyed last move, and so "
					 "on).",
					 sizeof(unit_object), plain_dealloc, unit_methods, unit_getset, unit_compare, nullptr)},
		{"location", make_type("korvane.location", "Represents a single location on the map.", sizeof(location_object),
						 location_dealloc, location_methods, location_getset, location_compare, location_hash)},
		{"gamemap", make_type("korvane.gamemap", "Represents the current map.", sizeof(record_object), plain_dealloc,
						gamemap_methods, gamemap_getset, nullptr, nullptr)},
		{"unittype", make_type("korvane.unittype", "Describes a unit type.", sizeof(unittype_object), plain_dealloc,
						 unittype_methods, unittype_getset, unittype_compare, nullptr)},
		{"team", make_type("korvane.team", "Represents one team/player/side.", sizeof(team_object), plain_dealloc,
					 team_methods, team_getset, team_compare, nullptr)},
		{"attacktype", make_type("korvane.attacktype", "Describes an attack type.", sizeof(attacktype_object),
						   attacktype_dealloc, nullptr, attacktype_getset, nullptr, nullptr)},
		{"gamestatus", make_type("korvane.gamestatus", "This class has information about the game status.",
						   sizeof(record_object), plain_dealloc, nullptr, gamestatus_getset, nullptr, nullptr)},
	};
	for(std::size_t i = 0; i < 7; ++i) {
		if(made[i].type == nullptr) {
			return false;
		}
		// Kept for as long as the process runs, since allocate and the argument parsing use these
		// pointers without going through the module.
		type_objects[i] = made[i].type;
		Py_INCREF(made[i].type); // one reference stays with us
		// PyModule_AddObject takes over a reference only when it succeeds. On failure the extra
		// one is still ours and is dropped here, while the one in type_objects stays.
		if(PyModule_AddObject(module, made[i].attr, made[i].type) != 0) {
			Py_DECREF(made[i].type);
			return false;
		}
	}
	return true;
}

const map_location& location_of(PyObject* o)
{
	// A bare cast: the caller must already know that o is a location, from "O!", from
	// PyObject_TypeCheck or because it is self. The reference is valid only while o is alive.
	return *reinterpret_cast<location_object*>(o)->loc;
}

PyObject* new_location(const map_location& loc)
{
	location_object* o = allocate<location_object>(T_LOCATION);
	if(o == nullptr) {
		return nullptr;
	}
	// The object gets a copy of its own, so the caller may pass a temporary or an element of a
	// route that is soon destroyed.
	o->loc = new map_location(loc);
	return reinterpret_cast<PyObject*>(o);
}

namespace {
/** A new object of type @a t that belongs to this turn, @a fill setting what it refers to. */
template<typename T, typename Fill>
PyObject* new_of_turn(int t, Fill fill)
{
	// Needs a running AI, because its turn serial is read through running() without a test. T must
	// match the type t, and it needs a member named serial.
	T* o = allocate<T>(t);
	if(o == nullptr) {
		return nullptr;
	}
	fill(*o);
	o->serial = python_ai::running()->turn_serial();
	return reinterpret_cast<PyObject*>(o);
}
} // namespace

PyObject* new_unittype(const unit_type& type)
{
	// Stores the address and copies nothing, so the argument must be a record of the game data
	// that lasts for the turn.
	return new_of_turn<unittype_object>(T_UNITTYPE, [&](unittype_object& o) { o.type = &type; });
}

PyObject* new_team(std::size_t index)
{
	// The index counts from 0 and is not checked here; with_team tests it at each use.
	return new_of_turn<team_object>(T_TEAM, [&](team_object& o) { o.index = index; });
}

PyObject* new_attacktype(const attack_type& attack)
{
	attacktype_object* o = allocate<attacktype_object>(T_ATTACKTYPE);
	if(o == nullptr) {
		return nullptr;
	}
	// Copied, so the attack may come from a unit that dies later in the turn. attacktype_dealloc
	// deletes it.
	o->attack = new attack_type(attack);
	return reinterpret_cast<PyObject*>(o);
}

PyObject* new_gamemap()
{
	// The turn is all that such an object holds, so there is nothing for the callback to fill in.
	return new_of_turn<record_object>(T_GAMEMAP, [](record_object&) {});
}

PyObject* new_gamestatus()
{
	return new_of_turn<record_object>(T_GAMESTATUS, [](record_object&) {});
}

PyObject* new_unit_object(std::uint64_t handle)
{
	// The handle is taken without looking for the record. An id that matches no unit gives an
	// object whose is_valid is 0.
	return new_of_turn<unit_object>(T_UNIT, [&](unit_object& o) { o.handle = handle; });
}

PyTypeObject* location_type()
{
	// A borrowed reference, null until add_types has stored the type; callers must not release it.
	return type_of(T_LOCATION);
}

} // namespace korvane_python
