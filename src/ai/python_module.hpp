#pragma once

// The game module korvane of the embedded interpreter: its functions
// (python_module.cpp) and its seven types (python_types.cpp). Internal to the
// scripted AI: only its .cpp files include Python's headers.
//
// Every object of the module acts for the running scripted AI. Objects that
// refer to the game's records (units, unit types, sides, the map, the status)
// belong to the turn that made them: a script may keep one in the module
// itself, and using it in a later turn raises ValueError instead of reaching
// records that are gone. A unit object holds the record's id, not its address:
// a new unit made where a dead one was is not it.

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "ai/ai_interface.hpp"
#include "map/location.hpp"
#include "rules/end_level_exception.hpp"

#include <cstdint>
#include <exception>
#include <utility>

class attack_type;
class python_ai;
class team;
class unit;
class unit_type;
typedef std::pair<map_location, unit> unit_pair;

/** Creates the module and starts the interpreter, the first time; later calls do nothing. */
void initialize_python_module();

namespace korvane_python {

/** Adds the seven types to @a module; false with a Python error set. */
bool add_types(PyObject* module);

/** The type korvane.location, for argument parsing. */
PyTypeObject* location_type();

/** The running AI, or null with ValueError set. */
python_ai* running_ai();

/** Whether an object made in turn @a serial may still be used; false with ValueError set. */
bool current_turn(std::uint64_t serial);

/** New references; null with a Python error set. */
PyObject* new_location(const map_location& loc);
PyObject* new_unit(const unit_pair& record);
PyObject* new_unit_object(std::uint64_t handle);
PyObject* new_unittype(const unit_type& type);
PyObject* new_team(std::size_t index);
PyObject* new_attacktype(const attack_type& attack);
PyObject* new_gamemap();
PyObject* new_gamestatus();

/** The location held by a location object. */
const map_location& location_of(PyObject* o);

/** The record on the map whose id is @a handle, or null when it is gone. */
const unit_pair* unit_record(std::uint64_t handle);

/** Keeps @a e in the running AI, for play_turn to throw once the script stops. */
void keep_level_end(const end_level_exception& e);

/** The game of the running AI, and the side it plays. */
ai_interface::info& game();
team& own_team();

/** Appends @a item (a new reference, or null for a failure) to @a list and drops it; on failure drops @a list too. */
bool append_stolen(PyObject* list, PyObject* item);

/** Sets @a key to @a value in @a dict and drops both (new references, either null for a failure); on failure drops
 * @a dict too. */
bool set_stolen(PyObject* dict, PyObject* key, PyObject* value);

/** The tuple (a, b) of two new references, or null (dropping both) when either is null. */
PyObject* stolen_pair(PyObject* a, PyObject* b);

/** Python's truth values of the module: the integers 1 and 0. */
inline PyObject* py_bool(bool b)
{
	return PyLong_FromLong(b ? 1 : 0);
}

/**
 * Runs @a f, turning every C++ exception into a Python error so that none
 * unwinds through the interpreter: the end of the scenario is kept for
 * play_turn and raises RuntimeError("C++ exception!"), other errors raise
 * RuntimeError with their message.
 */
template<typename F>
PyObject* guarded(F f)
{
	try {
		return f();
	} catch(const end_level_exception& e) {
		keep_level_end(e);
		PyErr_SetString(PyExc_RuntimeError, "C++ exception!");
	} catch(const std::exception& e) {
		PyErr_Format(PyExc_RuntimeError, "%s", e.what());
	} catch(...) {
		PyErr_SetString(PyExc_RuntimeError, "C++ exception!");
	}
	return nullptr;
}

} // namespace korvane_python
