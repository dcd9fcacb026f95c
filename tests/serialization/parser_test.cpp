/*
 * Feeds documents to the parser, as strings, streams or gzip data, and compares the resulting tree
 * or the exact error message. Many tests go through parse, which throws on the first error, or
 * parse_error, which turns that error into its text; passing a log string instead makes the reader
 * note errors and go on. Messages are checked to the line, since line directives, quoted line ends
 * and include chains all affect it. The binary format comes in where both readers must agree, on
 * cost and on broken streams.
 */
#include "serialization/parser.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <sstream>
#include <string>

#include "base/config.hpp"
#include "base/filesystem.hpp"
#include "serialization/binary_kvl.hpp"
#include "serialization/loading_hooks.hpp"
#include "support/test_support.hpp"

namespace {

config parse(const std::string& text)
{
	config c;
	read_kvl_string(c, text);
	return c;
}

std::string parse_error(const std::string& text)
{
	config c;
	try {
		read_kvl_string(c, text);
	} catch(const config::error& e) {
		return e.message;
	}
	return "(no error)";
}

} // namespace

TEST(parser, empty_inputs)
{
	EXPECT_TRUE(parse("").empty());
	EXPECT_TRUE(parse("# only a comment\n\n   \n#another").empty());
}

TEST(parser, attributes)
{
	// Values are dealt out to the keys at the commas: the last key takes the rest, so e is 2,3,
	// and a key left without one, c, is stored empty. Unquoted text keeps its leading spaces and
	// loses the trailing ones.
	config c = parse("a,b,c=1,2\nd,e=1,2,3\nf= two  words  \ng=\"x\" +\n  \"y\"\nh=\"1\"\nh=\"2\"\n");
	EXPECT_EQ(c["a"], "1");
	EXPECT_EQ(c["b"], "2");
	EXPECT_EQ(c["c"], "");
	EXPECT_EQ(c.values().count("c"), 1u);
	EXPECT_EQ(c["d"], "1");
	EXPECT_EQ(c["e"], "2,3");
	EXPECT_EQ(c["f"], " two  words");
	EXPECT_EQ(c["g"], "xy");
	EXPECT_EQ(c["h"], "2");

	// The space before = is dropped from the key, the one after it belongs to the value; a doubled
	// quote stands for one.
	c = parse("two words = v\nk=\"a\"\"b\"\nm=\"line1\nline2\"\n");
	EXPECT_EQ(c["two words"], " v");
	EXPECT_EQ(c["k"], "a\"b");
	EXPECT_EQ(c["m"], "line1\nline2");
}

// Keys in any order and given again read as in key order, the last value of a
// key standing, whether the node holds few attributes or many.
TEST(parser, keys_out_of_order_and_repeated)
{
	for(const int count : {5, 100}) {
		std::string text = "[e]\n";
		std::map<std::string, std::string> expected;
		const auto put = [&](const std::string& key, const std::string& value) {
			text += key + "=" + value + "\n";
			expected[key] = value;
		};
		const std::string first_key = "k" + std::to_string(1000 + count - 1);
		// Going down makes each new numbered key belong before those already read. With a count of
		// 5 the first key, k1004, is set to v4, then again3, then again0.
		for(int i = count - 1; i >= 0; --i) {
			put("k" + std::to_string(1000 + i), "v" + std::to_string(i));
			if(i % 3 == 0) {
				put(first_key, "again" + std::to_string(i));
			}
		}
		put("k1000", "last");
		// Twice in one statement: one value, which its second place starts over.
		text += "k1001,m,k1001=x,y\nk1002,k1002=p,q\n[/e]\n";
		// Three names share two values here: the last k1001 gets none and must not blank the x
		// given before. In the next statement q replaces p and is not joined to it.
		expected["k1001"] = "x";
		expected["m"] = "y";
		expected["k1002"] = "q";
		// A reopened node takes more keys out of order.
		text += "[+e]\nk1003=reopened\na=_ \"t\"\n[/e]\n";
		expected["k1003"] = "reopened";
		expected["a"] = "t";

		const config c = parse(text);
		const config& e = *c.child("e");
		ASSERT_EQ(e.values().size(), expected.size()) << count;
		auto want = expected.begin();
		for(const auto& v : e.values()) {
			EXPECT_EQ(v.first, want->first) << count;
			EXPECT_EQ(v.second.str(), want->second) << count << " " << v.first;
			++want;
		}
		EXPECT_TRUE(e["a"].translatable());
		EXPECT_EQ(e["k1000"], "last");
		EXPECT_EQ(e[first_key], "again0");

		// An error inside the node leaves what was read in order.
		config partial;
		EXPECT_THROW(read_kvl_string(partial, text.substr(0, text.find("k1001,m")) + "=bad\n"), config::error);
		const config::string_map& got = partial.child("e")->values();
		EXPECT_TRUE(
			std::is_sorted(got.begin(), got.end(), [](const auto& a, const auto& b) { return a.first < b.first; }));
		EXPECT_EQ(got.size(), static_cast<std::size_t>(count)) << count;
		EXPECT_EQ((*partial.child("e"))["k1000"], "last");
	}
}

