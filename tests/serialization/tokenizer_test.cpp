/*
 * Feeds short texts to the tokenizer and checks the kinds, texts, blanks, line numbers and text
 * domain that come out. all_tokens drains a tokenizer into a list of owned copies, and kinds
 * flattens such a list into one string that a table row can be compared with. Domain and position
 * come back through optional pointers. Where an exception or the stream constructor matters, the
 * tests call next_token themselves.
 */
#include "serialization/tokenizer.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace {

struct tok
{
	int kind;
	std::string text;
	std::string blanks;
	unsigned line;
};

std::vector<tok> all_tokens(const std::string& in, std::string* domain = nullptr, std::string* last_pos = nullptr)
{
	tokenizer t(in.data(), in.data() + in.size());
	std::vector<tok> out;
	for(;;) {
		const token& k = t.next_token();
		// Everything is copied at once, because k is a reference obtained from t, and t is gone
		// when the list is returned. The end token is stored too, so "word" gives two entries.
		out.push_back({k.kind, std::string(k.text), std::string(k.blanks_before), t.token_line()});
		if(last_pos) {
			*last_pos = t.get_line();
		}
		if(k.kind == token::token_end) {
			break;
		}
	}
	if(domain) {
		*domain = t.textdomain();
	}
	return out;
}

std::string kinds(const std::vector<tok>& v)
{
	std::string s;
	for(const tok& t : v) {
		switch(t.kind) {
		case token::token_word:
			s += "w(" + t.text + ")";
			break;
		case token::token_quoted:
			s += "q(" + t.text + ")";
			break;
		case token::token_unterminated:
			s += "u(" + t.text + ")";
			break;
		case token::token_other:
			s += "o";
			break;
		case token::token_newline:
			s += "NL";
			break;
		case token::token_end:
			s += "END";
			break;
		default:
			// Single-character tokens use the character itself as their kind, so '=' prints as
			// "=".
			s += static_cast<char>(t.kind);
		}
		s += ' ';
	}
	return s;
}

} // namespace

TEST(tokenizer, token_kinds)
{
	struct row
	{
		const char* in;
		const char* out;
	};
	const row rows[] = {
		{"a=1\n", "w(a) = w(1) NL END "},
		{"a=1\r\n", "w(a) = w(1) NL END "},
		{"word", "w(word) END "},
		{"[ foo ]", "[ w(foo) ] END "},
		{"\"a\"\"b\"", "q(a\"b) END "},
		{"\"abc", "u(abc) END "},
		{"_ _a a_ _\"x\"", "_ w(_a) w(a_) _ q(x) END "},
		{"\xc3\xa9", "o o END "},
		{"+,/=`", "+ , / = o END "},
		{"#define X\n#ifdef Y\n", "NL NL END "},
	};
	for(const row& r : rows) {
		EXPECT_EQ(kinds(all_tokens(r.in)), r.out) << r.in;
	}
}

TEST(tokenizer, blanks_and_comments)
{
	// The five tokens are key, =, 1, newline and end. The comment gives none, and only the blank
	// before it stays with the newline.
	auto v = all_tokens("key=1 # comment\n");
	ASSERT_EQ(v.size(), 5u);
	EXPECT_EQ(v[3].kind, token::token_newline);
	EXPECT_EQ(v[3].blanks, " ");
	v = all_tokens("[ foo\t]");
	EXPECT_EQ(v[1].blanks, " ");
	EXPECT_EQ(v[2].blanks, "\t");
}

TEST(tokenizer, quoted_strings_count_lines)
{
	auto v = all_tokens("\n\"a\nb\nc\" x");
	ASSERT_EQ(v.size(), 4u);
	EXPECT_EQ(v[1].text, "a\nb\nc");
	EXPECT_EQ(v[1].line, 2u);
	EXPECT_EQ(v[2].line, 4u);
}

TEST(tokenizer, directives)
{
	std::string domain, pos;
	// Just one blank after the directive's word is dropped; the second stays in the name.
	all_tokens("#textdomain  x\n", &domain);
	EXPECT_EQ(domain, " x");
	all_tokens("#textdomain\n", &domain);
	EXPECT_EQ(domain, "");
	all_tokens("#textdomain korvane-units\na", &domain);
	EXPECT_EQ(domain, "korvane-units");

	// A comment line directive names its own line; nothing after the number changes nothing.
	auto v = all_tokens("#line 12\nx", nullptr, &pos);
	EXPECT_EQ(v[1].line, 2u);
	v = all_tokens("#line 12 \nx", nullptr, &pos);
	EXPECT_EQ(v[0].line, 12u);
	EXPECT_EQ(v[1].line, 13u);
	EXPECT_EQ(pos, "13 ");
	// Digits are read up to the first other character, so 12abc counts as 12. What follows the
	// next blank becomes the position text.
	v = all_tokens("#line 12abc data/a.cfg 40 data/b.cfg\nx", nullptr, &pos);
	EXPECT_EQ(v[1].line, 13u);
	EXPECT_EQ(pos, "13 data/a.cfg 40 data/b.cfg");

	// A marker line yields no token; the next line carries the number it gave.
	v = all_tokens("a\n\xfeline 7 f.cfg\n\xfetextdomain d\nb\n", &domain, &pos);
	EXPECT_EQ(kinds(v), "w(a) NL w(b) NL END ");
	EXPECT_EQ(v[2].line, 7u);
	EXPECT_EQ(domain, "d");

	// A marker in the middle of a word cuts it.
	v = all_tokens("ab\xfetextdomain q\ncd\n", &domain);
	EXPECT_EQ(kinds(v), "w(ab) w(cd) NL END ");
	EXPECT_EQ(v[1].blanks, "");

	// A marker line inside a quoted string leaves no trace in it.
	v = all_tokens("\"ab\xfetextdomain q\ncd\"", &domain);
	EXPECT_EQ(kinds(v), "q(abcd) END ");
	EXPECT_EQ(domain, "q");

	// A doubled marker byte in a quoted string is one byte of text.
	v = all_tokens("\"a\xfe\xfeline 1 x\"");
	EXPECT_EQ(kinds(v), "q(a\xfeline 1 x) END ");
}

TEST(tokenizer, malformed_line_directive_is_reported)
{
	for(const char* in : {"#line  12 x\nk=1\n", "#line x12 y\n", "\xfeline q f\n", "\"a\xfeline - f\n\""}) {
		// The tokenizer is given bare pointers, so this copy has to outlive it.
		const std::string text(in);
		tokenizer t(text.data(), text.data() + text.size());
		EXPECT_THROW(
			{
				for(int i = 0; i < 10; ++i) {
					t.next_token();
				}
			},
			tokenizer::bad_line_directive)
			<< in;
	}
}

TEST(tokenizer, reads_streams)
{
	std::istringstream in("a = \"b\"\n");
	tokenizer t(in);
	EXPECT_EQ(t.next_token().text, "a");
	EXPECT_EQ(t.next_token().kind, token::token_equals);
	EXPECT_EQ(t.next_token().text, "b");
	EXPECT_EQ(t.current_token().blanks_before, " ");
}
