/*
 * Checks conversions between text and numbers, each under the "C" locale and a German one. The
 * source type given as template argument selects the rule: an int read from std::string by value
 * takes a leading number and ignores the rest, while const char* or const std::string& must be
 * used up whole. On failure the plain cast throws bad_lexical_cast and the _default form returns
 * the caller's fallback.
 */
#include "base/lexical_cast.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>

#include "base/translation_env.hpp"
#include "base/tstring.hpp"

namespace {

// Number conversions must read and write a dot whatever locale main sets, so
// every case runs under "C" and under German (decimal comma, digit grouping).
class lexical_cast_test : public ::testing::TestWithParam<const char*>
{
protected:
	// Built from the test parameter before each test body runs and destroyed after it, so the
	// conversions in the body run under that locale.
	korvane::test::global_locale_scope locale{GetParam()};
};

// Fails visibly when a locale is not installed; the other tests do not check this themselves.
TEST_P(lexical_cast_test, locale_is_set)
{
	ASSERT_TRUE(locale.ok()) << GetParam() << " is not installed";
}

TEST_P(lexical_cast_test, numbers_to_text)
{
	EXPECT_EQ((lexical_cast<std::string, double>(0.1)), "0.1");
	// Text from a double keeps six significant digits, the stream default, so 1234567 is rounded
	// to 1.23457e+06.
	EXPECT_EQ((lexical_cast<std::string, double>(1234567.0)), "1.23457e+06");
	EXPECT_EQ((lexical_cast<std::string, double>(2.0)), "2");
	EXPECT_EQ((lexical_cast<std::string, double>(0.00001)), "1e-05");
	EXPECT_EQ((lexical_cast<std::string, int>(-1234567)), "-1234567");
	EXPECT_EQ((lexical_cast<std::string, unsigned>(4000000000u)), "4000000000");
	EXPECT_EQ((lexical_cast<std::string, long>(1234567890123L)), "1234567890123");
	EXPECT_EQ((lexical_cast_default<std::string, int>(1000, "x")), "1000");
	EXPECT_EQ((lexical_cast_default<std::string, unsigned>(7u, "x")), "7");
}

// Extraction skips leading blanks, takes an optional sign and digits, and stops at the first other
// character: "0x1A" gives 0 and "1.000" gives 1, even where '.' groups digits. A number outside
// the int range counts as a failure here, unlike in the strict conversion, which saturates.
TEST_P(lexical_cast_test, stream_conversion_reads_a_leading_value)
{
	struct row
	{
		const char* text;
		int expected; // the default 5 when the conversion fails
	};
	const row rows[] = {
		{"12abc", 12},
		{" 7", 7},
		{"-12", -12},
		{"+3", 3},
		{"0x1A", 0},
		{"1.000", 1},
		{"abc", 5},
		{"", 5},
		{"   ", 5},
		{"99999999999", 5},
		{"2147483647", INT_MAX},
		{"-2147483648", INT_MIN},
		{"2147483648", 5},
	};
	for(const row& r : rows) {
		EXPECT_EQ((lexical_cast_default<int, std::string>(r.text, 5)), r.expected) << "'" << r.text << "'";
		EXPECT_EQ((lexical_cast_default<int, translatable_string>(translatable_string(r.text), 5)), r.expected)
			<< r.text;
	}
	EXPECT_EQ((lexical_cast<int, std::string>("42 apples")), 42);
	EXPECT_THROW((lexical_cast<int, std::string>("apples")), bad_lexical_cast);
	EXPECT_THROW((lexical_cast<int, translatable_string>(translatable_string())), bad_lexical_cast);
	EXPECT_EQ((lexical_cast<long, translatable_string>(translatable_string("1234567890123"))), 1234567890123L);
	EXPECT_EQ((lexical_cast<unsigned, std::string>("17")), 17u);
	// A minus sign on an unsigned target wraps around, as stream extraction does.
	EXPECT_EQ((lexical_cast<unsigned, std::string>("-1")), UINT_MAX);
	EXPECT_EQ((lexical_cast_default<unsigned, std::string>("x", 9u)), 9u);
	EXPECT_EQ((lexical_cast_default<unsigned, translatable_string>(translatable_string("12"), 9u)), 12u);
	EXPECT_EQ((lexical_cast_default<long, translatable_string>(translatable_string("-3"), 9L)), -3L);
}

TEST_P(lexical_cast_test, floating_point_text)
{
	EXPECT_DOUBLE_EQ((lexical_cast_default<double, std::string>("1.5", 0.0)), 1.5);
	// Reading stops at the comma, leaving 1, in the German locale too.
	EXPECT_DOUBLE_EQ((lexical_cast_default<double, std::string>("1,5", 0.0)), 1.0);
	EXPECT_DOUBLE_EQ((lexical_cast_default<double, std::string>("x", 0.25)), 0.25);
	EXPECT_DOUBLE_EQ((lexical_cast_default<double, translatable_string>(translatable_string("-2.5e2"), 0.0)), -250.0);
	EXPECT_FLOAT_EQ((lexical_cast_default<float, std::string>("0.75", 0.0f)), 0.75f);
	// For a double, const char* accepts trailing text, although the same source type is strict for
	// an int.
	EXPECT_DOUBLE_EQ((lexical_cast<double, const char*>("3.25 rest")), 3.25);
	EXPECT_THROW((lexical_cast<double, const char*>("")), bad_lexical_cast);
}

TEST_P(lexical_cast_test, leading_integers_saturate_at_their_limit)
{
	struct row
	{
		const char* text;
		// False when no digit was read, even if a sign was.
		bool found;
		bool negative;
		// The absolute value, capped at the limit passed to the scan; the sign is held apart in
		// negative.
		unsigned long long magnitude;
	};
	const row rows[] = {
		{"", false, false, 0},
		{"abc", false, false, 0},
		{" \t-", false, true, 0},
		{"  +42x", true, false, 42},
		{"-7", true, true, 7},
		{"1000", true, false, 1000},
		{"1001", true, false, 1000},
		{"99999999999999999999999999", true, false, 1000},
		{"007", true, false, 7},
	};
	for(const row& r : rows) {
		// With the limit 1000, both "1001" and the 26-digit text give 1000, so a result equal to
		// the limit may stand for something larger. The lone "-" row still reports negative.
		const leading_integer n = scan_leading_integer(r.text, 1000);
		EXPECT_EQ(n.found, r.found) << r.text;
		EXPECT_EQ(n.negative, r.negative) << r.text;
		EXPECT_EQ(n.magnitude, r.magnitude) << r.text;
	}
}

// Leading blanks and a sign are accepted, but a character left after the digits makes the
// conversion fail, be it only a space.
TEST_P(lexical_cast_test, strict_integers_take_the_whole_text)
{
	struct row
	{
		const char* text;
		int expected; // the default 5 when the conversion fails
	};
	const row rows[] = {
		{"12", 12},
		{" -12", -12},
		{"+12", 12},
		{"\t\n 3", 3},
		{"12 ", 5},
		{"12abc", 5},
		{"", 5},
		{" ", 5},
		{"-", 5},
		{"0x10", 5},
		{"1.5", 5},
		// Beyond the int range the value saturates (it does not wrap, whatever the size of long).
		{"99999999999", INT_MAX},
		{"2147483648", INT_MAX},
		{"-2147483648", INT_MIN},
		{"-2147483649", INT_MIN},
		{"-99999999999999999999999", INT_MIN},
		{"99999999999999999999999", INT_MAX},
		{"2147483647", INT_MAX},
	};
	for(const row& r : rows) {
		EXPECT_EQ((lexical_cast_default<int, const char*>(r.text, 5)), r.expected) << "'" << r.text << "'";
		const std::string s(r.text);
		EXPECT_EQ((lexical_cast_default<int, const std::string&>(s, 5)), r.expected) << "'" << r.text << "'";
		// The value 5 doubles as the failure mark, so a row whose text really converts to 5 would
		// wrongly be expected to throw.
		if(r.expected != 5) {
			EXPECT_EQ(lexical_cast<int>(r.text), r.expected);
			EXPECT_EQ((lexical_cast<int, const std::string&>(s)), r.expected);
		} else {
			EXPECT_THROW(lexical_cast<int>(r.text), bad_lexical_cast) << r.text;
			EXPECT_THROW((lexical_cast<int, const std::string&>(s)), bad_lexical_cast) << r.text;
		}
	}
	// A null pointer yields the default instead of being read.
	EXPECT_EQ((lexical_cast_default<int, const char*>(nullptr, 5)), 5);
	// The literal is split so that "\0" and "3" are not read as one octal escape. The string has
	// four characters, '1', '2', a null and '3', and must fail instead of ending at the null as
	// 12.
	EXPECT_EQ((lexical_cast_default<int, const std::string&>(std::string("12\0" "3", 4), 5)), 5);
}

TEST_P(lexical_cast_test, strict_floating_point_takes_the_whole_text)
{
	EXPECT_DOUBLE_EQ((lexical_cast_default<double, const std::string&>("1.5", 0.0)), 1.5);
	EXPECT_DOUBLE_EQ((lexical_cast_default<double, const std::string&>(" -2.5e-1", 0.0)), -0.25);
	// The strict form rejects what the stream form reads as 1: the comma is left over, so the
	// default 7 comes back.
	EXPECT_DOUBLE_EQ((lexical_cast_default<double, const std::string&>("1,5", 7.0)), 7.0);
	EXPECT_DOUBLE_EQ((lexical_cast_default<double, const std::string&>("1.5 ", 7.0)), 7.0);
	EXPECT_DOUBLE_EQ((lexical_cast_default<double, const std::string&>("", 7.0)), 7.0);
	// Too large for a double, the value becomes infinity and is not treated as a failure.
	EXPECT_TRUE(std::isinf(lexical_cast_default<double, const std::string&>("1e400", 7.0)));
}

// Even with text as the target the value passes through stream extraction: leading blanks are
// skipped and the word ends at the next blank. Text with no word in it gives the default.
TEST_P(lexical_cast_test, strings_read_one_word)
{
	EXPECT_EQ((lexical_cast_default<std::string, std::string>("  two words ", "x")), "two");
	EXPECT_EQ((lexical_cast_default<std::string, std::string>("   ", "x")), "x");
	EXPECT_EQ((lexical_cast_default<std::string, translatable_string>(translatable_string("side 1"), "x")), "side");
}

// Clamping applies to a converted value alone: 150 becomes 100 and -5 becomes 0.
TEST_P(lexical_cast_test, in_range)
{
	EXPECT_EQ((lexical_cast_in_range<int>(std::string("150"), 10, 0, 100)), 100);
	EXPECT_EQ((lexical_cast_in_range<int>(std::string("abc"), 10, 0, 100)), 10);
	EXPECT_EQ((lexical_cast_in_range<int>(std::string("-5"), 10, 0, 100)), 0);
	EXPECT_EQ((lexical_cast_in_range<int>(std::string("50"), 10, 0, 100)), 50);
	// The default is returned unclamped.
	EXPECT_EQ((lexical_cast_in_range<int>(std::string(""), 500, 0, 100)), 500);
}

TEST_P(lexical_cast_test, characters)
{
	// The character is converted as text, giving the digit 7 and not its character code.
	EXPECT_EQ((lexical_cast<int, char>('7')), 7);
	EXPECT_THROW((lexical_cast<int, char>('x')), bad_lexical_cast);
	EXPECT_TRUE(chars_less_insensitive('a', 'B'));
	EXPECT_FALSE(chars_less_insensitive('b', 'A'));
	EXPECT_TRUE(chars_equal_insensitive('Q', 'q'));
	EXPECT_FALSE(chars_equal_insensitive('\xc4', '\xe4')); // Latin-1 letters do not fold
}

// The name generator is needed because a test name may hold only letters, digits and underscores,
// which "de_DE.UTF-8" breaks.
INSTANTIATE_TEST_SUITE_P(locales, lexical_cast_test, ::testing::Values("C", "de_DE.UTF-8"),
	[](const ::testing::TestParamInfo<const char*>& param_info) {
		return std::string(param_info.param) == "C" ? std::string("c_locale") : std::string("german_locale");
	});

} // namespace
