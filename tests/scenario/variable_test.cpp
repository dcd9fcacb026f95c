/*
 * Checks how a variable name is resolved to a place in the KVL tree, and what is built on that:
 * reserved lengths, scoped variables and views that expand references. variable_info takes a name,
 * a create flag and a kind, and reports the container and leaf it found or made. A scoped variable
 * registers itself in the state, is filled when its name is first used, and gives the old
 * containers back when it ends. The resolution works on the state that a variable_manager has
 * installed, so a manager must exist before names are resolved or references expanded.
 */
#include "scenario/variable.hpp"

#include "serialization/parser.hpp"
#include "sides/game_state.hpp"
#include "support/filter_fixture.hpp"
#include "support/kvl_text.hpp"
#include "support/scopes.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using korvane::test::captured_log;
using korvane::test::parse;
using korvane::test::severity_scope;

namespace {

// Gives a test an empty state installed as the repository. Level 1 lets warnings into the log,
// because failed reads are reported as warnings rather than errors.
class variable_test : public ::testing::Test
{
protected:
	game_state state;
	variable_manager manager{state};
	severity_scope warnings{"engine", 1};
	captured_log log;
};

// The node a path such as "a[1].b[0]" names below @a root; "" is the root.
const config* node_at(const config& root, const std::string& path)
{
	const config* node = &root;
	std::size_t begin = 0;
	while(node != nullptr && begin < path.size()) {
		// A missing dot gives npos, which the minimum turns into the end of the path, so the last
		// component is cut like the others and begin then passes the end.
		const std::size_t dot = std::min(path.find('.', begin), path.size());
		const std::string part = path.substr(begin, dot - begin);
		const std::size_t open = part.find('[');
		// Reads the digits and stops at the bracket: a[1] leaves "1]", which gives 1. Each
		// component needs an index, since std::stoul throws on a bare name.
		const std::size_t index = std::stoul(part.substr(open + 1));
		const config::child_list& list = node->get_children(part.substr(0, open));
		// An index past the end gives null, which ends the loop, so a wrong path shows up as a
		// failed comparison instead of a bad access.
		node = index < list.size() ? list[index] : nullptr;
		begin = dot + 1;
	}
	return node;
}

TEST_F(variable_test, resolution_table)
{
	const char* tree = "x=1\n[a]\nk=0\n[b]\n[/b]\n[/a]\n[a]\nk=1\n__value=v\n[/a]\n";
	constexpr bool reading = false;
	constexpr bool creating = true;
	// The last row needs 65535 more [a], as two exist, then 65537 [b] and 65537 [c]. That makes
	// 196609 elements, over the limit of 131074, so nothing may remain.
	const struct
	{
		const char* name;
		bool create;
		variable_kind kind;
		bool valid;
		const char* target; // a path into the variables, or "#" for the temporaries
		const char* leaf;
		// A name with a final index keeps it when read as a container: a[1] has leaf a and index
		// 1. Read as a scalar, the same name moves the target into a[1] and takes the leaf __value
		// instead.
		bool has_index;
		unsigned index;
		const char* added; // KVL appended to the tree by the resolution, or null when only counted
		// Indexes count from 0, so a[70000], cut to 65536, leaves 65537 elements when creating.
		// When only reading, the same cut finds no such element and the count stays 2.
		std::size_t a_count;
		const char* logged; // a part of the log, or "" for no line at all
	} cases[] = {
		{"x", reading, variable_kind::scalar, true, "", "x", false, 0, "", 2, ""},
		{"y", reading, variable_kind::scalar, false, "", "y", false, 0, "", 2, ""},
		{"y", reading, variable_kind::any, true, "", "y", false, 0, "", 2, ""},
		{"a", reading, variable_kind::container, true, "", "a", false, 0, "", 2, ""},
		{"a.b", reading, variable_kind::array, true, "a[0]", "b", false, 0, "", 2, ""},
		{"q.b", reading, variable_kind::scalar, false, "", "b", false, 0, "", 2,
			"warning engine: variable_info: retrieving member of non-existant KVL container, q.b\n"},
		{"q.b.c", creating, variable_kind::scalar, true, "q[0].b[0]", "c", false, 0, "[q]\n[b]\n[/b]\n[/q]\n", 2, ""},
		{"a.length", reading, variable_kind::scalar, true, "#", "a.length", false, 0, "", 2, ""},
		{"a.length", creating, variable_kind::scalar, true, "#", "a.length", false, 0, "", 2, ""},
		{"q.length", creating, variable_kind::any, true, "#", "q.length", false, 0, "", 2, ""},
		{"a.length", reading, variable_kind::array, false, "#", "a.length", false, 0, "", 2,
			"warning engine: variable_info: using reserved KVL variable as wrong type, a.length\n"},
		{"a.length", creating, variable_kind::container, true, "#", "a.length", false, 0, "", 2,
			"using reserved KVL variable as wrong type"},
		{"a[1].length", reading, variable_kind::scalar, false, "a[1]", "length", false, 0, "", 2, ""},
		{"a[1]", reading, variable_kind::scalar, true, "a[1]", "__value", false, 0, "", 2,
			"warning engine: variable_info: using explicitly indexed Container as wrong KVL type, a[1]\n"},
		{"a[0]", reading, variable_kind::array, false, "a[0]", "__array", false, 0, "", 2,
			"explicitly indexed Container as wrong KVL type"},
		{"a[2]", reading, variable_kind::scalar, false, "", "a", true, 2, "", 2,
			"warning engine: variable_info: invalid KVL array index, a[2]\n"},
		{"a[2]", creating, variable_kind::scalar, true, "a[2]", "__value", false, 0, "[a]\n[/a]\n", 3,
			"explicitly indexed Container as wrong KVL type"},
		{"a[1]", reading, variable_kind::container, true, "", "a", true, 1, "", 2, ""},
		{"a[1]", reading, static_cast<variable_kind>(7), true, "", "a", true, 1, "", 2, ""},
		{"a[70000].x", reading, variable_kind::scalar, false, "", "x", false, 0, "", 2,
			"error engine: variable_info: index greater than 65536, truncated\n"
			"warning engine: variable_info: invalid KVL array index, a[70000].x\n"},
		{"a[-1].x", reading, variable_kind::scalar, false, "", "x", false, 0, "", 2,
			"error engine: variable_info: index greater than 65536, truncated\n"
			"warning engine: variable_info: invalid KVL array index, a[-1].x\n"},
		{"a[70000].x", creating, variable_kind::scalar, true, "a[65536]", "x", false, 0, nullptr, 65537,
			"index greater than 65536, truncated"},
		{"a[x].b", reading, variable_kind::container, true, "a[0]", "b", false, 0, "", 2, ""},
		{"q[x].b", reading, variable_kind::scalar, false, "", "b", false, 0, "", 2,
			"warning engine: variable_info: invalid KVL array index, q[x].b\n"},
		{"q[].b", reading, variable_kind::scalar, false, "", "b", false, 0, "", 2, "invalid KVL array index, q[].b"},
		{"a[1]z.k", reading, variable_kind::scalar, true, "a[1]", "k", false, 0, "", 2, ""},
		{"a[3]z.k", reading, variable_kind::scalar, false, "", "k", false, 0, "", 2, "invalid KVL array index"},
		{"a[3]z.k", creating, variable_kind::scalar, true, "a[3]", "k", false, 0, "[a]\n[/a]\n[a]\n[/a]\n", 4, ""},
		// Three largest indexes: the appends stop at two times 65537, and what
		// was appended is taken back.
		{"a[65536].b[65536].c[65536].d", creating, variable_kind::scalar, false, "#", "a[65536].b[65536].c[65536].d",
			false, 0, "", 2,
			"error engine: variable_info: creating more than 131074 elements for one name, not resolved, "
			"a[65536].b[65536].c[65536].d\n"},
	};
	for(const auto& c : cases) {
		// Creating rows change the tree and length rows write into the temporaries, so both start
		// over for each row.
		state.variables = parse(tree);
		state.temporaries.clear();
		captured_log one;
		variable_info info(c.name, c.create, c.kind);
		EXPECT_EQ(info.is_valid, c.valid) << c.name;
		// Compared by address: the target has to be the node in the tree, not an equal one. The
		// path is looked up after the resolution because creating rows add the very nodes it
		// names.
		const config* target = std::string(c.target) == "#" ? &state.temporaries : node_at(state.variables, c.target);
		EXPECT_EQ(info.target, target) << c.name;
		EXPECT_EQ(info.leaf_name, c.leaf) << c.name;
		EXPECT_EQ(info.has_index, c.has_index) << c.name;
		EXPECT_EQ(info.leaf_index, c.index) << c.name;
		EXPECT_EQ(state.variables.get_children("a").size(), c.a_count) << c.name;
		// Comparing the whole tree also proves that a reading resolution added nothing.
		if(c.added != nullptr) {
			config expected = parse(tree);
			expected.append(parse(c.added));
			EXPECT_EQ(state.variables, expected) << c.name;
		}
		if(*c.logged == '\0') {
			EXPECT_EQ(one.str(), "") << c.name;
		} else {
			EXPECT_NE(one.str().find(c.logged), std::string::npos) << c.name << ": " << one.str();
		}
	}
}

TEST_F(variable_test, a_name_a_save_cannot_hold_is_refused_where_it_is_made)
{
	severity_scope errors{"engine", 0};
	// An attribute name may hold single blanks between words, but no doubled, leading or trailing
	// ones. A component that names a tag may hold none, so "two words" is made and "a b.c" is not.
	// Commas, dollar signs, hyphens, empty components and a lone underscore are refused in the
	// rows below.
	const struct
	{
		const char* name;
		bool made;
	} cases[] = {
		{"visited_3,4", false}, // what "visited_$x1|,$y1|" makes
		{"score$", false},
		{"a-b", false},
		{"two words", true},
		{"two  blanks", false},
		{" lead", false},
		{"trail ", false},
		{"_", false},
		{"", false},
		{"list[2].x_1", true},
		{"a b.c", false}, // a blank in a tag
		{"a..b", false},
		{"a.b,c[1]", false},
		{"a.b[1]", true},
	};
	for(const auto& c : cases) {
		SCOPED_TRACE(c.name);
		// A state and manager of its own for each name, so that an empty tree can be told from
		// leftovers of an earlier row.
		game_state fresh;
		variable_manager scope{fresh};
		const captured_log case_log;
		fresh.set_variable(c.name, "v");
		// A refused name leaves nothing behind, not even its valid first part: a.b,c[1] makes no
		// [a].
		EXPECT_EQ(fresh.get_variables().empty(), !c.made);
		EXPECT_EQ(case_log.str().find(std::string("a name a save cannot hold, not created, ") + c.name + "\n")
					  != std::string::npos,
			!c.made);
	}
	// Arrays and containers name tags: a blank is refused there, too.
	EXPECT_FALSE(variable_info("two words", true, variable_kind::array).is_valid);
	// The direct resolutions use the fixture's state again, as each row's manager has ended, which
	// is why state is the one checked for emptiness next.
	EXPECT_FALSE(variable_info("x,y", true, variable_kind::container).is_valid);
	EXPECT_TRUE(state.get_variables().empty());
	// Reading names nothing new, and logs no such error.
	const captured_log reading;
	EXPECT_EQ(state.get_variable_const("visited_3,4").str(), "");
	EXPECT_EQ(reading.str().find("a save cannot hold"), std::string::npos);
}

TEST_F(variable_test, lengths_are_computed_into_the_temporaries)
{
	state.variables = parse("[a]\n[/a]\n[a]\n[/a]\n");
	EXPECT_EQ(variable_info("a.length", false, variable_kind::scalar).as_scalar(), "2");
	EXPECT_EQ(variable_info("q.length", false, variable_kind::scalar).as_scalar(), "0");
	// The computed value is stored under the full reserved name, dot included, as one attribute;
	// the variables themselves stay unchanged.
	EXPECT_EQ(state.temporaries["a.length"], "2");
	EXPECT_EQ(state.temporaries["q.length"], "0");
	EXPECT_EQ(state.variables, parse("[a]\n[/a]\n[a]\n[/a]\n"));
	// A stored child of that name makes the reserved name readable as a container.
	state.temporaries.add_child("a.length");
	EXPECT_TRUE(variable_info("a.length", false, variable_kind::container).is_valid);

	variable_info created("a[1].b[1].c", true, variable_kind::scalar);
	// as_scalar refers to the attribute in the tree, so assigning to it writes the variable. Index
	// 1 on a missing b made two elements, hence the length of 2 below.
	created.as_scalar() = "z";
	EXPECT_EQ(state.get_variable_const("a[1].b[1].c"), "z");
	EXPECT_EQ(state.get_variable_const("a[1].b.length"), "2");
}

TEST_F(variable_test, creating_stops_at_the_depth_limit_and_takes_back_what_it_made)
{
	std::string name;
	// Each "d." adds one nested container, so the name reaches exactly the limit; the x after it
	// is an attribute and takes no level.
	for(unsigned i = 0; i < max_variable_depth; ++i) {
		name += "d.";
	}
	variable_info deepest(name + "x", true, variable_kind::scalar);
	EXPECT_TRUE(deepest.is_valid);
	unsigned depth = 0;
	for(const config* c = &state.variables; (c = c->child("d")) != nullptr;) {
		++depth;
	}
	EXPECT_EQ(depth, max_variable_depth);

	// One [d] exists beforehand, so the comparison tells apart what was there and what the refused
	// names added on their way down: the first must stay, the rest must go.
	state.variables = parse("[d]\n[/d]\n");
	variable_info deeper(name + "d.x", true, variable_kind::scalar);
	// As a container, x[0] would itself be level 501, one too many, unlike the scalar x above.
	variable_info indexed(name + "x[0]", true, variable_kind::container);
	EXPECT_FALSE(deeper.is_valid);
	EXPECT_FALSE(indexed.is_valid);
	EXPECT_EQ(state.variables, parse("[d]\n[/d]\n"));
	EXPECT_NE(log.str().find("creating elements deeper than 500 levels, not resolved"), std::string::npos);

	// A name of a million components is refused as quickly, in both modes.
	std::string huge;
	for(int i = 0; i < 1000000; ++i) {
		huge += "e.";
	}
	EXPECT_FALSE(variable_info(huge + "x", true, variable_kind::scalar).is_valid);
	EXPECT_FALSE(variable_info(huge + "x", false, variable_kind::scalar).is_valid);
	EXPECT_EQ(state.variables, parse("[d]\n[/d]\n"));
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

// A scoped variable that commits a given value and counts its fills. It keeps its own copy of the
// value, since callers pass a temporary that is gone by the time the first use of the name calls
// fill.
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
			// The innermost scope of a name wins. The first read fills it and the second finds it
			// filled, so fills stays at 1.
			EXPECT_EQ(state.get_variable_const("unit.id"), "inner");
			EXPECT_EQ(state.get_variable_const("unit.id"), "inner");
			EXPECT_EQ(inner.fills, 1);
		}
		// Ending the inner scope brings back the container the outer one had committed, without
		// filling it a second time.
		EXPECT_EQ(state.get_variable_const("unit.id"), "outer");
		EXPECT_EQ(outer.fills, 1);
	}
	EXPECT_TRUE(state.scoped_variables.empty());
	EXPECT_EQ(state.variables, parse("[unit]\nid=old\n[/unit]\n"));
}

