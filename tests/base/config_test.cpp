/*
 * Exercises a tree of attributes and tagged children that keeps two views of its children: a list
 * for each tag, and one document order across the tags. Small hand-made trees pin lookups, edits,
 * matching, hashing and merging, mostly by comparing the text that order() makes of a tree. Diffs
 * are taken with get_diff, applied with apply_diff and checked against worked examples, malformed
 * records and a plain reference version on random trees. The last tests stress storage: addresses
 * of entries, moved subtrees and destruction on another thread.
 */
#include "base/config.hpp"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

#include "base/lexical_cast.hpp"
#include "base/log.hpp"

namespace {

using ts = translatable_string;

/** The document order as "tag:index" words. */
std::string order(const config& c)
{
	std::string s;
	for(auto it = c.ordered_begin(); it != c.ordered_end(); ++it) {
		if(!s.empty()) {
			s += ' ';
		}
		// The index counts within the tag, not within the document. A child without an id ends in
		// a bare "=", as in "b:0=b a:0=".
		s += it.get_key() + ":" + std::to_string(it.get_index()) + "=" + it.get_child()["id"].str();
	}
	return s;
}

config with_id(const std::string& id)
{
	config c;
	c["id"] = id;
	return c;
}

/** Captures the log output of its lifetime. */
struct log_capture
{
	std::ostringstream out;
	// Declared after the stream on purpose: members are destroyed in reverse order, so the capture
	// ends before the stream it writes to is gone.
	lg::output_scope scope{out};
};

/**
 * Equality tag by tag: what a difference carries over. The order of children of
 * different tags among each other is not part of a difference.
 */
bool same_per_tag(const config& a, const config& b)
{
	// An empty value and an absent one are the same to a difference.
	auto filled = [](const config& c) {
		config::string_map m;
		for(const auto& v : c.values()) {
			if(!v.second.empty()) {
				m.insert(v);
			}
		}
		return m;
	};
	if(filled(a) != filled(b)) {
		return false;
	}
	// A tag can stay behind with an empty list after its last child is removed, so only tags that
	// still have children are compared.
	auto nonempty = [](const config& c) {
		std::vector<std::string> tags;
		for(const auto& e : c.child_lists()) {
			if(!e.second.empty()) {
				tags.push_back(e.first);
			}
		}
		return tags;
	};
	if(nonempty(a) != nonempty(b)) {
		return false;
	}
	for(const auto& e : a.child_lists()) {
		const config::child_list& other = b.get_children(e.first);
		if(other.size() != e.second.size()) {
			return false;
		}
		for(std::size_t i = 0; i < other.size(); ++i) {
			// Children are paired by their position within the tag, and the same loose comparison
			// applies at every depth.
			if(!same_per_tag(*e.second[i], *other[i])) {
				return false;
			}
		}
	}
	return true;
}

} // namespace

TEST(config, lookups_of_absent_data_change_nothing)
{
	config c;
	// Reading through a const reference picks the lookup that inserts nothing. The non-const
	// operator[] creates the attribute, as the write to "k" below relies on.
	const config& cc = c;
	EXPECT_TRUE(cc["missing"].empty());
	EXPECT_EQ(&cc["a"], &cc.get_attribute("b")); // the shared empty value
	EXPECT_TRUE(c.empty());
	EXPECT_EQ(c.child("x"), nullptr);
	EXPECT_TRUE(c.get_children("x").empty());
	EXPECT_EQ(c.child_range("x").first, c.child_range("x").second);
	EXPECT_TRUE(c.empty());
	c["k"] = "v";
	EXPECT_EQ(cc["k"], "v");
	EXPECT_FALSE(c.empty());
}

TEST(config, tag_constructor_holds_one_empty_child)
{
	config c("side");
	ASSERT_EQ(c.get_children("side").size(), 1u);
	EXPECT_TRUE(c.child("side")->empty());
	// The child is empty but its presence alone makes the parent non-empty.
	EXPECT_FALSE(c.empty());
}

