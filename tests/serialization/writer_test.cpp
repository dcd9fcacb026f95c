/*
 * Writes config trees as KVL text, reads them back and compares, both for hand-made trees with an
 * exact expected layout and for random ones. write and read wrap the library calls so that a round
 * trip is one expression. The later tests drive config_writer piece by piece and as a gzip stream,
 * which needs a gzip program that the shell can find.
 */
#include "serialization/writer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>

#include "base/config.hpp"
#include "serialization/parser.hpp"
#include "support/test_support.hpp"

namespace {

using ts = translatable_string;

std::string write(const config& c, unsigned level = 0)
{
	std::ostringstream out;
	write_kvl(out, c, level);
	return out.str();
}

config read(const std::string& text)
{
	config c;
	read_kvl_string(c, text);
	return c;
}

/** A random tree with awkward values: quotes, line feeds, marker bytes, translatable parts of several domains. */
config random_tree(std::mt19937& rng, int depth)
{
	// Pieces are joined without a separator, so neighbours can form new awkward sequences, such as
	// a marker byte right before a quote.
	static const char* const pieces[] = {"a", "b c", "\"", "\"\"", "\n", "\xfe", "\xfeline 1 x\n", "=", "[t]", "#", "+",
		",", "_", "\xc3\xa9", "\t", " ", "0", "korvane", "\r", "\r\n", "\"\r"};
	static const char* const domains[] = {"korvane", "korvane-lib", "other", ""};
	std::uniform_int_distribution<int> piece(0, sizeof(pieces) / sizeof(*pieces) - 1);
	std::uniform_int_distribution<int> domain(0, 3);
	std::uniform_int_distribution<int> small(0, 3);
	config c;
	// The sum of two draws gives 0 to 6. A key drawn twice replaces the earlier value, so the tree
	// can end up with fewer attributes.
	const int nattr = small(rng) + small(rng);
	for(int i = 0; i < nattr; ++i) {
		ts value;
		const int nparts = small(rng);
		for(int p = 0; p <= nparts; ++p) {
			std::string text;
			// Counting down to 0 inclusive takes one to four pieces, so only the removal of
			// carriage returns can leave a part empty.
			for(int k = small(rng); k >= 0; --k) {
				text += pieces[piece(rng)];
			}
			if(small(rng) == 0) {
				// A message id read from text never holds a carriage return before a line feed.
				text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
				value += ts(text, domains[domain(rng)]);
			} else {
				value += text;
			}
		}
		const char* keys[] = {"id", "name", "two words", "x_1", "K"};
		c[keys[small(rng)]] = value;
	}
	if(depth > 0) {
		const int nchild = small(rng) + small(rng);
		for(int i = 0; i < nchild; ++i) {
			const char* tags[] = {"unit", "side", "t", "a_b"};
			c.add_child(tags[small(rng)], random_tree(rng, depth - 1));
		}
	}
	return c;
}

/** What the writer keeps: empty values are not written. */
config expected_after_text(config c)
{
	// The parameter is a copy, so the caller's tree keeps its empty values.
	c.remove_empty_attributes();
	return c;
}

} // namespace

TEST(writer, canonical_layout)
{
	EXPECT_EQ(write(config()), "");
	config c;
	// Set out of order on purpose: attributes come out sorted by name and ahead of the children,
	// and the empty one is left out.
	c["b"] = "2";
	c["a"] = "1";
	c["empty"] = "";
	config& t = c.add_child("t");
	t["q"] = "say \"hi\"";
	t.add_child("inner")["x"] = "y";
	c.add_child("u");
	EXPECT_EQ(write(c),
		"a=\"1\"\n"
		"b=\"2\"\n"
		"[t]\n"
		"\tq=\"say \"\"hi\"\"\"\n"
		"\t[inner]\n"
		"\t\tx=\"y\"\n"
		"\t[/inner]\n"
		"[/t]\n"
		"[u]\n"
		"[/u]\n");
	EXPECT_EQ(escape_quotes("a\"b\"\""), "a\"\"b\"\"\"\"");
}