TEST_F(variable_test, a_failed_fill_is_tried_again)
{
	// Commits nothing on the first try, which leaves the scope inactive, so the next read calls
	// fill again. After the successful second try a third read does not, and tries stays at 2.
	struct late_scope : scoped_kvl_variable
	{
		late_scope() : scoped_kvl_variable("unit") {}
		void fill() override
		{
			if(++tries > 1) {
				commit(parse("id=late\n"));
			}
		}
		int tries = 0;
	} scope;
	EXPECT_EQ(state.get_variable_const("unit.id"), "");
	EXPECT_FALSE(scope.activated());
	EXPECT_EQ(state.get_variable_const("unit.id"), "late");
	EXPECT_EQ(state.get_variable_const("unit.id"), "late");
	EXPECT_EQ(scope.tries, 2);
}

TEST_F(variable_test, views_expand_and_stay_translatable_unless_a_reference_changed_the_text)
{
	state.variables = parse("x=seven\n[list]\nid=first\n[/list]\n[list]\nid=second\n[/list]\ni=1\n");
	config node;
	node["plain"] = translatable_string("Hello", "korvane");
	// A dollar sign followed by a blank starts no reference, so the text comes through unchanged
	// and remains translatable.
	node["lone"] = translatable_string("costs 5 $ each", "korvane");
	node["ref"] = translatable_string("x is $x", "korvane");
	// The inner $i is expanded first and gives list[1], whose id is second. The bar ends the name,
	// so the s after it is plain text: seconds.
	node["nested"] = "$list[$i].id|s";
	config& inner = node.add_child("inner");
	inner["ref"] = "$x";
	inner.add_child("deeper")["ref"] = "[$list.length]";
	const variable_config view(&node);

	const struct
	{
		const char* key;
		const char* text;
		bool translatable;
	} cases[] = {
		{"plain", "Hello", true},
		{"lone", "costs 5 $ each", true},
		{"ref", "x is seven", false},
		{"nested", "seconds", false},
		{"absent", "", false},
	};
	for(const auto& c : cases) {
		const translatable_string v = view[c.key];
		EXPECT_EQ(v.str(), c.text) << c.key;
		EXPECT_EQ(v.translatable(), c.translatable) << c.key;
	}

	const config copy = view.expanded_copy();
	EXPECT_TRUE(copy["plain"].translatable());
	EXPECT_FALSE(copy["ref"].translatable());
	EXPECT_EQ(copy["ref"], "x is seven");
	EXPECT_EQ(copy.child("inner")->get_attribute("ref"), "seven");
	EXPECT_EQ(copy.child("inner")->child("deeper")->get_attribute("ref"), "[2]");
	// The copy is expanded at each depth, while the node behind the view keeps its references.
	EXPECT_EQ(node.child("inner")->get_attribute("ref"), "$x");

	EXPECT_EQ(view.child("inner")["ref"], "seven");
	EXPECT_EQ(view.get_children("inner").size(), 1u);
	// A missing child gives a null view that still answers lookups with empty values, so lookups
	// can be chained without a test in between.
	EXPECT_TRUE(view.child("none").null());
	EXPECT_EQ(view.child("none")["ref"], "");
	EXPECT_TRUE(view.child("none").expanded_copy().empty());
}

