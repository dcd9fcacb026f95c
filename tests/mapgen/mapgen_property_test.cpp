// A thousand seeds of the shipped rules over three landforms, 2, 4 and 9
// players and sizes 34 to 100: every map that comes out loads at its size,
// starts each player on a keep of the playable area, and lets a walking unit
// reach every village and keep from player 1's keep.

#include "mapgen/mapgen.hpp"

#include "mapgen_support.hpp"
#include "support/scopes.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>

namespace {

// Ten parts of a hundred seeds, so that ctest spreads them over its workers.
class mapgen_property : public testing::TestWithParam<int>
{
};

TEST_P(mapgen_property, every_map_is_playable)
{
	const config& gen = korvane::test::shipped_generator();
	ASSERT_FALSE(gen.empty());
	const std::size_t player_counts[] = {2, 4, 9};
	const int landforms[] = {0, 3, 7};

	// Maps without room for every castle are expected; their log lines are not.
	korvane::test::severity_scope quiet("engine", lg::logger_error.severity() - 1);
	int empty = 0;
	const int first = GetParam() * 100;
	for(int seed = first; seed != first + 100; ++seed) {
		korvane::test::mapgen_scope scope(static_cast<std::uint32_t>(seed));
		// Most maps small, a few large: the sizes cover 34 to 100 within the time a test may take.
		const std::size_t size = seed % 100 == 50 ? 100 : seed % 100 == 0 ? 70 : 34 + 2 * (seed * 7 % 5);
		const std::size_t players = player_counts[seed % 3];
		const int landform = landforms[seed / 3 % 3];
		const korvane::test::landform l = korvane::test::landform_for(landform, size, size, gen);
		const std::string text = default_generate_map(size, size, l.island_size, l.island_off_centre, l.iterations,
			std::atoi(gen["hill_size"].c_str()), l.max_lakes, size * size * std::atoi(gen["villages"].c_str()) / 1000,
			std::atoi(gen["castle_size"].c_str()), players, true, nullptr, gen);
		SCOPED_TRACE("seed " + std::to_string(seed) + ", " + std::to_string(size) + "x" + std::to_string(size)
					 + ", landform " + std::to_string(landform) + ", players " + std::to_string(players));
		if(text.empty()) {
			++empty;
			continue;
		}
		korvane::test::expect_playable(text, size, size, players);
		if(testing::Test::HasFatalFailure()) {
			return;
		}
	}
	std::cout << "seeds " << first << " to " << first + 99 << ": " << empty << "% empty results\n";
}

INSTANTIATE_TEST_SUITE_P(seeds, mapgen_property, testing::Range(0, 10));

// The default generator as the game makes it from the shipped [generator],
// 500 seeds in ten parts: each scenario's map is playable (or, when no castle
// fitted ten times, empty) and its labels lie on the map.
class default_generator_property : public testing::TestWithParam<int>
{
};

TEST_P(default_generator_property, every_scenario_is_playable)
{
	const config& gen = korvane::test::shipped_generator();
	ASSERT_FALSE(gen.empty());
	korvane::test::severity_scope quiet("engine", lg::logger_error.severity() - 1);
	const int width = std::atoi(gen["map_width"].c_str()), height = std::atoi(gen["map_height"].c_str());
	const int players = std::atoi(gen["players"].c_str());
	const int first = GetParam() * 50;
	std::size_t labels = 0;
	for(int seed = first; seed != first + 50; ++seed) {
		SCOPED_TRACE("seed " + std::to_string(seed));
		korvane::test::mapgen_scope scope(static_cast<std::uint32_t>(seed));
		default_map_generator g(&gen);
		const config scenario = g.create_scenario({});
		const std::string text = scenario["map_data"].str();
		if(text.empty()) {
			continue;
		}
		korvane::test::expect_playable(text, width, height, players);
		labels += scenario.get_children("label").size();
		for(const config* label : scenario.get_children("label")) {
			const map_location at = map_location::from_config(*label);
			ASSERT_TRUE(at.valid(width, height)) << at;
			ASSERT_FALSE((*label)["text"].empty());
		}
		if(testing::Test::HasFatalFailure()) {
			return;
		}
	}
	EXPECT_GT(labels, 0u);
}

INSTANTIATE_TEST_SUITE_P(seeds, default_generator_property, testing::Range(0, 10));

} // namespace
