/*
 * Drives team::shroud_map through clearing, covering, reading and sharing cells, and checks the
 * results through value() and the written text. In that text a '|' opens each column and a digit
 * stands for each stored row, '1' when the cell is cleared. A map starts disabled, so tests that
 * need covered cells begin with enabled_map(). Hand-picked cases come first; the last test sends
 * the same random operations to a map and to the set-based model, which must agree at each step.
 */
#include "sides/team.hpp"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using shroud_map = team::shroud_map;

shroud_map enabled_map()
{
	shroud_map m;
	m.set_enabled(true);
	return m;
}

TEST(shroud_map, clearing_grows_the_map)
{
	shroud_map m = enabled_map();
	EXPECT_TRUE(m.value(3, 5));
	EXPECT_TRUE(m.clear(3, 5));
	// Clearing (3, 5) stores columns 0 to 3: the first three stay empty, and column 3 gets five
	// '0' rows before its '1'. Cells outside the stored area, such as (4, 0), still count as
	// covered.
	EXPECT_EQ(m.write(), "|\n|\n|\n|000001\n");
	EXPECT_FALSE(m.value(3, 5));
	EXPECT_TRUE(m.value(3, 4));
	EXPECT_TRUE(m.value(3, 6));
	EXPECT_TRUE(m.value(4, 0));
	EXPECT_FALSE(m.clear(3, 5));
}

TEST(shroud_map, reads_and_writes_its_text)
{
	shroud_map m = enabled_map();
	m.read("|10\n|\n|0001");
	EXPECT_FALSE(m.value(0, 0));
	EXPECT_TRUE(m.value(0, 1));
	EXPECT_TRUE(m.value(1, 0));
	EXPECT_FALSE(m.value(2, 3));
	EXPECT_TRUE(m.value(2, 4));
	EXPECT_EQ(m.write(), "|10\n|\n|0001\n");

	const struct
	{
		const char* text;
		const char* written;
	} cases[] = {
		{"11|1", "|1\n"},            // cells before the first column are skipped
		{"", ""},                    // no columns
		{"|1x0 2\r\n|", "|10\n|\n"}, // other characters are skipped
		{"||", "|\n|\n"},
	};
	for(const auto& c : cases) {
		SCOPED_TRACE(c.text);
		shroud_map n;
		n.read(c.text);
		EXPECT_EQ(n.write(), c.written);
	}
}

TEST(shroud_map, read_adds_to_what_is_there)
{
	shroud_map m;
	m.read("|1");
	// The leading '1' extends the last stored column, so column 0 goes from "1" to "11", and the
	// bar then opens column 1. Only on a map without columns is such a leading cell skipped.
	m.read("1|01");
	EXPECT_EQ(m.write(), "|11\n|01\n");
}

TEST(shroud_map, disabled_map_covers_nothing_and_records_nothing)
{
	shroud_map m;
	// Reading stores cells even while the map is disabled, whereas clear(), place() and reset()
	// leave the text alone. The cleared (0, 1) therefore shows up once the map is enabled.
	m.read("|01");
	EXPECT_FALSE(m.value(0, 0));
	EXPECT_FALSE(m.clear(5, 5));
	m.place(0, 1);
	m.reset();
	EXPECT_EQ(m.write(), "|01\n");
	m.set_enabled(true);
	EXPECT_TRUE(m.value(0, 0));
	EXPECT_FALSE(m.value(0, 1));
}

TEST(shroud_map, negative_cells_are_ignored)
{
	shroud_map m = enabled_map();
	EXPECT_FALSE(m.clear(-1, 0));
	EXPECT_FALSE(m.clear(0, -1));
	// The smallest int, spelled as a subtraction because 2147483648 does not fit an int literal.
	EXPECT_FALSE(m.clear(-2147483647 - 1, 3));
	EXPECT_EQ(m.write(), "");
	EXPECT_TRUE(m.value(-1, 0));
	m.place(-1, -1);
	EXPECT_EQ(m.write(), "");
}