TEST(writer, text_domains)
{
	config c;
	c["a"] = ts("Hello", "korvane");
	c["b"] = ts("World", "korvane");
	c["c"] = ts("Other", "korvane-lib");
	// The first translatable part always names its domain, so that it survives reading back.
	EXPECT_EQ(write(c),
		"#textdomain korvane\n"
		"a=_ \"Hello\"\n"
		"b=_ \"World\"\n"
		"#textdomain korvane-lib\n"
		"c=_ \"Other\"\n");
	EXPECT_EQ(read(write(c)), c);

	config m;
	m["k"] = ts("plain ") + ts("msg", "korvane");
	// This is the domain in force at this point of the output. The first part written matches it
	// and needs no directive; the later one in d2 does.
	std::string domain = "korvane";
	std::ostringstream out;
	write_key_val(out, "k", m["k"], 1, domain);
	EXPECT_EQ(out.str(), "\tk=\"plain \" + \n\t\t_ \"msg\"\n");
	out.str("");
	m["k"] = ts("plain ") + ts("msg", "d2");
	write_key_val(out, "k", m["k"], 1, domain);
	EXPECT_EQ(out.str(), "\tk=\"plain \" + \n\t\t#textdomain d2\n_ \"msg\"\n");
	EXPECT_EQ(read(write(m)), m);
}

TEST(writer, values_cannot_escape_their_quotes)
{
	config c;
	c["a"] = "x\xfe\"\n[evil]\nk=\"";
	c["b"] = "\xfeline 99 injected\n\"";
	c["c"] = "\xfetextdomain evil\n";
	c["d"] = ts("\xfe\"", "dom\nain");
	const config back = read(write(c));
	// Had any quote ended its value early, the reader would have found the child evil or a fifth
	// value.
	EXPECT_EQ(back.child_count(), 0u);
	EXPECT_EQ(back["a"], c["a"]);
	EXPECT_EQ(back["b"], c["b"]);
	EXPECT_EQ(back["c"], c["c"]);
	// Only the text is compared, because a domain name with a line feed does not fit on one
	// directive line.
	EXPECT_EQ(back["d"].base_str(), "\xfe\"");
	EXPECT_EQ(back.values().size(), 4u);
}

TEST(writer, keys_and_tags_cannot_add_structure)
{
	// Binary KVL from a peer can carry any key or tag; what text cannot hold is left out.
	config c;
	c["ok key"] = "1";
	c["a\n[evil]\nb"] = "2";
	c["c\r[evil]"] = "3";
	c["d\xfeline 1 x\n[evil]"] = "4";
	c[""] = "5";
	c.add_child("good")["k"] = "v";
	// A rejected tag takes its whole content with it, so this k is missing from the text as well.
	c.add_child("bad]\n[evil")["k"] = "v";
	c.add_child("bad][evil");
	c.add_child("");
	const std::string text = write(c);
	EXPECT_EQ(text, "ok key=\"1\"\n[good]\n\tk=\"v\"\n[/good]\n");
}

TEST(writer, depth_limit)
{
	config root;
	config* c = &root;
	for(int i = 0; i < 1000; ++i) {
		c = &c->add_child("t");
	}
	const std::string text = write(root);
	EXPECT_EQ(read(text), root);
	// c still points to the innermost child, so this adds level 1001, one more than write accepts.
	c->add_child("t");
	try {
		write(root);
		FAIL();
	} catch(const config::error& e) {
		EXPECT_EQ(e.message, "Too many recursion levels in config write");
	}
}

