/*
 * Checks how the event engine judges conditions, by parsing short KVL texts and comparing the
 * verdict of conditional_passed with a literal expectation. passes() takes no game state, so an
 * event_scenario has to be alive, with its variables set, before a condition is evaluated. The
 * table tests build a new scenario for each row, which keeps variables of one row out of the next.
 * Where a verdict alone cannot tell whether a child was evaluated or skipped, the test also looks
 * at the warnings that evaluation left behind.
 */
#include "base/config.hpp"
#include "base/log.hpp"
#include "base/translation_env.hpp"
#include "scenario/game_events.hpp"
#include "serialization/parser.hpp"
#include "sides/game_state.hpp"
#include "support/event_fixture.hpp"
#include "support/filter_fixture.hpp"
#include "support/scopes.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using korvane::test::event_scenario;

// The parsed config stays local because the view is built from its address and is used only until
// the return. Without units, [have_unit] and [have_location] fail.
bool passes(const std::string& kvl, const unit_map* units = nullptr, bool compat = true)
{
	config cond;
	read_kvl_string(cond, kvl);
	return game_events::conditional_passed(units, variable_config(&cond), compat);
}

using korvane::test::take_data_problems;

struct variable_case
{
	const char* value; // nullptr: the variable does not exist
	// An empty key stands for a [variable] with no comparison in it, which holds whether or not
	// the variable exists.
	const char* key;
	const char* operand;
	bool holds;
};

TEST(conditions, variable_comparisons)
{
	// equals compares text, so 5.0 is not 5, while the numerical tests read a leading number: 5abc
	// counts as 5 and abc as 0, hence 1 is greater than abc and 0 is not. An operand naming an
	// unset variable expands to nothing, and nothing is contained in every text.
	const std::vector<variable_case> cases = {
		{"5", "equals", "5", true},
		{"5.0", "equals", "5", false},
		{"Five", "equals", "five", false},
		{"5", "numerical_equals", "5", true},
		{"5.0", "numerical_equals", "5", true},
		{"5abc", "numerical_equals", "5", true},
		{"6", "numerical_equals", "5", false},
		{"a", "not_equals", "b", true},
		{"a", "not_equals", "a", false},
		{"5.0", "numerical_not_equals", "5", false},
		{"4", "numerical_not_equals", "5", true},
		{"1", "greater_than", "abc", true},
		{"0", "greater_than", "abc", false},
		{"-1", "less_than", "0", true},
		{"1e2", "greater_than_equal_to", "100", true},
		{"99.5", "greater_than_equal_to", "100", false},
		{" 7", "less_than_equal_to", "7", true},
		{"8", "less_than_equal_to", "7", false},
		{nullptr, "boolean_equals", "no", true},
		{"yes", "boolean_equals", "yes", true},
		{"on", "boolean_equals", "yes", true},
		{"true", "boolean_equals", "yes", true},
		{"1", "boolean_equals", "yes", true},
		{"0", "boolean_equals", "yes", false},
		{"hello", "contains", "ell", true},
		{"hello", "contains", "xyz", false},
		{"hello", "contains", "$nothing_here", true},
		{"", "equals", "$nothing_here", true},
		{"x", "equals", "$nothing_here", false},
		{nullptr, "", "", true},
		{"anything", "", "", true},
	};
	for(const variable_case& c : cases) {
		SCOPED_TRACE(std::string(c.value ? c.value : "(none)") + " " + c.key + " " + c.operand);
		event_scenario s("");
		// A missing variable and one set to an empty text are different cases, so null must skip
		// the assignment.
		if(c.value != nullptr) {
			s.state->set_variable("v", translatable_string(c.value));
		}
		std::string cond = "[variable]\nname=v\n";
		if(*c.key != '\0') {
			cond += std::string(c.key) + "=\"" + c.operand + "\"\n";
		}
		EXPECT_EQ(passes(cond + "[/variable]\n"), c.holds);
	}
}

TEST(conditions, every_test_of_one_variable_must_hold_and_names_expand)
{
	event_scenario s("");
	s.state->set_variable("v", translatable_string("5"));
	s.state->set_variable("which", translatable_string("v"));
	// $which expands to v, so the value tested is 5, and both 5 > 4 and 5 < 6 hold.
	EXPECT_TRUE(passes("[variable]\nname=$which\ngreater_than=4\nless_than=6\n[/variable]\n"));
	EXPECT_FALSE(passes("[variable]\nname=$which\ngreater_than=4\nless_than=5\n[/variable]\n"));
	EXPECT_FALSE(passes("[variable]\nname=v\nequals=5\n[/variable]\n[variable]\nname=v\nequals=6\n[/variable]\n"));
	// Reading creates nothing.
	EXPECT_TRUE(passes("[variable]\nname=never.made\nequals=\"\"\n[/variable]\n"));
	EXPECT_EQ(s.state->get_variables().child("never"), nullptr);
}

TEST(conditions, numbers_read_alike_in_another_locale)
{
	// With a decimal comma, a reader that follows the locale would stop at the point and take 2.5,
	// 2.4 and 2.6 all as 2, failing both strict comparisons.
	korvane::test::locale_scope german("de_DE.UTF-8");
	event_scenario s("");
	s.state->set_variable("v", translatable_string("2.5"));
	EXPECT_TRUE(passes("[variable]\nname=v\ngreater_than=2.4\nless_than=2.6\n[/variable]\n"));
}

