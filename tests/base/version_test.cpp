#include "base/version.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

TEST(version_info, parses_numbers_and_special)
{
	struct row
	{
		const char* text;
		unsigned major, minor, revision;
		const char* special;
	};
	const row rows[] = {
		{"1.4.1", 1, 4, 1, ""},
		{"1.4.1+svn", 1, 4, 1, "+svn"},
		{"1.4.1-rc2", 1, 4, 1, "-rc2"},
		{"1.4", 1, 4, 0, ""},
		{"1.4.", 1, 4, 0, ""},
		{"1", 1, 0, 0, ""},
		{"", 0, 0, 0, ""},
		{"test", 0, 0, 0, "st"},       // each of the first two steps eats one letter
		{"1..2", 1, 0, 2, ""},         // an empty run counts as 0
		{"10.20.30.40", 10, 20, 30, ".40"},
		{"1.99999999999.3", 1, 0, 3, ""}, // too long for unsigned: 0, not a wrapped value
	};
	for(const row& r : rows) {
		SCOPED_TRACE(r.text);
		const version_info v(r.text);
		EXPECT_EQ(v.major, r.major);
		EXPECT_EQ(v.minor, r.minor);
		EXPECT_EQ(v.revision, r.revision);
		EXPECT_EQ(v.special, r.special);
		EXPECT_EQ(v.full, r.text);
	}
}

TEST(version_info, comparison_table)
{
	struct row
	{
		const char* a;
		const char* b;
		bool less, equal;
	};
	const row rows[] = {
		{"1.4.1", "1.4.10", true, false},
		{"1.4.10", "1.4.1", false, false},
		{"1.3.10", "1.4", true, false},
		{"1.4.1", "1.4.1", false, true},
		{"0.9.9", "1.0.0", true, false},
		{"2.0.0", "1.99.99", false, false},
		// A suffix sorts after the release with the same numbers.
		{"1.4.1", "1.4.1+x", true, false},
		{"1.4.1+x", "1.4.1", false, false},
		{"1.4.1+a", "1.4.1+b", true, false},
		// Same numbers, different texts: still ordered, never equal.
		{"1.4", "1.4.0", true, false},
	};
	for(const row& r : rows) {
		SCOPED_TRACE(std::string(r.a) + " vs " + r.b);
		const version_info a(r.a), b(r.b);
		EXPECT_EQ(a < b, r.less);
		EXPECT_EQ(a == b, r.equal);
		EXPECT_EQ(a != b, !r.equal);
		EXPECT_EQ(a > b, !r.less && !r.equal);
		EXPECT_EQ(a <= b, r.less || r.equal);
		EXPECT_EQ(a >= b, !r.less);
	}
}

// Every pair and triple of a varied set: < must be a strict weak ordering whose equivalence is
// ==, and the other operators must agree with it.
TEST(version_info, comparisons_are_a_consistent_order)
{
	const char* texts[] = {"1.4.1", "1.4.1+x", "1.4.1+y", "1.4.1-rc1", "1.4.10", "1.4", "1.4.0", "1.3.10",
		"1.3.10+dev", "test", "", "0", "0.0.0", "2", "1.4.1.2", "1.04.1", "10.0.0", "abc", "1.x.3"};
	std::vector<version_info> vs;
	for(const char* t : texts) {
		vs.emplace_back(t);
	}
	for(const version_info& a : vs) {
		EXPECT_FALSE(a < a) << a.full;
		for(const version_info& b : vs) {
			SCOPED_TRACE("'" + a.full + "' vs '" + b.full + "'");
			EXPECT_EQ((a < b) + (a == b) + (a > b), 1);
			EXPECT_EQ(a > b, b < a);
			EXPECT_EQ(a <= b, !(b < a));
			EXPECT_EQ(a >= b, !(a < b));
			EXPECT_EQ(!(a < b) && !(b < a), a == b);
			for(const version_info& c : vs) {
				if(a < b && b < c) {
					EXPECT_TRUE(a < c) << c.full;
				}
			}
		}
	}

	// Sorting gives one order whatever the input order.
	std::vector<std::string> first;
	std::mt19937 rng(1234);
	for(int round = 0; round < 20; ++round) {
		std::shuffle(vs.begin(), vs.end(), rng);
		std::sort(vs.begin(), vs.end());
		std::vector<std::string> order;
		for(const version_info& v : vs) {
			order.push_back(v.full);
		}
		if(round == 0) {
			first = order;
		}
		EXPECT_EQ(order, first);
	}
}

} // namespace
