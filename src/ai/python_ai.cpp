/*
 * Plays a side's turn by running a Python script in the embedded interpreter, or hands the turn to
 * a child process. The Python programs run here are fixed texts; paths, names and limits reach
 * them as entries of a globals dictionary made afresh for each run. The helpers report failure by
 * returning false or null with the Python error still set, and run_script sorts the outcome into
 * success, end of the scenario or a crash. The newest live instance is held in one static pointer,
 * through which recalculate_move_maps finds the maps to fill. The macro has to stand before
 * Python.h to take effect.
 */
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "ai/python_ai.hpp"

#include "ai/python_child.hpp"
#include "ai/python_interpreter.hpp"
#include "ai/python_module.hpp"
#include "ai/python_scripts.hpp"
#include "base/filesystem.hpp"
#include "base/game_config.hpp"
#include "base/log.hpp"
#include "scenario/game_events.hpp"
#include "sides/team.hpp"

#include <iostream>
#include <sstream>

#define LOG_AI INF_LOG(lg::log_domain_ai)

namespace {

// Set by the constructor and cleared by the destructor; not an owner.
python_ai* running_instance = nullptr;
// Raised before it is read, so the first instance gets serial 1.
std::uint64_t turns_played = 0;

// The script's path, the folders and the base directories come from the
// globals of the same names: nothing from outside becomes program text.
const char* const turn_program = "err = \"unknown error\"\n"
								 "try:\n"
								 "\timport sys, traceback\n"
								 "\tif korvane_kept is None:\n"
								 "\t\tsys.stderr = open(\"pyerr.txt\", \"w\")\n"
								 "\telse:\n"
								 "\t\tsys.stderr = sys.stdout = korvane_kept\n"
								 "\tbackup = sys.path[:]\n"
								 "\tsys.path.append(korvane_ais_folder)\n"
								 "\ttry:\n"
								 "\t\timport parse, safe\n"
								 "\t\tparse.pathes = korvane_script_bases\n"
								 "\t\tcode, context = parse.parse(korvane_script)\n"
								 "\t\tkorvane_seal()\n"
								 "\t\tsafe.safe_exec(code, context)\n"
								 "\texcept:\n"
								 "\t\terr = str(traceback.format_exc())\n"
								 "\t\traise\n"
								 "finally:\n"
								 "\tsys.path = backup\n";

// Keeps the first bytes written to it and counts the rest: a script's streams
// in a child, where no file may be written.
const char* const kept_program = "class KeptText:\n"
								 "\tdef __init__(self, bound):\n"
								 "\t\tself.bound = bound\n"
								 "\t\tself.parts = []\n"
								 "\t\tself.kept = 0\n"
								 "\t\tself.lost = 0\n"
								 "\tdef write(self, text):\n"
								 "\t\ttext = str(text)\n"
								 "\t\troom = max(0, self.bound - self.kept)\n"
								 "\t\tif room > 0:\n"
								 "\t\t\tself.parts.append(text[:room])\n"
								 "\t\tself.kept += min(room, len(text))\n"
								 "\t\tself.lost += len(text) - min(room, len(text))\n"
								 "\t\treturn len(text)\n"
								 "\tdef flush(self):\n"
								 "\t\tpass\n"
								 "korvane_kept = KeptText(korvane_kept_bytes)\n";

// Run after the script, in the same globals as the keeper. With a bound of 10, a script that wrote
// 12 letters leaves the first 10 and a line "(2 more bytes)".
const char* const kept_text_program = "korvane_kept_text = ''.join(korvane_kept.parts)\n"
									  "if korvane_kept.lost:\n"
									  "\tkorvane_kept_text += '\\n(%d more bytes)\\n' % korvane_kept.lost\n";

// The module name is an argument of import_module, not part of an import statement. The finally
// clause restores sys.path even when the import fails.
const char* const invoke_program = "import sys, importlib\n"
								   "backup = sys.path[:]\n"
								   "sys.path.append(korvane_ais_folder)\n"
								   "sys.path.append(korvane_tools_folder)\n"
								   "try:\n"
								   "\timportlib.import_module(korvane_module)\n"
								   "finally:\n"
								   "\tsys.path = backup\n";

/** Sets globals[key] to the text @a value; false with a Python error set. */
bool set_text(PyObject* globals, const char* key, const std::string& value)
{
	// Bytes that are not valid UTF-8, as a file path may hold, become lone surrogates instead of
	// making the conversion fail.
	PyObject* s = PyUnicode_DecodeUTF8(value.data(), static_cast<Py_ssize_t>(value.size()), "surrogateescape");
	if(s == nullptr) {
		return false;
	}
	const int rc = PyDict_SetItemString(globals, key, s);
	// The dictionary took a reference of its own, so ours is dropped whether or not the store
	// succeeded.
	Py_DECREF(s);
	return rc == 0;
}

/** Runs @a program in @a globals; false with a Python error set. */
bool run_in(PyObject* globals, const char* program)
{
	PyObject* result = PyRun_String(program, Py_file_input, globals, globals);
	Py_XDECREF(result);
	return result != nullptr;
}

/** Puts "korvane_kept" into @a globals: None, or in a child the keeper of the script's streams. */
bool set_kept(PyObject* globals)
{
	// None tells turn_program to open "pyerr.txt" instead of using a keeper.
	if(python_ai::kept_output_bytes == 0) {
		return PyDict_SetItemString(globals, "korvane_kept", Py_None) == 0;
	}
	PyObject* bound = PyLong_FromSize_t(python_ai::kept_output_bytes);
	const bool ok = bound != nullptr && PyDict_SetItemString(globals, "korvane_kept_bytes", bound) == 0;
	Py_XDECREF(bound);
	// kept_program reads korvane_kept_bytes as it builds the keeper, so it runs only once that
	// entry is in place.
	return ok && run_in(globals, kept_program);
}

/** What the keeper in @a globals holds, or empty; clears any error it meets. */
std::string kept_text(PyObject* globals)
{
	std::string text;
	// globals may be null when run_script failed early. The dictionary lookup below returns a
	// borrowed reference, which must not be released.
	if(python_ai::kept_output_bytes != 0 && globals != nullptr && run_in(globals, kept_text_program)) {
		PyObject* kept = PyDict_GetItemString(globals, "korvane_kept_text");
		const char* c = kept != nullptr && PyUnicode_Check(kept) ? PyUnicode_AsUTF8(kept) : nullptr;
		text = c != nullptr ? c : "";
	}
	// This also wipes an error that was pending on entry, so a caller that still needs one has to
	// put it aside first.
	PyErr_Clear();
	return text;
}

/** A fresh globals dictionary with the built-ins; null with a Python error set. */
PyObject* new_globals()
{
	PyObject* globals = PyDict_New();
	// PyEval_GetBuiltins lends its reference and the dictionary adds its own; only globals needs
	// releasing on failure. On success the caller owns the dictionary.
	if(globals != nullptr && PyDict_SetItemString(globals, "__builtins__", PyEval_GetBuiltins()) != 0) {
		Py_DECREF(globals);
		return nullptr;
	}
	return globals;
}

// turn_program calls this between parsing and running the script, when parse, safe and the
// script's own files have already been read.
PyObject* call_seal(PyObject*, PyObject*)
{
	// The hook may be unset, and calling an empty std::function would throw through Python's C
	// frames.
	if(python_ai::seal) {
		python_ai::seal();
	}
	Py_RETURN_NONE;
}

// Static because the function object made from it keeps a pointer to this entry rather than a
// copy.
PyMethodDef seal_method = {"korvane_seal", call_seal, METH_NOARGS, nullptr};

std::string base_directory()
{
	return game_config::data_dir.empty() ? std::string(".") : game_config::data_dir;
}

} // namespace