TEST(writer, config_writer)
{
	std::ostringstream out;
	{
		config_writer w(out, false, "korvane");
		w.open_child("a");
		w.write_key_val("x", "1");
		w.close_child("a");
		EXPECT_TRUE(w.good());
	}
	EXPECT_EQ(out.str(), "[a]\n\tx=\"1\"\n[/a]\n");

	config c;
	c["n"] = ts("m", "korvane");
	std::ostringstream out2;
	{
		// good() is not called in this block, so pending lines reach out2 only when w is
		// destroyed. The text may be read only after that.
		config_writer w(out2, false, "korvane");
		w.open_child("s");
		w.write(c);
		w.write_child("k", c);
		w.close_child("s");
	}
	config back = read(out2.str());
	EXPECT_EQ((*back.child("s"))["n"], c["n"]);
	EXPECT_EQ(*back.child("s")->child("k"), c);

	// Lines are handed over in blocks: good() hands over what is pending, and
	// plain values and numbers are written as write_kvl writes them.
	std::ostringstream out3;
	config_writer w(out3, false, "");
	w.write_key_val("n", -42);
	w.write_key_val("q", "say \"hi\"");
	w.write_key_val("empty", "");
	w.open_child("t");
	// INT_MIN has no positive counterpart in int, so it would show a conversion that simply
	// negates the number.
	w.write_key_val("z", INT_MIN);
	w.close_child("t");
	EXPECT_EQ(out3.str(), "");
	EXPECT_TRUE(w.good());
	config expected;
	// The writer above kept the order of its calls, n before q. Here the order of assignment does
	// not matter, since write sorts the names.
	expected["q"] = "say \"hi\"";
	expected["n"] = "-42";
	expected.add_child("t")["z"] = std::to_string(INT_MIN);
	EXPECT_EQ(out3.str(), write(expected));
}

TEST(writer, text_round_trips_random_trees)
{
	// The fixed seed repeats the same trees on each run with a given standard library; the
	// distributions may differ between libraries.
	std::mt19937 rng(424242);
	for(int n = 0; n < 200; ++n) {
		const config c = random_tree(rng, 3);
		const std::string text = write(c);
		config back;
		ASSERT_NO_THROW(read_kvl_string(back, text)) << text;
		ASSERT_EQ(back, expected_after_text(c)) << text;
		// Text that was read back must be written again byte for byte, so the layout does not
		// depend on how the tree was made.
		ASSERT_EQ(write(back), text);
	}
}

TEST(writer, gzip_is_readable_by_the_system_gzip)
{
	korvane::test::temp_dir dir;
	config c;
	c["name"] = ts("Hello", "korvane");
	c.add_child("t")["x"] = "1 \"q\"";
	const std::string plain = write(c);
	const std::string gz = dir.path() + "/out.gz";
	{
		// The order of declaration counts: w is destroyed first and can finish the gzip stream
		// while f is still open. The file may be read only after both are gone.
		std::ofstream f(gz, std::ios::binary);
		config_writer w(f, true, "korvane");
		w.write(c);
	}
	const std::string cmd = "gzip -dc '" + gz + "' > '" + dir.path() + "/out.txt'";
	ASSERT_EQ(std::system(cmd.c_str()), 0);
	EXPECT_EQ(korvane::test::slurp(dir.path() + "/out.txt"), plain);

	// And the other way: what the system's gzip writes reads back here.
	dir.write("in.cfg", plain);
	const std::string cmd2 = "gzip -c '" + dir.path() + "/in.cfg' > '" + dir.path() + "/in.cfg.gz'";
	ASSERT_EQ(std::system(cmd2.c_str()), 0);
	std::ifstream in(dir.path() + "/in.cfg.gz", std::ios::binary);
	config back;
	read_kvl_gz(back, in);
	EXPECT_EQ(back, c);

	// Cut short, it is an error rather than a shorter document.
	const std::string data = korvane::test::slurp(dir.path() + "/in.cfg.gz");
	// The cuts lose the last byte, the whole eight-byte trailer with checksum and length, half of
	// the data, and all but a piece of the header. Without the trailer all compressed data is
	// still there, yet it must fail.
	for(std::size_t cut : {data.size() - 1, data.size() - 8, data.size() / 2, std::size_t(5)}) {
		std::istringstream part(data.substr(0, cut));
		config partial;
		EXPECT_THROW(read_kvl_gz(partial, part), config::error) << cut;
	}
}
