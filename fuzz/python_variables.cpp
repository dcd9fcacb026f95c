// Texts read as a stored scripted-AI variable: the reader builds a value or
// raises ValueError, nothing else; what it builds is stored again without an
// error and reads back as the same value.

#include "ai/python_interpreter.hpp"
#include "ai/python_variables.hpp"

#include "fuzz_support.hpp"

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

std::string repr_of(PyObject* o)
{
	PyObject* r = PyObject_Repr(o);
	fuzz::check(r != nullptr);
	std::string s = PyUnicode_AsUTF8(r);
	Py_DECREF(r);
	return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	start_python_interpreter();
	const std::string text(reinterpret_cast<const char*>(data), size);
	PyObject* value = decode_python_variable(text);
	if(value == nullptr) {
		fuzz::check(PyErr_ExceptionMatches(PyExc_ValueError) != 0);
		PyErr_Clear();
		return 0;
	}
	std::string again;
	fuzz::check(encode_python_variable(value, again));
	fuzz::check(again.size() <= text.size());
	PyObject* back = decode_python_variable(again);
	fuzz::check(back != nullptr);
	fuzz::check(repr_of(back) == repr_of(value));
	Py_DECREF(back);
	Py_DECREF(value);
	return 0;
}