TEST(parser, translatable_values)
{
	config c = parse("#textdomain x\nname=_ \"Hello\"\nmix=\"a\" + _ \"b\"\nend=_\nu=_x\n");
	EXPECT_EQ(c["name"], translatable_string("Hello", "x"));
	EXPECT_TRUE(c["mix"].translatable());
	EXPECT_EQ(c["mix"].base_str(), "ab");
	// A lone underscore with no string after it yields nothing, while one joined to letters is
	// ordinary text.
	EXPECT_EQ(c["end"], "");
	EXPECT_EQ(c["u"], "_x");

	// Without a text domain line the domain is the tokenizer's initial, empty one.
	c = parse("n=_\"m\"\n");
	EXPECT_EQ(c["n"], translatable_string("m", ""));
}

TEST(parser, tags)
{
	// [+a] goes on filling the existing a instead of adding a second; with nothing to reopen, as
	// for new, it opens a fresh element.
	config c = parse("[a] x=1\n[/a]\n[b][c]\n[/c][/b]\n[+a]\ny=2\n[/a]\n[+new]\n[/new]\n");
	ASSERT_EQ(c.get_children("a").size(), 1u);
	EXPECT_EQ((*c.child("a"))["x"], "1");
	EXPECT_EQ((*c.child("a"))["y"], "2");
	EXPECT_NE(c.child("b")->child("c"), nullptr);
	EXPECT_EQ(c.get_children("new").size(), 1u);

	// Inside a reopened node only children opened since the reopening count.
	c = parse("[a]\n[x]\nk=1\n[/x]\n[/a]\n[+a]\n[+x]\nk=2\n[/x]\n[/a]\n");
	// The first x was there before [+a], so [+x] may not reopen it and adds a second one, which
	// gets k=2.
	ASSERT_EQ(c.child("a")->get_children("x").size(), 2u);
	EXPECT_EQ((*c.child("a")->get_children("x")[1])["k"], "2");
}

TEST(parser, error_messages_with_positions)
{
	struct row
	{
		const char* in;
		const char* message;
	};
	// An unterminated string is reported where it starts and a missing closing tag where the tag
	// was opened, not at the end of the input. The number in a marker line belongs to the line
	// after it: 3 data/a.cfg puts the tag right below at data/a.cfg:3, and a further number and
	// name tell where that file was included.
	const row rows[] = {
		{"=1\n", "Unexpected characters at line start at <unknown>:1"},
		{"a,,b=1\n", "Empty variable name at <unknown>:1"},
		{",a=1\n", "Unexpected characters at line start at <unknown>:1"},
		{"a,=1\n", "Empty variable name at <unknown>:1"},
		{"a b [=1\n", "Unexpected characters after variable name (expected , or =) at <unknown>:1"},
		{"\na=\"abc\n", "Unterminated quoted string at <unknown>:2"},
		{"a=_\"abc\n", "Unterminated quoted string at <unknown>:1"},
		{"[=]\n", "Invalid tag name at <unknown>:1"},
		{"[+]\n", "Invalid tag name at <unknown>:1"},
		{"[a b]\n", "Unterminated [element] tag at <unknown>:1"},
		{"[+a b]\n", "Unterminated [+element] tag at <unknown>:1"},
		{"[/]\n", "Invalid closing tag name at <unknown>:1"},
		{"[/a b]\n", "Unterminated closing tag at <unknown>:1"},
		{"\n\n[/a]\n", "Unexpected closing tag at <unknown>:3"},
		{"[a]\n\n[/b]\n", "Found invalid closing tag b for tag a (opened at <unknown>:1) at <unknown>:3"},
		{"[a]\n[b]\n", "Missing closing tag for tag b at <unknown>:2"},
		{"#line x y\n", "Malformed line directive at <unknown>:1"},
		{"\n#line 5\n[/a]\n", "Unexpected closing tag at <unknown>:3"},
		{"\xfeline 3 data/a.cfg 40 data/b.cfg\n[/x]\n", "Unexpected closing tag at data/a.cfg:3 included from data/b.cfg:40"},
		{"\xfeline 3 my\\ file.cfg\n[/x]\n", "Unexpected closing tag at my\\ file.cfg:3"},
		{"\xfeline 9 data/a.cfg 40\n[/x]\n", "Unexpected closing tag at data/a.cfg:9 included from <unknown>:40"},
	};
	for(const row& r : rows) {
		EXPECT_EQ(parse_error(r.in), r.message) << r.in;
	}
}