TEST(shroud_map, shared_value_and_copy_from)
{
	shroud_map own = enabled_map();
	shroud_map ally = enabled_map();
	shroud_map off;
	own.clear(0, 0);
	ally.clear(1, 1);
	off.read("|111");

	// Only the maps of the list count, the asking map's own cells included.
	EXPECT_TRUE(own.shared_value({&ally}, 0, 0));
	EXPECT_FALSE(own.shared_value({&own, &ally}, 0, 0));
	EXPECT_FALSE(own.shared_value({&own, &ally}, 1, 1));
	// A disabled map in the list contributes nothing: off has (0, 2) cleared in its text, yet the
	// cell stays covered.
	EXPECT_TRUE(own.shared_value({&own, &off}, 0, 2));
	EXPECT_TRUE(own.shared_value({}, 0, 0));
	// When the asking map is disabled, nothing is covered, whatever the list holds.
	EXPECT_FALSE(off.shared_value({&own}, 5, 5));

	EXPECT_FALSE(own.copy_from({&own, &off}));
	EXPECT_TRUE(own.copy_from({&own, &ally}));
	EXPECT_FALSE(own.value(1, 1));
	EXPECT_FALSE(own.copy_from({&ally}));
	EXPECT_FALSE(off.copy_from({&own}));
}

// The same operations on a plain set of cleared cells with the stored column lengths.
struct model
{
	bool enabled = true;
	std::set<std::pair<int, int>> cleared;
	// Lengths grow in clear() and never shrink, so a cell covered again by place() or reset() is
	// still written, as '0'.
	std::vector<int> lengths;

	bool value(int x, int y) const { return enabled && cleared.count({x, y}) == 0; }
	bool clear(int x, int y)
	{
		if(!enabled) {
			return false;
		}
		if(x >= static_cast<int>(lengths.size())) {
			lengths.resize(x + 1, 0);
		}
		if(y >= lengths[x]) {
			lengths[x] = y + 1;
		}
		return cleared.insert({x, y}).second;
	}
	void place(int x, int y)
	{
		if(enabled) {
			cleared.erase({x, y});
		}
	}
	void reset()
	{
		if(enabled) {
			cleared.clear();
		}
	}
	std::string write() const
	{
		std::string s;
		for(int x = 0; x < static_cast<int>(lengths.size()); ++x) {
			s += '|';
			for(int y = 0; y < lengths[x]; ++y) {
				s += cleared.count({x, y}) ? '1' : '0';
			}
			s += '\n';
		}
		return s;
	}
};

TEST(shroud_map, random_runs_match_a_set_of_cells)
{
	std::mt19937 rng(20);
	for(int run = 0; run < 40; ++run) {
		shroud_map m = enabled_map();
		shroud_map other = enabled_map();
		model mm;
		model om;
		// Sizes across a 64-cell word boundary.
		std::uniform_int_distribution<int> coord(0, run % 2 == 0 ? 9 : 140);
		std::uniform_int_distribution<int> op(0, 99);
		for(int step = 0; step < 400; ++step) {
			const int x = coord(rng);
			const int y = coord(rng);
			const int o = op(rng);
			if(o < 45) {
				ASSERT_EQ(m.clear(x, y), mm.clear(x, y));
			} else if(o < 65) {
				other.clear(x, y);
				om.clear(x, y);
			} else if(o < 85) {
				m.place(x, y);
				mm.place(x, y);
			} else if(o < 88) {
				m.reset();
				mm.reset();
			} else if(o < 94) {
				bool changed = false;
				for(const auto& c : om.cleared) {
					// The model's clear() stands before the || so that it runs for each cell; the
					// other way round, the first change would stop the copying.
					changed = mm.clear(c.first, c.second) || changed;
				}
				ASSERT_EQ(m.copy_from({&other}), changed);
			} else if(o < 97) {
				m.set_enabled(!m.enabled());
				mm.enabled = !mm.enabled;
			} else {
				// Round trip through the text.
				shroud_map again = enabled_map();
				again.read(m.write());
				ASSERT_EQ(again.write(), m.write());
			}
			ASSERT_EQ(m.value(x, y), mm.value(x, y));
			ASSERT_EQ(m.value(y, x), mm.value(y, x));
		}
		ASSERT_EQ(m.write(), mm.write());
	}
}

} // namespace
