/*
 * Checks that unit_map keeps a unit at one address while it is extracted and inserted elsewhere,
 * and that copies of the map own separate units. The tests note a unit's address or change one
 * copy, then compare. temp_unit_placement is held to the same rule: when its scope ends, the
 * occupant must be back as the same object.
 */
#include "units/unit_map.hpp"

#include "support/unit_data.hpp"

#include <gtest/gtest.h>

using korvane::test::core_unit_data;
using korvane::test::scripted_random;

namespace {

unit make(int side = 1)
{
	const auto& d = core_unit_data();
	return unit(&d.data, nullptr, nullptr, nullptr, nullptr, &d.type("Vell Spearhand"), side);
}

std::unique_ptr<unit_pair> pair_at(int x, int y, int side = 1)
{
	return std::make_unique<unit_pair>(map_location(x, y), make(side));
}

std::vector<map_location> keys(const unit_map& m)
{
	std::vector<map_location> res;
	for(auto it = m.begin(); it != m.end(); ++it) {
		// The iterator shows the pair and base() the map entry beneath it, so this compares the
		// pair's own location with the key it is filed under.
		EXPECT_EQ(it->first, it.base()->first) << "a stored pair's location is its key";
		res.push_back(it->first);
	}
	return res;
}

} // namespace

TEST(unit_map, iterates_by_column_then_row)
{
	scripted_random rng;
	unit_map m;
	for(const auto& l : {map_location(1, 2), map_location(0, 5), map_location(1, 0), map_location(-3, 9)}) {
		EXPECT_TRUE(m.insert(std::make_unique<unit_pair>(l, make())).second);
	}
	EXPECT_EQ(keys(m),
		(std::vector<map_location>{map_location(-3, 9), map_location(0, 5), map_location(1, 0), map_location(1, 2)}));
	EXPECT_EQ(m.size(), 4u);
	EXPECT_EQ(m.count(map_location(0, 5)), 1u);
	EXPECT_EQ(m.count(map_location(5, 0)), 0u);
	EXPECT_EQ(m.find(map_location(5, 0)), m.end());
}

TEST(unit_map, extract_and_insert_move_the_same_unit)
{
	scripted_random rng;
	unit_map m;
	m.insert(pair_at(2, 3));
	const unit* stored = &m.find(map_location(2, 3))->second;

	EXPECT_EQ(m.extract(map_location(4, 4)), nullptr);
	std::unique_ptr<unit_pair> p = m.extract(map_location(2, 3));
	// The next line dereferences p, so the test must stop here on null.
	ASSERT_NE(p, nullptr);
	EXPECT_EQ(&p->second, stored);
	EXPECT_EQ(m.size(), 0u);

	// insert files the pair under its own location, so that is set while the pair is out of the
	// map.
	p->first = map_location(7, 1);
	m.insert(std::move(p));
	EXPECT_EQ(&m.find(map_location(7, 1))->second, stored);

	EXPECT_EQ(m.erase(map_location(2, 3)), 0u);
	EXPECT_EQ(m.erase(map_location(7, 1)), 1u);
	EXPECT_TRUE(m.empty());
}

TEST(unit_map, copies_share_nothing_and_replace_swaps_the_unit)
{
	scripted_random rng;
	unit_map a;
	a.insert(pair_at(0, 0));
	a.insert(pair_at(3, 1));
	unit_map b;
	b.insert(pair_at(9, 9));
	// b already holds a unit at 9,9, which the assignment must drop.
	b = a;
	EXPECT_EQ(keys(b), keys(a));
	b.find(map_location(0, 0))->second.set_experience(5);
	EXPECT_EQ(a.find(map_location(0, 0))->second.experience(), 0);
	EXPECT_NE(&b.find(map_location(0, 0))->second, &a.find(map_location(0, 0))->second);

	const unit_pair copy = *a.find(map_location(3, 1));
	EXPECT_EQ(copy.first, map_location(3, 1));
	EXPECT_NE(&copy.second, &a.find(map_location(3, 1))->second);

	// replace needs an occupant; 3,1 has one in b, copied from a.
	b.replace(pair_at(3, 1, 2));
	EXPECT_EQ(b.find(map_location(3, 1))->second.side(), 2);
	b.erase(b.find(map_location(3, 1)));
	EXPECT_EQ(b.size(), 1u);

	b = unit_map();
	EXPECT_TRUE(b.empty());
	const unit_map c(map_location(4, 2), make(3));
	EXPECT_EQ(c.find(map_location(4, 2))->second.side(), 3);
}

TEST(unit_map, temporary_placement_puts_back_the_same_occupant)
{
	scripted_random rng;
	unit_map m;
	m.insert(pair_at(1, 1));
	const unit* occupant = &m.find(map_location(1, 1))->second;
	const unit visitor = make(2);
	const map_location occupied(1, 1), free(5, 5);
	{
		temp_unit_placement t(m, occupied, visitor);
		EXPECT_EQ(m.find(occupied)->second.side(), 2);
		EXPECT_NE(&m.find(occupied)->second, &visitor) << "a copy stands there";
	}
	EXPECT_EQ(&m.find(occupied)->second, occupant);
	{
		temp_unit_placement t(m, free, visitor);
		EXPECT_EQ(m.count(free), 1u);
	}
	EXPECT_EQ(m.count(free), 0u);
	{
		// Someone else removes the copy and puts another unit there meanwhile.
		temp_unit_placement t(m, occupied, visitor);
		// t must throw out a unit it did not place and still return the original, so the size
		// stays 1.
		m.erase(occupied);
		m.insert(pair_at(1, 1, 3));
	}
	EXPECT_EQ(&m.find(occupied)->second, occupant);
	EXPECT_EQ(m.size(), 1u);
}

TEST(unit_map_death, a_second_unit_on_a_hex_is_refused)
{
	scripted_random rng;
	unit_map m;
	m.insert(pair_at(1, 1));
	// EXPECT_DEATH runs its statement in a child process, so m here still holds just the unit at
	// 1,1, and the replace below fails because 2,2 is empty.
	EXPECT_DEATH(m.insert(pair_at(1, 1)), "res.second");
	EXPECT_DEATH(m.replace(pair_at(2, 2)), "Assertion failed: 0");
}
