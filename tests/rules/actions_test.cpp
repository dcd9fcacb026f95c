#include "rules/actions.hpp"

#include "support/filter_fixture.hpp"

#include <gtest/gtest.h>

using korvane::test::filter_scenario;

TEST(actions, village_owner_is_the_first_side_holding_the_hex)
{
	filter_scenario s;
	EXPECT_EQ(village_owner(map_location(0, 1), s.teams), 0);
	EXPECT_EQ(village_owner(map_location(6, 3), s.teams), 1);
	EXPECT_EQ(village_owner(map_location(0, 5), s.teams), -1) << "a village nobody holds";
	EXPECT_EQ(village_owner(map_location(3, 3), s.teams), -1) << "no village at all";
	EXPECT_EQ(village_owner(map_location(0, 1), std::vector<team>()), -1);
	s.teams[1].get_village(map_location(0, 1));
	EXPECT_EQ(village_owner(map_location(0, 1), s.teams), 0) << "held twice: the lower index";
}

TEST(actions, timeofday_at_counts_the_terrain_light)
{
	// A cave hex (light -25) in a day of bonus 25.
	filter_scenario s;
	const gamemap cave(korvane::test::filter_terrain_cfg(),
		"border_size=1\nusage=map\n\nGg, Gg, Gg\nGg, Uu, Gg\nGg, Gg, Gg\n");
	EXPECT_EQ(timeofday_at(*s.status, s.units, map_location(0, 0), cave).lawful_bonus, 0);
	EXPECT_EQ(timeofday_at(*s.status, s.units, map_location(0, -1), cave).lawful_bonus, 25) << "the border is grass";
	EXPECT_EQ(timeofday_at(*s.status, s.units, map_location(-1000, -1000), cave).lawful_bonus, 25);
}