// The commonest lines are read in one scan; these are the borders where that
// scan must give up or agree exactly with reading token by token.
TEST(parser, simple_lines_and_their_borders)
{
	struct row
	{
		const char* in;
		const char* value; // of k
	};
	// Outside quotes a carriage return is dropped, as is space before a comma or around a lone
	// underscore. Dropped between two strings, it leaves their quotes side by side, and they read
	// as one doubled quote. With a single key, commas are not separators but part of the value.
	const row rows[] = {
		{"k=\"a b\"\n", "a b"},
		{" \tk = \"a\" \t\r\n", "a"},
		{"k=\"a\"\r\"b\"\n", "a\"b"},
		{"k=\"a\rb\"\n", "a\rb"}, // a value keeps a carriage return that ends no line
		{"k=\"a\r\nb\"\n", "a\nb"},
		{"k=\"a\xfe\xfe\"\n", "a\xfe"},
		{"k=\"a\" # note\n", "a"},
		{"k=\"\"\n", ""},
		{"k=1\nk=\"\"\n", ""},
		{"k=  x  y \r\n", "  x  y"},
		{"k=a\rb\n", "ab"},
		{"k=a \rb\n", "a b"},
		{"k=unit_1 x_ _y\n", "unit_1 x_ _y"},
		{"k=a _ b\n", "a_b"},
		{"k=a=b[c]/d\n", "a=b[c]/d"},
		{"k=1 # note\n", "1"},
		{"k=a,b\n", "a,b"},
		{"k=a , b\n", "a, b"},
		{"k=,a,, b\n", ",a,, b"},
		{"k= ,a\n", ",a"},
		{"k=a\t,b\n", "a,b"},
		{"k=\n", ""},
		{"k=1", "1"},
		{"k=\"1\"", "1"},
		{"k\r=1\n", "1"},
	};
	for(const row& r : rows) {
		config c;
		read_kvl_string(c, r.in);
		EXPECT_EQ(c.values().count("k"), 1u) << r.in;
		EXPECT_EQ(c["k"].value(), r.value) << r.in;
	}

	// The lines #tag and #l share first letters with directives yet must pass as comments, and the
	// last closing tag has no line end after it.
	config c = parse("#textdomain d\nk=_ \"t\"\nm=_\r \"u\"\n#tag\n#l\n[a]\r\n[/a]\r\n[b]  x=1\n[/b]");
	EXPECT_EQ(c["k"], translatable_string("t", "d"));
	EXPECT_EQ(c["m"], translatable_string("u", "d"));
	EXPECT_EQ(c.get_children("a").size(), 1u);
	EXPECT_EQ((*c.child("b"))["x"], "1");

	// Line numbers go on through quoted line ends and carriage returns.
	EXPECT_EQ(parse_error("k=\"a\nb\"\r\n[/x]\n"), "Unexpected closing tag at <unknown>:3");
	EXPECT_EQ(parse_error("[a]\r\n\r\n[/b]\n"), "Found invalid closing tag b for tag a (opened at <unknown>:1) at <unknown>:3");
	EXPECT_EQ(parse_error("[a]\nk=\"x\ny\"\n[/a]\n[/a]\n"), "Unexpected closing tag at <unknown>:5");
	// The textdomain marker takes no line number of its own: k stands on 7 and the closing tag on
	// 8.
	EXPECT_EQ(parse_error("\xfeline 7 a.cfg\n\xfetextdomain d\nk=_ \"t\"\n[/x]\n"), "Unexpected closing tag at a.cfg:8");
	EXPECT_EQ(parse_error("\xfeline 7 a.cfg 3 b.cfg\n\xfeline 9 c.cfg\n\xfeline 20 a.cfg 3 b.cfg\n[/x]\n"),
		"Unexpected closing tag at a.cfg:20 included from b.cfg:3");
	// "#line" names the line it stands on; a marker line, the next one.
	EXPECT_EQ(parse_error("#line 0012 b.cfg\n[/x]\n"), "Unexpected closing tag at b.cfg:13");
	// Too large for 32 bits, the number must be refused, not wrapped round.
	EXPECT_EQ(parse_error("a=1\n#line 99999999999 b.cfg\n"), "Malformed line directive at <unknown>:2");
	// An open tag keeps the chain it was opened in while others come and go.
	EXPECT_EQ(parse_error("\xfeline 1 a.cfg\n[x]\n\xfeline 5 b.cfg\n[y]\n\xfeline 9 a.cfg\n[/x]\n"),
		"Found invalid closing tag x for tag y (opened at b.cfg:5) at a.cfg:9");
	// y and z have been closed, so the tag still open is x, reported at its own place and not in
	// c.cfg, where the input ends.
	EXPECT_EQ(parse_error("\xfeline 1 a.cfg\n[x]\n\xfeline 5 b.cfg\n[y]\n[/y]\n\xfeline 9 c.cfg\n[z]\n[/z]\n"),
		"Missing closing tag for tag x at a.cfg:1");
	c = parse("#textdomain d\r\nk=_ \"t\"\n");
	EXPECT_EQ(c["k"], translatable_string("t", "d"));
	EXPECT_EQ(parse_error("_=1\n"), "Unexpected characters at line start at <unknown>:1");
	EXPECT_EQ(parse_error("[_]\n"), "Invalid tag name at <unknown>:1");
}