python_ai::python_ai(const ai_interface::info& i)
	: ai_interface(i), pending_level_end(level_result::quit, true, -1, false), turn_serial_(++turns_played)
{
	LOG_AI << "Running Python instance.\n";
	// Must come before prepare, whose recalculate_move_maps fills the maps of the running instance
	// and does nothing when there is none.
	running_instance = this;
	// A turn played in a child needs no interpreter here.
	if(!python_child_config().in_child) {
		prepare();
	}
}

void python_ai::prepare()
{
	if(!prepared_) {
		initialize_python_module();
		recalculate_move_maps();
		// Set last, so that a preparation left by an exception is tried again on the next call. An
		// instance whose constructor skipped this step gets it from run_script.
		prepared_ = true;
	}
}

python_ai::~python_ai()
{
	LOG_AI << "Closing Python instance.\n";
	// A newer instance may have taken the pointer over; destroying the older one must not clear
	// it.
	if(running_instance == this) {
		running_instance = nullptr;
	}
}

python_ai* python_ai::running()
{
	return running_instance;
}

void recalculate_move_maps()
{
	python_ai* ai = running_instance;
	if(ai == nullptr) {
		return;
	}
	ai->destinations_by_unit.clear();
	ai->units_by_destination.clear();
	ai->possible_moves.clear();
	ai->enemy_destinations_by_unit.clear();
	ai->enemy_units_by_destination.clear();
	ai->enemy_possible_moves.clear();
	// The last argument selects the side: false fills our own three maps, true the enemy's. All
	// six are emptied first, so no move from an earlier position remains.
	ai->calculate_possible_moves(ai->possible_moves, ai->destinations_by_unit, ai->units_by_destination, false);
	ai->calculate_possible_moves(ai->enemy_possible_moves, ai->enemy_destinations_by_unit,
		ai->enemy_units_by_destination, true);
}

