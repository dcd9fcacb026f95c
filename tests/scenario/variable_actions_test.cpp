/*
 * Runs [set_variable] and [clear_variable] actions, written as KVL text, through their handlers
 * and compares the variables, the return value and the log with what is expected;
 * choose_from_value_list is also called directly. The fixture builds a variable_manager on the
 * state whose variables the tests read back. Random choices go through the global recorder, or
 * through a replay put in its place by replay_source_scope, so the recorded commands are checked
 * as well. The recorder is emptied for a fixture test and restored after it.
 */
#include "scenario/variable_actions.hpp"

#include "base/game_config.hpp"
#include "base/log.hpp"
#include "replay/random.hpp"
#include "replay/replay.hpp"
#include "scenario/variable.hpp"
#include "serialization/interpolate.hpp"
#include "serialization/parser.hpp"
#include "sides/game_state.hpp"
#include "support/kvl_text.hpp"
#include "support/scopes.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <string>
#include <vector>

using korvane::test::captured_log;
using korvane::test::parse;
using korvane::test::severity_scope;
using korvane::test::switch_scope;

namespace {

// The global recorder emptied for a test, and given its commands back after it.
class recorder_scope
{
public:
	// The initializer copies the commands before the body empties the recorder; the other way
	// round there would be nothing to give back.
	recorder_scope() : saved_(recorder) { recorder = replay(); }
	~recorder_scope() { recorder = saved_; }
	recorder_scope(const recorder_scope&) = delete;
	recorder_scope& operator=(const recorder_scope&) = delete;

private:
	replay saved_;
};

class variable_actions_test : public ::testing::Test
{
protected:
	// Runs the attributes as one action and passes on the handler's result, which is false when
	// the action broke off. cfg is a named local because the view points to it until the handler
	// returns.
	bool set(const std::string& attributes)
	{
		const config cfg = parse(attributes);
		return handle_set_variable(variable_config(&cfg));
	}