TEST(parser, error_log_goes_on)
{
	config c;
	std::string log;
	// The wrong [/y] closes nothing: x stays open, so c=3 lands in x and not at the top, and the
	// later [/x] still matches.
	read_kvl_string(c, "a=1\n=bad\nb=2\n[x]\n[/y]\n#line zz 1\nc=3\n[/x]\n", &log);
	EXPECT_EQ(c["a"], "1");
	EXPECT_EQ(c["b"], "2");
	EXPECT_EQ(c["c"], "");
	EXPECT_EQ((*c.child("x"))["c"], "3");
	EXPECT_EQ(log,
		"Unexpected characters at line start at <unknown>:2\n"
		"Found invalid closing tag y for tag x (opened at <unknown>:4) at <unknown>:5\n"
		"Malformed line directive at <unknown>:6\n");

	// A malformed line directive is skipped with its line wherever it stands.
	struct row
	{
		const char* in;
		const char* same_as; // the tree read without the directive
		unsigned line;
	};
	const row rows[] = {
		{"#line abc x\na=1\nb=2\n", "a=1\nb=2\n", 1},
		{"\xfeline abc x\na=1\nb=2\n", "a=1\nb=2\n", 1},
		{"a=1\nb=2\n#line abc x", "a=1\nb=2\n", 3},
		{"a=1\n#line abc x\n", "a=1\n", 2},
		{"#line abc x", "", 1},
		{"#line abc x\n", "", 1},
		{"[e]\n#line abc x\nk=1\n[/e]\nm=2\n", "[e]\nk=1\n[/e]\nm=2\n", 2},
		{"#line abc x\n[e]\n#line 1 x\nk=1\n[/e]\n", "[e]\nk=1\n[/e]\n", 1},
	};
	for(const row& r : rows) {
		log.clear();
		read_kvl_string(c, r.in, &log);
		EXPECT_EQ(c, parse(r.same_as)) << r.in;
		// Comparing the whole log shows that the skipped line causes no second error; in the last
		// row the later, well-formed directive adds nothing.
		EXPECT_EQ(log, "Malformed line directive at <unknown>:" + std::to_string(r.line) + "\n") << r.in;
	}

	// An open tag at the end still throws.
	log.clear();
	// The bad line is logged, but a tag left open cannot be passed over even with a log, and its
	// error is thrown instead of being noted.
	EXPECT_THROW(read_kvl_string(c, "[a]\n=\n", &log), config::error);
	EXPECT_EQ(log, "Unexpected characters at line start at <unknown>:2\n");
}

