/*
 * Drives hex_pairs and a std::multimap through the same random operations and compares their whole
 * contents after each step. The multimap is the model because it sorts by key and keeps pairs of
 * one key in a defined order. Lookups are compared at the end of a round, and a separate case
 * covers building from an unsorted list.
 */
#include "ai/hex_pairs.hpp"

#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <random>
#include <utility>
#include <vector>

namespace {

typedef std::multimap<map_location, map_location> reference_map;
typedef std::vector<std::pair<map_location, map_location>> pair_list;

template<typename It>
pair_list contents(It first, It last)
{
	return {first, last};
}

template<typename Map>
pair_list contents(const Map& pairs)
{
	return contents(pairs.begin(), pairs.end());
}

// Few keys, so that many pairs share one and their order shows.
map_location small_hex(std::mt19937& rng)
{
	return map_location(static_cast<int>(rng() % 3), static_cast<int>(rng() % 3));
}

TEST(hex_pairs, keeps_the_order_of_a_multimap_through_inserts_hints_and_erasures)
{
	std::mt19937 rng(58);
	for(int round = 0; round < 20; ++round) {
		SCOPED_TRACE(round);
		hex_pairs pairs;
		reference_map reference;
		for(int step = 0; step < 200; ++step) {
			const map_location key = small_hex(rng);
			// The step number marks the value, so pairs of one key from different steps can be
			// told apart and a wrong order shows.
			const map_location value(step, round);
			switch(rng() % 6) {
			case 0:
				pairs.emplace(key, value);
				reference.emplace(key, value);
				break;
			case 1:
				// A hint at the end, right or wrong for the key.
				pairs.emplace_hint(pairs.end(), key, value);
				reference.emplace_hint(reference.end(), key, value);
				break;
			case 2: {
				// A hint just past the pairs of the key: always a right one.
				pairs.emplace_hint(pairs.upper_bound(key), key, value);
				reference.emplace_hint(reference.upper_bound(key), key, value);
				break;
			}
			case 3:
				EXPECT_EQ(pairs.erase(key), reference.erase(key));
				break;
			case 4: {
				const int x = static_cast<int>(rng() % 3);
				// The x of a value is the step that made it, so this removes the pairs of about a
				// third of the steps, across all keys.
				pairs.erase_if([x](const hex_pairs::value_type& p) { return p.second.x % 3 == x; });
				for(auto it = reference.begin(); it != reference.end();) {
					it = it->second.x % 3 == x ? reference.erase(it) : std::next(it);
				}
				break;
			}
			default: {
				const pair_list more = {{small_hex(rng), value}, {small_hex(rng), value}, {small_hex(rng), value}};
				pairs.insert(more.begin(), more.end());
				reference.insert(more.begin(), more.end());
				break;
			}
			}
			ASSERT_EQ(contents(pairs), contents(reference));
		}
		// The generated keys run from 0 to 2, so 3 tests lookups of keys that aren't there.
		for(int x = 0; x < 4; ++x) {
			for(int y = 0; y < 4; ++y) {
				const map_location key(x, y);
				EXPECT_EQ(pairs.count(key), reference.count(key));
				const auto found = pairs.find(key);
				const auto expected = reference.find(key);
				// Must stop the test on a mismatch, since both iterators are dereferenced below.
				ASSERT_EQ(found == pairs.end(), expected == reference.end());
				if(found != pairs.end()) {
					EXPECT_EQ(found->second, expected->second);
				}
				const auto range = pairs.equal_range(key);
				const auto expected_range = reference.equal_range(key);
				EXPECT_EQ(contents(range.first, range.second), contents(expected_range.first, expected_range.second));
			}
		}
	}
}

TEST(hex_pairs, an_unsorted_list_sorts_by_key_keeping_the_order_of_equal_keys)
{
	const map_location a(1, 1), b(1, 2), c(2, 0);
	const hex_pairs pairs = {{c, a}, {a, c}, {b, a}, {a, b}, {c, c}, {a, a}};
	const pair_list expected = {{a, c}, {a, b}, {a, a}, {b, a}, {c, a}, {c, c}};
	EXPECT_EQ(contents(pairs), expected);
	// Building from pairs already in order must give an equal container.
	EXPECT_EQ(pairs, hex_pairs(expected.begin(), expected.end()));
	EXPECT_NE(pairs, hex_pairs());
}

} // namespace
