#include "serialization/binary_kvl.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <sstream>

#include "base/config.hpp"
#include "serialization/loading_hooks.hpp"
#include "serialization/writer.hpp"

namespace {

using ts = translatable_string;

std::string to_binary(const config& c, compression_schema* schema = nullptr)
{
	std::ostringstream out;
	if(schema) {
		write_compressed_with_schema(out, c, *schema);
	} else {
		write_compressed(out, c);
	}
	return out.str();
}

config from_binary(const std::string& data, compression_schema* schema = nullptr)
{
	config c;
	std::istringstream in(data);
	if(schema) {
		read_compressed_with_schema(c, in, *schema);
	} else {
		read_compressed(c, in);
	}
	return c;
}

std::string read_error(const std::string& data)
{
	try {
		from_binary(data);
	} catch(const config::error& e) {
		return e.message;
	}
	return "(no error)";
}

config random_tree(std::mt19937& rng, int depth)
{
	std::uniform_int_distribution<int> small(0, 4);
	std::uniform_int_distribution<int> byte(1, 255);
	config c;
	for(int i = small(rng); i > 0; --i) {
		std::string key(small(rng) * 6, 'k'); // some keys longer than 20 bytes
		key += std::to_string(small(rng));
		std::string text;
		for(int k = small(rng) * 3; k > 0; --k) {
			text.push_back(static_cast<char>(byte(rng)));
		}
		if(small(rng) == 0 && !text.empty()) {
			for(char& ch : text) {
				if(ch >= 1 && ch <= 4) {
					ch = 'm'; // marker bytes cannot stand inside a part's text
				}
			}
			c[key] = ts("msg", "dom" + std::to_string(small(rng))) + text;
		} else if(!text.empty() && (text[0] == 1 || text[0] == 2)) {
			c[key] = "p" + text; // a plain value may not start like the stored part form
		} else {
			c[key] = text;
		}
	}
	if(depth > 0) {
		for(int i = small(rng); i > 0; --i) {
			c.add_child("tag" + std::to_string(small(rng)), random_tree(rng, depth - 1));
		}
	}
	return c;
}

} // namespace

TEST(binary_kvl, worked_example)
{
	config c;
	c["a"] = "1";
	c.add_child("b")["c"] = "x";
	const std::string expected("\x02" "a\x00\x04" "1\x00\x00\x02" "b\x00\x05\x02" "c\x00\x06" "x\x00\x01", 18);
	EXPECT_EQ(to_binary(c), expected);
	EXPECT_EQ(from_binary(expected), c);
}

TEST(binary_kvl, empty_and_empty_values)
{
	EXPECT_EQ(to_binary(config()), "");
	EXPECT_TRUE(from_binary("").empty());
	config c;
	c["e"] = "";
	c["v"] = "1";
	EXPECT_EQ(from_binary(to_binary(c)).values().count("e"), 0u);

	std::istringstream in("");
	config d;
	EXPECT_FALSE(detect_format_and_read(d, in));
}

TEST(binary_kvl, schema_limits)
{
	config c;
	c[std::string(20, 'x')] = "1";
	c[std::string(21, 'y')] = "2";
	compression_schema s;
	const std::string data = to_binary(c, &s);
	EXPECT_EQ(s.size(), 1u);
	EXPECT_EQ(data, "\x02" + std::string(20, 'x') + std::string("\0\x04", 2) + "1" + std::string("\0\x03", 2)
			+ std::string(21, 'y') + std::string("\0", 1) + "2" + std::string("\0", 1));

	// With 252 words defined the next new word is literal, and stays literal.
	config full;
	for(int i = 0; i < 252; ++i) {
		full["w" + std::to_string(1000 + i)] = "v";
	}
	compression_schema s2;
	to_binary(full, &s2);
	EXPECT_EQ(s2.size(), 252u);
	config more;
	more["zzz"] = "1";
	EXPECT_EQ(to_binary(more, &s2), std::string("\x03zzz\0" "1\0", 7));
	EXPECT_EQ(to_binary(more, &s2), std::string("\x03zzz\0" "1\0", 7));

	// A reader refuses to grow its table past what a writer can define.
	std::string defs;
	for(int i = 0; i < 253; ++i) {
		defs += "\x02" + std::to_string(i) + std::string("\0", 1);
	}
	EXPECT_EQ(read_error(defs), "Too many words in compression schema");
	EXPECT_EQ(read_error("\x02" + std::string(21, 'a') + std::string("\0", 1)), "Schema item is too long");
}