TEST(config, references_survive_other_insertions)
{
	config c;
	translatable_string& v = c["m"];
	config& child = c.add_child("t");
	child["id"] = "first";
	// Enough insertions to force the containers to grow. The attribute and child references taken
	// above must still point at the same objects afterwards.
	for(int i = 0; i < 100; ++i) {
		c[std::to_string(i)] = "x";
		c.add_child("t");
		c.add_child("u");
	}
	v = "still here";
	EXPECT_EQ(c["m"], "still here");
	EXPECT_EQ(&child, c.get_children("t").front());
	EXPECT_EQ(child["id"], "first");
}

TEST(config, add_child_at_keeps_document_order)
{
	config c;
	c.add_child("t", with_id("t0"));
	c.add_child("x", with_id("x0"));
	c.add_child("t", with_id("t1"));
	// The new child goes directly before the one that held index 0, and the later children of that
	// tag move up by one: t0 becomes t:1 and t1 becomes t:2, while x keeps its index.
	c.add_child_at("t", with_id("new"), 0);
	EXPECT_EQ(order(c), "t:0=new t:1=t0 x:0=x0 t:2=t1");

	// Index equal to the count appends at the very end of the document order.
	c.add_child("y", with_id("y0"));
	c.add_child_at("t", with_id("last"), 3);
	EXPECT_EQ(order(c), "t:0=new t:1=t0 x:0=x0 t:2=t1 y:0=y0 t:3=last");

	try {
		// There are four "t" children, so 4 would be the last legal index. The failed call must
		// leave the count as it was.
		c.add_child_at("t", with_id("bad"), 5);
		FAIL() << "no error";
	} catch(const config::error& e) {
		EXPECT_EQ(e.message, "illegal index to add child at");
	}
	EXPECT_EQ(c.get_children("t").size(), 4u);
}

TEST(config, remove_child_and_erase)
{
	config c;
	for(const char* id : {"t0", "t1", "t2"}) {
		c.add_child("t", with_id(id));
		c.add_child("x", with_id(std::string("x") + id));
	}
	// Only the indices of the same tag close up: t2 moves from 2 to 1 and the "x" children keep
	// theirs.
	c.remove_child("t", 1);
	EXPECT_EQ(order(c), "t:0=t0 x:0=xt0 x:1=xt1 t:1=t2 x:2=xt2");

	{
		log_capture log;
		// An index past the end is logged, not thrown, and the tree stays as it is.
		c.remove_child("t", 7);
		EXPECT_NE(log.out.str().find("error config: Error: attempting to delete non-existing child: t[7]\n"),
			std::string::npos)
			<< log.out.str();
	}
	EXPECT_EQ(order(c), "t:0=t0 x:0=xt0 x:1=xt1 t:1=t2 x:2=xt2");

	auto it = c.ordered_begin();
	++it;
	// The iterator returned points at the next child with its index already adjusted: xt0 was x:0,
	// and xt1 behind it is now x:0.
	it = c.erase(it);
	EXPECT_EQ(it.get_key(), "x");
	EXPECT_EQ(it.get_index(), 0u);
	EXPECT_EQ(order(c), "t:0=t0 x:0=xt1 t:1=t2 x:1=xt2");

	// Removing the only children leaves the tag, clear_children removes it.
	config d;
	d.add_child("only");
	d.remove_child("only", 0);
	EXPECT_FALSE(d.empty());
	d.clear_children("only");
	EXPECT_TRUE(d.empty());

	c.clear_children("t");
	EXPECT_EQ(order(c), "x:0=xt1 x:1=xt2");
}

