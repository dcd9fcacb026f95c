/*
 * Checks how random numbers are drawn from, and recorded in, the [random] children of one command.
 * A random_source is bound to a command with set_command, and a random_source_scope makes it the
 * source behind the free functions get_random, get_random_results and set_random_results. Draws
 * walk the stored children in order; once they run out, fresh numbers are appended as new
 * children. A table of small scripts covers rebinding, odd values and results, and death tests
 * cover draws without a source and results without a command.
 */
#include "replay/random.hpp"

#include "base/config.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

TEST(random_source, replays_stored_numbers_then_records_new_ones)
{
	config command;
	command.add_child("random")["value"] = "17";
	// A value that is no number still takes up one draw and reads as 0, so the draws below give
	// 17, 0 and then a fresh number.
	command.add_child("random")["value"] = "x";
	random_source source;
	source.set_command(&command);
	random_source_scope scope(&source);
	EXPECT_EQ(get_random(), 17);
	EXPECT_EQ(get_random(), 0);
	// Both stored children are used up, so this draw has to add a third [random] holding the
	// number it returned.
	const int fresh = get_random();
	EXPECT_GE(fresh, 0);
	ASSERT_EQ(command.get_children("random").size(), 3u);
	EXPECT_EQ(command.get_children("random")[2]->get_attribute("value").str(), std::to_string(fresh));

	source.set_command(&command); // binding again starts at the first number
	EXPECT_EQ(get_random(), 17);
}

TEST(random_source, scopes_nest)
{
	config a, b;
	a.add_child("random")["value"] = "1";
	b.add_child("random")["value"] = "2";
	random_source ra, rb;
	ra.set_command(&a);
	rb.set_command(&b);
	random_source_scope outer(&ra);
	{
		// The inner scope hides ra without drawing from it. When it ends, ra is the source again
		// and its first number, 1, is still to come.
		random_source_scope inner(&rb);
		EXPECT_EQ(get_random(), 2);
	}
	EXPECT_EQ(get_random(), 1);
	EXPECT_EQ(ra.command(), &a);

	random_source unbound;
	random_source_scope third(&unbound);
	EXPECT_GE(get_random(), 0);
	EXPECT_EQ(unbound.command(), nullptr);
}

TEST(random_source_death, drawing_without_a_source_stops_the_program)
{
	EXPECT_DEATH(get_random(), "random_generator!=NULL");
}

} // namespace

namespace {

// A script over one command: d draws (prints the number), r prints the results
// of the last number ("-" for none), s<key> stores results {key=yes}, b binds
// the command again. Fresh numbers count up from 1000.
struct random_case
{
	const char* name;
	std::vector<const char*> stored; ///< the [random] values; null: a child without one
	const char* script;
	const char* printed;
	std::vector<const char*> after; ///< every [random] value afterwards, with "+key" for its results
};

// In the last row the stored 4 is drawn, then 1000 is appended. After b the same two come again
// from the command, and the third draw appends 1001.
const random_case random_cases[] = {
	{"reuse then append", {"17", "5"}, "d d d", "17 5 1000", {"17", "5", "1000"}},
	{"empty command appends", {}, "d d", "1000 1001", {"1000", "1001"}},
	{"unreadable values read as 0", {"x", nullptr, "", "-5", "2147483648", "99999999999999999999"}, "d d d d d d",
		"0 0 0 0 0 0", {"x", "", "", "-5", "2147483648", "99999999999999999999"}},
	{"leading number and blanks", {"12abc", " 7", "+3", "2147483647"}, "d d d d", "12 7 3 2147483647",
		{"12abc", " 7", "+3", "2147483647"}},
	{"no results before a draw", {"4"}, "r sx r", "- -", {"4"}},
	{"results of the last number only", {"4", "9"}, "d sa r d r d r", "4 a 9 - 1000 -", {"4+a", "9", "1000"}},
	{"results of an appended number", {}, "d r sn r", "1000 - n", {"1000+n"}},
	{"storing twice keeps the second", {"4"}, "d sa sb r", "4 b", {"4+b"}},
	{"rebinding starts again", {"4", "9"}, "d d b d r", "4 9 4 -", {"4", "9"}},
	{"rebinding after an append reuses it", {"4"}, "d d b d d d", "4 1000 4 1000 1001", {"4", "1000", "1001"}},
};

TEST(random_source, script_table)
{
	for(const random_case& c : random_cases) {
		SCOPED_TRACE(c.name);
		// The counter starts anew for each case, so the first fresh number in a row is 1000
		// whatever ran before.
		int next_fresh = 1000;
		fresh_random_scope fresh([&] { return next_fresh++; });
		config command;
		for(const char* v : c.stored) {
			config& r = command.add_child("random");
			if(v != nullptr) {
				r["value"] = v;
			}
		}
		random_source source;
		source.set_command(&command);
		random_source_scope scope(&source);
		std::string printed;
		std::istringstream script(c.script);
		// Steps are split at blanks. b and s leave out empty and so print nothing.
		for(std::string step; script >> step;) {
			std::string out;
			switch(step[0]) {
			case 'd':
				out = std::to_string(get_random());
				break;
			case 'b':
				source.set_command(&command);
				break;
			case 'r': {
				const config* res = get_random_results();
				// The key of the first attribute stands for the whole record, which works because
				// s stores exactly one attribute.
				out = res == nullptr ? "-" : res->values().begin()->first;
				break;
			}
			case 's': {
				config res;
				res[step.substr(1)] = "yes";
				set_random_results(res);
				break;
			}
			}
			if(!out.empty()) {
				printed += (printed.empty() ? "" : " ") + out;
			}
		}
		EXPECT_EQ(printed, c.printed);
		std::vector<std::string> after;
		for(const config* r : command.get_children("random")) {
			std::string v = (*r)["value"].str();
			// Storing results twice on one number must replace the record, not add a second
			// [results].
			EXPECT_LE(r->get_children("results").size(), 1u);
			if(const config* res = r->child("results")) {
				v += "+" + res->values().begin()->first;
			}
			after.push_back(v);
		}
		EXPECT_EQ(after, std::vector<std::string>(c.after.begin(), c.after.end()));
	}
}

TEST(random_source, unbound_draws_fresh_numbers_and_records_nothing)
{
	fresh_random_scope fresh([] { return -1; }); // only the low 31 bits count
	random_source source;
	random_source_scope scope(&source);
	EXPECT_EQ(get_random(), 0x7fffffff);
	EXPECT_EQ(source.command(), nullptr);
}

TEST(random_source_death, results_need_a_bound_command)
{
	random_source source;
	// The first two calls go to an unbound source directly. The third uses the free function with
	// no scope open, so another check stops it, with another message.
	EXPECT_DEATH(source.get_random_results(), "random_ != NULL");
	EXPECT_DEATH(source.set_random_results(config()), "random_ != NULL");
	EXPECT_DEATH(get_random_results(), "random_generator!=NULL");
}

} // namespace