TEST(conditions, have_unit_and_have_location)
{
	korvane::test::filter_scenario board;
	event_scenario s("", board);
	EXPECT_TRUE(passes("[have_unit]\ndescription=Tarrow\n[/have_unit]\n", &board.units));
	EXPECT_FALSE(passes("[have_unit]\ndescription=Tarrow\n[/have_unit]\n", nullptr));
	EXPECT_FALSE(passes("[have_unit]\ndescription=Nobody\n[/have_unit]\n", &board.units));
	EXPECT_TRUE(passes("[have_location]\nx=5\ny=1\n[/have_location]\n", &board.units));
	// The nested [filter] asks for a unit on the hex even though it is empty, and nobody stands on
	// 5,1.
	EXPECT_FALSE(passes("[have_location]\nx=5\ny=1\n[filter]\n[/filter]\n[/have_location]\n", &board.units));
	EXPECT_FALSE(passes("[have_location]\nx=5\ny=1\n[/have_location]\n", nullptr));

	// A unit at 0 hit points counts as gone.
	config fallen;
	read_kvl_string(fallen, "type=Vell Slinger\nside=2\ndescription=Fallen\nhitpoints=0\nrandom_traits=no\n");
	const unit u(&korvane::test::core_unit_data().data, &board.units, board.map.get(), board.status.get(), &board.teams,
		fallen);
	// map_location counts from 0, so 4,0 is the hex that KVL calls 5,1.
	board.units.insert(std::make_unique<unit_pair>(map_location(4, 0), u));
	// If the unit had been given other hit points on loading, the next check would fail for a
	// reason unrelated to the condition.
	ASSERT_EQ(board.units.find(map_location(4, 0))->second.hitpoints(), 0);
	EXPECT_FALSE(passes("[have_unit]\ndescription=Fallen\n[/have_unit]\n", &board.units));
}

struct combination_case
{
	const char* what;
	std::string cond;
	bool holds;
	// Whether evaluation left the deprecation notice, which shows that the old [or] reading was
	// applied somewhere.
	bool warns;
};

TEST(conditions, combinations_short_cuts_and_the_two_or_rule)
{
	// Each row sets t to 1, so this text holds and the next one fails.
	const std::string yes = "[variable]\nname=t\nequals=1\n[/variable]\n";
	const std::string no = "[variable]\nname=t\nequals=0\n[/variable]\n";
	const auto wrap = [](const char* tag, const std::string& inner) {
		return "[" + std::string(tag) + "]\n" + inner + "[/" + tag + "]\n";
	};
	// A body that warns when it is evaluated with the old [or] reading on.
	const std::string warner = wrap("or", no) + wrap("or", no);
	// Without plain conditions the result starts as true, so two failing [or]s would leave it
	// true; the old reading makes one of them hold or the whole fails. Rows with warner detect
	// skipping: the notice appears only if the body was evaluated with the old reading on.
	const std::vector<combination_case> cases = {
		{"an empty condition holds", "", true, false},
		{"plain false, one [or] true", no + wrap("or", yes), true, false},
		{"plain true, [and] false", yes + wrap("and", no), false, false},
		{"plain true, [not] true", yes + wrap("not", yes), false, false},
		{"plain true, [not] false", yes + wrap("not", no), true, false},
		{"plain conditions count first wherever they stand", wrap("or", yes) + no, true, false},
		{"two bare [or]s: either holds", wrap("or", no) + wrap("or", yes), true, true},
		{"two bare [or]s: neither holds", wrap("or", no) + wrap("or", no), false, true},
		{"the old reading switched off", "backwards_compat=no\n" + wrap("or", no) + wrap("or", no), true, false},
		{"a plain condition ends the old reading", yes + wrap("or", no) + wrap("or", no), true, false},
		{"two [or]s after an [and]: the top level reads them the old way",
			wrap("and", yes) + wrap("or", no) + wrap("or", no), false, true},
		{"[and] is skipped once false", no + wrap("and", warner), false, false},
		{"[and] is evaluated while true, with the old reading", yes + wrap("and", warner), false, true},
		{"after [and] the nested reading is off", yes + wrap("and", yes) + wrap("and", warner), true, false},
		{"[or] is skipped once true", yes + wrap("or", warner), true, false},
		{"[not] is skipped once false", no + wrap("not", warner), false, false},
		{"unknown children are ignored", "[foo]\n[/foo]\n" + yes, true, false},
	};
	for(const combination_case& c : cases) {
		SCOPED_TRACE(c.what);
		event_scenario s("");
		s.state->set_variable("t", translatable_string("1"));
		// Drops notices left from before, so that what is taken after the evaluation belongs to
		// this row.
		take_data_problems();
		EXPECT_EQ(passes(c.cond), c.holds);
		const std::string warned = take_data_problems();
		EXPECT_EQ(!warned.empty(), c.warns) << warned;
		if(c.warns) {
			EXPECT_EQ(warned.substr(0, warned.find('\n') + 1),
				"possible deprecated [or] syntax: now forcing re-interpretation\n");
		}
	}
}

} // namespace
