/*
 * Holds the text helpers to written-out results for ordinary, empty and malformed input. Where
 * many inputs share one check, a local table of rows is looped over and the failing input is
 * streamed into the message; other cases are single expectations. Escaping and word completion
 * change their arguments in place, so strings and lists are set again before the next call. The
 * tests share no state, and a log capture is created ahead of the call whose complaint it
 * compares.
 */
#include "serialization/string_utils.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <sstream>
#include <string>
#include <vector>

#include "base/log.hpp"
#include "support/scopes.hpp"

namespace {

using strings = std::vector<std::string>;

using captured_log = korvane::test::captured_log;

TEST(string_utils, character_classes)
{
	// The loop counts in int so that all 256 bytes are covered. Where char is signed, bytes from
	// 0x80 up reach the helpers as negative values, while the expectation is still computed from
	// the non-negative c.
	for(int c = 0; c < 256; ++c) {
		const char ch = static_cast<char>(c);
		EXPECT_EQ(utils::portable_isspace(ch), c == ' ' || (c >= 0x09 && c <= 0x0d)) << c;
		EXPECT_EQ(utils::is_newline(ch), c == '\n' || c == '\r') << c;
		EXPECT_EQ(utils::is_word_delimiter(ch),
			c == ' ' || c == '"' || c == '\'' || c == ',' || c == '-' || c == ':')
			<< c;
	}
	EXPECT_TRUE(utils::is_dash_or_underscore('_'));
	EXPECT_TRUE(utils::is_dash_or_underscore('-'));
	EXPECT_FALSE(utils::is_dash_or_underscore('.'));
	EXPECT_TRUE(utils::two_dots('.', '.'));
	EXPECT_FALSE(utils::two_dots('.', ','));
}

TEST(string_utils, split)
{
	struct row
	{
		std::string text;
		int flags;
		strings expected;
	};
	// Stripping comes before the test for emptiness: with both flags, the two blanks in "a,  ,b"
	// shrink to nothing and the field is dropped. Empty text still yields one empty field unless
	// REMOVE_EMPTY is given.
	const int both = utils::REMOVE_EMPTY | utils::STRIP_SPACES;
	const std::vector<row> rows = {
		{"a, b,,c", both, {"a", "b", "c"}},
		{"a, b,,c", 0, {"a", " b", "", "c"}},
		{"", both, {}},
		{"", 0, {""}},
		{"", utils::STRIP_SPACES, {""}},
		{"", utils::REMOVE_EMPTY, {}},
		{"a,\t,b", both, {"a", "\t", "b"}},
		{"a,  ,b", both, {"a", "b"}},
		{"  x  ", both, {"x"}},
		{"a,", both, {"a"}},
		{"a,", 0, {"a", ""}},
		{"\xc3\xa9,\xa0", both, {"\xc3\xa9", "\xa0"}},
		{" a , b ", utils::STRIP_SPACES, {"a", "b"}},
	};
	for(const row& r : rows) {
		EXPECT_EQ(utils::split(r.text, ',', r.flags), r.expected) << "'" << r.text << "' flags " << r.flags;
	}
	// With the flags left out, empty fields are dropped, so the double blank gives no fourth
	// element.
	EXPECT_EQ(utils::split("a b  c", ' '), (strings{"a", "b", "c"}));
	EXPECT_EQ(utils::split("k=v", '='), (strings{"k", "v"}));
}

TEST(string_utils, quoted_split_keeps_the_quote)
{
	EXPECT_EQ(utils::quoted_split("a\\,b,c"), (strings{"a\\,b", "c"}));
	// The first backslash escapes the second, which leaves the comma free to split.
	EXPECT_EQ(utils::quoted_split("a\\\\,b"), (strings{"a\\\\", "b"}));
	EXPECT_EQ(utils::quoted_split("trailing\\"), (strings{"trailing\\"}));
	EXPECT_EQ(utils::quoted_split("x y\\ z", ' '), (strings{"x", "y\\ z"}));
}

TEST(string_utils, parenthetical_split)
{
	// Given a separator, parentheses shield the separators inside them and stay in the field. A
	// leading separator, as in the next case, adds no empty field.
	EXPECT_EQ(utils::parenthetical_split("a,(b,c),d", ','), (strings{"a", "(b,c)", "d"}));
	EXPECT_EQ(utils::parenthetical_split("~FL()~RC(a>b)", '~'), (strings{"FL()", "RC(a>b)"}));
	EXPECT_EQ(utils::parenthetical_split("~RC(a~b)~X", '~'), (strings{"RC(a~b)", "X"}));
	// Without a separator, the outermost parentheses do the splitting and are dropped; inner pairs
	// stay, so "a(b(c))" gives "a" and "b(c)".
	EXPECT_EQ(utils::parenthetical_split("name(a1,a2)"), (strings{"name", "a1,a2"}));
	EXPECT_EQ(utils::parenthetical_split("f()"), (strings{"f", ""}));
	EXPECT_EQ(utils::parenthetical_split("a(b(c))"), (strings{"a", "b(c)"}));
	// The two lists pair up by position, '(' with ')' and '[' with ']'.
	EXPECT_EQ(utils::parenthetical_split("f( x )g[y]", 0, "([", ")]"), (strings{"f", "x", "g", "y"}));

	captured_log log;
	// An unclosed group is reported but not lost: the rest of the text becomes the last field.
	EXPECT_EQ(utils::parenthetical_split("a,(b,c", ','), (strings{"a", "(b,c"}));
	EXPECT_EQ(log.str(), "error general: Mismatched paranthesis:\na,(b,c\n");
}

TEST(string_utils, parenthetical_split_with_unequal_lists)
{
	captured_log log;
	// The lists are compared before use, so the call yields nothing although "a(b)" is balanced.
	EXPECT_TRUE(utils::parenthetical_split("a(b)", 0, "([", ")").empty());
	EXPECT_EQ(log.str(), "error general: Left and Right Parenthesis lists not same length\n");
}

TEST(string_utils, join)
{
	EXPECT_EQ(utils::join({}), "");
	EXPECT_EQ(utils::join({"a"}), "a");
	EXPECT_EQ(utils::join({"a", "", "b"}, ':'), "a::b");
}

TEST(string_utils, escape_and_unescape)
{
	std::string s = "a=b";
	EXPECT_EQ(utils::escape(s), "a\\=b");
	s = "x\\y";
	EXPECT_EQ(utils::escape(s), "x\\\\y");
	s = "#@{}+-,\\*=";
	EXPECT_EQ(utils::escape(s), "\\#\\@\\{\\}\\+\\-\\,\\\\\\*\\=");
	s = "a b";
	EXPECT_EQ(utils::escape(s, " "), "a\\ b");

	s = "a\\\\b";
	// Pairs are consumed from left to right, so the second backslash is plain text and does not
	// escape the 'b'.
	EXPECT_EQ(utils::unescape(s), "a\\b");
	s = "end\\";
	// A final backslash has nothing to escape and is dropped.
	EXPECT_EQ(utils::unescape(s), "end");
	s = "\\a\\=\\\\";
	EXPECT_EQ(utils::unescape(s), "a=\\");
	// escape then unescape gives the original back.
	std::string original = "one, two = {three}\\";
	std::string round = original;
	utils::escape(round);
	EXPECT_EQ(utils::unescape(round), original);
}

TEST(string_utils, strip)
{
	std::string s = "  x \t";
	EXPECT_EQ(utils::strip(s), "x");
	s = " \t ";
	// Text made up of blanks alone comes back unchanged, not empty.
	EXPECT_EQ(utils::strip(s), " \t ");
	s = "";
	EXPECT_EQ(utils::strip(s), "");
	s = "\xa0x\xa0";
	EXPECT_EQ(utils::strip(s), "\xa0x\xa0");

	s = "\"quoted\"";
	EXPECT_EQ(utils::strip_char(s, '"'), "quoted");
	s = "\"";
	EXPECT_EQ(utils::strip_char(s, '"'), "");
	s = "";
	EXPECT_EQ(utils::strip_char(s, '"'), "");
	// At most one character goes from each end, so the middle quote remains.
	s = "\"\"\"";
	EXPECT_EQ(utils::strip_char(s, '"'), "\"");
}

TEST(string_utils, parse_bool)
{
	struct row
	{
		const char* text;
		bool def;
		bool expected;
	};
	// Empty or unknown text returns the default, and the words are case-sensitive: "NO" is
	// unknown. Otherwise a leading decimal number decides, so "0x1" reads as 0. Rows for
	// recognized text use the opposite default, so that falling back to it would fail.
	const row rows[] = {
		{"", true, true},
		{"", false, false},
		{"yes", false, true},
		{"on", false, true},
		{"true", false, true},
		{"no", true, false},
		{"off", true, false},
		{"false", true, false},
		{"0", true, false},
		{"00", true, false},
		{"0x1", true, false},
		{"7", false, true},
		{"-1", false, true},
		{"5 apples", false, true},
		{"True", true, true},
		{"NO", true, true},
		{"maybe", false, false},
		{"maybe", true, true},
	};
	for(const row& r : rows) {
		EXPECT_EQ(utils::parse_bool(r.text, r.def), r.expected) << "'" << r.text << "' default " << r.def;
	}
}

TEST(string_utils, apply_modifier)
{
	struct row
	{
		int number;
		const char* amount;
		// Zero means no lower bound: 1 with "-5" gives -4, but 1 when the minimum is 1.
		int minimum;
		int expected;
	};
	// A percentage is taken of the number, rounded and added. An exact half rounds toward zero:
	// 150% of 1 adds 1, while 151% adds 2. An amount without a leading number changes nothing.
	const row rows[] = {
		{10, "-50%", 1, 5},
		{1, "-5", 1, 1},
		{1, "-5", 0, -4},
		{10, "5", 0, 15},
		{10, "+10", 0, 20},
		{8, "25%", 0, 10},
		{1, "150%", 0, 2},
		{1, "151%", 0, 3},
		{1, "-150%", 0, 0},
		{10, "abc", 0, 10},
		{10, "", 0, 10},
		{10, " 3x", 0, 13},
		// No overflow: large numbers saturate instead of wrapping.
		{INT_MAX, "10", 0, INT_MAX},
		{1000000, "1000000%", 0, INT_MAX},
		{-1000000, "1000000%", 0, INT_MIN},
		{0, "99999999999", 0, INT_MAX},
		{0, "-99999999999", 0, INT_MIN},
	};
	for(const row& r : rows) {
		EXPECT_EQ(utils::apply_modifier(r.number, r.amount, r.minimum), r.expected)
			<< r.number << " '" << r.amount << "' " << r.minimum;
	}
}

TEST(string_utils, ranges)
{
	using range = std::pair<int, int>;
	EXPECT_EQ(utils::parse_range("2-5"), range(2, 5));
	EXPECT_EQ(utils::parse_range("7"), range(7, 7));
	// An end below the start is raised to it. A missing number counts as 0, so "5-" also gives 5
	// to 5, and "-3" is 0 to 3 rather than a negative number.
	EXPECT_EQ(utils::parse_range("5-2"), range(5, 5));
	EXPECT_EQ(utils::parse_range("5-"), range(5, 5));
	EXPECT_EQ(utils::parse_range("-3"), range(0, 3));
	EXPECT_EQ(utils::parse_range(""), range(0, 0));
	EXPECT_EQ(utils::parse_ranges("1-2, 4,6-9"), (std::vector<range>{{1, 2}, {4, 4}, {6, 9}}));
	EXPECT_TRUE(utils::parse_ranges("").empty());
}

TEST(string_utils, wildcard_match)
{
	struct row
	{
		const char* text;
		const char* pattern;
		bool expected;
	};
	// A '*' must be able to take more text after a failed try: for "*b?" on "abcbd", the first 'b'
	// leaves "cbd", too long for '?', and only the second fits.
	const row rows[] = {
		{"abc", "a*", true},
		{"abc", "*c", true},
		{"abc", "a?c", true},
		{"abc", "*", true},
		{"abc", "*b*", true},
		{"abc", "abc", true},
		{"abc", "b*", false},
		{"abc", "a?", false},
		{"abc", "ab", false},
		{"abc", "", false},
		{"a", "a?", false},
		{"ab", "*b*c", true}, // once the text is used up, '*c' matches
		{"", "*x", true},
		{"", "", true},
		{"", "x", false},
		{"", "?", false},
		{"abcbd", "*b?", true},
		{"abcbd", "*bc", false},
		{"Abc", "a*", false},
		{"aaaaaaaaaaaaaaaaaaaaaaaaaaaaab", "*a*a*a*a*a*a*a*a*a*b", true},
		// Once the text is used up, whatever pattern is left matches if it begins with '*'.
		{"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "*a*a*a*a*a*a*a*a*a*b?", true},
		{"aaaaaaaaaaaaaaaaaaaaaaaaaaaaac", "*a*a*a*a*a*a*a*a*a*bc", false},
	};
	for(const row& r : rows) {
		EXPECT_EQ(utils::wildcard_string_match(r.text, r.pattern), r.expected)
			<< "'" << r.text << "' '" << r.pattern << "'";
	}
}

TEST(string_utils, wildcard_match_is_bounded_on_hostile_patterns)
{
	// Exponential backtracking would not finish here.
	const std::string text = std::string(3000, 'a') + "c";
	std::string pattern;
	for(int i = 0; i < 500; ++i) {
		pattern += "*a";
	}
	pattern += "*bc";
	// The text has no 'b', so the match must fail, yet the 500 stars could share out the 3000
	// letters in a vast number of ways.
	EXPECT_FALSE(utils::wildcard_string_match(text, pattern));
	// The same pattern must still match, so a matcher cannot pass by simply giving up on long
	// input.
	EXPECT_TRUE(utils::wildcard_string_match(std::string(3000, 'a') + "bc", pattern));
}

TEST(string_utils, word_match)
{
	EXPECT_TRUE(utils::word_match("hi bob, ok", "bob"));
	EXPECT_FALSE(utils::word_match("bobby bob", "bob"));
	EXPECT_TRUE(utils::word_match("bob", "bob"));
	EXPECT_TRUE(utils::word_match("\"bob\"", "bob"));
	EXPECT_TRUE(utils::word_match("x-bob:", "bob"));
	EXPECT_FALSE(utils::word_match("abob", "bob"));
	EXPECT_FALSE(utils::word_match("hello", "bob"));
}

TEST(string_utils, word_completion)
{
	std::string text = "hello Ga";
	strings list = {"Garnet", "gamma", "Bob"};
	// The result tells whether the word being completed is the first in the text, not whether a
	// candidate was found. The list is cut to the candidates that fit regardless of case.
	EXPECT_FALSE(utils::word_completion(text, list));
	EXPECT_EQ(text, "hello Ga");
	EXPECT_EQ(list, (strings{"Garnet", "gamma"}));

	text = "ga";
	list = {"Garnet", "Galena"};
	EXPECT_TRUE(utils::word_completion(text, list));
	// The text takes the candidates' common beginning in their spelling. "Garnet" and "gamma"
	// above differ in their first letter's case, so nothing was replaced there.
	EXPECT_EQ(text, "Ga");

	text = "ga";
	list = {"Garnet"};
	EXPECT_TRUE(utils::word_completion(text, list));
	EXPECT_EQ(text, "Garnet");

	text = "to ann";
	list = {"Anna", "Anna"};
	EXPECT_FALSE(utils::word_completion(text, list));
	EXPECT_EQ(text, "to Anna");
	EXPECT_EQ(list.size(), 2u);

	text = "nobody";
	list = {"Ann", "Bob"};
	// Still true without a candidate, because the text is a single word.
	EXPECT_TRUE(utils::word_completion(text, list));
	EXPECT_EQ(text, "nobody");
	EXPECT_TRUE(list.empty());

	text = "hello ";
	list = {"Ann"};
	// After a trailing blank there is no word to complete, so the list is emptied instead of
	// offering every name.
	EXPECT_FALSE(utils::word_completion(text, list));
	EXPECT_EQ(text, "hello ");
	EXPECT_TRUE(list.empty());

	text = "";
	list = {"Ann"};
	EXPECT_FALSE(utils::word_completion(text, list));
	EXPECT_TRUE(list.empty());
}

TEST(string_utils, usernames)
{
	// Dashes and underscores are allowed but not sufficient; a name also needs another valid
	// character, and a single digit will do.
	EXPECT_FALSE(utils::isvalid_username("__"));
	EXPECT_FALSE(utils::isvalid_username("-"));
	EXPECT_TRUE(utils::isvalid_username("a_b-1"));
	EXPECT_TRUE(utils::isvalid_username("7"));
	EXPECT_FALSE(utils::isvalid_username(""));
	EXPECT_FALSE(utils::isvalid_username("a b"));
	EXPECT_FALSE(utils::isvalid_username("\xc3\xa9t\xc3\xa9"));
	EXPECT_FALSE(utils::isvalid_username("ann!"));
}

} // namespace
