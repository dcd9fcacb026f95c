#pragma once

// Runs Python text in the game's embedded interpreter for the scripted AI's
// tests: fresh globals each time; the result is the global "result" as text,
// or "error <type>: <message>" when the text raised.

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "ai/python_interpreter.hpp"

#include <string>

namespace korvane::test {

inline std::string python_text_of(PyObject* o)
{
	PyObject* s = PyObject_Str(o);
	if(s == nullptr) {
		PyErr_Clear();
		return "<unprintable>";
	}
	const char* c = PyUnicode_AsUTF8(s);
	std::string r = c != nullptr ? c : "<unprintable>";
	Py_DECREF(s);
	PyErr_Clear();
	return r;
}

/** Runs @a program; @a setup may put values into the globals first. */
template<typename Setup>
std::string run_python(const std::string& program, Setup setup)
{
	start_python_interpreter();
	PyObject* globals = PyDict_New();
	PyDict_SetItemString(globals, "__builtins__", PyEval_GetBuiltins());
	setup(globals);
	PyObject* ran = PyRun_String(program.c_str(), Py_file_input, globals, globals);
	std::string out;
	if(ran == nullptr) {
		PyObject *type, *value, *trace;
		PyErr_Fetch(&type, &value, &trace);
		PyErr_NormalizeException(&type, &value, &trace);
		out = "error " + std::string(reinterpret_cast<PyTypeObject*>(type)->tp_name) + ": "
			  + (value != nullptr ? python_text_of(value) : std::string());
		Py_XDECREF(type);
		Py_XDECREF(value);
		Py_XDECREF(trace);
	} else {
		Py_DECREF(ran);
		PyObject* result = PyDict_GetItemString(globals, "result");
		out = result != nullptr ? python_text_of(result) : "";
	}
	PyDict_Clear(globals);
	Py_DECREF(globals);
	return out;
}

inline std::string run_python(const std::string& program)
{
	return run_python(program, [](PyObject*) {});
}

} // namespace korvane::test
