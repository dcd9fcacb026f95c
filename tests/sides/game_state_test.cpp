/*
 * Pins down how a game_state draws random numbers, resolves variable names, loads menu items and
 * copies itself. The random tests compare fixed sequences and check that seeding with a number of
 * past calls lands on the same pool as drawing that often. The variable tests share a fixture that
 * installs a repository over one state; they put a tree in place as parsed text, apply an
 * operation and compare the tree, the temporaries or the log. Names that cannot be resolved end up
 * in the temporaries, so several tests look there too.
 */
#include "sides/game_state.hpp"

#include "scenario/variable.hpp"
#include "serialization/parser.hpp"
#include "support/kvl_text.hpp"
#include "support/scopes.hpp"
#include "support/unit_data.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using korvane::test::captured_log;
using korvane::test::parse;
using korvane::test::severity_scope;

namespace {

unit make_unit(const std::string& type, int side)
{
	const korvane::test::unit_data& core = korvane::test::core_unit_data();
	korvane::test::scripted_random numbers;
	return unit(&core.data, nullptr, nullptr, nullptr, nullptr, &core.type(type), side, false, false);
}

// Each draw moves the state on, so a second call continues where the first one stopped.
std::vector<int> draws(game_state& s, int n)
{
	std::vector<int> v;
	for(int i = 0; i < n; ++i) {
		v.push_back(s.get_random());
	}
	return v;
}

// get_random steps the pool first and takes the value from the new pool: seed 1 gives 16838 at
// once, although value_of(1) is 0. The seed read back stays the one given, whatever is drawn after
// it.
TEST(game_state_random, first_values_of_known_seeds)
{
	const struct
	{
		std::int32_t seed;
		std::vector<int> values;
	} cases[] = {
		{1, {16838, 5759, 10113, 17516, 31052}},
		{0, {0, 21469, 9989, 22118, 3498}},
		{42, {19082, 17034, 15270, 25462, 13857}},
		{-1, {15930, 4409, 9862, 26719, 8713}},
	};
	for(const auto& c : cases) {
		game_state s;
		s.seed_random(c.seed, 0);
		EXPECT_EQ(draws(s, 5), c.values) << "seed " << c.seed;
		EXPECT_EQ(s.get_random_calls(), 5u);
		EXPECT_EQ(s.get_random_seed(), c.seed);
	}
}

// Seeding with a count equals seeding and throwing that many draws away. Seed 1 with 3 calls gives
// 17516 next, the fourth value of seed 1 in the test above. Two of the counts do not fit a signed
// 32-bit number, so the count has to stay unsigned.
TEST(game_state_random, seeding_with_calls_continues_the_sequence)
{
	const struct
	{
		std::int32_t seed;
		std::uint32_t calls;
		int next;
	} cases[] = {
		{1, 3, 17516}, {42, 1000000, 26589}, {42, 2147483648u, 19081},
		{1, 4294967295u, 0}, // one short of the full period: the pool before the seed's first step
	};
	for(const auto& c : cases) {
		game_state s;
		s.seed_random(c.seed, c.calls);
		EXPECT_EQ(s.get_random_seed(), c.seed);
		EXPECT_EQ(s.get_random_calls(), c.calls);
		EXPECT_EQ(s.get_random(), c.next) << c.seed << " " << c.calls;
	}
	game_state s;
	s.seed_random(42, 1000000);
	// The pool is checked itself, because a drawn value shows only part of it: -65536 and -65537
	// both give 32767.
	EXPECT_EQ(s.get_random_pool(), 25484522);
}

TEST(game_state_random, jump_ahead_equals_the_step_loop)
{
	for(std::int32_t seed : {0, 1, -7, 123456789, INT32_MIN}) {
		std::int32_t pool = seed;
		for(std::uint32_t n = 0; n < 3000; ++n) {
			// With n = 0 the jump must return the seed itself. The assertion ends the test at the
			// first mismatch instead of reporting up to 15000 of them.
			ASSERT_EQ(game_random::advance(seed, n), pool) << seed << " " << n;
			pool = game_random::step(pool);
		}
	}
}

// Dividing by 65536 drops the fraction, so -1 becomes 0 and -65537 becomes -1, where rounding down
// would give -2. The quotient -1 is then brought into 0 to 32767 and comes out as 32767.
TEST(game_state_random, values_of_negative_pools_truncate_toward_zero)
{
	EXPECT_EQ(game_random::value_of(-1), 0);
	EXPECT_EQ(game_random::value_of(-65536), 32767);
	EXPECT_EQ(game_random::value_of(-65537), 32767);
	EXPECT_EQ(game_random::value_of(65536), 1);
}

TEST(game_state_random, seeding_logs_one_line_however_many_calls)
{
	severity_scope debug("engine", 3);
	captured_log log;
	game_state s;
	s.seed_random(7, 4294967295u);
	// Comparing the whole log proves that the skipped calls write no lines of their own.
	EXPECT_EQ(log.str(), "debug engine: Seeded random with 7 with 4294967295 calls, pool is now at "
							 + std::to_string(s.get_random_pool()) + "\n");
	s.get_random();
	// The call counter has 32 unsigned bits, so one draw after 4294967295 calls wraps it to 0.
	EXPECT_NE(log.str().find("pulled user random " + std::to_string(s.get_random_pool()) + " for call 0\n"),
		std::string::npos);
}

// Variables: every operation goes through the installed repository.
class game_state_vars : public ::testing::Test
{
protected:
	// Declared before the manager that is built on it, so that it exists first and is destroyed
	// last.
	game_state state;
	variable_manager manager{state};
	captured_log log;
};

// get_variable creates a missing path, so a.b[2].c makes one a and three b, as indexes count from
// 0; get_variable_const creates nothing in the tree. clear_variable on a bare name removes the
// attribute and the elements, clear_variable_cfg the elements alone.
TEST_F(game_state_vars, operations_on_the_variable_tree)
{
	const struct
	{
		const char* before;
		// A plain function pointer: the lambdas in the table cannot capture and work on the state
		// they are handed.
		void (*op)(game_state&);
		const char* after;
	} cases[] = {
		// a.b[2].c made from nothing
		{"", [](game_state& s) { s.get_variable("a.b[2].c"); }, "[a]\n[b]\n[/b]\n[b]\n[/b]\n[b]\nc=\"\"\n[/b]\n[/a]\n"},
		{"", [](game_state& s) { s.set_variable("x", "5"); }, "x=5\n"},
		// a[1] clears only the second element; the attribute a stays
		{"a=1\n[a]\nn=0\n[/a]\n[a]\nn=1\n[/a]\n[a]\nn=2\n[/a]\n", [](game_state& s) { s.clear_variable("a[1]"); },
			"a=1\n[a]\nn=0\n[/a]\n[a]\nn=2\n[/a]\n"},
		{"[a]\n[/a]\n", [](game_state& s) { s.clear_variable("a[1]"); }, "[a]\n[/a]\n"},
		{"a=1\nb=2\n[a]\n[/a]\n[a]\n[/a]\n", [](game_state& s) { s.clear_variable("a"); }, "b=2\n"},
		{"a=1\n[a]\n[/a]\n", [](game_state& s) { s.clear_variable_cfg("a"); }, "a=1\n"},
		{"", [](game_state& s) { s.clear_variable("no.such"); }, ""},
		{"[a]\n[/a]\n", [](game_state& s) { s.add_variable_cfg("a", parse("k=v\n")); }, "[a]\n[/a]\n[a]\nk=v\n[/a]\n"},
		{"", [](game_state& s) { s.get_variable_cfg("p.q")["r"] = "1"; }, "[p]\n[q]\nr=1\n[/q]\n[/p]\n"},
		// an explicit index read as a scalar is the element's "__value", as an array its "__array"
		{"", [](game_state& s) { s.set_variable("a[1]", "v"); }, "[a]\n[/a]\n[a]\n__value=v\n[/a]\n"},
		{"", [](game_state& s) { s.add_variable_cfg("a[0]", config()); }, "[a]\n[__array]\n[/__array]\n[/a]\n"},
		// unresolved reads leave variables alone
		{"[a]\n[/a]\n", [](game_state& s) { s.get_variable_const("a[3].x"); }, "[a]\n[/a]\n"},
		{"", [](game_state& s) { s.get_variable_const("x"); }, ""},
		{"", [](game_state& s) { s.get_variable_const("a.length"); }, ""},
	};
	for(const auto& c : cases) {
		// Assigning the member goes past set_variables and its warning, and gives each row a fresh
		// tree.
		state.variables = parse(c.before);
		c.op(state);
		EXPECT_EQ(state.variables, parse(c.after)) << c.before << "--->\n" << state.variables.debug();
	}
}

// A tag without an index means its first element, so a.n is 0 while a[1].n is 1. The length of a
// tag that does not exist is "0", not an empty string.
TEST_F(game_state_vars, reads)
{
	state.variables = parse("x=3\n[a]\nn=0\n[/a]\n[a]\nn=1\n[/a]\n[c]\n__value=w\n[/c]\n");
	EXPECT_EQ(state.get_variable_const("x"), "3");
	EXPECT_EQ(state.get_variable_const("a[1].n"), "1");
	EXPECT_EQ(state.get_variable_const("a.n"), "0");
	EXPECT_EQ(state.get_variable_const("a.length"), "2");
	EXPECT_EQ(state.get_variable_const("none.length"), "0");
	EXPECT_EQ(state.get_variable_const("c[0]"), "w");
	EXPECT_EQ(state.get_variable_const("missing"), "");
	EXPECT_EQ(state.get_variable_const("a[5].n"), "");
	// a failed read leaves its empty value among the temporaries, not the variables
	EXPECT_EQ(state.temporaries["missing"], "");
	EXPECT_EQ(state.temporaries.values().count("missing"), 1u);
	// A computed length has no place in the tree either; it is kept under the whole name, dot
	// included, as one key.
	EXPECT_EQ(state.temporaries["a.length"], "2");
}

TEST_F(game_state_vars, expansion_goes_through_the_lookup)
{
	state.variables = parse("who=Ysolde\n[list]\nid=3\n[/list]\n");
	EXPECT_EQ(utils::expand_variables("$who has $list.length and $list[0].id", state), "Ysolde has 1 and 3");
}

TEST_F(game_state_vars, large_indexes_are_cut_and_one_resolution_appends_a_bounded_number)
{
	// 70000 is cut to 65536, and with indexes from 0 that makes 65537 elements.
	state.get_variable("a[70000].x") = "1";
	EXPECT_EQ(state.variables.get_children("a").size(), 65537u);
	EXPECT_NE(log.str().find("index greater than 65536, truncated"), std::string::npos);
	state.variables.clear();

	// Three large indexes in one name would append 65537^3 elements; one
	// resolution appends at most two times 65537, else it takes back what it
	// appended and the name goes to the temporaries.
	const std::string name = "b[2].c[65536].d[65536].e[65536].f";
	state.variables = parse("[b]\n[/b]\n");
	// One b is there already, so b[2] appends 2 and c 65537; the 65537 of d bring the sum to
	// 131076, past the limit of 131074. The two new b are taken back as well.
	state.get_variable(name) = "x";
	EXPECT_EQ(state.variables, parse("[b]\n[/b]\n"));
	EXPECT_NE(log.str().find("elements for one name, not resolved, " + name), std::string::npos);
	EXPECT_EQ(state.temporaries[name], "x");
	EXPECT_EQ(state.get_variable(name), "x");
	// Config access keeps the same limit: 65536 more b, 65537 c and 2 d make 131075, one too many.
	state.get_variable_cfg("b[65536].c[65536].d[1]")["k"] = "v";
	state.add_variable_cfg("e[65536].f[65536].g[65536]", parse("k=v\n"));
	EXPECT_EQ(state.variables, parse("[b]\n[/b]\n"));
	EXPECT_EQ(state.temporaries.child("e[65536].f[65536].g[65536]")->get_attribute("k"), "v");

	// Two fit.
	state.get_variable("a[65536].b[65536].c") = "y";
	// No a exists yet, so the name needs 65537 of each tag, exactly 131074, and still resolves.
	EXPECT_EQ(state.get_variable_const("a[65536].b[65536].c"), "y");
	EXPECT_EQ(state.get_variable_const("a[65536].b.length"), "65537");
}

// Replacing an empty tree loses nothing and logs nothing. The second call logs the tree it is
// about to drop.
TEST_F(game_state_vars, replacing_variables_logs_the_old_ones)
{
	severity_scope warnings("engine", 1);
	state.set_variables(parse("a=1\n"));
	EXPECT_EQ(log.str(), "");
	state.set_variables(parse("b=2\n"));
	EXPECT_EQ(log.str(), "warning engine: clobbering the game_state variables\na=\"1\"\n");
	EXPECT_EQ(state.variables, parse("b=2\n"));
}

TEST(game_state, variables_work_without_an_installed_repository)
{
	game_state s;
	s.set_variable("a.b", "1");
	EXPECT_EQ(s.get_variable_const("a.b"), "1");
	EXPECT_EQ(variable_repository(), nullptr);
}

TEST(game_state, menu_items)
{
	const kvl_menu_item plain("");
	EXPECT_EQ(plain.event_name, "menu item");
	const kvl_menu_item spaced("a b");
	EXPECT_EQ(spaced.event_name, "menu item a b");

	const config cfg = parse("[menu_item]\nid=heal\nimage=heal.png\ndescription=_\"Heal\"\nneeds_select=yes\n"
							 "[show_if]\nx=1\n[/show_if]\n[command]\ny=2\n[/command]\n[/menu_item]\n"
							 "[menu_item]\nid=heal\nimage=other.png\n[/menu_item]\n"
							 "[menu_item]\nid=aa\n[/menu_item]\n");
	severity_scope warnings("engine", 1);
	captured_log log;
	game_state s;
	// Two of the three items share the id heal. The first is kept, as its image shows, and the
	// second only causes the warning.
	s.set_menu_items(cfg.get_children("menu_item"));
	EXPECT_EQ(log.str(), "warning engine: duplicate menu item (heal) while loading gamestate\n");
	ASSERT_EQ(s.menu_items.size(), 2u);
	const kvl_menu_item& heal = *s.menu_items.at("heal");
	EXPECT_EQ(heal.event_name, "menu item heal");
	EXPECT_EQ(heal.image, "heal.png");
	EXPECT_TRUE(heal.needs_select);
	EXPECT_TRUE(heal.description.translatable());
	EXPECT_EQ(heal.show_if, parse("x=1\n"));
	EXPECT_EQ(heal.command, parse("y=2\n"));
	EXPECT_TRUE(heal.filter_location.empty());
	EXPECT_FALSE(s.menu_items.at("aa")->needs_select);
}

TEST(game_state, copies)
{
	game_state s;
	s.next_scenario = "ford";
	s.difficulty = "HARD";
	s.seed_random(9, 4);
	s.players["p1"].gold = 40;
	s.players["p1"].can_recruit.insert("Spearman");
	s.players["p1"].available_units.push_back(make_unit("Vell Spearhand", 1));
	s.set_menu_items(parse("[menu_item]\nid=m\n[/menu_item]\n").get_children("menu_item"));
	s.set_variable("v", "1");
	s.get_variable_const("absent");
	// Without a temporary in the source, finding none in the copy would prove nothing.
	ASSERT_FALSE(s.temporaries.empty());

	const game_state c(s);
	EXPECT_EQ(c.next_scenario, "ford");
	EXPECT_EQ(c.difficulty, "HARD");
	EXPECT_EQ(c.get_random_calls(), 4u);
	EXPECT_EQ(c.get_random_pool(), s.get_random_pool());
	EXPECT_EQ(c.players.at("p1").gold, 40);
	ASSERT_EQ(c.players.at("p1").available_units.size(), 1u);
	EXPECT_EQ(c.players.at("p1").available_units[0].type_id(), "Vell Spearhand");
	EXPECT_EQ(c.players.at("p1").can_recruit.count("Spearman"), 1u);
	ASSERT_EQ(c.menu_items.size(), 1u);
	// The copy must own menu items of its own, not share those of the source.
	EXPECT_NE(c.menu_items.at("m").get(), s.menu_items.at("m").get());
	EXPECT_EQ(c.menu_items.at("m")->event_name, "menu item m");
	EXPECT_TRUE(c.temporaries.empty());
	EXPECT_EQ(c.variables, s.variables);

	// Assigning keeps the target's own temporaries.
	game_state t;
	t.get_variable_const("mine");
	t = s;
	EXPECT_EQ(t.temporaries.values().count("mine"), 1u);
	EXPECT_EQ(t.temporaries.values().count("absent"), 0u);
	EXPECT_EQ(t.get_random_seed(), 9);

	// Self-assignment changes and logs nothing.
	severity_scope warnings("engine", 1);
	// t holds v=1 and a menu item, so running the usual steps on itself could log the clobbering
	// warning or lose the item.
	captured_log log;
	game_state& self = t;
	t = self;
	EXPECT_EQ(log.str(), "");
	EXPECT_EQ(t.menu_items.size(), 1u);
}

TEST(game_state, defaults)
{
	const game_state s;
	EXPECT_EQ(s.difficulty, "NORMAL");
	EXPECT_EQ(s.get_random_calls(), 0u);
	// No value is expected of the initial seed itself, only that the pool still equals it before
	// the first draw.
	EXPECT_EQ(s.get_random_pool(), s.get_random_seed());
	EXPECT_EQ(s.last_selected, map_location::null_location);
	const player_info p;
	EXPECT_EQ(p.gold, -1);
	EXPECT_FALSE(p.gold_add);
}

} // namespace