TEST(variable_config, without_a_repository_values_come_unexpanded)
{
	const config node = parse("ref=$x\n[inner]\nref=$y\n[/inner]\n");
	// No variable_manager exists in this test, so there is nothing to look $x up in and the text
	// passes through as written.
	const variable_config view(&node);
	EXPECT_EQ(view["ref"], "$x");
	EXPECT_EQ(view.expanded_copy(), node);
}

class scoped_unit_test : public ::testing::Test
{
protected:
	korvane::test::filter_scenario s;
	severity_scope errors{"engine", 0};
	// Declared after s, so lines logged while the scenario is being built are not captured.
	captured_log log;
};

TEST_F(scoped_unit_test, a_unit_is_written_only_when_a_name_reaches_it_and_the_old_containers_come_back)
{
	s.state.variables = parse("[unit]\nid=old\n[/unit]\n[unit]\nid=older\n[/unit]\n");
	// The same hex as map_location(1, 1) below: at counts from 1 and map_location from 0. The x
	// and y of the bound variable count from 1 too, hence "at 2,2".
	const unit& tarrow = s.at(2, 2);
	{
		scoped_xy_unit scope("unit", map_location(1, 1), s.units);
		const config node = parse("text=$unit.description has $unit.hitpoints at $unit.x,$unit.y\n");
		// Constructing the scope writes nothing: both old containers are still there, and an
		// explicit index such as unit[1] does not fill it either.
		EXPECT_EQ(s.state.variables.get_children("unit").size(), 2u);
		EXPECT_EQ(s.state.get_variable_const("unit[1].id"), "older");
		EXPECT_FALSE(scope.activated());
		EXPECT_EQ(variable_config(&node)["text"].str(), "Tarrow has " + std::to_string(tarrow.hitpoints()) + " at 2,2");
		EXPECT_TRUE(scope.activated());
		ASSERT_EQ(s.state.variables.get_children("unit").size(), 1u);
		// The bound container is what the unit itself writes, plus the position, and it takes the
		// place of both old containers.
		config written;
		tarrow.write(written);
		written["x"] = "2";
		written["y"] = "2";
		EXPECT_EQ(*s.state.variables.child("unit"), written);
		// Changes to the bound variable are discarded with it.
		s.state.set_variable("unit.hitpoints", "1");
	}
	EXPECT_EQ(s.state.variables, parse("[unit]\nid=old\n[/unit]\n[unit]\nid=older\n[/unit]\n"));
	EXPECT_TRUE(s.state.scoped_variables.empty());

	{
		// This name had no container before, so nothing may be left of it once the scope ends.
		scoped_xy_unit scope("second_unit", map_location(1, 1), s.units);
		EXPECT_EQ(s.state.get_variable_const("second_unit.description"), "Tarrow");
	}
	EXPECT_EQ(s.state.variables.child("second_unit"), nullptr);
	EXPECT_EQ(log.str(), "");
}

