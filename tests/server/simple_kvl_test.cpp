#include "server/simple_kvl.hpp"

#include "support/test_support.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using simple_kvl::document;
using simple_kvl::node;
using simple_kvl::string_span;

namespace {

// Every test must leave no live document behind.
class SimpleKvl : public ::testing::Test
{
protected:
	void TearDown() override { EXPECT_EQ(document::stats().rfind("KVL documents: 0\n", 0), 0u) << document::stats(); }
};

std::string out(document& d)
{
	return d.output();
}

struct parse_result
{
	bool failed;
	std::string message;
	std::string stderr_text;
};

parse_result try_parse(const std::string& text)
{
	testing::internal::CaptureStderr();
	bool failed = false;
	std::string message;
	try {
		document d(text.c_str());
	} catch(const simple_kvl::error& e) {
		failed = true;
		message = e.message;
	}
	return {failed, message, testing::internal::GetCapturedStderr()};
}

std::string nested(int levels)
{
	std::string s;
	for(int i = 0; i < levels; ++i) {
		s += "[t]\n";
	}
	for(int i = 0; i < levels; ++i) {
		s += "[/t]\n";
	}
	return s;
}

TEST_F(SimpleKvl, SpanConversions)
{
	const struct
	{
		const char* text;
		int value;
	} ints[] = {{"0042", 42},
	            {"-7", -7},
	            {"12abc", 12},
	            {"", 0},
	            {"  +5", 5},
	            {"x1", 0},
	            {"99999999999", 2147483647},
	            {"-99999999999", -2147483647 - 1}};
	for(const auto& c : ints) {
		EXPECT_EQ(string_span(c.text).to_int(), c.value) << c.text;
	}
	EXPECT_EQ(string_span(std::string(64, '1').c_str()).to_int(), 0);
	EXPECT_EQ(string_span(std::string(63, '0').c_str()).to_int(), 0);
	EXPECT_EQ(string_span((std::string(62, '0') + "7").c_str()).to_int(), 7);

	EXPECT_TRUE(string_span("").to_bool(true));
	EXPECT_FALSE(string_span("").to_bool(false));
	for(const char* t : {"1", "yes", "on", "true"}) {
		EXPECT_TRUE(string_span(t).to_bool(false)) << t;
	}
	for(const char* t : {"no", "TRUE", "yes ", "0", "2"}) {
		EXPECT_FALSE(string_span(t).to_bool(true)) << t;
	}

	EXPECT_TRUE(string_span("ab", 2) == "ab");
	EXPECT_FALSE(string_span("ab", 2) == "abc");
	EXPECT_FALSE(string_span("abc", 2) == "a");
	EXPECT_FALSE(string_span("a\0b", 3) == "a");
	EXPECT_TRUE(string_span("", 0) == "");
	EXPECT_EQ(string_span("hello", 4).to_string(), "hell");
	std::unique_ptr<char[]> dup(string_span("hello", 4).duplicate());
	EXPECT_STREQ(dup.get(), "hell");
}

TEST_F(SimpleKvl, KeyOrderIsBytewiseUnsigned)
{
	// The order of std::string, which the game's writer uses for its keys.
	const char* ascending[] = {
	    "", "A", "B", "_", "a", "a b", "a_b", "aa", "b", "z", "\x7f", "\x80", "\xc3\xa9t\xc3\xa9", "\xff"};
	const std::size_t n = sizeof(ascending) / sizeof(ascending[0]);
	for(std::size_t i = 0; i < n; ++i) {
		for(std::size_t j = 0; j < n; ++j) {
			EXPECT_EQ(string_span(ascending[i]) < string_span(ascending[j]), i < j) << i << " " << j;
			EXPECT_EQ(string_span(ascending[i]) < string_span(ascending[j]),
			          std::string(ascending[i]) < std::string(ascending[j]));
		}
	}
}

// Parsed and untouched, a document writes back exactly the bytes it came from.
TEST_F(SimpleKvl, UntouchedDocumentsWriteBackIdentically)
{
	const char* inputs[] = {
		"",
		"\n\n",
		"[a]\nx=\"1\"\n[/a]\n",
		"# a comment\n[a]\n\tx=\"1\"  \n y=\"2\"\n\t[b][/b]\n[/a]\n",
		"name=_ \"Hello\"\nq=\"say \"\"hi\"\"\"\n",
		"a=\"x\" +\n\t\"y\"\nb=\"2\"\n",
		"\t[side]\n\t\tside=\"1\"\n\t[/side]\n[era]\n[/era]\n[side]\n[/side]\n",
		"#textdomain korvane\nk=\"plain\" + \n#textdomain other\n_ \"translated\"\n",
	};
	for(const char* text : inputs) {
		document d(text);
		EXPECT_EQ(out(d), text);
		EXPECT_EQ(d.output(), text) << "a borrowed text is handed back, not copied";
	}
}

TEST_F(SimpleKvl, ParsedValuesAreRawSpans)
{
	const struct
	{
		const char* text;
		const char* key;
		const char* value;
	} cases[] = {
		{"a=\"1\"\n", "a", "1"},
		{"say=\"\"\"hi\"\"\"\n", "say", "\"\"hi\"\""},
		{"a=\"x\" +\n\"y\"\n", "a", "x\" +\n\"y"},
		{"a=_ \"Hello\"\n", "a", "Hello"},
		{"a=_\"Hello\"\n", "a", "Hello"},
		{"a=\"\"\n", "a", ""},
		{"a=\"x\" + \n#textdomain other\n\n\t_ \"y\"\n", "a", "x\" + \n#textdomain other\n\n\t_ \"y"},
		{"a b=\"1\"\n", "a b", "1"},
		{"[a]\nx=\"1\"\n[/a]\na=\"2\"\n", "a", "2"},
		{"a=\"\xfe\xfe\x80\xff\"\n", "a", "\xfe\xfe\x80\xff"},
		{"a=\"multi\nline\"\n", "a", "multi\nline"},
	};
	for(const auto& c : cases) {
		document d(c.text);
		EXPECT_EQ(d.root().attr(c.key), c.value) << c.text;
		EXPECT_TRUE(d.root().has_attr(c.key));
	}
	document d("a=\"1\"\nb=\"2\"\n");
	EXPECT_EQ(d.root().attr("missing"), "");
	EXPECT_EQ(d.root()["b"], "2");
}

struct edit_case
{
	const char* name;
	const char* input;
	std::function<void(document&)> edit;
	const char* expected;
};

// Edits rewrite the changed element and its ancestors; untouched children are copied byte for byte.
TEST_F(SimpleKvl, EditsKeepUntouchedTextByteForByte)
{
	const edit_case cases[] = {
		{"attribute on the child", "[a]\nx=\"1\"\n[/a]\n", [](document& d) { d.root().child("a")->set_attr("y", "2"); },
			"[a]\nx=\"1\"\ny=\"2\"\n[/a]\n"},
		{"attribute on the root keeps the child's source", "[a]\nx=\"1\"\n[/a]\n",
			[](document& d) { d.root().set_attr("z", "9"); }, "z=\"9\"\n[a]\n\nx=\"1\"\n[/a]\n"},
		{"indented untouched sibling", "[a]\n\tx=\"1\"\n\t# keep\n[/a]\n[b]\n\ty=\"2\"\n[/b]\n",
			[](document& d) { d.root().child("b")->set_attr("y", "3"); },
			"[a]\n\n\tx=\"1\"\n\t# keep\n[/a]\n[b]\ny=\"3\"\n[/b]\n"},
		{"replace keeps the count", "a=\"1\"\nb=\"2\"\n", [](document& d) { d.root().set_attr("a", "7"); },
			"a=\"7\"\nb=\"2\"\n"},
		{"insert sorts", "a=\"1\"\nc=\"3\"\n", [](document& d) { d.root().set_attr("b", "2"); },
			"a=\"1\"\nb=\"2\"\nc=\"3\"\n"},
		{"values are written unescaped", "", [](document& d) { d.root().set_attr("q", "say \"\"hi\"\""); },
			"q=\"say \"\"hi\"\"\"\n"},
		{"children grouped by first appearance", "[side]\n[/side]\n[era]\n[/era]\n[side]\n[/side]\n",
			[](document& d) { d.root().set_attr("k", "v"); },
			"k=\"v\"\n[side]\n\n[/side]\n[side]\n\n[/side]\n[era]\n\n[/era]\n"},
		{"edit inside an empty element", "[a][/a]\n", [](document& d) { d.root().child("a")->set_attr("x", "1"); },
			"[a]\nx=\"1\"\n[/a]\n"},
		{"add_child after earlier names", "[era]\n[/era]\n", [](document& d) { d.root().add_child("side"); },
			"[era]\n\n[/era]\n[side]\n[/side]\n"},
		{"remove_child", "[a]\n[/a]\n[b]\n[/b]\n", [](document& d) { d.root().remove_child("a", 0); }, "[b]\n\n[/b]\n"},
		{"translatable mark and continuation are kept", "m=\"x\" +\n\t\"y\"\nn=_ \"Hi\"\n",
			[](document& d) { d.root().set_attr("o", "1"); }, "m=\"x\" +\n\t\"y\"\nn=\"Hi\"\no=\"1\"\n"},
		{"set_attr_int and dup", "",
			[](document& d) {
				std::string v = "copied";
				d.root().set_attr_int("n", -42).set_attr_dup("s", v.c_str());
				v = "changed";
				std::string k = "key";
				d.root().set_attr_dup_key_and_value(k.c_str(), "kv");
				k = "xxx";
			},
			"key=\"kv\"\nn=\"-42\"\ns=\"copied\"\n"},
		{"deep edit", "[a]\n[b]\n[c]\nx=\"1\"\n[/c]\n[/b]\n[d]\ny=\"2\"\n[/d]\n[/a]\n",
			[](document& d) { d.root().child("a")->child("b")->child("c")->set_attr("x", "5"); },
			"[a]\n[b]\n[c]\nx=\"5\"\n[/c]\n[/b]\n[d]\n\ny=\"2\"\n[/d]\n[/a]\n"},
	};
	for(const edit_case& c : cases) {
		document d(c.input);
		c.edit(d);
		EXPECT_EQ(out(d), c.expected) << c.name;
		// The rebuilt text parses back to the same text, and a second edit goes on from it.
		document again(d.output());
		EXPECT_EQ(out(again), c.expected) << c.name;
		// After a rebuild every span points into the new text: a further edit gives what both edits give at once.
		document ref(c.input);
		c.edit(ref);
		ref.root().set_attr("zz", "1");
		d.root().set_attr("zz", "1");
		EXPECT_EQ(out(d), out(ref)) << c.name;
	}
}

TEST_F(SimpleKvl, ParserErrors)
{
	// The input is a client's: nothing goes to standard error, and the message
	// quotes at most a short escaped piece of it.
	const struct
	{
		std::string input;
		std::string message;
	} cases[] = {
		{"b=\"1\"\na=\"2\"\n", "attributes not in order near 'a=\"2\"\\n'"},
		{"a=\"1\"\na=\"2\"\n", "a key given twice near 'a=\"2\"\\n'"},
		{"a=1\n", "did not find quotes around attribute near 'a=1\\n'"},
		{"a = \"1\"\n", "a key the game would read otherwise near 'a = \"1\"\\n'"},
		{"a= \"1\"\n", "did not find quotes around attribute near 'a= \"1\"\\n'"},
		{"a  b=\"1\"\n", "a key the game would read otherwise near 'a  b=\"1\"\\n'"},
		{"a,b=\"1\"\n", "a key the game would read otherwise near 'a,b=\"1\"\\n'"},
		{"x=\"1\"y=\"2\"\n", "text after a value near 'x=\"1\"y=\"2\"\\n'"},
		{"a=\"1\" # c\n", "text after a value near 'a=\"1\" # c\\n'"},
		{"a=\"1\xfe\"\n", "a lone byte 0xFE in a value near 'a=\"1\xfe\"\\n'"},
		{"a=\"1\r\"\n", "a carriage return in a value near 'a=\"1\\r\"\\n'"},
		{"#line 5 x\n", "a position line, which the game would read near '#line 5 x\\n'"},
		{"[a b]\n[/a b]\n", "a tag the game would read otherwise near '[a b]\\n[/a b]\\n'"},
		{"[+a]\n[/+a]\n", "a tag the game would read otherwise near '[+a]\\n[/+a]\\n'"},
		{"[a]\n[b]\n", "missing closing tag for near '[b]\\n'"},
		{"[a]\n[/b]\n", "closing tag of no open element near '[/b]\\n'"},
		{"[a]\n[/a]\n[/]\ntrailing text", "closing tag of no open element near '[/]\\ntrailing text'"},
		{"a=\"1\"\"\n", "did not find end of attribute near 'a=\"1\"\"\\n'"},
		{"a=\"1\nb=\"2\n", "text after a value near 'a=\"1\\nb=\"2\\n'"},
		{"a=\"1\n", "did not find end of attribute near 'a=\"1\\n'"},
		{"a=\"1\" +\n", "did not find quotes after +"},
		{"a=\"1\" +\n\"2\n", "did not find end of attribute near 'a=\"1\" +\\n\"2\\n'"},
		{"a=_ 1\n", "did not find quotes around attribute near 'a=_ 1\\n'"},
		{"[a]\nxyz\n[/a]\n", "could not find '=' after attribute near 'xyz\\n[/a]\\n'"},
		{"[a\n", "unterminated element"},
		{"[a]\n[/a\n", "end element unterminated"},
		{"# comment without newline", "could not find newline after #"},
		{"[a]\n# last", "could not find newline after #"},
		// Carriage returns are not white space: they start a key.
		{"a=\"1\"\r\nb=\"2\"\r\n", "text after a value near 'a=\"1\"\\r\\nb=\"2\"\\r\\n'"},
		{"[a]\r\n[/a]\r\n", "could not find '=' after attribute near '\\r\\n[/a]\\r\\n'"},
		// A megabyte of hostile text, a forged log line and a terminal escape among it.
		{"x\n20261226 12:00:00 error server: forged\x1b[2J" + std::string(1 << 20, 'x'),
			"could not find '=' after attribute near 'x\\n20261226 12:00:00 error server: forged\\x1b[2J"
				+ std::string(16, 'x') + "...'"},
	};
	for(const auto& c : cases) {
		const parse_result r = try_parse(c.input);
		EXPECT_TRUE(r.failed) << c.input.substr(0, 40);
		EXPECT_EQ(r.message, c.message) << c.input.substr(0, 40);
		EXPECT_LE(r.message.size(), 128u);
		EXPECT_EQ(r.stderr_text, "") << c.input.substr(0, 40);
	}
}

TEST_F(SimpleKvl, NestingLimit)
{
	EXPECT_FALSE(try_parse(nested(29)).failed);
	const parse_result r = try_parse(nested(30));
	EXPECT_TRUE(r.failed);
	EXPECT_EQ(r.message, "elements nested too deep");
	EXPECT_EQ(r.stderr_text, "");
	EXPECT_TRUE(try_parse(std::string(100000, '[').c_str()).failed);
	EXPECT_TRUE(try_parse(nested(5000)).failed);
}

TEST_F(SimpleKvl, ChildLists)
{
	document d("[era]\n[/era]\n[side]\n[/side]\n");
	node& root = d.root();
	EXPECT_EQ(root.first_child(), "era");
	root.add_child("side").set_attr("n", "2");
	ASSERT_EQ(root.children("side").size(), 2u);
	EXPECT_EQ(root.children("side")[1]->attr("n"), "2");
	EXPECT_TRUE(root.children("none").empty());
	EXPECT_EQ(root.child("none"), nullptr);

	root.add_child_at("side", 100).set_attr("n", "3");
	root.add_child_at("side", 0).set_attr("n", "0");
	root.add_child_at("side", static_cast<std::size_t>(-1)).set_attr("n", "4");
	std::string order;
	for(const node* n : root.children("side")) {
		order += n->attr("n").to_string() + ",";
	}
	EXPECT_EQ(order, "0,,2,3,4,");

	root.remove_child("side", 5);
	EXPECT_EQ(root.children("side").size(), 5u);
	root.remove_child("era", 0);
	EXPECT_EQ(root.first_child(), "side");
	EXPECT_EQ(root.child("era"), nullptr);

	document other("[x]\n[/x]\n");
	other.root().add_child("era");
	EXPECT_EQ(out(other), "[x]\n\n[/x]\n[era]\n[/era]\n");
	document empty;
	EXPECT_EQ(empty.root().first_child(), "");
}

TEST_F(SimpleKvl, CopyInto)
{
	document src("a=\"1\"\nb=\"2\"\n[c]\nx=\"y\"\n[d]\n[/d]\n[/c]\n[e]\n[/e]\n[c]\n[/c]\n");
	document dst("b=\"old\"\nz=\"9\"\n[c]\nfirst=\"1\"\n[/c]\n");
	src.root().copy_into(dst.root());
	EXPECT_EQ(out(dst),
	          "a=\"1\"\nb=\"2\"\nz=\"9\"\n[c]\n\nfirst=\"1\"\n[/c]\n[c]\nx=\"y\"\n[d]\n[/d]\n[/c]\n[c]\n[/c]\n"
	          "[e]\n[/e]\n");
	// The copies live in dst: src can go.
	std::unique_ptr<document> clone = dst.clone();
	EXPECT_EQ(out(*clone), out(dst));
}

TEST_F(SimpleKvl, ApplyDiff)
{
	const struct
	{
		const char* name;
		const char* input;
		const char* diff;
		const char* expected;
	} cases[] = {
	    {"insert then delete", "b=\"1\"\n", "[insert]\na=\"1\"\n[/insert]\n[delete]\na=\"x\"\n[/delete]\n",
	     "b=\"1\"\n"},
	    {"insert replaces and adds, delete ignores absent keys", "a=\"1\"\nb=\"2\"\n",
	     "[insert]\na=\"7\"\nc=\"3\"\n[/insert]\n[delete]\nb=\"\"\nq=\"\"\n[/delete]\n", "a=\"7\"\nc=\"3\"\n"},
	    {"only the first insert counts", "", "[insert]\na=\"1\"\n[/insert]\n[insert]\nb=\"1\"\n[/insert]\n",
	     "a=\"1\"\n"},
	    {"insert_child puts later ones first", "[game]\nid=\"old\"\n[/game]\n",
	     "[insert_child]\nindex=\"0\"\n[game]\nid=\"A\"\n[/game]\n[game]\nid=\"B\"\n[/game]\n[/insert_child]\n",
	     "[game]\nid=\"B\"\n[/game]\n[game]\nid=\"A\"\n[/game]\n[game]\n\nid=\"old\"\n[/game]\n"},
	    {"delete_child removes one per name",
	     "[game]\nid=\"1\"\n[/game]\n[game]\nid=\"2\"\n[/game]\n[game]\nid=\"3\"\n[/game]\n",
	     "[delete_child]\nindex=\"1\"\n[game]\n[/game]\n[game]\n[/game]\n[/delete_child]\n",
	     "[game]\n\nid=\"1\"\n[/game]\n[game]\n\nid=\"3\"\n[/game]\n"},
	    {"change_child applies recursively", "[game]\nid=\"1\"\n[/game]\n[game]\nid=\"2\"\n[user]\n[/user]\n[/game]\n",
	     "[change_child]\nindex=\"1\"\n[game]\n[insert]\nturn=\"3\"\n[/insert]\n[delete_child]\nindex=\"0\"\n[user]\n[/"
	     "user]\n"
	     "[/delete_child]\n[/game]\n[/change_child]\n",
	     "[game]\n\nid=\"1\"\n[/game]\n[game]\nid=\"2\"\nturn=\"3\"\n[/game]\n"},
	    {"indexes out of range and negative", "[g]\n[/g]\n",
	     "[change_child]\nindex=\"5\"\n[g]\n[insert]\nx=\"1\"\n[/insert]\n[/g]\n[/change_child]\n"
	     "[change_child]\nindex=\"-1\"\n[g]\n[insert]\nx=\"1\"\n[/insert]\n[/g]\n[/change_child]\n"
	     "[delete_child]\nindex=\"-1\"\n[g]\n[/g]\n[/delete_child]\n"
	     "[insert_child]\nindex=\"-1\"\n[g]\nlast=\"1\"\n[/g]\n[/insert_child]\n",
	     "[g]\n\n[/g]\n[g]\nlast=\"1\"\n[/g]\n"},
	    {"steps run in a fixed order", "[g]\nn=\"1\"\n[/g]\n",
	     "[delete_child]\nindex=\"0\"\n[g]\n[/g]\n[/delete_child]\n[insert_child]\nindex=\"0\"\n[g]\nn=\"2\"\n[/g]\n"
	     "[/insert_child]\n[change_child]\nindex=\"0\"\n[g]\n[insert]\nc=\"1\"\n[/insert]\n[/g]\n[/change_child]\n",
	     "[g]\nc=\"1\"\nn=\"1\"\n[/g]\n"},
	};
	for(const auto& c : cases) {
		document d(c.input);
		{
			// The diff's texts are copied: the diff document may go before d is written.
			document diff(c.diff);
			d.root().apply_diff(diff.root());
		}
		EXPECT_EQ(out(d), c.expected) << c.name;
	}
}

TEST_F(SimpleKvl, Stats)
{
	EXPECT_EQ(document::stats(), "KVL documents: 0\n"
	                             "Dirty: 0\n"
	                             "With compression: 0 (0 bytes)\n"
	                             "With text: 0 (0 bytes)\n"
	                             "Nodes: 0 (0 bytes)\n"
	                             "Attr: 0 (0 bytes)\n"
	                             "Buffers: 0\n"
	                             "Total allocation: 0 bytes\n");
	{
		document packed("[version]\n[/version]\n", simple_kvl::keep_compressed);
		const std::string image_size = std::to_string(packed.output_compressed().size());
		EXPECT_EQ(document::stats(), "KVL documents: 1\n"
		                             "Dirty: 0\n"
		                             "With compression: 1 (" +
		                                 image_size +
		                                 " bytes)\n"
		                                 "With text: 0 (0 bytes)\n"
		                                 "Nodes: 0 (0 bytes)\n"
		                                 "Attr: 0 (0 bytes)\n"
		                                 "Buffers: 1\n"
		                                 "Total allocation: " +
		                                 image_size + " bytes\n");
		document parsed("[a]\nx=\"1\"\n[/a]\n");
		document built;
		built.root().add_child("b");
		const std::string s = document::stats();
		EXPECT_EQ(s.substr(0, s.find("With compression")), "KVL documents: 3\nDirty: 1\n");
		EXPECT_NE(s.find("With text: 1 (15 bytes)\n"), std::string::npos) << s;
		EXPECT_NE(s.find("Nodes: 4 (208 bytes)\n"), std::string::npos) << s;
		EXPECT_NE(s.find("Buffers: 1\n"), std::string::npos) << s;
	}
	EXPECT_EQ(document::stats().rfind("KVL documents: 0\n", 0), 0u);
}

TEST_F(SimpleKvl, CloneSwapClear)
{
	document a("x=\"1\"\n[c]\n[/c]\n");
	document b("y=\"2\"\n");
	a.root().child("c")->set_attr("k", "v");
	std::unique_ptr<document> copy = a.clone();
	a.swap(b);
	EXPECT_EQ(out(a), "y=\"2\"\n");
	EXPECT_EQ(out(b), "x=\"1\"\n[c]\nk=\"v\"\n[/c]\n");
	// After the swap the nodes belong to their new document: copies made through them live there.
	b.root().set_attr_dup("z", "3");
	a.clear();
	EXPECT_EQ(out(b), "x=\"1\"\nz=\"3\"\n[c]\nk=\"v\"\n[/c]\n");
	EXPECT_EQ(out(*copy), "x=\"1\"\n[c]\nk=\"v\"\n[/c]\n");
	EXPECT_EQ(out(a), "");
	a.root().set_attr("n", "1");
	EXPECT_EQ(out(a), "n=\"1\"\n");

	char* owned = new char[8];
	std::strcpy(owned, "a=\"1\"\n");
	document taken(owned, simple_kvl::take_buffer);
	EXPECT_EQ(taken.output(), owned);
	char* bad = new char[8];
	std::strcpy(bad, "a=1\n");
	testing::internal::CaptureStderr();
	EXPECT_THROW(document(bad, simple_kvl::take_buffer), simple_kvl::error);
	testing::internal::GetCapturedStderr();
	char borrowed[] = "b=\"2\"\n";
	document lent(borrowed, simple_kvl::borrow_buffer);
	lent.root().set_attr("c", "3");
	EXPECT_EQ(out(lent), "b=\"2\"\nc=\"3\"\n");
	EXPECT_STREQ(borrowed, "b=\"2\"\n");
}

std::string gunzip(const string_span& image)
{
	string_span text;
	std::unique_ptr<char[]> buf = simple_kvl::gunzip_text(image, text);
	return text.to_string();
}

TEST_F(SimpleKvl, CompressedForms)
{
	// Empty document: an image of zero bytes of content.
	{
		document empty;
		EXPECT_EQ(out(empty), "");
		const string_span image = empty.output_compressed();
		EXPECT_EQ(static_cast<unsigned char>(image.begin()[0]), 31u);
		EXPECT_EQ(gunzip(image), "");
	}
	// keep_compressed: the image made at construction is returned until the tree changes.
	{
		document fixed("[version]\n[/version]\n", simple_kvl::keep_compressed);
		const string_span first = fixed.output_compressed();
		EXPECT_EQ(fixed.output_compressed().begin(), first.begin());
		EXPECT_EQ(gunzip(first), "[version]\n[/version]\n");
		EXPECT_NE(fixed.root().child("version"), nullptr);
		EXPECT_EQ(fixed.output_compressed().begin(), first.begin()) << "parsing alone changes nothing";
		fixed.root().child("version")->set_attr("v", "1");
		const string_span second = fixed.output_compressed();
		EXPECT_EQ(gunzip(second), "[version]\nv=\"1\"\n[/version]\n");
	}
	// A received image is relayed as the very same bytes while unchanged.
	{
		document source("[turn]\n[command]\n[/command]\n[/turn]\n");
		const string_span image = source.output_compressed();
		std::vector<char> received(image.begin(), image.end());
		document d(string_span(received.data(), static_cast<int32_t>(received.size())));
		EXPECT_EQ(d.output_compressed().begin(), received.data());
		EXPECT_NE(d.root().child("turn"), nullptr);
		EXPECT_EQ(d.output_compressed().begin(), received.data());
		d.root().child("turn")->set_attr("x", "1");
		EXPECT_NE(d.output_compressed().begin(), received.data());
		EXPECT_EQ(gunzip(d.output_compressed()), "[turn]\nx=\"1\"\n[command]\n\n[/command]\n[/turn]\n");
	}
	// compress keeps the image alone; root parses it again.
	{
		char* image_copy;
		std::size_t n;
		{
			document source("[speak]\nmessage=\"hi\"\n[/speak]\n");
			const string_span image = source.output_compressed();
			n = static_cast<std::size_t>(image.size());
			image_copy = new char[n];
			std::memcpy(image_copy, image.begin(), n);
		}
		document d(string_span(image_copy, static_cast<int32_t>(n)));
		d.adopt_buffer(image_copy);
		d.root().child("speak")->set_attr("sender", "me");
		d.compress();
		EXPECT_NE(document::stats().find("With text: 0 (0 bytes)\nNodes: 0 "), std::string::npos) << document::stats();
		EXPECT_EQ(std::string(d.output()), "[speak]\nmessage=\"hi\"\nsender=\"me\"\n[/speak]\n");
		EXPECT_EQ(d.root().child("speak")->attr("sender"), "me");
	}
	// A received image that does not decompress or parse fails and links nothing.
	{
		const char junk[] = "\x1f\x8b not gzip at all";
		testing::internal::CaptureStderr();
		EXPECT_THROW(document(string_span(junk, sizeof(junk) - 1)), simple_kvl::error);
		EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
		document bad_text("a=1\n", simple_kvl::keep_compressed);
		testing::internal::CaptureStderr();
		EXPECT_THROW(bad_text.root(), simple_kvl::error);
		EXPECT_THROW(document(bad_text.output_compressed()), simple_kvl::error);
		testing::internal::GetCapturedStderr();
	}
}

TEST_F(SimpleKvl, GunzipLimit)
{
	const std::string big(100000, 'x');
	const std::string text = "a=\"" + big + "\"\n";
	string_span image;
	std::unique_ptr<char[]> buf = simple_kvl::gzip_text(text.c_str(), image);
	EXPECT_LT(image.size(), 1000) << "a good compression ratio is what the limit is about";
	{
		simple_kvl::text_size_limit limit(text.size());
		EXPECT_EQ(simple_kvl::max_text_size(), text.size());
		EXPECT_EQ(gunzip(image), text) << "exactly at the limit";
	}
	{
		simple_kvl::text_size_limit limit(text.size() - 1);
		testing::internal::CaptureStderr();
		try {
			gunzip(image);
			ADD_FAILURE() << "a text over the limit was inflated";
		} catch(const simple_kvl::error& e) {
			// The log of the catcher tells an oversized image from a malformed one.
			EXPECT_EQ(e.message, "failed to uncompress: the text is larger than " + std::to_string(text.size() - 1)
				+ " bytes");
		}
		EXPECT_THROW(document{image}, simple_kvl::error);
		EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
	}
	EXPECT_EQ(gunzip(image), text) << "the scope restored the default";
}

TEST_F(SimpleKvl, DamagedImages)
{
	const char* text = "[a]\nx=\"1\"\n[/a]\n";
	string_span image;
	std::unique_ptr<char[]> buf = simple_kvl::gzip_text(text, image);
	std::vector<std::string> damaged;
	damaged.push_back("");
	for(int cut : {1, 5, 10, image.size() / 2, image.size() - 4, image.size() - 1}) {
		damaged.emplace_back(image.begin(), static_cast<std::size_t>(cut));
	}
	// Magic, method, deflate data, CRC and length (header metadata is not checked).
	for(int pos : {0, 1, 2, 12, image.size() - 6, image.size() - 4, image.size() - 1}) {
		std::string s(image.begin(), image.end());
		s[static_cast<std::size_t>(pos)] ^= 0x41;
		damaged.push_back(s);
	}
	damaged.push_back(std::string(image.begin(), image.end()) + "trailing");
	for(const std::string& d : damaged) {
		testing::internal::CaptureStderr();
		EXPECT_THROW(gunzip(string_span(d.data(), static_cast<int32_t>(d.size()))), simple_kvl::error) << d.size();
		EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
	}
}

// Our images are plain gzip streams, and plain gzip streams are accepted.
TEST_F(SimpleKvl, GzipProgramRoundTrip)
{
	korvane::test::temp_dir dir;
	std::string text = "[gamelist]\n";
	for(int i = 0; i < 300; ++i) {
		text +=
		    "[game]\nid=\"" + std::to_string(i) + "\"\nname=\"Game \xc3\xa9 " + std::to_string(i * 7) + "\"\n[/game]\n";
	}
	text += "[/gamelist]\n";

	string_span image;
	std::unique_ptr<char[]> buf = simple_kvl::gzip_text(text.c_str(), image);
	const std::string ours = dir.path() + "/ours.gz";
	{
		FILE* f = std::fopen(ours.c_str(), "wb");
		ASSERT_NE(f, nullptr);
		std::fwrite(image.begin(), 1, static_cast<std::size_t>(image.size()), f);
		std::fclose(f);
	}
	ASSERT_EQ(
	    std::system(("gzip -t '" + ours + "' && gzip -dc '" + ours + "' > '" + dir.path() + "/ours.txt'").c_str()), 0);
	EXPECT_EQ(korvane::test::slurp(dir.path() + "/ours.txt"), text);

	const std::string plain = dir.write("theirs.txt", text);
	ASSERT_EQ(std::system(("gzip -9 -c '" + plain + "' > '" + dir.path() + "/theirs.gz'").c_str()), 0);
	const std::string theirs = korvane::test::slurp(dir.path() + "/theirs.gz");
	document d(string_span(theirs.data(), static_cast<int32_t>(theirs.size())));
	EXPECT_EQ(d.root().child("gamelist")->children("game").size(), 300u);
	EXPECT_EQ(std::string(d.output()), text);
	EXPECT_EQ(d.output_compressed().begin(), theirs.data());
}

} // namespace