TEST(binary_kvl, shared_schema_across_documents)
{
	config c;
	c["key"] = "v";
	compression_schema w, r;
	const std::string first = to_binary(c, &w);
	const std::string second = to_binary(c, &w);
	EXPECT_EQ(first, std::string("\x02key\0\x04v\0", 8));
	EXPECT_EQ(second, std::string("\x04v\0", 3));
	EXPECT_EQ(from_binary(first, &r), c);
	EXPECT_EQ(from_binary(second, &r), c);
}

TEST(binary_kvl, reader_rules)
{
	// A repeated key keeps its first value; a close byte at the top ends reading.
	config c = from_binary(std::string("\x02k\0\x04" "1\0\x04" "2\0\x01\x04" "3\0", 12));
	EXPECT_EQ(c["k"], "1");
	EXPECT_EQ(c.values().size(), 1u);
	// A definition may stand between the open byte and its tag.
	c = from_binary(std::string("\x00\x02t\0\x04\x01", 6));
	EXPECT_EQ(c.get_children("t").size(), 1u);
	// Translatable values come back with their domain.
	config t;
	t["n"] = ts("Hello", "korvane") + " world";
	EXPECT_EQ(from_binary(to_binary(t)), t);
}

// Keys in any order and given again read as in key order, the first value of a
// key standing, whether the node holds few attributes or many.
TEST(binary_kvl, keys_out_of_order_and_repeated)
{
	for(const int count : {5, 100}) {
		std::string data("\x00\x03"
						 "e",
			3);
		data += '\0';
		std::map<std::string, std::string> expected;
		const auto put = [&](const std::string& key, const std::string& value) {
			data += '\x03' + key + '\0' + value + '\0';
			expected.emplace(key, value);
		};
		for(int i = count - 1; i >= 0; --i) {
			put("k" + std::to_string(1000 + i), "v" + std::to_string(i));
			if(i % 3 == 0) {
				put("k" + std::to_string(1000 + count - 1), "again" + std::to_string(i));
			}
		}
		put("k1000", "again");

		// Cut short: what was read stays, in order.
		config partial;
		std::istringstream in(data);
		EXPECT_THROW(read_compressed(partial, in), config::error);
		const config::string_map& got = partial.child("e")->values();
		EXPECT_TRUE(
			std::is_sorted(got.begin(), got.end(), [](const auto& a, const auto& b) { return a.first < b.first; }));
		EXPECT_EQ(got.size(), expected.size()) << count;

		const config c = from_binary(data + '\x01');
		const config& e = *c.child("e");
		ASSERT_EQ(e.values().size(), expected.size()) << count;
		auto want = expected.begin();
		for(const auto& v : e.values()) {
			EXPECT_EQ(v.first, want->first) << count;
			EXPECT_EQ(v.second.str(), want->second) << count << " " << v.first;
			++want;
		}
		EXPECT_EQ(e["k1000"], "v0");
	}
}

TEST(binary_kvl, errors)
{
	struct row
	{
		std::string data;
		const char* message;
	};
	const row rows[] = {
		{std::string("\x02k\0\x04" "abc", 6), "Unexpected end of data in compressed config read"},
		{std::string("\x02k", 2), "Unexpected end of data in compressed config read"},
		{std::string("\x09", 1), "Illegal character in compression input"},
		// Cut between items inside an element: an error, not a shorter tree.
		{std::string("\x00\x02t\0\x04", 5), "Unexpected end of data in compressed config read"},
		{std::string("\x00\x02t\0\x04\x02k\0\x05v\0", 12), "Unexpected end of data in compressed config read"},
		{std::string("\x00", 1), "Unexpected end of data in compressed config read"},
		{std::string("\x02t\0", 3), "Unexpected end of data in compressed config read"},
	};
	for(const row& r : rows) {
		EXPECT_EQ(read_error(r.data), r.message);
	}
}

TEST(binary_kvl, every_prefix_of_a_document_is_an_error_or_a_prefix_tree)
{
	std::mt19937 rng(7);
	const config c = random_tree(rng, 3);
	const std::string data = to_binary(c);
	for(std::size_t n = 0; n < data.size(); ++n) {
		config partial;
		std::istringstream in(data.substr(0, n));
		try {
			read_compressed(partial, in);
		} catch(const config::error&) {
			continue;
		}
		// Read without error: then the cut fell between top-level items.
		EXPECT_EQ(to_binary(partial), data.substr(0, n)) << n;
	}
}

