// Texts checked as scripted AIs by data/ais/parse.py and, when accepted, run
// by data/ais/safe.py with a small budget of steps and no game: the only way
// out is a Python exception; the interpreter is left without a trace hook
// and with its module path as it was.

#include "ai/python_interpreter.hpp"

#include "fuzz_support.hpp"

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

const char* const runner = "import sys\n"
						   "if ais not in sys.path:\n"
						   "\tsys.path.append(ais)\n"
						   "import parse, safe\n"
						   "safe.budget = 2000\n"
						   "before = sys.path[:]\n"
						   "try:\n"
						   "\tcode = parse.parse_text(source)\n"
						   "except (ValueError, SyntaxError, RecursionError, MemoryError, OverflowError):\n"
						   "\tcode = None\n"
						   "if code is not None:\n"
						   "\ttry:\n"
						   "\t\tsafe.safe_exec(code, {'script': 'fuzz'})\n"
						   "\texcept BaseException as e:\n"
						   "\t\tif isinstance(e, (SystemExit, KeyboardInterrupt, GeneratorExit)):\n"
						   "\t\t\traise\n"
						   "assert sys.gettrace() is None\n"
						   "assert sys.path == before\n";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	start_python_interpreter();
	static const std::string self = __FILE__;
	static const std::string ais = self.substr(0, self.rfind("/fuzz/")) + "/data/ais";
	PyObject* source =
		PyUnicode_DecodeUTF8(reinterpret_cast<const char*>(data), static_cast<Py_ssize_t>(size), "replace");
	fuzz::check(source != nullptr);
	PyObject* globals = PyDict_New();
	PyDict_SetItemString(globals, "__builtins__", PyEval_GetBuiltins());
	PyDict_SetItemString(globals, "source", source);
	PyObject* where = PyUnicode_FromString(ais.c_str());
	PyDict_SetItemString(globals, "ais", where);
	Py_DECREF(where);
	Py_DECREF(source);
	PyObject* ran = PyRun_String(runner, Py_file_input, globals, globals);
	if(ran == nullptr) {
		PyErr_Print();
	}
	fuzz::check(ran != nullptr);
	Py_DECREF(ran);
	PyDict_Clear(globals);
	Py_DECREF(globals);
	return 0;
}