TEST(config, merge_children)
{
	config c;
	c.add_child("a")["k"] = "1";
	c.merge_children("a");
	EXPECT_EQ(c.get_children("a").size(), 1u);

	c.add_child("b", with_id("b"));
	config& a2 = c.add_child("a");
	a2["k"] = "2";
	a2["l"] = "x";
	a2.add_child("g", with_id("g2"));
	config& a3 = c.add_child("a");
	a3["k"] = "3";
	// Later children override earlier ones: "k" goes 1, 2, 3 and ends as 3, while "l" and the
	// child "g" survive from the second. The merged child lands at the end of the document order,
	// behind "b".
	c.merge_children("a");
	ASSERT_EQ(c.get_children("a").size(), 1u);
	const config& m = *c.child("a");
	EXPECT_EQ(m["k"], "3");
	EXPECT_EQ(m["l"], "x");
	EXPECT_EQ(m.get_children("g").size(), 1u);
	EXPECT_EQ(order(c), "b:0=b a:0=");
}

TEST(config, equality_compares_stored_texts_and_order)
{
	config a, b;
	a["name"] = ts("Hello", "korvane");
	b["name"] = "Hello";
	// The same text with and without a translation domain counts as different.
	EXPECT_NE(a, b);
	b["name"] = ts("Hello", "korvane");
	EXPECT_EQ(a, b);

	a.add_child("x");
	a.add_child("y");
	b.add_child("y");
	b.add_child("x");
	EXPECT_NE(a, b); // same children, other document order
	config c(a);
	EXPECT_EQ(a, c);
}

TEST(config, matches)
{
	struct row
	{
		// "yes" and "no" are read as truth values, so "yes" accepts "true", "on" or 7 and "no"
		// accepts "false", "off" or 0. An empty value satisfies neither, and case matters.
		const char* filter;
		const char* value;
		bool match;
	};
	const row rows[] = {
		{"yes", "yes", true},
		{"yes", "true", true},
		{"yes", "on", true},
		{"yes", "7", true},
		{"yes", "", false},
		{"yes", "Yes", false},
		{"no", "no", true},
		{"no", "false", true},
		{"no", "off", true},
		{"no", "0", true},
		{"no", "", false},
		{"no", "x", false},
		{"abc", "abc", true},
		{"abc", "ABC", false},
	};
	for(const row& r : rows) {
		config node, filter;
		node["k"] = r.value;
		filter["k"] = r.filter;
		EXPECT_EQ(node.matches(filter), r.match) << r.filter << " vs '" << r.value << "'";
	}

	config node;
	node["id"] = "a";
	node.add_child("u", with_id("u1"));
	config filter;
	// A filter without attributes or children matches any node.
	EXPECT_TRUE(node.matches(filter));
	filter.add_child("u", with_id("u1"));
	EXPECT_TRUE(node.matches(filter));
	// The filter inside "not" matches this node's id, which turns the whole result to false
	// although the rest still matches.
	filter.add_child("not")["id"] = "a";
	EXPECT_FALSE(node.matches(filter));
	config missing;
	missing["other"] = "x";
	EXPECT_FALSE(node.matches(missing));
}

TEST(config, hash_examples)
{
	// The expected texts are exact, 128 characters each, so any change to how the hash is computed
	// shows up here.
	EXPECT_EQ(config().hash(), std::string(128, 'n'));

	config one;
	one["id"] = "x";
	EXPECT_EQ(one.hash(), "2>j" + std::string(125, 'n'));

	config parent;
	parent.add_child("anything", one);
	EXPECT_EQ(parent.hash(), "9l5" + std::string(125, '9'));

	// White space, tags and empty values do not count.
	config spaced;
	spaced["i d"] = " x\t";
	spaced["empty"] = "";
	EXPECT_EQ(spaced.hash(), one.hash());
	config other_tag;
	other_tag.add_child("other", one);
	EXPECT_EQ(other_tag.hash(), parent.hash());
}

