#include "ai/tolmer_evaluator.hpp"

#include "serialization/interpolate.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

using namespace tolmer;

/** The evaluator set a command builds, over @a vars, printing into a buffer. */
struct evaluators
{
	std::ostringstream printed;
	diagnostics_scope quiet{printed};
	function_table functions;
	utils::string_map values;
	utils::string_map_variable_set vars{values};
	arithmetic_evaluator eval{&functions, &vars};
	distance_evaluator distance{&functions, &vars};

	evaluators()
	{
		functions["eval"] = &eval;
		functions["distance"] = &distance;
	}
};

struct expression_case
{
	const char* text;
	const char* result;
};

const expression_case expressions[] = {
	{"2*3+1", "7"},
	{"2^3^2", "64"},
	{"(1+2)*3", "9"},
	{"10/4", "2.5"},
	{"@distance(1,1,1,3)", "2"},
	{"@eval(2+2)*2", "8"},
	{"@nothing(1)", ""},
	{"", ""},
	{"3 4", "34"},
	{"-3*-2", "6"},
	{"5%3", "2"},
	{"7/2", "3.5"},
	{"1/3", "0.333333"},
	{"@distance(1,1,2,2)", "2"},
	{"@distance(1, 1, 2, 2)", "2"},
	{"@distance(1,1)", ""},
	{"abc", ""},
	{"$n*2", "14"},
	{"@distance(1,1,$n,1)+1", "7"},
	{"10000*1000", "1e+07"},
	{"1/0", "inf"},
	// An operator with no operand on one side has no value.
	{"3+", ""},
	{"()+3", ""},
	{"-(2)", ""},
	// A group the text does not close ends at the end of the text.
	{"(2+3", "5"},
	// One that a variable brings in is skipped, its content read on.
	{"$open+1", "3"},
	// Nesting that never ends is cut off.
	{"$loop", ""},
	{"$twice", ""},
};

TEST(tolmer_evaluator, expressions)
{
	for(const expression_case& c : expressions) {
		SCOPED_TRACE(c.text);
		evaluators e;
		e.values["n"] = "7";
		e.values["loop"] = "($loop)";
		e.values["twice"] = "($twice)+($twice)";
		e.values["open"] = "(2";
		EXPECT_EQ(e.eval.evaluate(c.text), c.result);
	}
}

TEST(tolmer_evaluator, errors_are_printed)
{
	struct printed_case
	{
		const char* text;
		const char* line;
	};
	const printed_case cases[] = {
		{"@distance(1,1)", "error in distance parameters"},
		{"abc", "error in arithmetic expression:\n\tabc:\n\t\n\t:a:\n0;3"},
		{"@nothing(1)", "function undefined: nothing"},
		{"2)3", "error in arithmetic operator:)"},
		{"$open", "error in parenthetical expression:\n\t(1"},
		{"$loop", "evaluator nesting too deep"},
	};
	for(const printed_case& c : cases) {
		SCOPED_TRACE(c.text);
		evaluators e;
		e.values["loop"] = "($loop)";
		e.values["open"] = "(1";
		e.eval.evaluate(c.text);
		EXPECT_NE(e.printed.str().find(c.line), std::string::npos) << e.printed.str();
	}
}

TEST(tolmer_evaluator, tokens)
{
	evaluators e;
	EXPECT_EQ(e.eval.tokenize("1+2*-3"), (std::vector<std::string>{"1", "+", "2", "*", "-3"}));
	EXPECT_EQ(e.eval.tokenize("abc"), (std::vector<std::string>{""}));
	EXPECT_EQ(e.eval.tokenize(""), (std::vector<std::string>{}));
	EXPECT_EQ(e.eval.evaluate_tokens({"1", "+", "2", "*", "-3"}), "-5");
	EXPECT_EQ(e.eval.evaluate_tokens({"+"}), "");
}

} // namespace
