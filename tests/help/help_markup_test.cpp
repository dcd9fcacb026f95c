/*
 * Tests the help markup helpers: splitting text into plain runs and elements, escaping, laying out
 * tables and reading attribute values. parse_text returns a list of strings in which an element
 * appears as a small config block, and malformed input throws a parse_error whose message is
 * checked word for word. The other helpers produce markup that parse_text reads back, so one test
 * feeds random text through bold and the splitter to show that they undo each other.
 */
#include "help/help_markup.hpp"

#include "help/help_support.hpp"
#include "media/text_env.hpp"

#include <gtest/gtest.h>

#include <random>

namespace {

using help::parse_text;
using strings = std::vector<std::string>;

// One input with its expected outcome: a non-empty error means parse_text must throw with exactly
// that message, and pieces is then not looked at.
struct markup_case
{
	const char* rule;
	std::string text;
	strings pieces; ///< when error is empty
	std::string error;
};

TEST(help_markup, splits_runs_and_elements)
{
	// The block form of an element: its name in brackets, one attribute per line, and single
	// quotes turned into double ones.
	const std::string bold_x = "[bold]\ntext=\"x\"\n[/bold]\n";
	// Runs and elements alternate, beginning with a run, so an element sits at an odd index. An
	// empty run is added before an element where needed, but none after the last one. The closing
	// tag is searched for as plain text before quotes are considered, which is why one inside a
	// quoted value cuts the element short.
	const markup_case cases[] = {
		{"nothing gives nothing", "", {}, ""},
		{"an escaped '<' is plain", "a\\<b", {"a<b"}, ""},
		{"a doubled backslash gives one", "a\\\\b", {"a\\b"}, ""},
		{"a trailing backslash is dropped", "ab\\", {"ab"}, ""},
		{"an escaped letter loses its backslash", "\\ab", {"ab"}, ""},
		{"an element first gives an empty run before it", "<bold>text='x'</bold>", {"", bold_x}, ""},
		{"text after the last element is a run", "<bold>text='x'</bold>z", {"", bold_x, "z"}, ""},
		{"two elements in a row have an empty run between", "<bold>text='x'</bold><bold>text='x'</bold>",
			{"", bold_x, "", bold_x}, ""},
		{"an unquoted value stays unquoted", help::jump(30), {"", "[jump]\namount=30\n[/jump]\n"}, ""},
		{"a spaced name is taken whole", "<a b>k=v</a b>", {"", "[a b]\nk=v\n[/a b]\n"}, ""},
		{"an empty name closes with </>", "<>k=v</>", {"", "[]\nk=v\n[/]\n"}, ""},
		{"two spaces give an empty line", "<x>a='1'  b='2'</x>", {"", "[x]\na=\"1\"\n\nb=\"2\"\n[/x]\n"}, ""},
		{"a newline separates like a space", "<x>a='1'\nb='2'</x>", {"", "[x]\na=\"1\"\nb=\"2\"\n[/x]\n"}, ""},
		{"a tab separates nothing", "<x>a='1'\tb='2'</x>", {"", "[x]\na=\"1\"\tb=\"2\"\n[/x]\n"}, ""},
		{"blanks and newlines inside quotes stay", "<x>t='a b\nc'</x>", {"", "[x]\nt=\"a b\nc\"\n[/x]\n"}, ""},
		{"an escaped quote stays a single quote", "<x>t='it\\'s'</x>", {"", "[x]\nt=\"it's\"\n[/x]\n"}, ""},
		{"attribute text is handed over raw", "<x>t='a\\\\b'</x>", {"", "[x]\nt=\"a\\b\"\n[/x]\n"}, ""},
		{"double quotes pass through", "<x>t='say \"hi\"'</x>", {"", "[x]\nt=\"say \"hi\"\"\n[/x]\n"}, ""},
		{"the first closing tag ends the element, quoted or not", "<x>t='</x>'</x>", {},
			"Unterminated single quote after: 't=\"'"},
		{"a spaced name lacks its closing tag", "<a b>k=v</a>", {}, "Unterminated element: a b"},
		{"no closing tag", "see <bold>text='x'", {}, "Unterminated element: bold"},
		{"a slash in a name", "<bo/ld>text='x'</bold>", {}, "Erroneous / in element name."},
		{"a slash in a name even escaped", "<bo\\/ld>", {}, "Erroneous / in element name."},
		{"a text ending inside a name", "text<bold", {}, "Element 'bold' continues through end of string."},
		{"an unterminated quote", "<bold>text='never</bold>", {}, "Unterminated single quote after: 'text=\"never'"},
	};
	for(const markup_case& c : cases) {
		SCOPED_TRACE(c.rule);
		if(c.error.empty()) {
			EXPECT_EQ(parse_text(c.text), c.pieces);
		} else {
			try {
				parse_text(c.text);
				// Reached only if parse_text returned normally; without it a missing exception
				// would pass unnoticed.
				ADD_FAILURE() << "no error";
			} catch(const help::parse_error& e) {
				EXPECT_EQ(e.message, c.error);
			}
		}
	}
}

TEST(help_markup, escape_and_bold_give_the_text_back)
{
	// Each quote and each backslash gains one backslash in front. The literals double them again,
	// so the run of four stands for two characters.
	EXPECT_EQ(help::escape("it's a \\ 'x'"), "it\\'s a \\\\ \\'x\\'");
	EXPECT_EQ(help::bold("O'Neil"), "<bold>text='O\\'Neil'</bold>");

	// Any text without a double quote or the closing tag survives bold and the split.
	const std::string alphabet = "ab'\\ \n\t<>/=[]bold\xc3\xa4";
	// The fixed seed gives the same texts on each run, so a failure can be repeated. Lengths run
	// from 0 to 23 bytes, and the two bytes of the umlaut are drawn separately, so broken UTF-8
	// occurs as well.
	std::mt19937 gen(81);
	for(int round = 0; round < 2000; ++round) {
		std::string t;
		const int len = static_cast<int>(gen() % 24);
		for(int i = 0; i < len; ++i) {
			t.push_back(alphabet[gen() % alphabet.size()]);
		}
		// The first closing tag ends the element even inside quotes, so such a text cannot come
		// back whole.
		if(t.find("</bold>") != std::string::npos) {
			continue;
		}
		SCOPED_TRACE(t);
		ASSERT_EQ(parse_text(help::bold(t)), (strings{"", "[bold]\ntext=\"" + t + "\"\n[/bold]\n"}));
	}
}

TEST(help_markup, table_columns_take_the_widest_cell_and_the_spacing)
{
	const help::table_spec table = {{{"a", 10}, {"b", 20}}, {{"c", 30}}};
	// The first column is as wide as its widest cell, 30 from the second row, plus the spacing of
	// 5, so b starts at 35. The last column's width moves nothing.
	EXPECT_EQ(help::generate_table(table, 5), "<jump>to=0</jump>a<jump>to=35</jump>b\n<jump>to=0</jump>c\n");
	EXPECT_EQ(help::generate_table({}, 5), "");
	// An empty row still gives its newline, and the next row starts at 0 again.
	EXPECT_EQ(help::generate_table({{}, {{"x", 3}}}, 0), "\n<jump>to=0</jump>x\n");
}

TEST(help_markup, table_cells_are_measured_in_the_help_font)
{
	korvane::test::text_env env;
	// Cell widths come from the loaded fonts, so there is no point in going on without them.
	ASSERT_TRUE(env.loaded);
	help::table_spec table(2);
	help::push_table_cell(table[0], "W");
	help::push_table_cell(table[0], "x");
	help::push_table_cell(table[1], "WWWWWW");
	const unsigned wide = table[1][0].second;
	EXPECT_GT(wide, table[0][0].second);
	EXPECT_EQ(wide, static_cast<unsigned>(font::line_width("WWWWWW", help::normal_font_size)));
	// The x in the first row is pushed right by the wide cell in the second: its column starts at
	// that width plus 7.
	EXPECT_NE(help::generate_table(table, 7).find("<jump>to=" + std::to_string(wide + 7) + "</jump>x"),
		std::string::npos);
}

TEST(help_markup, attribute_values)
{
	// Letter case does not matter, but the word must be a known one: "y" and "2" count as false
	// instead of raising an error.
	for(const char* yes : {"yes", "TRUE", "1", "On"}) {
		EXPECT_TRUE(help::string_to_bool(yes)) << yes;
	}
	for(const char* no : {"", "no", "2", "y"}) {
		EXPECT_FALSE(help::string_to_bool(no)) << no;
	}
	EXPECT_EQ(help::parse_alignment("LEFT"), help::LEFT);
	EXPECT_EQ(help::parse_alignment("Middle"), help::MIDDLE);
	EXPECT_EQ(help::parse_alignment("right"), help::RIGHT);
	EXPECT_EQ(help::parse_alignment("here"), help::HERE);
	// An empty value means the same as "here", whereas an unknown word throws.
	EXPECT_EQ(help::parse_alignment(""), help::HERE);
	try {
		help::parse_alignment("Centre");
		ADD_FAILURE() << "no error";
	} catch(const help::parse_error& e) {
		// The message repeats the value as it was given, capital letter included.
		EXPECT_EQ(e.message, "Invalid alignment string: 'Centre'");
	}
}

} // namespace