TEST(config, diff_worked_example)
{
	config other;
	other["a"] = "1";
	other["b"] = "2";
	other["d"] = "5";
	other.add_child("unit", with_id("u1"));
	other.add_child("unit", with_id("u2"));
	config mine;
	mine["a"] = "1";
	mine["b"] = "3";
	mine["c"] = "4";
	mine.add_child("unit", with_id("u2"));

	// The receiver is the target and the argument the starting point: applying the result to
	// "other" must give "mine".
	const config diff = mine.get_diff(other);
	config expected;
	config& ins = expected.add_child("insert");
	ins["b"] = "3";
	ins["c"] = "4";
	// A removed attribute is recorded by its name with the fixed value "x"; its old value, 5, is
	// not kept.
	expected.add_child("delete")["d"] = "x";
	config& del = expected.add_child("delete_child");
	// u2 is present on both sides and is matched up, so the only record is the removal of u1 at
	// index 0. The "unit" child of the record is empty because a removal needs just the tag and
	// the index.
	del["index"] = "0";
	del.add_child("unit");
	EXPECT_EQ(diff, expected) << diff;

	config patched(other);
	patched.apply_diff(diff);
	EXPECT_EQ(patched, mine);

	// One changed child gives a change_child record.
	config o2;
	o2.add_child("unit", with_id("u1"));
	config m2;
	m2.add_child("unit", with_id("u9"));
	const config d2 = m2.get_diff(o2);
	ASSERT_EQ(d2.get_children("change_child").size(), 1u);
	EXPECT_EQ((*d2.child("change_child"))["index"], "0");
	EXPECT_EQ(order(d2), "change_child:0=");

	EXPECT_TRUE(mine.get_diff(mine).empty());
	config blank(mine);
	// Setting a value to empty is recorded as a deletion, not as an insertion of an empty text.
	blank["c"] = "";
	const config d3 = blank.get_diff(mine);
	EXPECT_EQ(d3.child("insert"), nullptr);
	EXPECT_EQ((*d3.child("delete"))["c"], "x");
}

TEST(config, apply_diff_errors)
{
	config target;
	target.add_child("unit");
	config diff;
	config& rec = diff.add_child("change_child");
	// The target holds a single unit, so 0 is the only index that a change could name.
	rec["index"] = "3";
	rec.add_child("unit");
	try {
		target.apply_diff(diff);
		FAIL();
	} catch(const config::error& e) {
		EXPECT_EQ(e.message, "error in diff: could not find element 'unit'");
	}
}

TEST(config, malformed_diff_records_throw_config_error_and_change_nothing)
{
	// Diffs come from peers: every malformed record is a config::error, raised
	// before anything is applied, even when valid records come first.
	struct record
	{
		const char* kind;
		// Kept as text, since many cases are about how the index is written: signs, blanks,
		// trailing letters and overlong numbers are all refused. 4294967296 is 2 to the power of
		// 32 and would become 0 if it were cut to 32 bits, so it must be reported as out of range
		// instead.
		const char* index;
		const char* tag;
	};
	struct bad_case
	{
		std::vector<record> records;
		const char* message;
	};
	const std::vector<bad_case> cases{
		{{{"insert_child", "zz", "unit"}}, "error in diff: invalid index 'zz' in [insert_child]"},
		{{{"delete_child", "", "unit"}}, "error in diff: invalid index '' in [delete_child]"},
		{{{"change_child", "-1", "unit"}}, "error in diff: invalid index '-1' in [change_child]"},
		{{{"insert_child", " 1", "unit"}}, "error in diff: invalid index ' 1' in [insert_child]"},
		{{{"delete_child", "1x", "unit"}}, "error in diff: invalid index '1x' in [delete_child]"},
		{{{"insert_child", "+0", "unit"}}, "error in diff: invalid index '+0' in [insert_child]"},
		{{{"change_child", "99999999999999999999999999999999999999", "unit"}},
			"error in diff: invalid index '99999999999999999999999999999999...' in [change_child]"},
		{{{"insert_child", "4294967296", "unit"}}, "illegal index to add child at"},
		{{{"insert_child", "3", "unit"}}, "illegal index to add child at"},
		// The second insertion lands past the end once the first is counted.
		{{{"insert_child", "2", "unit"}, {"insert_child", "4", "unit"}}, "illegal index to add child at"},
		{{{"change_child", "2", "unit"}}, "error in diff: could not find element 'unit'"},
		{{{"change_child", "0", "side"}}, "error in diff: could not find element 'side'"},
		// Valid records before the bad one are not applied either.
		{{{"insert_child", "0", "unit"}, {"delete_child", "0", "unit"}, {"delete_child", "q", "unit"}},
			"error in diff: invalid index 'q' in [delete_child]"},
	};
	config target;
	target["keep"] = "1";
	// Two units set the bounds for the cases: an insertion at 2 appends and is legal, one at 3 is
	// not. After that append there are three units, so a following insertion at 4 is again one too
	// far.
	target.add_child("unit", with_id("u0"));
	target.add_child("unit", with_id("u1"));
	for(std::size_t n = 0; n < cases.size(); ++n) {
		config diff;
		// Each diff also carries valid attribute edits. If they were applied before the bad record
		// was found, "keep" would no longer be 1 and the comparison with the target would fail.
		diff.add_child("insert")["keep"] = "2";
		diff.add_child("delete")["keep"] = "x";
		for(const record& r : cases[n].records) {
			config& rec = diff.add_child(r.kind);
			rec["index"] = r.index;
			rec.add_child(r.tag, with_id("new"));
		}
		config patched(target);
		try {
			patched.apply_diff(diff);
			ADD_FAILURE() << "case " << n << " applied";
		} catch(const config::error& e) {
			EXPECT_EQ(e.message, cases[n].message) << "case " << n;
		}
		EXPECT_EQ(patched, target) << "case " << n;
	}

	// A bad record deep inside a change fails before the outer records apply.
	config diff;
	diff.add_child("insert")["keep"] = "2";
	config& outer = diff.add_child("change_child");
	outer["index"] = "1";
	// The bad index sits one level down, in the edits for unit 1, so the check has to descend into
	// change records before the outer "insert" is applied.
	outer.add_child("unit").add_child("insert_child")["index"] = "many";
	config patched(target);
	EXPECT_THROW(patched.apply_diff(diff), config::error);
	EXPECT_EQ(patched, target);
}

