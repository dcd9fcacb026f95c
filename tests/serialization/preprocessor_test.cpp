#include "serialization/preprocessor.hpp"

#include "base/filesystem.hpp"
#include "support/scopes.hpp"
#include "support/test_support.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <istream>
#include <string>

namespace {

using korvane::test::cwd_scope;
using korvane::test::data_dir_scope;
using korvane::test::temp_dir;
namespace fs = std::filesystem;

/** Reads the whole stream; preprocessing errors that end it propagate. */
std::string read_all(std::istream& in)
{
	std::string out;
	for(int c = in.get(); c != std::char_traits<char>::eof(); c = in.get()) {
		out += static_cast<char>(c);
	}
	return out;
}

/** The marker byte shown as '@', for readable expectations. */
std::string show(std::string s)
{
	for(char& c : s) {
		if(c == '\xFE') {
			c = '@';
		}
	}
	return s;
}

/** The text without its marker lines. */
std::string strip_markers(const std::string& s)
{
	std::string out;
	std::string::size_type pos = 0;
	while(pos < s.size()) {
		const auto mark = s.find('\xFE', pos);
		if(mark == std::string::npos) {
			out.append(s, pos, std::string::npos);
			break;
		}
		out.append(s, pos, mark - pos);
		const auto eol = s.find('\n', mark);
		if(eol == std::string::npos) {
			break;
		}
		pos = eol + 1;
	}
	return out;
}

/** A data tree in a temporary directory, used as the game data directory. */
class preprocessor_test : public ::testing::Test
{
protected:
	preprocessor_test() : dd_(tree_.path()) {}

	void write(const std::string& rel, const std::string& text) { tree_.write(rel, text); }

	/** Preprocesses data/<rel> and returns the marked text. */
	std::string run(const std::string& rel, preproc_map* defines = nullptr, std::string* log = nullptr)
	{
		scoped_istream in = preprocess_file(rel, defines, log);
		return read_all(*in);
	}

	/** Preprocesses @a text as the file data/t.cfg; the text without markers. */
	std::string text(const std::string& content, std::string* log = nullptr, preproc_map* defines = nullptr)
	{
		write("data/t.cfg", content);
		return strip_markers(run("data/t.cfg", defines, log));
	}

	/** The message of the error that ends the text of @a content. */
	std::string error_of(const std::string& content)
	{
		try {
			text(content);
		} catch(const preproc_config::error& e) {
			return e.message;
		}
		return "(no error)";
	}