	// Declared first because manager is built from it; members are destroyed in reverse, so the
	// manager goes before the state.
	game_state state;
	variable_manager manager{state};
	severity_scope errors{"engine", 0};
	captured_log log;
	recorder_scope empty_recorder;
	switch_scope errors_raised{game_config::ignore_replay_errors, false};
};

TEST_F(variable_actions_test, set_variable_operations)
{
	const char* division_by_zero = "error engine: division by zero on variable v\n";
	// Operations run in a fixed order, not the order written: with v at 3 and y at 2, value gives
	// 2, add 4 and multiply 8, though multiply stands before add in the text. The old value is
	// read as an integer and the result cut toward zero: 7.9 times 2 is 14, -10 times 0.25 is -2.
	// The modulo operand is cut too, so 0.5 counts as 0, while divide keeps its fraction.
	const struct
	{
		const char* before; // the value of v, or null for none
		const char* action;
		const char* after;
		// False when a zero divisor stops the action. Earlier results stay: value=9 and add=1
		// leave 10, modulo=0 ends it, and time and rand are not reached.
		bool completes;
		const char* logged;
	} cases[] = {
		{nullptr, "", "", true, ""},
		{nullptr, "value=5\nadd=3", "8", true, ""},
		{nullptr, "value=5\nadd=2.9", "7", true, ""},
		{"7.9", "multiply=2", "14", true, ""},
		{"10", "multiply=0.25", "2", true, ""},
		{"-10", "multiply=0.25", "-2", true, ""},
		{"7", "divide=2", "3", true, ""},
		{"-7", "divide=2", "-3", true, ""},
		{"7", "divide=-0.5", "-14", true, ""},
		{"-7", "modulo=3", "-1", true, ""},
		{"7", "modulo=-3", "1", true, ""},
		{"-2147483648", "modulo=-1", "0", true, ""},
		{"7.9", "modulo=3", "1", true, ""},
		{"5", "add=1\nmodulo=0\nvalue=9\ntime=stamp\nrand=1..6", "10", false, division_by_zero},
		{"5", "modulo=0.5", "5", false, division_by_zero},
		{"5", "divide=abc\nadd=1\nrand=1..6", "6", false, division_by_zero},
		{"5", "divide=-0", "5", false, division_by_zero},
		{"5", "divide=0.001", "5000", true, ""},
		// Values outside the 32-bit range, and no number at all.
		{"2147483647", "add=1", "-2147483648", true, ""},
		{"1e10", "add=0", "-2147483648", true, ""},
		{"3", "multiply=inf", "-2147483648", true, ""},
		{"3", "divide=nan", "-2147483648", true, ""},
		{"abc", "add=4", "4", true, ""},
		{" 12abc", "add=0", "12", true, ""},
		{"1", "add=99999999999", "-2147483648", true, ""},
		// Copies: literal is not expanded, value and format are, to_variable reads another variable.
		{nullptr, "literal=$x", "$x", true, ""},
		{nullptr, "value=$x", "seven", true, ""},
		{nullptr, "format=$x and $y", "seven and 2", true, ""},
		{nullptr, "literal=a\nvalue=b", "b", true, ""},
		{"old", "to_variable=x", "seven", true, ""},
		{"old", "to_variable=missing", "", true, ""},
		{"3", "value=$y\nmultiply=$y\nadd=$y", "8", true, ""},
		{"3", "time=later", "3", true, ""},
	};
	for(const auto& c : cases) {
		state.variables = parse("x=seven\ny=2\n");
		if(c.before != nullptr) {
			state.set_variable("v", c.before);
		}
		captured_log one;
		EXPECT_EQ(set("name=v\n" + std::string(c.action)), c.completes) << c.action;
		// v has to exist even after an action without any operation, as in the first row, where it
		// is created empty.
		EXPECT_EQ(state.variables.values().count("v"), 1u) << c.action;
		EXPECT_EQ(state.get_variable_const("v"), c.after) << c.action;
		EXPECT_EQ(one.str(), c.logged) << c.action;
	}
	EXPECT_EQ(state.get_random_calls(), 0u);

	// The source that did not exist is created empty.
	set("name=v\nto_variable=a.b");
	EXPECT_EQ(state.variables, parse("x=seven\ny=2\nv=\"\"\n[a]\nb=\"\"\n[/a]\n"));
}

TEST_F(variable_actions_test, numbers_read_the_same_in_any_locale)
{
	// Copied into a string, since a later setlocale call may overwrite the text behind the
	// returned pointer.
	const std::string saved = std::setlocale(LC_ALL, nullptr);
	// German writes a comma for the decimal point, so a reader that follows the locale would stop
	// 2.5 at the 2 and give 14. The expected 17 is 7 times 2.5, cut.
	if(std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {
		GTEST_SKIP() << "de_DE.UTF-8 is not installed";
	}
	set("name=v\nvalue=7.9\nmultiply=2.5");
	std::setlocale(LC_ALL, saved.c_str());
	EXPECT_EQ(state.get_variable_const("v"), "17");
}

TEST_F(variable_actions_test, literal_keeps_a_translatable_value_and_value_keeps_it_without_a_reference)
{
	config cfg = parse("name=v\n");
	cfg["literal"] = translatable_string("Hello", "korvane");
	handle_set_variable(variable_config(&cfg));
	EXPECT_TRUE(state.get_variable_const("v").translatable());

	cfg = parse("name=w\n");
	cfg["value"] = translatable_string("Hello", "korvane");
	handle_set_variable(variable_config(&cfg));
	EXPECT_TRUE(state.get_variable_const("w").translatable());
}

TEST_F(variable_actions_test, the_time_stamp_reads_the_tick_counter)
{
	std::uint32_t now = 1234;
	lg::clock_scope clock(lg::clock{[&] { return now; }, nullptr, [] { return std::time_t(0); }});
	set("name=v\ntime=stamp");
	EXPECT_EQ(state.get_variable_const("v"), "1234");
	// The largest 32-bit count is stored as a signed number, so it reads as -1.
	now = 0xffffffffu;
	set("name=v\ntime=stamp");
	EXPECT_EQ(state.get_variable_const("v"), "-1");
}

TEST_F(variable_actions_test, a_reference_that_fills_a_scoped_variable_under_the_target_is_safe)
{
	struct bound_unit : scoped_kvl_variable
	{
		bound_unit() : scoped_kvl_variable("unit") {}
		void fill() override { commit(parse("x=9\n")); }
	};
	state.variables = parse("[unit]\nx=old\n[/unit]\n");
	{
		bound_unit scope;
		// unit[0] does not fill the scope; $unit.x and to_variable=unit.x do,
		// replacing the [unit] that holds the target.
		set("name=unit[0].x\nvalue=$unit.x\nadd=1");
		// The reference fills the scope and yields 9, and add makes it 10. The result has to land
		// in the new [unit], since the one with x=old has been replaced by then.
		EXPECT_EQ(state.get_variable_const("unit.x"), "10");
	}
	EXPECT_EQ(state.variables, parse("[unit]\nx=old\n[/unit]\n"));
	{
		bound_unit scope;
		set("name=unit[0].x\nto_variable=unit.x\nmultiply=3");
		EXPECT_EQ(state.get_variable_const("unit.x"), "27");
	}
	EXPECT_EQ(state.variables, parse("[unit]\nx=old\n[/unit]\n"));
}

TEST(choose_from_value_list, every_value_is_reached_in_order)
{
	// The drawn number modulo the count of values in the whole list picks one, counting from the
	// left: 1..3,x has four values, so 3 picks x and 2 picks 3. Reversed bounds are swapped, so
	// 6..1 with 2 gives 3. Blanks around a single item are kept, and the empty item after a
	// trailing comma counts as a value.
	const struct
	{
		const char* list;
		int r;
		const char* chosen;
	} cases[] = {
		{"1..6", 0, "1"},
		{"1..6", 5, "6"},
		{"1..6", 6, "1"},
		{"6..1", 2, "3"},
		{"a,b,c", 1, "b"},
		{"a,b,c", 5, "c"},
		{"1..3,x", 3, "x"},
		{"1..3,x", 2, "3"},
		{"0..0", 12345, "0"},
		{"-3..-1", 0, "-3"},
		{"a,", 1, ""},
		{" a , b", 1, " b"},
		{" 1 .. 3x", 1, "2"},
		// Bounds that do not read as integers count as 0.
		{"x..y", 7, "0"},
		{"..5", 5, "5"},
		// Totals beyond 32 bits neither overflow nor reach 0.
		{"-2147483648..2147483647", 2147483647, "-1"},
		{"-2147483648..2147483647,z", 0, "-2147483648"},
		{"99999999999..0", 5, "5"},
		{"1..2..3", 1, "2"},
	};
	for(const auto& c : cases) {
		int calls = 0;
		EXPECT_EQ(choose_from_value_list(c.list, [&] { return ++calls, c.r; }), c.chosen) << c.list << " " << c.r;
		EXPECT_EQ(calls, 1) << c.list;
	}
}

TEST_F(variable_actions_test, random_is_recorded_live_and_read_back_on_replay)
{
	int fresh_calls = 0;
	const int fresh[] = {4, 2};
	// Serves 4, which picks 5 from 1..6, then 2, which picks c; the modulo keeps a further draw
	// inside the array.
	fresh_random_scope numbers([&] { return fresh[fresh_calls++ % 2]; });
	random_source_scope installed(&recorder);

	set("name=v\nrandom=1..6");
	set("name=w\nrandom=a,b,c");
	EXPECT_EQ(state.get_variable_const("v"), "5");
	EXPECT_EQ(state.get_variable_const("w"), "c");
	// The second number was drawn under the command the first choice made.
	EXPECT_EQ(recorder.get_commands(),
		parse("[command]\n[random_number]\nvalue=5\n[/random_number]\n[random]\nvalue=2\n[/random]\n[/command]\n"
			  "[command]\n[random_number]\nvalue=c\n[/random_number]\n[/command]\n"));
	EXPECT_TRUE(recorder.at_end());

	// Replayed: the recorded choices come back, and no number is drawn or recorded.
	replay played(recorder.get_commands());
	replay_source_scope playing(played);
	// Cleared so that the values have to come from the replay. The new lists differ from the
	// recorded ones, and c is not even in x,y, so the recorded result itself is used.
	state.variables.clear();
	set("name=v\nrandom=1..6000");
	set("name=w\nrandom=x,y");
	EXPECT_EQ(state.get_variable_const("v"), "5");
	EXPECT_EQ(state.get_variable_const("w"), "c");
	EXPECT_EQ(played.get_position(), 2u);
	EXPECT_EQ(fresh_calls, 2);
	EXPECT_EQ(recorder.command_count(), 2u);
	EXPECT_EQ(log.str(), "");
}

TEST_F(variable_actions_test, a_replay_without_the_recorded_number_raises)
{
	const std::string action = "name=v\nvalue=old\nrandom=1..6";
	const std::string start = "[command]\n[start]\n[/start]\n[/command]\n";
	const std::string move = "[command]\n[move]\n[/move]\n[/command]\n";
	const std::string number = "[command]\n[random_number]\nvalue=3\n[/random_number]\n[/command]\n";
	// A leading [start] is passed over, so start + number takes two commands and gives 3. Another
	// command in the number's place raises, and so does the end of the recording. The command that
	// does not fit still counts as taken, so move + number stops at 1.
	const struct
	{
		std::string commands;
		unsigned read;     // commands taken
		const char* value; // or null for the error
	} cases[] = {
		// The [start] of the scenario was recorded before its start event's number.
		{start + number, 2, "3"},
		{number, 1, "3"},
		{move + number, 1, nullptr},
		{start, 1, nullptr},
		{start + move + number, 2, nullptr},
	};
	for(const auto& c : cases) {
		replay played(parse(c.commands));
		replay_source_scope playing(played);
		if(c.value != nullptr) {
			EXPECT_TRUE(set(action));
			EXPECT_EQ(state.get_variable_const("v"), c.value);
		} else {
			try {
				set(action);
				ADD_FAILURE() << c.commands;
			} catch(const replay::error& e) {
				EXPECT_EQ(e.message, "random_number expected but none found\n");
			}
		}
		EXPECT_EQ(played.get_position(), c.read) << c.commands;
	}
	EXPECT_NE(log.str().find("error replay: random_number expected but none found\n"), std::string::npos);

	// With replay errors ignored the value stays and the action goes on.
	switch_scope ignored(game_config::ignore_replay_errors, true);
	replay played(parse(move));
	replay_source_scope playing(played);
	// rand=7..7 has one possible value, so a 7 shows that the action went on past the failed
	// random, whatever was drawn.
	EXPECT_TRUE(set("name=v\nvalue=old\nrandom=1..6\nrand=7..7"));
	EXPECT_EQ(state.get_variable_const("v"), "7");
	EXPECT_EQ(replay::last_error_text, "random_number expected but none found\n");
	EXPECT_TRUE(recorder.is_empty());
}

TEST_F(variable_actions_test, rand_continues_the_saved_sequence_and_records_nothing)
{
	state.seed_random(4242, 0);
	// The range used below starts at 0, so a draw under 32768 comes out unchanged and can be
	// compared with get_random directly.
	std::vector<std::string> drawn;
	for(int i = 0; i < 3; ++i) {
		set("name=v\nrand=0..32767");
		drawn.push_back(state.get_variable_const("v").str());
	}
	EXPECT_EQ(state.get_random_calls(), 3u);

	// A game saved after the first draw goes on with the second and third.
	game_state loaded;
	// The second argument counts the numbers already drawn, so the next one is the second of the
	// sequence.
	loaded.seed_random(4242, 1);
	for(int i = 1; i < 3; ++i) {
		EXPECT_EQ(std::to_string(loaded.get_random()), drawn[i]);
	}
	EXPECT_TRUE(recorder.is_empty());
}

TEST_F(variable_actions_test, a_value_doubled_in_a_loop_stops_at_the_cap_and_keeps_its_old_value)
{
	ASSERT_TRUE(set("name=s\nvalue=x\n"));
	// From one byte, 24 doublings reach the cap itself, which is allowed; the other two of the 26
	// passes are refused.
	int refused = 0;
	for(int pass = 0; pass < 26; ++pass) {
		if(!set("name=s\nvalue=\"$s$s\"\n")) {
			++refused;
		}
	}
	EXPECT_EQ(refused, 2); // 2^24 bytes fit, 2^25 do not
	EXPECT_EQ(state.get_variable_const("s").str().size(), utils::max_text_length);
	EXPECT_NE(log.str().find("error engine: [set_variable] of s failed: expanding a text would make it longer than "
							 "16777216 bytes\n"),
		std::string::npos);
	// Through to_variable and a literal the cap holds as well; earlier operations of the action are undone.
	state.set_variable("big", state.get_variable_const("s").str() + "y");
	EXPECT_EQ(state.get_variable_const("big").str(), "");
	ASSERT_TRUE(set("name=t\nvalue=old\n"));
	// value=new runs before format fails, yet t goes back to old. A division by zero differs:
	// there the earlier results stay.
	const config cfg = parse("name=t\nvalue=new\nformat=\"$s$s\"\n");
	EXPECT_FALSE(handle_set_variable(variable_config(&cfg)));
	EXPECT_EQ(state.get_variable_const("t").str(), "old");
}

TEST_F(variable_actions_test, clear_variable)
{
	const struct
	{
		const char* name;
		const char* after;
		const char* logged;
	} cases[] = {
		{"a[1]", "a=s\n[a]\nk=0\n[/a]\n[a]\nk=2\n[/a]\n[b]\n[c]\n[/c]\nd=1\n[/b]\n", ""},
		{"a", "[b]\n[c]\n[/c]\nd=1\n[/b]\n", ""},
		{"b.c", "a=s\n[a]\nk=0\n[/a]\n[a]\nk=1\n[/a]\n[a]\nk=2\n[/a]\n[b]\nd=1\n[/b]\n", ""},
		{"b.d", "a=s\n[a]\nk=0\n[/a]\n[a]\nk=1\n[/a]\n[a]\nk=2\n[/a]\n[b]\n[c]\n[/c]\n[/b]\n", ""},
		{"a[5]", nullptr, "warning engine: variable_info: invalid KVL array index, a[5]\n"},
		{"q.r", nullptr, "warning engine: variable_info: retrieving member of non-existant KVL container, q.r\n"},
	};
	// Here a is both an attribute and three [a] containers. Clearing a[1] takes one container and
	// closes the gap, so k=2 moves to index 1; clearing plain a takes the attribute and the
	// containers together.
	const char* tree = "a=s\n[a]\nk=0\n[/a]\n[a]\nk=1\n[/a]\n[a]\nk=2\n[/a]\n[b]\n[c]\n[/c]\nd=1\n[/b]\n";
	// The fixture's level 0 lets errors through but not the warnings that the two failing rows
	// expect.
	severity_scope warnings("engine", 1);
	for(const auto& c : cases) {
		state.variables = parse(tree);
		captured_log one;
		config action;
		action["name"] = c.name;
		handle_clear_variable(variable_config(&action));
		EXPECT_EQ(state.variables, parse(c.after != nullptr ? c.after : tree)) << c.name;
		EXPECT_EQ(one.str(), c.logged) << c.name;
	}

	// The name is expanded.
	state.variables = parse("which=a[0]\n[a]\nk=0\n[/a]\n[a]\nk=1\n[/a]\n");
	const config action = parse("name=$which\n");
	handle_clear_variable(variable_config(&action));
	EXPECT_EQ(state.variables, parse("which=a[0]\n[a]\nk=1\n[/a]\n"));
}

} // namespace