namespace {

/** A random tree whose children often repeat their siblings, so that diffs find runs of equal ones. */
config random_tree(std::mt19937& rng, int depth)
{
	config c;
	std::uniform_int_distribution<int> small(0, 3);
	const int nattr = small(rng);
	for(int i = 0; i < nattr; ++i) {
		// Keys come from a to d and may repeat within a node, in which case the later value
		// replaces the earlier one.
		c[std::string(1, static_cast<char>('a' + small(rng)))] = std::to_string(small(rng));
	}
	if(depth > 0) {
		const int nchild = small(rng) + small(rng);
		for(int i = 0; i < nchild; ++i) {
			const char* tags[] = {"t", "u", "v"};
			// Draws run from 0 to 3, so the remainder maps both 0 and 3 to "t", which turns up
			// about twice as often as the other tags.
			c.add_child(tags[small(rng) % 3], random_tree(rng, depth - 1));
		}
	}
	return c;
}

/** A copy of @a c with random edits: changed values, removed and inserted children. */
config mutate(const config& c, std::mt19937& rng)
{
	config m(c);
	std::uniform_int_distribution<int> pick(0, 9);
	if(pick(rng) < 3) {
		m["a"] = std::to_string(pick(rng));
	}
	if(pick(rng) < 2) {
		m["b"] = "";
	}
	for(const auto& entry : c.child_lists()) {
		// The loop walks the unchanged source while removing from the copy, and goes backwards so
		// that a removal does not shift the indices still to be visited.
		for(std::size_t i = entry.second.size(); i-- > 0;) {
			if(pick(rng) < 2) {
				m.remove_child(entry.first, i);
			}
		}
	}
	if(pick(rng) < 3) {
		// The minimum keeps the index legal: 0 when no "t" is left, otherwise 1.
		m.add_child_at("t", config(), std::min<std::size_t>(1, m.get_children("t").size()));
	}
	for(auto it = m.ordered_begin(); it != m.ordered_end(); ++it) {
		if(pick(rng) < 3) {
			it.get_child() = mutate(it.get_child(), rng);
		}
	}
	return m;
}

/** apply_diff done record by record, the plain way, to check the one-pass form against. */
void reference_apply(config& target, const config& diff)
{
	if(const config* ins = diff.child("insert")) {
		for(const auto& v : ins->values()) {
			target[v.first] = v.second;
		}
	}
	if(const config* del = diff.child("delete")) {
		for(const auto& v : del->values()) {
			target.remove_attribute(v.first);
		}
	}
	// Changes come before insertions and deletions because their indices refer to the children as
	// they were in the starting tree. There is no bounds check, so the diff has to fit the target.
	for(const config* rec : diff.get_children("change_child")) {
		const std::size_t index = std::stoul((*rec)["index"].str());
		for(const auto& c : rec->all_children()) {
			reference_apply(*target.child_range(c.key).first[index], c.cfg);
		}
	}
	for(const config* rec : diff.get_children("insert_child")) {
		for(const auto& c : rec->all_children()) {
			target.add_child_at(c.key, c.cfg, std::stoul((*rec)["index"].str()));
		}
	}
	// Deletions run last and their indices count the children inserted just before. Each one also
	// sees the effect of the deletion before it.
	for(const config* rec : diff.get_children("delete_child")) {
		for(const auto& c : rec->all_children()) {
			target.remove_child(c.key, std::stoul((*rec)["index"].str()));
		}
	}
}

} // namespace