TEST(parser, depth_limit)
{
	auto nested = [](int depth) {
		std::string s;
		for(int i = 0; i < depth; ++i) {
			s += "[t]\n";
		}
		for(int i = 0; i < depth; ++i) {
			s += "[/t]\n";
		}
		return s;
	};
	config c = parse(nested(1000));
	config copy(c);
	EXPECT_EQ(copy, c);
	EXPECT_EQ(copy.hash(), c.hash());
	EXPECT_EQ(parse_error(nested(1001)), "Too many recursion levels in config read at <unknown>:1001");
	// Far deeper input fails the same way instead of exhausting the stack.
	EXPECT_EQ(parse_error(std::string(200000, '[') + "t]"), "Invalid tag name at <unknown>:1");
	// All tags stand on one line and none is closed, yet the depth error comes at tag 1001, before
	// the end is reached and a missing closing tag could be reported.
	std::string deep;
	for(int i = 0; i < 100000; ++i) {
		deep += "[t]";
	}
	EXPECT_EQ(parse_error(deep), "Too many recursion levels in config read at <unknown>:1");
}

TEST(parser, the_cost_of_a_document_is_what_reading_it_charges)
{
	// The bound a received message is read under is set from kvl_read_cost of
	// real documents, so the two must agree to the byte, for text and binary.
	const std::string text = "a=1\n[x]\nb=2\nc=\"3\"\n[y]\n[/y]\n[/x]\n[x]\n[z]\nd=_ \"four\"\n[/z]\n[/x]\n";
	const config doc = parse(text);
	// Elements x, y, x and z and attributes a, b, c and d make four of each; the top node itself
	// is not charged.
	const std::size_t cost = kvl_read_cost(doc);
	EXPECT_EQ(cost, 4 * kvl_read_limits::element_cost + 4 * kvl_read_limits::attribute_cost);

	std::ostringstream binary;
	compression_schema written;
	write_compressed_with_schema(binary, doc, written);
	for(const bool as_text : {true, false}) {
		SCOPED_TRACE(as_text ? "text" : "binary");
		const auto read_within = [&](std::size_t bound) {
			kvl_read_limits limits;
			limits.max_cost = bound;
			config c;
			if(as_text) {
				read_kvl_string(c, text, limits);
			} else {
				compression_schema schema;
				std::istringstream in(binary.str());
				read_compressed_with_schema(c, in, schema, limits);
			}
			return c;
		};
		// The bound is inclusive: a document costing exactly max_cost passes, and a bound one
		// lower refuses it.
		EXPECT_EQ(read_within(cost), doc);
		EXPECT_THROW(read_within(cost - 1), config::error);
	}
}

TEST(parser, reads_streams_and_clears_target)
{
	config c;
	c["old"] = "x";
	std::istringstream in("k=v\n");
	read_kvl(c, in);
	EXPECT_EQ(c.values().size(), 1u);
	EXPECT_EQ(c["k"], "v");
}

namespace {
// count_step takes no arguments, so the count has to live outside the test and be reset there.
int parser_steps = 0;
void count_step()
{
	++parser_steps;
}
} // namespace

TEST(parser, progress_counter_once_per_statement)
{
	parser_steps = 0;
	{
		// The hooks hold only while the scope object lives; the inner block ends it, so the parse
		// after it leaves the count at 5.
		loading_progress_hooks hooks;
		hooks.parser = &count_step;
		loading_progress_scope scope(hooks);
		parse("a=1\n\n[x]\n[/x]\nb=2\n");
	}
	// four statements and the end
	EXPECT_EQ(parser_steps, 5);
	parse("a=1\n");
	EXPECT_EQ(parser_steps, 5);
}

