/*
 * Checks the conversions between UTF-8 and 16-bit characters, first through the iterator and then
 * through the string functions built for whole texts. Bad input shows in two ways: the iterator,
 * capitalize and lowercase throw, while string_to_wstring and truncate_to_chars work with the
 * characters before the fault.
 */
#include "serialization/unicode.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "base/log.hpp"
#include "support/scopes.hpp"

namespace {

using captured_log = korvane::test::captured_log;

// A bad first character throws when the iterator is built, a later one while the loop runs, so no
// partial result is returned.
utils::wide_string decode(const std::string& s)
{
	utils::wide_string res;
	const utils::utf8_iterator end = utils::utf8_iterator::end(s);
	for(utils::utf8_iterator it(s); it != end; ++it) {
		res.push_back(*it);
	}
	return res;
}

TEST(unicode, decoding)
{
	struct row
	{
		std::string bytes;
		utils::wide_string chars;
	};
	// Five- and six-byte forms are decoded as well and then cut to 16 bits: fc 84 80 80 80 81 is
	// 0x4000001 and gives 0x0001.
	const row rows[] = {
		{"", u""},
		{"abc", u"abc"},
		{"\xc3\xa9", {0xe9}},
		{"\xe2\x82\xac", {0x20ac}},
		{"\xf0\x9f\x98\x80", {0xf600}}, // beyond 16 bits: the low 16 bits are kept
		{"\xc0\x80", {0x0000}},         // overlong forms are taken as they decode
		{"\xed\xa0\x80", {0xd800}},     // so are surrogates
		{"\xf8\x88\x80\x80\x80", {0x0000}},
		{"\xfc\x84\x80\x80\x80\x81", {0x0001}},
		{"a\xc3\xa9z", {'a', 0xe9, 'z'}},
	};
	for(const row& r : rows) {
		EXPECT_EQ(decode(r.bytes), r.chars);
	}
}

TEST(unicode, invalid_sequences_throw)
{
	for(const std::string bad : {"\xe9", "\x80", "\xff", "\xfe", "\xc3\x41", "\xe2\x82", "ok\xbf"}) {
		EXPECT_THROW(decode(bad), utils::invalid_utf8_exception) << bad;
		EXPECT_FALSE(utils::valid_utf8(bad)) << bad;
	}
	for(const std::string good : {"", "ok", "caf\xc3\xa9", "\xe2\x82\xac and \xf0\x9f\x99\x82"}) {
		EXPECT_TRUE(utils::valid_utf8(good)) << good;
	}
	// The iterator throws already when it is built on a bad first character.
	const std::string bad = "\x80";
	// The braces matter: with parentheses the statement would declare a new variable named bad
	// instead of building an iterator from the string.
	EXPECT_THROW(utils::utf8_iterator{bad}, utils::invalid_utf8_exception);
	// A range that ends inside a sequence.
	const std::string cut = "\xc3\xa9";
	EXPECT_THROW(utils::utf8_iterator(cut.begin(), cut.begin() + 1), utils::invalid_utf8_exception);
}

TEST(unicode, iterator_positions)
{
	// The literal is split because b is a hex digit and would otherwise be read as part of the
	// \xa9 escape.
	const std::string s = "a\xc3\xa9" "b";
	utils::utf8_iterator it(s);
	const utils::utf8_iterator end = utils::utf8_iterator::end(s);
	EXPECT_EQ(*it, u'a');
	EXPECT_FALSE(it.next_is_end());
	utils::utf8_iterator copy = it;
	++it;
	EXPECT_NE(it, copy);
	EXPECT_EQ(*copy, u'a');
	// position() gives the byte range of the current character; the two bytes of the accented
	// letter are 1 up to, not including, 3.
	EXPECT_EQ(it.position().first - s.begin(), 1);
	EXPECT_EQ(it.position().second - s.begin(), 3);
	++copy;
	EXPECT_EQ(it, copy);
	++it;
	EXPECT_TRUE(it.next_is_end());
	++it;
	EXPECT_EQ(it, end);
	EXPECT_EQ(*end, 0);

	const std::string empty;
	EXPECT_EQ(utils::utf8_iterator(empty), utils::utf8_iterator::end(empty));
}

TEST(unicode, encoding)
{
	// The values sit on both sides of each length change: 0x7f is the last in one byte, 0x7ff the
	// last in two.
	EXPECT_EQ(utils::wchar_to_string(0x41), "A");
	EXPECT_EQ(utils::wchar_to_string(0x7f), "\x7f");
	EXPECT_EQ(utils::wchar_to_string(0x80), "\xc2\x80");
	EXPECT_EQ(utils::wchar_to_string(0x7ff), "\xdf\xbf");
	EXPECT_EQ(utils::wchar_to_string(0x800), "\xe0\xa0\x80");
	EXPECT_EQ(utils::wchar_to_string(0xffff), "\xef\xbf\xbf");
	EXPECT_EQ(utils::wchar_to_string(0xd800), "\xed\xa0\x80");
	EXPECT_EQ(utils::wstring_to_string({0x20ac, 'x', 0xe9}), "\xe2\x82\xac" "x" "\xc3\xa9");
	EXPECT_EQ(utils::wstring_to_string(u""), "");

	// Every 16-bit value survives a round trip.
	utils::wide_string all;
	// The counter is wider than 16 bits, as a 16-bit one would wrap after 0xffff and never end the
	// loop. The run also puts 0xdbff next to 0xdc00, which must not be joined into one character.
	for(unsigned c = 1; c <= 0xffff; ++c) {
		all.push_back(static_cast<utils::wide_char>(c));
	}
	EXPECT_EQ(utils::string_to_wstring(utils::wstring_to_string(all)), all);
}

TEST(unicode, string_to_wstring_stops_at_invalid_input)
{
	captured_log log;
	EXPECT_EQ(utils::string_to_wstring("ab\xff" "c"), u"ab");
	EXPECT_EQ(log.str(), "error general: Invalid UTF-8 string: \"ab\xff" "c\"\n");
	EXPECT_EQ(utils::string_to_wstring("\x80" "abc"), u"");
}

TEST(unicode, truncate_to_chars)
{
	std::string s = "h\xc3\xa9llo";
	utils::truncate_to_chars(s, 2);
	EXPECT_EQ(s, "h\xc3\xa9");
	s = "h\xc3\xa9llo";
	utils::truncate_to_chars(s, 10);
	EXPECT_EQ(s, "h\xc3\xa9llo");
	utils::truncate_to_chars(s, 5);
	EXPECT_EQ(s, "h\xc3\xa9llo");
	utils::truncate_to_chars(s, 0);
	EXPECT_EQ(s, "");

	// Kept characters keep their bytes, also those beyond 16 bits.
	s = "\xf0\x9f\x98\x80" "ab";
	// Going through 16-bit characters and back would turn the first character into 0xf600, so the
	// cut has to be made in the original bytes.
	utils::truncate_to_chars(s, 2);
	EXPECT_EQ(s, "\xf0\x9f\x98\x80" "a");

	captured_log log;
	s = "ab\xff";
	// Two characters precede the fault and two are allowed, so nothing is cut. With "abc" before
	// it there is one too many, and the bad byte goes along with the c.
	utils::truncate_to_chars(s, 2);
	EXPECT_EQ(s, "ab\xff") << "only the characters before the fault count";
	s = "abc\xff";
	utils::truncate_to_chars(s, 2);
	EXPECT_EQ(s, "ab");
}

TEST(unicode, case_changes)
{
	EXPECT_EQ(utils::lowercase("HeLLo \xc3\x89"), "hello \xc3\x89");
	EXPECT_EQ(utils::uppercase("abc \xc3\xa9"), "ABC \xc3\xa9");
	EXPECT_EQ(utils::lowercase(""), "");
	EXPECT_EQ(utils::capitalize("abc"), "Abc");
	EXPECT_EQ(utils::capitalize("\xc3\xa9lan"), "\xc3\xa9lan");
	EXPECT_EQ(utils::capitalize(""), "");
	// Only the first character is decoded.
	EXPECT_EQ(utils::capitalize("x\xff"), "X\xff");
	EXPECT_THROW(utils::capitalize("\xff" "x"), utils::invalid_utf8_exception);
	// The whole string is decoded here, so a bad last byte is enough to throw.
	EXPECT_THROW(utils::lowercase("A\xff"), utils::invalid_utf8_exception);
}

} // namespace
