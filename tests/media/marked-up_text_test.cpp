#include "media/marked-up_text.hpp"

#include "base/kvl_exception.hpp"
#include "media/font.hpp"
#include "serialization/string_utils.hpp"
#include "serialization/unicode.hpp"
#include "support/scopes.hpp"
#include "text_env.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

using korvane::test::captured_log;
using korvane::test::text_env;

namespace {

std::string colour_of(const SDL_Color& c)
{
	return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
}

TEST(markup, prefixes)
{
	struct row
	{
		std::string line;
		std::string colour;
		int size;
		int style;
		std::string rest;
	};
	const std::string caller = "1,2,3";
	const std::vector<row> rows = {
		{"#word", "255,0,0", 12, 0, "word"},
		{"^#word", caller, 12, 0, "#word"},
		{"@{|}x", "0,0,0", 12, 0, "x"},
		{"*~x", caller, 14, 1, "x"},
		{"**x", caller, 16, 0, "x"},
		{"`x", caller, 10, 0, "x"},
		{"#~x", "255,0,0", 12, 1, "x"},
		{"\\#x", "255,0,0", 12, 0, "x"},
		{"<0,0,255>blue", "0,0,255", 12, 0, "blue"},
		{"<300,0,0>x", "44,0,0", 12, 0, "x"},
		{"<255,0,0>*big", "255,0,0", 14, 0, "big"},
		{"<9>x", "9,0,0", 12, 0, "x"},
		// Without the closing '>' no colour is set and the character after
		// the third number is taken in its place.
		{"<0,0,255 word", caller, 12, 0, "word"},
		{"<0,0,255word", caller, 12, 0, "ord"},
		{"<1,2", caller, 12, 0, ""},
		{"", caller, 12, 0, ""},
		{"plain #text", caller, 12, 0, "plain #text"},
		// Sizes stay within what SDL_ttf is asked for.
		{std::string(200, '*') + "x", caller, font::max_font_size, 0, "x"},
		{std::string(20, '`') + "x", caller, font::min_font_size, 0, "x"},
	};
	for(const row& r : rows) {
		int size = 12;
		SDL_Color colour = {1, 2, 3, 0};
		int style = 0;
		const auto it = font::read_markup_prefix(r.line.begin(), r.line.end(), &size, &colour, &style);
		EXPECT_EQ(std::string(it, r.line.cend()), r.rest) << r.line;
		EXPECT_EQ(colour_of(colour), r.colour) << r.line;
		EXPECT_EQ(size, r.size) << r.line;
		EXPECT_EQ(style, r.style) << r.line;
	}
	// Without somewhere to put the size or colour, nothing is read.
	const std::string line = "#x";
	EXPECT_TRUE(font::read_markup_prefix(line.begin(), line.end(), nullptr, nullptr, nullptr) == line.begin());
}

TEST(markup, strip_escape_and_colour_forms)
{
	EXPECT_EQ(font::color2markup(SDL_Color{255, 128, 0, 0}), "<255,128,0>");
	EXPECT_EQ(font::strip_markup("<255,128,0>word"), "word");
	EXPECT_EQ(font::strip_markup("#red\n\n*~big\n^#lit"), "red\n\nbig\n#lit");
	EXPECT_EQ(font::escape_markup_lines("#a\n\nb"), "^#a\n^\n^b");
	EXPECT_EQ(font::strip_markup(font::escape_markup_lines("#a\n*b")), "#a\n*b");
	EXPECT_TRUE(font::is_markup_char('#'));
	EXPECT_FALSE(font::is_markup_char('<'));
	EXPECT_FALSE(font::is_markup_char('\\'));
}

class MarkupTest : public testing::Test
{
protected:
	void SetUp() override { ASSERT_TRUE(env.loaded); }
	int width(const std::string& s, int size = 14) { return font::line_width(s, size); }
	int height(const std::string& s, int size = 14) { return font::line_size(s, size).h; }
	text_env env;
};

TEST_F(MarkupTest, drawn_areas)
{
	const int h = height("word");
	// A line of only markup, and an empty line, take no height; an empty text takes one line.
	EXPECT_EQ(font::text_area("word\n#\n\nword", 14).h, 2 * h);
	EXPECT_EQ(font::text_area("", 14).h, height(" "));
	EXPECT_EQ(font::text_area("*~word", 12).w, font::line_width("word", 14, TTF_STYLE_BOLD));
	EXPECT_EQ(font::text_area("`word", 16).w, width("word"));
	EXPECT_EQ(font::text_area("a\\#b", 14).w, width("a#b"));
	const SDL_Rect r = font::text_area("short\nmuch longer line", 14);
	EXPECT_EQ(r.w, width("much longer line"));
}

TEST_F(MarkupTest, wrapping)
{
	struct row
	{
		std::string text;
		int max_width;
		std::string wrapped;
	};
	const std::vector<row> rows = {
		{"abc def", width("abc ") + 1, "abc \ndef"}, // the space before a moved word stays
		{"abc def", width("abc"), "abc\ndef"},       // a space that does not fit is dropped
		{"abc def", width("abc def") + 10, "abc def"},
		{"abc\n\ndef\n\n", 1000, "abc\n\ndef\n"},                 // blank lines kept, no empty last line
		{"a\n#", 1000, "a\n#"},                                   // a lone last markup character is text
		{"#abc def ghi", width("abc def") + 2, "#abc def\n#ghi"}, // continuation lines keep the markup
		// A continuation line whose text reads as markup is kept literal.
		{"why: <unknown>", std::max(width("why: "), width("<unknown>")) + 1, "why: \n^<unknown>"},
		{"#ab #1", std::max(width("ab "), width("#1")) + 1, "#ab \n#^#1"},
		{"^ab <1>", std::max(width("ab "), width("<1>")) + 1, "^ab \n^<1>"},
		{"", 100, ""},
	};
	for(const row& r : rows) {
		EXPECT_EQ(word_wrap_text(r.text, 14, r.max_width), r.wrapped) << r.text;
	}
}

TEST_F(MarkupTest, a_wrapped_reason_keeps_every_character)
{
	// At any width, the lines show every character but the spaces at the wraps.
	const std::string reason = "The server refused: version <unknown> of #1 *add-on* ~ {x} |y| `z` @w ^v";
	const auto without_spaces = [](const std::string& text) {
		std::string out;
		for(const char c : text) {
			if(c != ' ' && c != '\n') {
				out += c;
			}
		}
		return out;
	};
	for(int w = width("<unknown>"); w <= width(reason); w += 5) {
		const std::string wrapped = word_wrap_text(reason, 14, w);
		EXPECT_EQ(without_spaces(font::strip_markup(wrapped)), without_spaces(reason)) << w << ": " << wrapped;
	}
}

TEST_F(MarkupTest, long_red_paragraphs_stay_red)
{
	const std::string text = "#The quick brown fox jumps over the lazy dog again and again and again";
	const std::vector<std::string> lines = utils::split(word_wrap_text(text, 14, 120), '\n', 0);
	ASSERT_GT(lines.size(), 2u);
	std::string joined;
	for(const std::string& l : lines) {
		EXPECT_EQ(l[0], '#') << l;
		EXPECT_LE(width(l.substr(1)), 120) << l;
		joined += l.substr(1);
	}
	// Only the spaces that did not fit at a line's end are gone.
	auto no_spaces = [](std::string s) {
		s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
		return s;
	};
	EXPECT_EQ(no_spaces(joined), no_spaces(text.substr(1)));
}

TEST_F(MarkupTest, overlong_words_are_cut_at_characters)
{
	const std::string word = "Incomprehensibilities";
	for(int max : {1, width("Inc"), width("Incomprehen")}) {
		const std::vector<std::string> lines = utils::split(word_wrap_text(word, 14, max), '\n', 0);
		std::string joined;
		for(const std::string& l : lines) {
			ASSERT_FALSE(l.empty());
			if(l.size() > 1) {
				EXPECT_LE(width(l), max) << l;
			}
			joined += l;
		}
		EXPECT_EQ(joined, word) << max;
		if(max == 1) {
			EXPECT_EQ(lines.size(), word.size());
		}
	}
}

TEST_F(MarkupTest, a_huge_word_is_cut_the_same_way_throughout)
{
	std::string word;
	for(int i = 0; word.size() < 20000; ++i) {
		word += static_cast<char>('a' + i % 26);
		if(i % 7 == 0) {
			word += "\xc3\xa9"; // two-byte characters across the pieces' edges
		}
	}
	const int max = width("abcdefghijklmnop");
	const std::vector<std::string> lines = utils::split(word_wrap_text(word, 14, max), '\n', 0);
	std::string joined;
	for(std::size_t i = 0; i < lines.size(); ++i) {
		EXPECT_LE(width(lines[i]), max) << i;
		// Every line but the last is full: one more character would not fit.
		if(i + 1 < lines.size()) {
			const std::string next = lines[i + 1].substr(0, (lines[i + 1][0] & 0x80) != 0 ? 2 : 1);
			EXPECT_GT(width(lines[i] + next), max) << i;
		}
		joined += lines[i];
	}
	EXPECT_EQ(joined, word);
}

TEST_F(MarkupTest, japanese_breaks_between_characters_but_not_around_punctuation)
{
	// Kana and kanji with ideographic full stops and corner brackets; the
	// default fonts draw none of them, so each measures by its fallback glyph.
	const std::string text = "\xe3\x81\x93\xe3\x82\x8c\xe3\x81\xaf\xe3\x80\x8c\xe6\x97\xa5\xe6\x9c\xac\xe3\x80\x8d"
							 "\xe3\x81\xa7\xe3\x81\x99\xe3\x80\x82\xe3\x81\x82\xe3\x80\x8c\xe3\x81\x84\xe3\x80\x82"
							 "\xe3\x81\x86\xe3\x81\x88\xe3\x80\x82\xe3\x81\x8a\xe3\x80\x8c\xe3\x81\x8b";
	const int one = width("\xe3\x81\x93");
	ASSERT_GT(one, 0);
	bool wrapped_somewhere = false;
	for(int chars = 3; chars <= 6; ++chars) {
		const std::string wrapped = word_wrap_text(text, 14, one * chars);
		std::string joined;
		for(const std::string& l : utils::split(wrapped, '\n', 0)) {
			ASSERT_FALSE(l.empty());
			wrapped_somewhere = true;
			EXPECT_NE(l.compare(0, 3, "\xe3\x80\x82"), 0) << "line starts with a full stop: " << l;
			EXPECT_NE(l.compare(l.size() - 3, 3, "\xe3\x80\x8c"), 0) << "line ends with an opening bracket: " << l;
			joined += l;
		}
		EXPECT_EQ(joined, text);
	}
	EXPECT_TRUE(wrapped_somewhere);
	// Latin words stay whole.
	EXPECT_EQ(word_wrap_text("word", 14, width("word")), "word");
}

TEST_F(MarkupTest, line_and_height_limits)
{
	const std::string text = "one two three four five six";
	const int w = width("three");
	EXPECT_EQ(utils::split(word_wrap_text(text, 14, w, -1, 2), '\n', 0).size(), 2u);
	const int h = height("one");
	EXPECT_EQ(word_wrap_text(text, 14, w, 2 * h), "one ");
	EXPECT_EQ(utils::split(word_wrap_text(text, 14, w, 2 * h + 1), '\n', 0).size(), 2u);
	EXPECT_EQ(word_wrap_text(text, 14, w, 0, 0), word_wrap_text(text, 14, w));
}

TEST_F(MarkupTest, bad_widths_and_broken_text)
{
	EXPECT_THROW(word_wrap_text("abc", 14, 0), tkvl_exception);
	EXPECT_THROW(word_wrap_text("abc", 14, -5), tkvl_exception);
	captured_log log;
	// A name with broken UTF-8 from a peer is wrapped up to the break, not thrown.
	EXPECT_EQ(word_wrap_text("good \xff bad", 14, 1000), "good ");
	EXPECT_EQ(word_wrap_text("abc\xe3\x81", 14, 1000), "abc");
}

} // namespace
