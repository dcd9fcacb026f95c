#pragma once

// The one embedded Python interpreter of the game. It is started on first use,
// isolated from the user's environment (no PYTHON* variables, no user site, no
// working directory on the module path) and with a fixed hash seed, so that a
// script iterating a set or a dict plays the same on every machine and in every
// replay. It is never finalized: modules that scripts import stay imported.
//
// Python's headers are included only by the .cpp files of the scripted AI.

#include <stdexcept>
#include <string>

/** The interpreter could not be started. */
struct python_error : std::runtime_error
{
	using std::runtime_error::runtime_error;
};

/** Starts the interpreter the first time; later calls do nothing. Throws python_error when it fails. */
void start_python_interpreter();

/** Whether start_python_interpreter has succeeded. */
bool python_interpreter_started();

/** The interpreter's version text (Py_GetVersion). */
std::string python_version_text();
