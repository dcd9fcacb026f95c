// The server's in-place document against the game's config reader and writer:
// every document the game writes must parse at the server, come back byte for
// byte when untouched, and read back in the game as the same tree after the
// server has edited it or applied a difference the game computed.
#include "server/simple_kvl.hpp"

#include "base/config.hpp"
#include "serialization/parser.hpp"
#include "serialization/writer.hpp"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

using simple_kvl::document;
using simple_kvl::node;

namespace {

class tree_generator
{
public:
	tree_generator(unsigned seed, bool any_keys) : rng_(seed), any_keys_(any_keys) {}

	int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

	std::string key()
	{
		// Words as the game's parser reads them, and keys that only code can set:
		// bytes of 0x80 and above must sort after ASCII, as std::string sorts them.
		static const char* words[] = {
		    "A",    "Z",  "_x",   "a",    "a1",        "a_b",  "ab",   "abc", "controller", "current player",
		    "gold", "id", "name", "side", "team_name", "turn", "type", "x",   "y",          "z9"};
		static const char* others[] = {
		    "\xc3\xa9t\xc3\xa9", "na\xc3\xafve", "\xd0\xbc\xd0\xb0\xd0\xbf", "\x7f", "z\xff", "\x80",
		    "a\xc3\xa9",         "\xe2\x82\xac"};
		const int n = sizeof(words) / sizeof(words[0]);
		const int m = sizeof(others) / sizeof(others[0]);
		if(any_keys_ && pick(3) == 0) {
			return others[pick(m)];
		}
		return words[pick(n)];
	}

	std::string tag()
	{
		static const char* tags[] = {"side", "unit", "era", "game", "command", "move", "a", "b", "trait", "user"};
		return tags[pick(sizeof(tags) / sizeof(tags[0]))];
	}

	std::string text()
	{
		static const char* pieces[] = {"hello", "say \"hi\"", "\"",  "\"\"", "a\nb", " + ",      "+",  "#not a comment",
		                               "[tag]", "[/tag]",     "x=y", "=",    "_",    "\xc3\xa9", "  ", ",",
		                               "1",     "-7",         "\t",  "\n",   "end\""};
		std::string s;
		for(int i = 1 + pick(3); i > 0; --i) {
			s += pieces[pick(sizeof(pieces) / sizeof(pieces[0]))];
		}
		return s;
	}

	translatable_string value()
	{
		static const char* domains[] = {"korvane", "korvane-lib", "other"};
		switch(pick(6)) {
		case 0:
			return translatable_string(text(), domains[pick(3)]);
		case 1:
			return translatable_string(text()) + translatable_string(text(), domains[pick(3)]);
		case 2:
			return translatable_string(text(), domains[pick(3)]) + text() +
			       translatable_string(text(), domains[pick(3)]);
		case 3:
			return pick(4) == 0 ? translatable_string() : translatable_string(text());
		default:
			return translatable_string(text());
		}
	}

	void fill(config& c, int depth)
	{
		for(int i = pick(6); i > 0; --i) {
			c[key()] = value();
		}
		if(depth >= 5) {
			return;
		}
		for(int i = pick(depth == 0 ? 5 : 4); i > 0; --i) {
			fill(c.add_child(tag()), depth + 1);
		}
	}

