// A thousand seeds of the shipped rules over three landforms, 2, 4 and 9
// players and sizes 34 to 100: every map that comes out loads at its size,
// starts each player on a keep of the playable area, and lets a walking unit
// reach every village and keep from player 1's keep.

#include "mapgen/mapgen.hpp"

#include "map/astar.hpp"
#include "map/map.hpp"
#include "mapgen_support.hpp"
#include "support/scopes.hpp"
#include "units/movement_type.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>

namespace {

/** Moves priced for the data's walker; what it cannot enter blocks. */
class walker_cost : public cost_calculator
{
public:
	walker_cost(const gamemap& map, const movement_type& walker) : map_(map), walker_(walker) {}
	double cost(const map_location&, const map_location& loc, const double, const bool) const override
	{
		if(!map_.on_board(loc)) {
			return getNoPathValue();
		}
		const int c = walker_.movement_cost(map_, map_.get_terrain(loc));
		return c >= 99 ? getNoPathValue() : c;
	}

private:
	const gamemap& map_;
	const movement_type& walker_;
};

// Ten parts of a hundred seeds, so that ctest spreads them over its workers.
class mapgen_property : public testing::TestWithParam<int>
{
};

TEST_P(mapgen_property, every_map_is_playable)
{
	const config& game = korvane::test::game_config();
	const config& gen = korvane::test::shipped_generator();
	ASSERT_FALSE(gen.empty());
	const movement_type& walker = korvane::test::core_unit_data().data.movement_types.at("walker");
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
		const gamemap map(game, text);
		ASSERT_EQ(map.width(), static_cast<int>(size));
		ASSERT_EQ(map.height(), static_cast<int>(size));
		ASSERT_EQ(map.num_valid_starting_positions(), static_cast<int>(players));
		for(std::size_t p = 1; p <= players; ++p) {
			const map_location& start = map.starting_position(static_cast<int>(p));
			ASSERT_TRUE(map.on_board(start)) << "player " << p;
			ASSERT_TRUE(map.is_keep(start)) << "player " << p;
		}
		const walker_cost cost(map, walker);
		const map_location& home = map.starting_position(1);
		for(int x = 0; x < map.width(); ++x) {
			for(int y = 0; y < map.height(); ++y) {
				const map_location loc(x, y);
				if(!map.is_village(loc) && !map.is_keep(loc)) {
					continue;
				}
				const paths::route r = a_star_search(home, loc, 1e7, &cost, map.width(), map.height());
				ASSERT_FALSE(r.steps.empty()) << "no walk to " << loc;
			}
		}
	}
	std::cout << "seeds " << first << " to " << first + 99 << ": " << empty << "% empty results\n";
}

INSTANTIATE_TEST_SUITE_P(seeds, mapgen_property, testing::Range(0, 10));

} // namespace