void python_ai::play_turn()
{
	game_events::fire("ai turn");

	const std::string name = current_team().ai_parameters()["python_script"].str();
	// A bad name costs the side its scripted turn, but raises no error and leaves the game
	// running.
	if(!valid_python_script_name(name)) {
		std::cerr << "\"" << name << "\" is not a valid script name.\n";
		return;
	}
	if(python_child_config().in_child) {
		play_python_turn_in_child(get_info(), name);
		return;
	}
	// The returned error line is not needed here, since run_script has already written the whole
	// error to standard error.
	run_script(name);
}

std::string python_ai::run_script(const std::string& name)
{
	prepare();
	// Placed after prepare, so the limits cover finding, parsing and running the script but not
	// the start of the interpreter.
	if(limit) {
		limit();
	}
	kept_output.clear();
	const std::string path = find_python_script(name);

	PyErr_Clear();
	PyObject* globals = new_globals();
	const std::string base = base_directory();
	LOG_AI << "Executing Python script \"" << path << "\".\n";
	LOG_AI << "Python path: \"" << base << "/data/ais\"\n";

	PyObject* bases = nullptr;
	PyObject* seal_function = PyCFunction_New(&seal_method, nullptr);
	// The chain stops at the first failure with its Python error pending; the script is then not
	// run and the error handling below takes over.
	bool ready = globals != nullptr && seal_function != nullptr
				 && PyDict_SetItemString(globals, "korvane_seal", seal_function) == 0
				 && set_text(globals, "korvane_ais_folder", base + "/data/ais")
				 && set_text(globals, "korvane_script", path) && set_kept(globals);
	Py_XDECREF(seal_function);
	if(ready) {
		const std::vector<std::string> dirs = python_script_bases();
		bases = PyList_New(0);
		ready = bases != nullptr;
		for(std::size_t i = 0; ready && i < dirs.size(); ++i) {
			PyObject* s =
				PyUnicode_DecodeUTF8(dirs[i].data(), static_cast<Py_ssize_t>(dirs[i].size()), "surrogateescape");
			// PyList_Append adds a reference of its own, so s is released on success and on
			// failure alike.
			ready = s != nullptr && PyList_Append(bases, s) == 0;
			Py_XDECREF(s);
		}
		ready = ready && PyDict_SetItemString(globals, "korvane_script_bases", bases) == 0;
	}
	Py_XDECREF(bases);

	// One dictionary serves as globals and locals, so the program's err ends up where the code
	// below looks for it. The program stores the traceback there and raises again, which gives
	// both the text and a pending exception.
	PyObject* result = ready ? PyRun_String(turn_program, Py_file_input, globals, globals) : nullptr;
	if(result != nullptr && !PyErr_Occurred()) {
		Py_DECREF(result);
		kept_output = kept_text(globals);
		Py_DECREF(globals);
		return "";
	}
	Py_XDECREF(result);
	{
		// The script's own error stays pending while the keeper is read.
		PyObject *type, *value, *trace;
		// kept_text clears any pending error, which would lose the exception type tested below.
		// Fetching takes over the three references and PyErr_Restore gives them back, so none is
		// released here.
		PyErr_Fetch(&type, &value, &trace);
		kept_output = kept_text(globals);
		PyErr_Restore(type, value, trace);
	}
	// RuntimeError itself, as a module call raises it at the end of the scenario: its subclasses
	// (a recursion without end) are errors of the script, which must not end the game.
	if(PyErr_Occurred() == PyExc_RuntimeError) {
		LOG_AI << "Python script has been interrupted.\n";
		PyErr_Clear();
		// Released before the throw, because unwinding does not drop Python references.
		Py_XDECREF(globals);
		throw end_level_exception(pending_level_end);
	}
	LOG_AI << "Python script has crashed.\n";
	PyErr_Clear();
	std::cerr << "Python version: " << python_version_text() << "\n";
	// Borrowed from globals, as is the text inside it; shown copies the text before globals is
	// released. If the setup failed before the program ran there is no err, and the fixed message
	// is used.
	PyObject* err = globals != nullptr ? PyDict_GetItemString(globals, "err") : nullptr;
	const char* text = err != nullptr && PyUnicode_Check(err) ? PyUnicode_AsUTF8(err) : nullptr;
	if(text == nullptr) {
		PyErr_Clear();
	}
	const std::string shown = text != nullptr ? text : "internal error (wrong python version?)";
	std::cerr << shown << "\n" << std::flush;
	Py_XDECREF(globals);
	// The traceback's last line names the error.
	std::string last;
	std::istringstream lines(shown);
	// Keeps the last line that is not empty: a traceback ending in "NameError: name 'x' is not
	// defined" returns just that line.
	for(std::string line; std::getline(lines, line);) {
		if(!line.empty()) {
			last = line;
		}
	}
	return last.empty() ? shown : last;
}

bool python_ai::invoke(const std::string& name)
{
	initialize_python_module();
	std::string module = name;
	// "foo.py" becomes "foo", as import_module would otherwise look for a submodule py in a
	// package foo. A bare ".py" is left alone.
	if(module.size() > 3 && module.compare(module.size() - 3, 3, ".py") == 0) {
		module.erase(module.size() - 3);
	}
	PyErr_Clear();
	PyObject* globals = new_globals();
	if(globals == nullptr) {
		PyErr_Print();
		return false;
	}
	const std::string base = base_directory();
	PyObject* result = nullptr;
	if(set_text(globals, "korvane_ais_folder", base + "/data/ais")
		&& set_text(globals, "korvane_tools_folder", base + "/data/tools/korvane")
		&& set_text(globals, "korvane_module", module)) {
		// result stays null both when a global could not be set and when the import failed, so one
		// check below covers the two.
		result = PyRun_String(invoke_program, Py_file_input, globals, globals);
	}
	const bool ok = result != nullptr;
	Py_XDECREF(result);
	Py_DECREF(globals);
	if(!ok) {
		// Writes the pending error to Python's error stream and clears it, so it does not leak
		// into a later call.
		PyErr_Print();
	}
	return ok;
}