	// A random edit made the same way on both trees; returns false when nothing fitted.
	bool edit(config& c, document& doc)
	{
		config* cc = &c;
		node* nn = &doc.root();
		// Walk down a random path of existing children.
		while(cc->child_count() > 0 && pick(2) == 0) {
			const auto& lists = cc->child_lists();
			auto it = lists.begin();
			std::advance(it, pick(static_cast<int>(lists.size())));
			if(it->second.empty()) {
				break;
			}
			const int index = pick(static_cast<int>(it->second.size()));
			nn = nn->children(it->first.c_str())[static_cast<std::size_t>(index)];
			cc = it->second[static_cast<std::size_t>(index)];
		}
		switch(pick(4)) {
		case 0:
		case 1: {
			// Keys the game's reader can read back (word keys only).
			static const char* keys[] = {"gold", "id", "name", "new_key", "turn", "x"};
			const std::string k = keys[pick(6)];
			const std::string v = text();
			(*cc)[k] = v;
			nn->set_attr_dup_key_and_value(k.c_str(), escape_quotes(v).c_str());
			return true;
		}
		case 2: {
			const std::string t = tag();
			const std::string k = "id";
			const std::string v = text();
			config& added = cc->add_child(t);
			added[k] = v;
			node& a = nn->add_child(doc.copy_string(t.c_str()));
			a.set_attr_dup_key_and_value(k.c_str(), escape_quotes(v).c_str());
			return true;
		}
		default: {
			const auto& lists = cc->child_lists();
			if(lists.empty()) {
				return false;
			}
			auto it = lists.begin();
			std::advance(it, pick(static_cast<int>(lists.size())));
			if(it->second.empty()) {
				return false;
			}
			const std::string t = it->first;
			const std::size_t index = static_cast<std::size_t>(pick(static_cast<int>(it->second.size())));
			cc->remove_child(t, index);
			nn->remove_child(t.c_str(), index);
			return true;
		}
		}
	}

private:
	std::mt19937 rng_;
	bool any_keys_;
};

std::string write(const config& c)
{
	std::ostringstream s;
	write_kvl(s, c);
	return s.str();
}

config read(const std::string& text)
{
	config c;
	read_kvl_string(c, text);
	return c;
}

// What survives a rewrite at the server: the texts of the values (it drops the
// translatable mark of a rewritten element) and each tag's children in order.
config normalized(const config& c)
{
	config n;
	for(const auto& v : c.values()) {
		const std::string text = v.second.base_str();
		if(!text.empty()) {
			n[v.first] = text;
		}
	}
	for(const auto& list : c.child_lists()) {
		for(const config* child : list.second) {
			n.add_child(list.first, normalized(*child));
		}
	}
	return n;
}

std::size_t descendants(const config& c)
{
	std::size_t count = 0;
	for(const auto& list : c.child_lists()) {
		for(const config* child : list.second) {
			count += 1 + descendants(*child);
		}
	}
	return count;
}

// The server sees each attribute of the game's tree, stored as written (quotes doubled).
void expect_same_tree(const config& c, const node& n, const std::string& where)
{
	for(const auto& v : c.values()) {
		// The writer leaves out empty values and keys its own reader would refuse.
		if(v.second.empty() || !kvl_key_readable(v.first)) {
			EXPECT_FALSE(n.has_attr(v.first.c_str())) << where << " " << v.first;
			continue;
		}
		const std::string raw = n.attr(v.first.c_str()).to_string();
		translatable_string::walker parts(v.second);
		const std::string first = escape_quotes(parts.text());
		EXPECT_EQ(raw.compare(0, first.size(), first), 0) << where << " " << v.first << ": " << raw;
		std::string last;
		while(!parts.eos()) {
			last = escape_quotes(parts.text());
			parts.next();
		}
		ASSERT_GE(raw.size(), last.size()) << where << " " << v.first;
		EXPECT_EQ(raw.compare(raw.size() - last.size(), last.size(), last), 0)
		    << where << " " << v.first << ": " << raw;
	}
	for(const auto& list : c.child_lists()) {
		const simple_kvl::child_nodes& kids = n.children(list.first.c_str());
		ASSERT_EQ(kids.size(), list.second.size()) << where << " [" << list.first << "]";
		for(std::size_t i = 0; i < kids.size(); ++i) {
			expect_same_tree(*list.second[i], *kids[i], where + "/" + list.first + "[" + std::to_string(i) + "]");
		}
	}
}

std::string full_rewrite(node& source)
{
	document copy;
	source.copy_into(copy.root());
	return copy.output();
}

TEST(SimpleKvlAndConfig, EveryKeyOrderTheGameWritesParses)
{
	for(unsigned seed = 1; seed <= 300; ++seed) {
		tree_generator gen(seed, true);
		config c;
		gen.fill(c, 0);
		const std::string text = write(c);
		testing::internal::CaptureStderr();
		try {
			document d(text.c_str());
			EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << seed;
			EXPECT_EQ(std::string(d.output()), text) << seed;
			EXPECT_EQ(d.root().count_descendants(), descendants(c)) << seed;
			expect_same_tree(c, d.root(), "seed " + std::to_string(seed));
		} catch(const simple_kvl::error&) {
			ADD_FAILURE() << "seed " << seed << ": " << testing::internal::GetCapturedStderr() << "\n" << text;
		}
	}
}

TEST(SimpleKvlAndConfig, RewrittenDocumentsReadBackInTheGame)
{
	for(unsigned seed = 1; seed <= 300; ++seed) {
		tree_generator gen(seed, false);
		config c;
		gen.fill(c, 0);
		const std::string text = write(c);
		document d(text.c_str());
		// The game itself drops empty values on writing.
		ASSERT_EQ(normalized(read(text)), normalized(c)) << seed;

		// Everything rewritten in the server's plain form.
		EXPECT_EQ(normalized(read(full_rewrite(d.root()))), normalized(c)) << seed;

		// A few edits: rewritten elements around untouched source text.
		config edited = c;
		for(int i = 0; i < 3; ++i) {
			gen.edit(edited, d);
		}
		const std::string out = d.output();
		EXPECT_EQ(normalized(read(out)), normalized(edited)) << seed << "\n" << text << "\n----\n" << out;
	}
}

TEST(SimpleKvlAndConfig, DifferencesOfTheGameApplyAtTheServer)
{
	for(unsigned seed = 1; seed <= 300; ++seed) {
		tree_generator gen(seed, false);
		config before;
		gen.fill(before, 0);
		config after = before;
		// The documents borrow their texts: keep them alive.
		const std::string before_text = write(before);
		document scratch(before_text.c_str());
		for(int i = 1 + gen.pick(4); i > 0; --i) {
			gen.edit(after, scratch);
		}
		const config diff = after.get_diff(before);

		document level(before_text.c_str());
		{
			const std::string diff_text = write(diff);
			document received(diff_text.c_str());
			level.root().apply_diff(received.root());
		}
		EXPECT_EQ(normalized(read(level.output())), normalized(after)) << seed << "\n" << write(diff);
	}
}

TEST(SimpleKvlAndConfig, CompressedDocumentsOfTheGame)
{
	for(unsigned seed = 1; seed <= 50; ++seed) {
		tree_generator gen(seed, false);
		config c;
		gen.fill(c, 0);
		std::ostringstream packed;
		{
			config_writer w(packed, true, "korvane");
			w.write(c);
		}
		const std::string image = packed.str();
		document d(simple_kvl::string_span(image.data(), static_cast<int32_t>(image.size())));
		EXPECT_EQ(std::string(d.output()), write(c)) << seed;

		d.root().set_attr("relayed", "yes");
		const simple_kvl::string_span ours = d.output_compressed();
		std::istringstream in(std::string(ours.begin(), ours.end()));
		config back;
		read_kvl_gz(back, in);
		config expected = c;
		expected["relayed"] = "yes";
		EXPECT_EQ(normalized(back), normalized(expected)) << seed;
	}
}

// The server's tree is the game's: the same keys with the same values, and
// each tag's children in order.
void expect_read_alike(const node& n, const config& c, const std::string& where)
{
	EXPECT_EQ(n.attributes().size(), c.values().size()) << where;
	for(const simple_kvl::attribute_entry& a : n.attributes()) {
		const std::string key = a.key.to_string();
		ASSERT_EQ(c.values().count(key), 1u) << where << " " << key;
		EXPECT_EQ(simple_kvl::value_text(a.value), c[key].str()) << where << " " << key;
		// Written back as the server writes a value, it reads as the same text.
		config back;
		read_kvl_string(back, "k=\"" + simple_kvl::escaped_value(c[key].str()) + "\"\n");
		EXPECT_EQ(back["k"].str(), c[key].str()) << where << " " << key;
	}
	EXPECT_EQ(n.count_descendants(), descendants(c)) << where;
	for(const auto& list : n.child_lists()) {
		const std::string tag = list.first.to_string();
		const config::child_list& theirs = c.get_children(tag);
		ASSERT_EQ(list.second.size(), theirs.size()) << where << " [" << tag << "]";
		for(std::size_t i = 0; i < theirs.size(); ++i) {
			expect_read_alike(*list.second[i], *theirs[i], where + "/" + tag);
		}
	}
}

// Every document the server takes, the game reads as the same tree; what the
// two would read apart the server refuses. The forms the game writes are taken.
TEST(SimpleKvlAndConfig, BothReadersReadEveryDocumentAlike)
{
	const struct
	{
		std::string text;
		bool taken;
	} cases[] = {
		// Blanks around '=' and in keys.
		{"[command]\nsender_sides=\"1\"\nsender_sides =\"3\"\n[/command]\n", false},
		{"sender_sides =\"3\"\n", false},
		{"sender_sides= \"3\"\n", false},
		{"sender_sides\t=\"3\"\n", false},
		{"[speak]\ndescription =\"bob\"\ndescription=\"alice\"\nmessage=\"hi\"\n[/speak]\n", false},
		{"sender_sides=\"\"\n", true},
		{" \t key=\"1\"  \t\n", true},
		{"a b=\"1\"\n", true},
		{"a  b=\"1\"\n", false},
		{"a,b=\"1\",\"2\"\n", false},
		{"=\"1\"\n", false},
		{"_=\"1\"\n", false},
		// Repeated keys and order.
		{"a=\"1\"\na=\"2\"\n", false},
		{"a=\"1\"\n[c]\n[/c]\na=\"2\"\n", false},
		{"b=\"1\"\na=\"2\"\n", false},
		{"[c]\nx=\"1\"\n[/c]\na=\"1\"\n", true},
		{"a=\"1\"\n[c]\n[/c]\nb=\"2\"\n[d]\n[/d]\n", true},
		// Bytes 0x80 to 0xFF.
		{"a=\"\x80\xff\xc3\xa9\"\n", true},
		{"a=\"x\xfe\xfey\"\n", true},
		{"a=\"x\xfeline 3 f\ny\"\nb=\"2\"\n", false},
		{"\xfeline 1 x\na=\"1\"\n", false},
		{"\xc3\xa9=\"1\"\n", false},
		{"a=\"1\"\n\x80\n", false},
		{"[\xc3\xa9]\n[/\xc3\xa9]\n", false},
		// Quotes.
		{"a=\"say \"\"hi\"\"\"\n", true},
		{"a=\"\"\"\"\n", true},
		{"a=\"x\" + \"y\"\n", true},
		{"a=\"x\"+\"y\"\n", true},
		{"a=\"x\" +\n\n\t\"y\"\n", true},
		{"a=\"x\" + \n#textdomain other\n_ \"y\"\n", true},
		{"a=\"x\" +\n# a \"quoted\" note\n\"y\"\n", true},
		{"a=_ \"x\"\n", true},
		{"a=_\"x\"\n", true},
		{"a=\"x\" y\n", false},
		{"a=\"x\"y=\"z\"\n", false},
		{"a=\"x\"\n+\"y\"\n", false},
		{"a=\"x\" + y\n", false},
		{"a=\"x\" + + \"y\"\n", false},
		{"a=\"unterminated\n", false},
		{"a=1\n", false},
		{"a=\"1\" # c\n", false},
		// Line ends.
		{"a=\"multi\nline\"\n", true},
		{"a=\"1\"", true},
		{"\n\n[a]\n\n[/a]\n\n", true},
		{"a=\"1\"\r\n", false},
		{"a=\"1\r\n2\"\n", false},
		{"a=\"1\r2\"\n", false},
		{"[a]\r\n[/a]\r\n", false},
		{"\ra=\"1\"\n", false},
		// Tags.
		{"[a][/a][b][/b][a]x=\"1\"\n[/a]\n", true},
		{"[ a ]\n[/a]\n", false},
		{"[a]\n[/ a]\n", false},
		{"[+a]\n[/a]\n", false},
		{"[a]\n[/b]\n", false},
		{"[/a]\n", false},
		{"[a]\n", false},
		{"[a]\n[/a]\n[/a]\n", false},
		// '#' lines.
		{"# note\na=\"1\"\n", true},
		{"#textdomain d\na=_ \"x\"\n", true},
		{"#line 3 f\na=\"1\"\n", false},
		{"#line x\na=\"1\"\n", false},
	};
	for(const auto& c : cases) {
		SCOPED_TRACE(c.text);
		config game;
		bool game_reads = true;
		try {
			read_kvl_string(game, c.text);
		} catch(const config::error&) {
			game_reads = false;
		}
		try {
			document d(c.text.c_str());
			EXPECT_TRUE(c.taken);
			ASSERT_TRUE(game_reads) << "the server took what the game refuses";
			expect_read_alike(d.root(), game, "");
			EXPECT_EQ(std::string(d.output()), c.text);
		} catch(const simple_kvl::error& e) {
			EXPECT_FALSE(c.taken) << e.message;
		}
	}
}

} // namespace