	temp_dir tree_;
	data_dir_scope dd_;
};

TEST_F(preprocessor_test, markers_of_a_single_file)
{
	write("data/x.cfg", "a=1\n");
	EXPECT_EQ(show(run("data/x.cfg")), "@line 1 data/x.cfg\n@textdomain korvane\na=1\n@textdomain korvane\n@textdomain korvane\n");
}

TEST_F(preprocessor_test, markers_after_dropped_lines_and_inclusion)
{
	write("data/x.cfg", "#define A\nbody\n#enddef\nb=2 # note\n{y.cfg}c\n");
	write("data/y.cfg", "y\n");
	EXPECT_EQ(show(run("data/x.cfg")),
		"@line 1 data/x.cfg\n@textdomain korvane\n"
		"@line 4 data/x.cfg\nb=2 \n"
		"@line 1 data/y.cfg 5 data/x.cfg\n@textdomain korvane\ny\n"
		"@line 5 data/x.cfg\n@textdomain korvane\n"
		"@line 5 data/x.cfg\n@textdomain korvane\n"
		"c\n"
		"@textdomain korvane\n@textdomain korvane\n");
}

TEST_F(preprocessor_test, macro_calls_and_arguments)
{
	const std::string defs = "#define TWO A B\n[{A}|{B}]\n#enddef\n#define ONE A\n<{A}>\n#enddef\n#define NONE\nnone\n#enddef\n";
	struct
	{
		const char* call;
		const char* expected;
	} cases[] = {
		{"{TWO a b}", "[a|b]\n"},
		{"{TWO (a b) c}", "[a b|c]\n"},
		{"{ONE(a)}", "<a>\n"},
		{"{TWO a(b)}", "[a|b]\n"},
		{"{TWO (a)b}", "[a|b]\n"},
		{"{ONE w\"q r\"}", "<w\"q r\">\n"},
		{"{NONE}", "none\n"},
		{"{(NONE)}", "none\n"},
		{"{ONE {NONE}}", "<none\n>\n"},
		{"{ONE {ONE {TWO 1 2}}}", "<<[1|2]\n>\n>\n"},
		{"{TWO\n  x\n  y\n}", "[x|y]\n"},
		{"{ONE (multi\nline)}", "<multi\nline>\n"},
	};
	for(const auto& c : cases) {
		EXPECT_EQ(text(defs + c.call + "\n"), std::string(c.expected) + "\n") << c.call;
	}
}

TEST_F(preprocessor_test, macro_bodies)
{
	struct
	{
		const char* input;
		const char* expected;
	} cases[] = {
		// A parameter is replaced inside quotes; an unknown reference is expanded later.
		{"#define Q P\n\"{P}\" {OTHER}\n#enddef\n#define OTHER\no\n#enddef\n{Q x}", "\"x\" o\n\n"},
		// Only the innermost reference is a parameter.
		{"#define a V\n<{V}>\n#enddef\n#define N P\n{a {P}}\n#enddef\n{N x}", "<x>\n\n"},
		// Text after "#enddef" is dropped with its line; a comment in a body goes.
		{"#define A\nx # c\ny\n#enddef junk\n{A}", "x \ny\n"},
		// A definition does not replace an earlier one; "#undef" and "#define" do.
		{"#define A\n1\n#enddef\n#define A\n2\n#enddef\n{A}#undef A\n#define A\n3\n#enddef\n{A}", "1\n3\n"},
		// Parameters on the "#define" line, the body from the next line on.
		{"#define W a b c\n{c}{b}{a}#enddef\n{W 1 2 3}", "321"},
		// A body ending in an open brace loses it.
		{"#define U\nu{open\n#enddef\n{U}", "u"},
		{"a=1 # a comment\n#ifdef X\n#endif\nb=\"#not a directive\"\n", "a=1 \nb=\"#not a directive\"\n"},
	};
	for(const auto& c : cases) {
		EXPECT_EQ(text(c.input), c.expected) << c.input;
	}
}

TEST_F(preprocessor_test, conditionals)
{
	const std::string x = "#define X\n#enddef\n";
	struct
	{
		std::string input;
		const char* expected;
	} cases[] = {
		{x + "#ifdef X\nyes\n#else\nno\n#endif\n", "yes\n"},
		{"#ifdef X\nyes\n#else\nno\n#endif\n", "no\n"},
		{x + "#ifndef X\nyes\n#else\nno\n#endif\n", "no\n"},
		// Nested in a skipped branch, an "#else" keeps skipping.
		{x + "#ifdef NOPE\n#ifdef X\na\n#else\nb\n#endif\nc\n#else\nd\n#endif\n", "d\n"},
		// "#undef" in a skipped branch still removes the macro.
		{x + "#ifdef NOPE\n#undef X\n#endif\n#ifdef X\nyes\n#endif\n", ""},
		// A definition in a skipped branch is not made.
		{"#ifdef NOPE\n#define X\n#enddef\n#endif\n#ifdef X\nyes\n#endif\n", ""},
	};
	for(const auto& c : cases) {
		EXPECT_EQ(text(c.input), c.expected) << c.input;
	}

	// Caller's defines are seen, and the data's definitions kept.
	preproc_map defines;
	defines["MEDIUM"] = preproc_define();
	EXPECT_EQ(text("#ifdef MEDIUM\nm\n#endif\n#define NEW\n#enddef\n", nullptr, &defines), "m\n");
	EXPECT_EQ(defines.count("NEW"), 1u);
	EXPECT_EQ(defines["NEW"].linenum, 5);
	EXPECT_EQ(defines["NEW"].location, "data/t.cfg");
}

TEST_F(preprocessor_test, text_domains)
{
	write("data/t.cfg", "#textdomain A\n#define M\nm\n#enddef\n#textdomain B\n{M}x\n#ifdef NOPE\n#textdomain C\n#endif\ny\n");
	const std::string out = show(run("data/t.cfg"));
	// The expansion is in the domain of the definition, the text after it in B
	// again; a skipped "#textdomain" writes nothing but changes the domain.
	const auto m = out.find("\nm\n");
	ASSERT_NE(m, std::string::npos) << out;
	EXPECT_EQ(out.rfind("@textdomain A\n", m), out.rfind("@textdomain ", m)) << out;
	const auto x = out.find("x\n", m);
	EXPECT_EQ(out.rfind("@textdomain ", x), out.rfind("@textdomain B\n", x)) << out;
	EXPECT_EQ(out.find("#textdomain C"), std::string::npos) << out;
	EXPECT_NE(out.find("#textdomain A\n"), std::string::npos) << out;

	write("data/inc.cfg", "i\n");
	write("data/t.cfg", "#textdomain D\n{inc.cfg}\n");
	const std::string inc = show(run("data/t.cfg"));
	EXPECT_NE(inc.find("@line 1 data/inc.cfg 2 data/t.cfg\n@textdomain D\ni\n@line 2 data/t.cfg\n@textdomain D\n"),
		std::string::npos)
		<< inc;
}

TEST_F(preprocessor_test, errors_end_the_text_with_their_position)
{
	struct
	{
		const char* input;
		const char* message;
	} cases[] = {
		{"\"open", "Quoted string not terminated at data/t.cfg:1"},
		{"{A (x", "Macro argument not terminated at data/t.cfg:1"},
		{"\n#ifdef X\n", "#ifdef or #ifndef not terminated at data/t.cfg:3"},
		{"{A", "Macro substitution not terminated at data/t.cfg:1"},
		{"#define\n", "No macro name found after #define directive at data/t.cfg:2"},
		{"#define A\nx\n", "Unterminated preprocessor definition at data/t.cfg:3"},
		{"#else\n", "Unexpected #else at data/t.cfg:1"},
		{"#endif\n", "Unexpected #endif at data/t.cfg:1"},
		{"#enddef\n", "Unexpected #enddef at data/t.cfg:1"},
		{"{A b\n\xFEline 1 z\n}", "Can't parse new macro parameter with a macro call scope open at data/t.cfg:2"},
		{"#define A x\n#enddef\n\n{A}", "preprocessor symbol 'A' expects 1 arguments, but has 0 arguments at data/t.cfg:4"},
		{"#define Q\n\"in\n#enddef\n\"{Q}\"", "Nested quoted string at data/t.cfg:2 included from data/t.cfg:4"},
	};
	for(const auto& c : cases) {
		EXPECT_EQ(error_of(c.input), c.message) << c.input;
	}

	// Positions through inclusions; escaped blanks in file names stay escaped.
	write("data/y.cfg", "ok\n{Z\n");
	write("data/my file.cfg", "\"");
	write("data/x.cfg", "1\n2\n3\n4\n{y.cfg}\n{(my file.cfg)}\n");
	try {
		run("data/x.cfg");
		FAIL();
	} catch(const preproc_config::error& e) {
		EXPECT_EQ(e.message, "Macro substitution not terminated at data/y.cfg:3 included from data/x.cfg:5");
	}
	write("data/y.cfg", "");
	try {
		run("data/x.cfg");
		FAIL();
	} catch(const preproc_config::error& e) {
		EXPECT_EQ(e.message, "Quoted string not terminated at data/my\\ file.cfg:1 included from data/x.cfg:6");
	}
}

TEST_F(preprocessor_test, error_log_mode)
{
	std::string log = "earlier run\n";
	// A text with an error inside a macro argument goes on after it.
	const std::string bad_argument = "#define ONE A\n<{A}>\n#enddef\n#define BAD\nbad\n#else\n#enddef\nbefore\n{ONE {BAD}}\nafter\n";
	EXPECT_EQ(text(bad_argument, &log), "before\n<bad\n>\n\nafter\n");
	EXPECT_EQ(log,
		"earlier run\n"
		"Unexpected #else at data/t.cfg:6\n");

	// An error that ends the text is logged and still reaches the reader.
	log.clear();
	try {
		text("a\n\"b", &log);
		FAIL();
	} catch(const preproc_config::error& e) {
		EXPECT_EQ(e.message, "Quoted string not terminated at data/t.cfg:2");
	}
	EXPECT_EQ(log, "Quoted string not terminated at data/t.cfg:2\n");

	// Without an error log, an error after which reading went on still fails the run.
	try {
		text(bad_argument);
		FAIL();
	} catch(const preproc_config::error& e) {
		EXPECT_EQ(e.message, "Error preprocessing files.");
	}
}

TEST_F(preprocessor_test, directory_order)
{
	write("data/d/b.cfg", "b\n");
	write("data/d/a_final.cfg", "a_final\n");
	write("data/d/a.cfg", "a\n");
	write("data/d/c.txt", "c\n");
	write("data/d/.cfg", "dot\n");
	write("data/d/.hidden.cfg", "hidden\n");
	write("data/d/sub/_main.cfg", "sub\n");
	write("data/d/sub/other.cfg", "other\n");
	write("data/d/nomain/n.cfg", "nomain\n");
	write("data/d/images/_main.cfg", "images\n");
	EXPECT_EQ(strip_markers(run("data/d")), "a\nb\nsub\na_final\n");
	EXPECT_EQ(text("{d}"), "a\nb\nsub\na_final\n");

	write("data/d/_main.cfg", "main only\n");
	EXPECT_EQ(strip_markers(run("data/d")), "main only\n");
}

TEST_F(preprocessor_test, inclusion_forms)
{
	cwd_scope cwd(tree_.path());
	get_user_data_dir();
	write("userdata/data/units/x.cfg", "user x\n");
	write("data/units/x.cfg", "game x\n");
	write("data/units/y.cfg", "game y\n");
	write("data/dir/here.cfg", "here\n");
	write("data/dir/main.cfg", "{./here.cfg}\n");

	EXPECT_EQ(text("{~units/x.cfg}"), "user x\n");
	EXPECT_EQ(text("{@units/x.cfg}"), "user x\n");
	EXPECT_EQ(text("{@units/y.cfg}"), "game y\n");
	EXPECT_EQ(text("{units/x.cfg}"), "game x\n");
	EXPECT_EQ(strip_markers(run("data/dir/main.cfg")), "here\n\n");

	// A name that is no macro, in a macro argument, is read in place.
	EXPECT_EQ(text("#define ONE A\n<{A}>\n#enddef\n{ONE {units/y.cfg}}"), "<game y\n>\n");
}

TEST_F(preprocessor_test, inclusion_never_leaves_its_tree)
{
	cwd_scope cwd(tree_.path());
	get_user_data_dir();
	write("secret.cfg", "SECRET\n");
	write("userdata/secret.cfg", "SECRET\n");
	write("data/sub/x.cfg", "{./../../secret.cfg}\n");
	const char* refused[] = {"../secret.cfg", "a/../../secret.cfg", "~../secret.cfg", "@../secret.cfg", "..", "sub/..",
		"./..", "./../secret.cfg", "/etc/passwd", "~/etc/passwd", "@/etc", "sub/..\\..\\secret.cfg"};
	for(const char* name : refused) {
		std::string log;
		const std::string out = text(std::string("a\n{") + name + "}\nb\n", &log);
		EXPECT_EQ(out, "a\n\nb\n") << name;
		EXPECT_EQ(log.rfind("Illegal path '" + std::string(name) + "' found (", 0), 0u) << name << ": " << log;
	}
	std::string log;
	EXPECT_EQ(strip_markers(run("data/sub/x.cfg", nullptr, &log)), "\n");
	EXPECT_EQ(log, "Illegal path './../../secret.cfg' found (../ not allowed).\n");

	// A zero byte would cut the name short, to ".." here.
	log.clear();
	EXPECT_EQ(text(std::string("{..\0x}\n", 7), &log), "\n");
	EXPECT_EQ(log.rfind("Illegal path '", 0), 0u) << log;
	EXPECT_NE(log.find("(zero byte not allowed)"), std::string::npos) << log;

	// Names that merely contain dots stay allowed.
	write("data/a..b/x..cfg", "dots\n");
	EXPECT_EQ(text("{a..b/x..cfg}"), "dots\n");
}

TEST_F(preprocessor_test, inclusion_depth_limit)
{
	for(int i = 0; i < 30; ++i) {
		write("data/f" + std::to_string(i) + ".cfg",
			"before" + std::to_string(i) + "\n{f" + std::to_string(i + 1) + ".cfg}\nafter" + std::to_string(i) + "\n");
	}
	std::string log;
	const std::string out = strip_markers(run("data/f0.cfg", nullptr, &log));
	EXPECT_EQ(log.rfind("Too much nested preprocessing inclusions at ", 0), 0u) << log;
	EXPECT_NE(log.find(". Aborting.\n"), std::string::npos);
	EXPECT_NE(out.find("before0\n"), std::string::npos);
	EXPECT_NE(out.find("before18\n"), std::string::npos);
	EXPECT_EQ(out.find("before25\n"), std::string::npos);
	EXPECT_NE(out.find("after18\n"), std::string::npos);
	EXPECT_NE(out.find("after0\n"), std::string::npos);
}

TEST_F(preprocessor_test, expansion_is_bounded)
{
	// Recursion, at top level and inside an argument.
	EXPECT_EQ(error_of("#define R\nr{R}\n#enddef\n{R}").rfind("Macro calls nested too deeply (more than 100", 0), 0u);
	EXPECT_EQ(error_of("#define R X\n{R {R {X}}}\n#enddef\n{R 1}").rfind("Macro calls nested too deeply", 0), 0u);

	// Exponential growth stops at the output bound.
	std::string bomb = "#define L0\nxxxxxxxxxxxxxxxx\n#enddef\n";
	for(int i = 1; i <= 30; ++i) {
		bomb += "#define L" + std::to_string(i) + "\n{L" + std::to_string(i - 1) + "}{L" + std::to_string(i - 1)
			+ "}\n#enddef\n";
	}
	write("data/t.cfg", bomb + "{L30}\n");
	preproc_limits limits;
	limits.max_output = 1 << 20;
	std::string log;
	scoped_istream in = preprocess_file("data/t.cfg", nullptr, &log, limits);
	try {
		read_all(*in);
		FAIL();
	} catch(const preproc_config::error& e) {
		EXPECT_EQ(e.message.rfind("Preprocessed text larger than 1048576 bytes", 0), 0u) << e.message;
	}

	// The same inside an argument, where text is collected in memory.
	write("data/t.cfg", bomb + "#define ONE A\n{A}\n#enddef\n{ONE {L30}}\n");
	log.clear();
	in = preprocess_file("data/t.cfg", nullptr, &log, limits);
	EXPECT_THROW(read_all(*in), preproc_config::error);
	EXPECT_NE(log.find("larger than 1048576 bytes"), std::string::npos) << log;
}

TEST_F(preprocessor_test, stream_details)
{
	// Markers of an earlier pass are passed on; a put-back across a refill works.
	const std::string long_line(5000, 'x');
	write("data/t.cfg", "\xFEline 7 other.cfg\n" + long_line + "\n");
	scoped_istream in = preprocess_file("data/t.cfg");
	std::string head(2100, '\0');
	in->read(&head[0], head.size());
	ASSERT_TRUE(in->good());
	EXPECT_NE(head.find("\xFEline 7 other.cfg\nxxx"), std::string::npos);
	for(int i = 0; i < 3; ++i) {
		in->unget();
	}
	ASSERT_TRUE(in->good());
	std::string again(3, '\0');
	in->read(&again[0], 3);
	EXPECT_EQ(again, head.substr(head.size() - 3));

	// A missing file gives no text; a missing directory nothing at all.
	EXPECT_EQ(strip_markers(run("data/missing.cfg")), "");
	EXPECT_EQ(strip_markers(run("data/missing/")), "");
	// The empty call includes the whole data directory.
	write("data/t.cfg", "{}");
	write("data/_main.cfg", "root\n");
	EXPECT_EQ(strip_markers(run("data/t.cfg")), "root\n");
}

// The game's own data directory preprocesses without a complaint.
TEST(preprocessor_game_data, data_directory)
{
	data_dir_scope dd(KORVANE_SOURCE_DIR);
	std::string log;
	scoped_istream in = preprocess_file("data/", nullptr, &log);
	const std::string out = read_all(*in);
	EXPECT_EQ(log, "");
	EXPECT_NE(out.find("/data/_main.cfg\n"), std::string::npos) << out;
}

} // namespace