TEST(binary_kvl, depth_limit)
{
	config root;
	config* c = &root;
	for(int i = 0; i < 1000; ++i) {
		c = &c->add_child("t");
	}
	const std::string data = to_binary(root);
	EXPECT_EQ(from_binary(data), root);
	c->add_child("t");
	compression_schema s;
	std::ostringstream out;
	try {
		write_compressed_with_schema(out, root, s);
		FAIL();
	} catch(const config::error& e) {
		EXPECT_EQ(e.message, "Too many recursion levels in compressed config write");
	}
	// Nothing was written and the shared table is as it was.
	EXPECT_EQ(out.str(), "");
	EXPECT_EQ(s.size(), 0u);

	std::string deep;
	for(int i = 0; i < 1001; ++i) {
		deep += i == 0 ? std::string("\x00\x02t\0\x04", 5) : std::string("\x00\x04", 2);
	}
	EXPECT_EQ(read_error(deep), "Too many recursion levels in compressed config read");
}

TEST(binary_kvl, zero_bytes_are_refused)
{
	config c;
	c["k"] = std::string("a\0\x02z\0", 5);
	compression_schema s;
	std::ostringstream out;
	EXPECT_THROW(write_compressed_with_schema(out, c, s), config::error);
	EXPECT_EQ(out.str(), "");
	EXPECT_EQ(s.size(), 0u);
}

TEST(binary_kvl, a_plain_value_that_starts_like_the_part_form_is_refused)
{
	// Read back it would be taken for the part form: mostly an empty value.
	const std::string part = "\x01";
	const std::string plain = "\x02";
	for(const std::string& text : {part + "abc", plain + "abc", plain, part + "d\x03msg"}) {
		config c;
		c["k"] = text;
		compression_schema s;
		std::ostringstream out;
		EXPECT_THROW(write_compressed_with_schema(out, c, s), config::error) << text;
		EXPECT_EQ(out.str(), "");
	}
	// Elsewhere in the text the bytes are plain and come back as they were.
	config c;
	c["k"] = "a" + part + "b" + plain;
	EXPECT_EQ(from_binary(to_binary(c)), c);
}

TEST(binary_kvl, round_trips_random_trees)
{
	std::mt19937 rng(1234);
	compression_schema ws, rs;
	for(int n = 0; n < 200; ++n) {
		config c = random_tree(rng, 3);
		c.remove_empty_attributes();
		ASSERT_EQ(from_binary(to_binary(c)), c) << n;
		// The same through one long-lived pair of schemas.
		ASSERT_EQ(from_binary(to_binary(c, &ws), &rs), c) << n;
	}
}

TEST(binary_kvl, format_detection)
{
	config c;
	c["a"] = "1";
	for(bool compress : {true, false}) {
		std::stringstream buf;
		write_possibly_compressed(buf, c, compress);
		config back;
		EXPECT_EQ(detect_format_and_read(back, buf), compress);
		EXPECT_EQ(back, c);
	}
	for(const char* text : {" a=1\n", "a=1\n", "[a]\n[/a]\n", "\xfeline 1 x\na=1\n", "\xef\xbb\xbf"}) {
		std::istringstream in(text);
		config back;
		std::string log;
		EXPECT_FALSE(detect_format_and_read(back, in, &log)) << text;
	}
}

namespace {
int binary_steps = 0;
void count_binary_step()
{
	++binary_steps;
}
} // namespace

TEST(binary_kvl, progress_counter_once_per_node)
{
	config c;
	c.add_child("a").add_child("b");
	c.add_child("a");
	const std::string data = to_binary(c);
	binary_steps = 0;
	loading_progress_hooks hooks;
	hooks.binary_kvl = &count_binary_step;
	loading_progress_scope scope(hooks);
	from_binary(data);
	EXPECT_EQ(binary_steps, 4);
}

namespace {

/** A stream that cannot tell its length or seek, as a socket or a filter would be. */
class unseekable_buf : public std::streambuf
{
public:
	explicit unseekable_buf(const std::string& data) : data_(data)
	{
		char* p = &data_[0];
		setg(p, p, p + data_.size());
	}

private:
	std::string data_;
};

} // namespace

TEST(binary_kvl, reads_streams_of_unknown_length_and_from_any_position)
{
	std::mt19937 rng(99);
	for(int n = 0; n < 40; ++n) {
		config c = random_tree(rng, 3);
		c.remove_empty_attributes();
		// Values of every length up to past sixteen bytes, the last one at the very end of the data.
		c.add_child("tail")["v"] = std::string(static_cast<std::size_t>(n) + 1, 'x');
		const std::string data = to_binary(c);

		unseekable_buf buf(data);
		std::istream in(&buf);
		config a;
		read_compressed(a, in);
		EXPECT_EQ(a, c) << n;

		std::istringstream shifted("#" + data);
		shifted.get();
		config b;
		read_compressed(b, shifted);
		EXPECT_EQ(b, c) << n;
	}
}