TEST(config, apply_diff_round_trips_random_trees)
{
	// A fixed seed keeps the sequence repeatable, so a reported case number can be reached again.
	std::mt19937 rng(20261221);
	for(int n = 0; n < 300; ++n) {
		const config a = random_tree(rng, 3);
		// Even cases compare a tree with an edited copy of itself, which leaves much in common;
		// odd cases compare two unrelated trees.
		const config b = n % 2 == 0 ? mutate(a, rng) : random_tree(rng, 3);
		config patched(a);
		patched.apply_diff(b.get_diff(a));
		config reference(a);
		reference_apply(reference, b.get_diff(a));
		// Both ways of applying must agree completely, document order included. Against the wanted
		// tree only the looser comparison holds, as a diff carries neither the order between tags
		// nor the difference between empty and absent.
		ASSERT_EQ(patched, reference) << "case " << n;
		ASSERT_TRUE(same_per_tag(patched, b)) << "case " << n << "\nfrom\n" << a << "to\n" << b << "diff\n" << b.get_diff(a);
	}
}

TEST(config, apply_diff_out_of_order_records)
{
	// Records that a hand-made diff may hold in any order give the same result as one by one.
	config base;
	for(int i = 0; i < 5; ++i) {
		base.add_child("t", with_id("t" + std::to_string(i)));
		base.add_child("x", with_id("x" + std::to_string(i)));
	}
	config diff;
	// Each index counts the insertions before it. From t0 to t4 this gives t0 n1 t1 t2 n4 n3 t3
	// t4: n4 goes in at 4, where n3 stood by then.
	for(int idx : {3, 1, 4}) {
		config& r = diff.add_child("insert_child");
		r["index"] = std::to_string(idx);
		r.add_child("t", with_id("n" + std::to_string(idx)));
	}
	// Removes x2, then x0, then x1, which has moved to the front, leaving x3 and x4.
	for(int idx : {2, 0, 0}) {
		diff.add_child("delete_child")["index"] = std::to_string(idx);
		// The element before the end of the range is the record added on the previous line.
		diff.child_range("delete_child").second[-1]->add_child("x");
	}
	config expected(base);
	for(int idx : {3, 1, 4}) {
		expected.add_child_at("t", with_id("n" + std::to_string(idx)), idx);
	}
	for(int idx : {2, 0, 0}) {
		expected.remove_child("x", idx);
	}
	base.apply_diff(diff);
	EXPECT_EQ(order(base), order(expected));
	EXPECT_EQ(base, expected);
}

