#include "scenario/variable.hpp"

#include "serialization/parser.hpp"
#include "sides/game_state.hpp"
#include "support/scopes.hpp"

#include <gtest/gtest.h>

#include <string>

using korvane::test::captured_log;
using korvane::test::severity_scope;

namespace {

config parse(const std::string& text)
{
	config cfg;
	read_kvl_string(cfg, text);
	return cfg;
}

class variable_test : public ::testing::Test
{
protected:
	game_state state;
	variable_manager manager{state};
	severity_scope warnings{"engine", 1};
	captured_log log;
};

TEST_F(variable_test, resolution_table)
{
	const char* tree = "x=1\n[a]\nk=0\n[b]\n[/b]\n[/a]\n[a]\nk=1\n__value=v\n[/a]\n";
	const struct
	{
		const char* name;
		bool create;
		variable_kind kind;
		bool valid;
		const char* leaf;
		bool has_index;
		unsigned index;
		const char* logged; // a part of the warning, or "" for none
	} cases[] = {
		{"x", false, variable_kind::scalar, true, "x", false, 0, ""},
		{"y", false, variable_kind::scalar, false, "y", false, 0, ""},
		{"y", false, variable_kind::any, true, "y", false, 0, ""},
		{"a", false, variable_kind::container, true, "a", false, 0, ""},
		{"a.b", false, variable_kind::array, true, "b", false, 0, ""},
		{"q.b", false, variable_kind::scalar, false, "b", false, 0,
			"retrieving member of non-existant KVL container, q.b"},
		{"a[4].k", false, variable_kind::scalar, false, "k", false, 0, "invalid KVL array index, a[4].k"},
		{"q[x].b", false, variable_kind::scalar, false, "b", false, 0, "invalid KVL array index, q[x].b"},
		{"q[].b", false, variable_kind::scalar, false, "b", false, 0, "invalid KVL array index, q[].b"},
		{"a[3]z.k", false, variable_kind::scalar, false, "k", false, 0, "invalid KVL array index"},
		{"a[1].k", false, variable_kind::scalar, true, "k", false, 0, ""},
		{"a.length", false, variable_kind::scalar, true, "a.length", false, 0, ""},
		{"q.length", true, variable_kind::scalar, true, "q.length", false, 0, ""},
		{"a.length", false, variable_kind::array, false, "a.length", false, 0,
			"using reserved KVL variable as wrong type"},
		{"a.length", true, variable_kind::container, true, "a.length", false, 0,
			"using reserved KVL variable as wrong type"},
		{"a[1].length", false, variable_kind::scalar, false, "length", false, 0, ""},
		{"a[1]", false, variable_kind::scalar, true, "__value", false, 0,
			"explicitly indexed Container as wrong KVL type"},
		{"a[0]", false, variable_kind::scalar, false, "__value", false, 0,
			"explicitly indexed Container as wrong KVL type"},
		{"a[1]", false, variable_kind::container, true, "a", true, 1, ""},
		{"a[2]", false, variable_kind::any, false, "a", true, 2, "invalid KVL array index, a[2]"},
		{"a[1]", false, static_cast<variable_kind>(7), true, "a", true, 1, ""},
	};
	for(const auto& c : cases) {
		state.variables = parse(tree);
		state.temporaries.clear();
		captured_log one;
		variable_info info(c.name, c.create, c.kind);
		EXPECT_EQ(info.is_valid, c.valid) << c.name;
		EXPECT_EQ(info.leaf_name, c.leaf) << c.name;
		EXPECT_EQ(info.has_index, c.has_index) << c.name;
		EXPECT_EQ(info.leaf_index, c.index) << c.name;
		if(*c.logged == '\0') {
			EXPECT_EQ(one.str(), "") << c.name;
		} else {
			EXPECT_NE(one.str().find(c.logged), std::string::npos) << c.name << ": " << one.str();
		}
		if(!c.create) {
			EXPECT_EQ(state.variables, parse(tree)) << c.name;
		}
	}
}

TEST_F(variable_test, creating_appends_what_is_missing)
{
	variable_info info("a.b.c", true, variable_kind::scalar);
	ASSERT_TRUE(info.is_valid);
	info.as_scalar() = "z";
	EXPECT_EQ(state.variables, parse("[a]\n[b]\nc=z\n[/b]\n[/a]\n"));

	state.variables.clear();
	variable_info indexed("a[2]", true, variable_kind::scalar);
	EXPECT_EQ(state.variables.get_children("a").size(), 3u);
	EXPECT_EQ(indexed.leaf_name, "__value");

	// A length asked for creates nothing, in both modes.
	state.variables.clear();
	variable_info length("a.length", true, variable_kind::scalar);
	EXPECT_EQ(length.as_scalar(), "0");
	EXPECT_TRUE(state.variables.empty());

	variable_info negative("n[-1].x", true, variable_kind::scalar);
	EXPECT_EQ(state.variables.get_children("n").size(), 65537u);
	EXPECT_NE(log.str().find("error engine: variable_info: index greater than 65536, truncated\n"), std::string::npos);
}

TEST_F(variable_test, accessors)
{
	state.variables = parse("[a]\nk=0\n[/a]\n[a]\nk=1\n[/a]\n");
	variable_info arr("a", false, variable_kind::array);
	const config::child_itors range = arr.as_array();
	EXPECT_EQ(range.second - range.first, 2);
	variable_info second("a[1]", false, variable_kind::container);
	EXPECT_EQ(second.as_container()["k"], "1");
	variable_info fresh("b", true, variable_kind::container);
	fresh.as_container()["k"] = "2";
	EXPECT_EQ(state.variables.child("b")->get_attribute("k"), "2");
}

class recorded_scope : public scoped_kvl_variable
{
public:
	recorded_scope(const std::string& name, const config& value) : scoped_kvl_variable(name), value_(value) {}
	void fill() override
	{
		++fills;
		commit(value_);
	}
	int fills = 0;

private:
	config value_;
};

TEST_F(variable_test, scoped_variables_fill_on_first_use_and_restore)
{
	state.variables = parse("[unit]\nid=old\n[/unit]\n");
	{
		recorded_scope outer("unit", parse("id=outer\n"));
		EXPECT_EQ(state.scoped_variables.size(), 1u);
		EXPECT_EQ(outer.fills, 0);
		EXPECT_EQ(state.get_variable_const("unit[0].id"), "old"); // unit[0] is not the name unit
		EXPECT_EQ(state.get_variable_const("unit.id"), "outer");
		{
			recorded_scope inner("unit", parse("id=inner\n"));
			EXPECT_EQ(state.get_variable_const("unit.id"), "inner");
			EXPECT_EQ(state.get_variable_const("unit.id"), "inner");
			EXPECT_EQ(inner.fills, 1);
		}
		EXPECT_EQ(state.get_variable_const("unit.id"), "outer");
		EXPECT_EQ(outer.fills, 1);
	}
	EXPECT_TRUE(state.scoped_variables.empty());
	EXPECT_EQ(state.variables, parse("[unit]\nid=old\n[/unit]\n"));
}

TEST(variable_manager, installs_and_restores)
{
	EXPECT_EQ(variable_repository(), nullptr);
	game_state a;
	{
		variable_manager m(a);
		EXPECT_EQ(variable_repository(), &a);
	}
	EXPECT_EQ(variable_repository(), nullptr);
}

} // namespace
