#include "ai/python_variables.hpp"

#include "ai/python_run.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

/** The stored text of the Python expression @a expr, or "error <type>". */
std::string stored(const std::string& expr)
{
	korvane::test::run_python("result = None"); // starts the interpreter
	PyObject* globals = PyDict_New();
	PyDict_SetItemString(globals, "__builtins__", PyEval_GetBuiltins());
	PyObject* value = PyRun_String(expr.c_str(), Py_eval_input, globals, globals);
	std::string text;
	std::string out;
	if(value == nullptr) {
		out = "error eval";
	} else if(encode_python_variable(value, text)) {
		out = text;
	} else {
		PyObject *t, *v, *tb;
		PyErr_Fetch(&t, &v, &tb);
		out = std::string("error ") + reinterpret_cast<PyTypeObject*>(t)->tp_name;
		Py_XDECREF(t);
		Py_XDECREF(v);
		Py_XDECREF(tb);
	}
	Py_XDECREF(value);
	Py_DECREF(globals);
	PyErr_Clear();
	return out;
}

/** repr() of the value read back from @a text, or "error <type>". */
std::string read_back(const std::string& text)
{
	korvane::test::run_python("result = None");
	PyObject* value = decode_python_variable(text);
	if(value == nullptr) {
		PyObject *t, *v, *tb;
		PyErr_Fetch(&t, &v, &tb);
		std::string out = std::string("error ") + reinterpret_cast<PyTypeObject*>(t)->tp_name;
		Py_XDECREF(t);
		Py_XDECREF(v);
		Py_XDECREF(tb);
		return out;
	}
	PyObject* r = PyObject_Repr(value);
	std::string out = PyUnicode_AsUTF8(r);
	Py_DECREF(r);
	Py_DECREF(value);
	return out;
}

} // namespace

TEST(python_variables, values_survive_the_stored_form)
{
	const char* const values[] = {
		"None",
		"True",
		"False",
		"0",
		"-9223372036854775808",
		"9223372036854775807",
		"2.5",
		"-0.0",
		"'k\\u00f6rvane \\U0001f40d'",
		"''",
		"[1, 2]",
		"(1, ('a', None), [])",
		"{'gold': 10, 3: [True, 1.5], (1, 2): {}}",
	};
	for(const char* v : values) {
		const std::string text = stored(v);
		ASSERT_EQ(text.find("error"), std::string::npos) << v;
		EXPECT_EQ(text.find_first_not_of("0123456789abcdef"), std::string::npos) << v;
		PyObject* globals = PyDict_New();
		PyDict_SetItemString(globals, "__builtins__", PyEval_GetBuiltins());
		PyObject* want = PyRun_String((std::string("repr(") + v + ")").c_str(), Py_eval_input, globals, globals);
		ASSERT_NE(want, nullptr);
		EXPECT_EQ(read_back(text), PyUnicode_AsUTF8(want)) << v;
		Py_DECREF(want);
		Py_DECREF(globals);
	}
	// The digits: each byte high digit first; "N" is 0x4e.
	EXPECT_EQ(stored("None"), "4e");
	EXPECT_EQ(stored("[1, 2]"), "6c02000000690100000000000000690200000000000000");
}

TEST(python_variables, values_of_other_kinds_and_sizes_are_refused)
{
	const struct
	{
		const char* expr;
		const char* error;
	} cases[] = {
		{"object()", "error TypeError"},
		{"{1, 2}", "error TypeError"},
		{"b'bytes'", "error TypeError"},
		{"len", "error TypeError"},
		{"2 ** 64", "error OverflowError"},
		{"'x' * 70000", "error ValueError"},
		{"[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[1]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]", "error ValueError"},
		{"'\\ud800'", "error UnicodeEncodeError"},
	};
	for(const auto& c : cases) {
		EXPECT_EQ(stored(c.expr), c.error) << c.expr;
	}
	// 31 levels inside the outermost one still fit.
	EXPECT_EQ(stored("[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[1]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]").find("error"),
		std::string::npos);
}

TEST(python_variables, damaged_texts_raise_value_errors)
{
	const char* const texts[] = {
		"", "zz", "4E",
		"4e4e",                   // bytes after the value
		"69010000",               // an integer cut short
		"73ffffffff",             // a string longer than the text
		"6cffffff7f",             // a list counting more items than the text holds
		"7302000000c328",         // no UTF-8
		"780000",                 // unknown kind
		"640100000064000000004e", // a dict as a dict key
	};
	for(const char* t : texts) {
		const std::string r = read_back(t);
		EXPECT_TRUE(r == "error ValueError") << t << " gave " << r;
	}
	// Nesting beyond the limit, and a text too long to be stored.
	std::string deep;
	for(int i = 0; i < 40; ++i) {
		deep += "6c01000000";
	}
	deep += "4e";
	EXPECT_EQ(read_back(deep), "error ValueError");
	EXPECT_EQ(read_back(std::string(2 * python_variable_max_bytes + 2, '0')), "error ValueError");
	// A digit without its partner is ignored.
	EXPECT_EQ(read_back("4e4"), "None");
}

TEST(python_variables, names_are_kvl_keys)
{
	EXPECT_TRUE(valid_python_variable_name("turns_seen2"));
	EXPECT_TRUE(valid_python_variable_name(std::string(64, 'a')));
	for(const char* bad : {"", "a b", "a=b", "x.y", "[t]", "\xc3\xa4", "-"}) {
		EXPECT_FALSE(valid_python_variable_name(bad)) << bad;
	}
	EXPECT_FALSE(valid_python_variable_name(std::string(65, 'a')));
}