TEST(parser, gzip_errors)
{
	config c;
	std::istringstream not_gz("plain text");
	EXPECT_THROW(read_kvl_gz(c, not_gz), config::error);
	std::istringstream empty("");
	EXPECT_THROW(read_kvl_gz(c, empty), config::error);

	// The trailer's checksum and length (little-endian, the last eight bytes) are both checked.
	const std::string good = korvane::test::gzip_of("a=1\n");
	const std::string second = korvane::test::gzip_of("[t]\nb=2\n[/t]\n");
	// Takes its own copy and flips the lowest bit of one byte counted from the end, so that byte
	// is certain to differ: 8 is the first byte of the checksum, 4 the first of the length.
	auto flip = [](std::string s, std::size_t from_end) {
		s[s.size() - from_end] = static_cast<char>(s[s.size() - from_end] ^ 1);
		return s;
	};
	struct row
	{
		std::string in;
		bool ok;
	};
	// Members set one after another read as one document, and each must pass its own check; one
	// stray byte after the last is enough to refuse the input.
	const row rows[] = {
		{good, true},
		{good + second, true},
		{flip(good, 8), false},          // CRC
		{flip(good, 4), false},          // ISIZE, low byte
		{flip(good, 1), false},          // ISIZE, high byte
		{flip(good, 4) + second, false}, // ISIZE of the first of two members
		{good + flip(second, 2), false},
		{good + "x", false},
		{good.substr(0, good.size() - 2), false},
	};
	for(std::size_t i = 0; i < std::size(rows); ++i) {
		std::istringstream in(rows[i].in);
		c.clear();
		c["old"] = "x";
		if(rows[i].ok) {
			read_kvl_gz(c, in);
			EXPECT_EQ(c["a"], "1") << i;
			EXPECT_EQ(c.values().count("old"), 0u) << i;
		} else {
			try {
				read_kvl_gz(c, in);
				ADD_FAILURE() << "accepted row " << i;
			} catch(const config::error& e) {
				EXPECT_EQ(e.message, "Invalid or truncated gzip data") << i;
			}
			EXPECT_TRUE(c.empty()) << i;
		}
	}
	std::istringstream two(good + second);
	read_kvl_gz(c, two);
	EXPECT_EQ((*c.child("t"))["b"], "2");
	// An empty text in a valid gzip wrapper is an empty document, unlike the stream with no bytes
	// at all above.
	std::istringstream nothing(korvane::test::gzip_of(""));
	read_kvl_gz(c, nothing);
	EXPECT_TRUE(c.empty());
}

namespace {

/** Gives @a text, then breaks off as a data file does past its bound. */
class breaking_buffer : public std::streambuf
{
public:
	explicit breaking_buffer(std::string text) : text_(std::move(text)) {}

protected:
	// The first call hands over the whole text at once; the next throws where an ordinary buffer
	// would report the end, which a reader could take for a complete document. to_int_type keeps a
	// byte such as 0xff from passing for end of file.
	int_type underflow() override
	{
		if(given_) {
			throw io_exception("The file 'cut.cfg' is larger than 10 bytes");
		}
		given_ = true;
		setg(&text_[0], &text_[0], &text_[0] + text_.size());
		return traits_type::to_int_type(text_[0]);
	}

private:
	std::string text_;
	bool given_ = false;
};

} // namespace

TEST(parser, a_stream_that_breaks_off_is_an_error_naming_the_file_never_a_shorter_document)
{
	config doc;
	doc.add_child("a")["x"] = "1";
	std::ostringstream binary;
	write_compressed(binary, doc);
	struct reader_case
	{
		const char* name;
		std::string text; ///< what comes before the break: a whole document of its own
		std::function<void(config&, std::istream&)> read;
	};
	const reader_case cases[] = {
		{"text", "[a]\nx=1\n[/a]\n", [](config& c, std::istream& in) { read_kvl(c, in); }},
		{"gzip", korvane::test::gzip_of("[a]\nx=1\n[/a]\n"), [](config& c, std::istream& in) { read_kvl_gz(c, in); }},
		{"binary", binary.str(), [](config& c, std::istream& in) { detect_format_and_read(c, in); }},
		{"detected text", "[a]\nx=1\n[/a]\n", [](config& c, std::istream& in) { detect_format_and_read(c, in); }},
	};
	for(const reader_case& c : cases) {
		breaking_buffer buf(c.text);
		std::istream in(&buf);
		config cfg;
		try {
			c.read(cfg, in);
			ADD_FAILURE() << c.name << ": read as " << cfg.debug();
		} catch(const config::error& e) {
			EXPECT_EQ(e.message, "The file 'cut.cfg' is larger than 10 bytes") << c.name;
		}
		// An istream's read functions catch what its buffer throws and by default only mark the
		// stream bad, so that mark is what tells the break from an ordinary end.
		EXPECT_TRUE(in.bad()) << c.name;
		EXPECT_EQ(cfg.child("a"), nullptr) << c.name;
	}
}