TEST_F(scoped_unit_test, an_empty_hex_logs_leaves_the_variable_and_fills_once_a_unit_stands_there)
{
	s.state.variables = parse("[unit]\nid=old\n[/unit]\n");
	scoped_xy_unit scope("unit", map_location(4, 5), s.units);
	EXPECT_EQ(s.state.get_variable_const("unit.id"), "old");
	// The message gives the location counted from 0, while x and y of a unit on that hex read 5
	// and 6 further down.
	EXPECT_EQ(log.str(), "error engine: failed to auto-store $unit at (4,5)\n");
	EXPECT_FALSE(scope.activated());

	// extract hands over ownership of the pair, so its location can be changed before insert files
	// it under the new hex. The scope itself is not touched: the next read retries the fill and
	// now finds a unit.
	std::unique_ptr<unit_pair> moved = s.units.extract(map_location(1, 1));
	ASSERT_NE(moved, nullptr);
	moved->first = map_location(4, 5);
	s.units.insert(std::move(moved));
	EXPECT_EQ(s.state.get_variable_const("unit.x"), "5");
	EXPECT_EQ(s.state.get_variable_const("unit.y"), "6");
	EXPECT_EQ(s.state.get_variable_const("unit.description"), "Tarrow");
}

TEST_F(scoped_unit_test, recall_units)
{
	s.state.variables.clear();
	s.state.players["p1"].available_units = s.recall;
	{
		scoped_recall_unit scope("this_unit", "p1", 0);
		EXPECT_EQ(s.state.get_variable_const("this_unit.description"), "Keth");
		// A unit on the recall list stands on no hex, so both coordinates read as the word recall.
		EXPECT_EQ(s.state.get_variable_const("this_unit.x"), "recall");
		EXPECT_EQ(s.state.get_variable_const("this_unit.y"), "recall");
	}
	EXPECT_TRUE(s.state.variables.empty());

	// An index equal to the size is the first one past the end. It is reported with the index,
	// whereas the unknown player p9 is reported without one.
	const std::string past_end = std::to_string(s.recall.size());
	{
		scoped_recall_unit beyond("this_unit", "p1", static_cast<unsigned>(s.recall.size()));
		scoped_recall_unit nobody("other", "p9", 0);
		EXPECT_EQ(s.state.get_variable_const("this_unit.x"), "");
		EXPECT_EQ(s.state.get_variable_const("other.x"), "");
	}
	EXPECT_EQ(log.str(), "error engine: failed to auto-store $this_unit for player: p1 at recall index: " + past_end
							 + "\nerror engine: failed to auto-store $other for player: p9\n");
}

TEST_F(variable_test, copies_of_the_game_state_leave_the_scopes_where_they_are)
{
	// Taken before the scope exists, so the later assignment from it would drop the registration
	// if the list of scopes were assigned along with the variables.
	const game_state before(state);
	recorded_scope scope("unit", parse("id=bound\n"));
	const game_state copy(state);
	// A copy starts without scopes; the scope stays registered in the state it was made for.
	EXPECT_TRUE(copy.scoped_variables.empty());
	// A state saved earlier put back while a scope lives: the scope stays
	// registered, fills and ends in order.
	state = before;
	EXPECT_EQ(state.scoped_variables.size(), 1u);
	EXPECT_EQ(state.get_variable_const("unit.id"), "bound");
}

TEST(variable_manager, installs_and_restores)
{
	// Also shows that no earlier test in the program left a repository installed.
	EXPECT_EQ(variable_repository(), nullptr);
	game_state a;
	{
		variable_manager m(a);
		EXPECT_EQ(variable_repository(), &a);
	}
	EXPECT_EQ(variable_repository(), nullptr);
}

} // namespace