TEST(config, large_diffs_apply_in_linear_time)
{
	// 40000 removals and insertions against 100000 children: one pass, not one walk per record.
	config a, b;
	for(int i = 0; i < 100000; ++i) {
		config c = with_id(std::to_string(i));
		a.add_child("unit", c);
		// Every fifth child changes its tag from "unit" to "side", which makes 20000 removals and
		// 20000 insertions.
		if(i % 5 != 0) {
			b.add_child("unit", c);
		}
		if(i % 5 == 0) {
			b.add_child("side", c);
		}
	}
	const config diff = b.get_diff(a);
	config patched(a);
	patched.apply_diff(diff);
	EXPECT_TRUE(same_per_tag(patched, b));
	EXPECT_EQ(patched.get_children("side").size(), 20000u);
}

TEST(config, text_dump)
{
	config c;
	EXPECT_EQ(c.debug(), "");
	c["a"] = "1";
	c.add_child("x")["b"] = "2";
	EXPECT_EQ(c.debug(), "a = 1\n[x]\n\tb = 2\n[/x]\n");
}

TEST(config, recursive_attribute_operations)
{
	config c;
	c["k"] = "v";
	c["e"] = "";
	config& ch = c.add_child("t");
	ch["k"] = "w";
	ch["e"] = "";
	c.remove_empty_attributes();
	// Counted in the value map, because looking the key up with operator[] on a non-const config
	// would create it again.
	EXPECT_EQ(c.values().count("e"), 0u);
	EXPECT_EQ(ch.values().count("e"), 0u);
	c.erase_attribute_recursive("k");
	EXPECT_TRUE(c.values().empty());
	EXPECT_TRUE(ch.values().empty());
}

TEST(config, find_child_needs_untranslatable_match)
{
	config c;
	c.add_child("side")["id"] = ts("a", "korvane");
	c.add_child("side")["id"] = "a";
	// The first side has the same text but a translation domain, so the search passes it over and
	// returns the second.
	const config* found = c.find_child("side", "id", ts("a"));
	ASSERT_NE(found, nullptr);
	EXPECT_EQ(found, c.get_children("side")[1]);
	EXPECT_EQ(c.find_child("side", "id", ts("b")), nullptr);
	EXPECT_EQ(c.find_child("none", "id", ts("a")), nullptr);
}

TEST(config, merge_with)
{
	config a;
	a["x"] = "1";
	a.add_child("t", with_id("t0"));
	a.add_child("u", with_id("u0"));
	config b;
	b["x"] = "2";
	config bt = with_id("t0b");
	bt["extra"] = "e";
	b.add_child("t", bt);
	b.add_child("t", with_id("t1"));
	b.add_child("v", with_id("v0"));
	// Children are paired by tag and position: t0 takes on the values of t0b, the surplus t1 and
	// the new tag "v" are appended, and u0 has no partner and stays.
	a.merge_with(b);
	EXPECT_EQ(a["x"], "2");
	EXPECT_EQ(order(a), "t:0=t0b u:0=u0 t:1=t1 v:0=v0");
	EXPECT_EQ((*a.child("t"))["extra"], "e");
}

TEST(config, swap_and_move_keep_trees_intact)
{
	config a;
	a.add_child("t", with_id("1"));
	config b;
	b["k"] = "v";
	a.swap(b);
	EXPECT_EQ(b.get_children("t").size(), 1u);
	EXPECT_EQ(a["k"], "v");
	config c(std::move(b));
	EXPECT_EQ(order(c), "t:0=1");
	// Adding after the swap and the move shows that the document order still works in the new
	// owner: the next "t" gets index 1.
	c.add_child("t", with_id("2"));
	EXPECT_EQ(order(c), "t:0=1 t:1=2");
}

TEST(config, attribute_map_matches_a_model_through_growth_erasure_and_copies)
{
	// Entries live in blocks owned by the map; erased ones leave holes that are
	// reused. Check contents, order and reference stability against a model.
	std::mt19937 rng(7);
	config c;
	c.reserve_attributes(2);
	std::map<std::string, std::string> model;
	// Address of each live entry, recorded when it is first seen. Growth, reservations and the
	// erasure of other keys must not move it.
	std::map<std::string, const translatable_string*> where;
	for(int step = 0; step < 4000; ++step) {
		// 300 keys over 4000 steps make overwriting, erasing and adding the same key again
		// frequent.
		const std::string key = "k" + std::to_string(rng() % 300);
		const std::string value(rng() % 40, static_cast<char>('a' + rng() % 26));
		switch(rng() % 4) {
		case 0:
			c[key] = value;
			model[key] = value;
			break;
		case 1:
			// Returns null when the key exists and leaves the stored value alone; the model is not
			// touched then, so a wrongly replaced value would show in the final comparison.
			if(translatable_string* v = c.emplace_attribute(key, value)) {
				EXPECT_EQ(model.count(key), 0u);
				model[key] = value;
				where[key] = v;
			} else {
				EXPECT_EQ(model.count(key), 1u);
			}
			break;
		case 2:
			// The recorded address is dropped too, since the key may land elsewhere when it is
			// added again.
			c.remove_attribute(key);
			model.erase(key);
			where.erase(key);
			break;
		default:
			c.reserve_attributes(c.values().size() + rng() % 5);
		}
		// Picks up entries created through operator[] above, which did not record an address.
		if(model.count(key) && !where.count(key)) {
			where[key] = &c[key];
		}
	}
	ASSERT_EQ(c.values().size(), model.size());
	// The model is sorted by key, so walking both in step also checks that the attributes are
	// listed in key order.
	auto m = model.begin();
	for(const auto& v : c.values()) {
		EXPECT_EQ(v.first, m->first);
		EXPECT_EQ(v.second, m->second);
		EXPECT_EQ(&v.second, where[m->first]) << m->first;
		++m;
	}
	config copy(c);
	EXPECT_EQ(copy, c);
	config assigned;
	assigned["zzz"] = "gone";
	assigned = c;
	EXPECT_EQ(assigned, c);
	config moved(std::move(copy));
	EXPECT_EQ(moved, c);
	// A moved-from config is promised to be empty and ready for use, which is more than C++ asks
	// of moved-from objects in general.
	EXPECT_TRUE(copy.empty());
	copy["again"] = "usable";
	EXPECT_EQ(copy["again"], "usable");
}

TEST(config, subtrees_moved_between_trees_and_threads_outlive_their_source)
{
	// A worker builds, parts are swapped and moved into another tree, the
	// source dies first, and the rest dies on another thread in another order.
	config kept;
	// Each thread is joined before the next statement, so "kept" is never used by two threads at
	// once although both lambdas capture it by reference.
	std::thread([&] {
		config source;
		for(int i = 0; i < 200; ++i) {
			config& u = source.add_child("unit");
			u.reserve_attributes(3);
			u["id"] = "u" + std::to_string(i);
			u.emplace_attribute("name", std::string(30, 'n'));
			u.add_child("attack")["damage"] = std::to_string(i);
		}
		for(int i = 0; i < 200; i += 2) {
			// Swapping with a fresh child leaves an empty unit in the source, so the positions of
			// the others do not change. The even units move over, and number 7 in "kept" is
			// therefore u14.
			kept.add_child("unit").swap(*source.get_children("unit")[i]);
		}
		kept.add_child("rest") = std::move(*source.get_children("unit")[1]);
	}).join();
	ASSERT_EQ(kept.get_children("unit").size(), 100u);
	EXPECT_EQ((*kept.get_children("unit")[7])["id"], "u14");
	EXPECT_EQ((*kept.get_children("unit")[7]->child("attack"))["damage"], "14");
	EXPECT_EQ((*kept.child("rest"))["id"], "u1");
	std::thread([&] {
		while(kept.child_count() > 0) {
			// Destroys the children from the front of the document order, on a thread other than
			// the one that built them.
			kept.erase(kept.ordered_begin());
		}
	}).join();
	EXPECT_TRUE(kept.values().empty());
}
