#include "rules/actions.hpp"

#include "support/ability_board.hpp"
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

TEST(actions, illuminating_units_light_their_hex_and_the_ring_around_it)
{
	using korvane::test::ability_board;
	const map_location at(3, 3), next(3, 2), two_away(3, 1);
	const auto bonus = [](const ability_board& b, const map_location& l) {
		return timeofday_at(*b.status, b.units, l, *b.map).lawful_bonus;
	};
	{
		ability_board dusk("[time]\nid=dusk\nlawful_bonus=-25\n[/time]\n");
		dusk.put_type(at, 2, "Ysk Glimmer"); // lantern: 25, to a bonus of 25 at most
		EXPECT_EQ(bonus(dusk, at), 0);
		EXPECT_EQ(bonus(dusk, next), 0);
		EXPECT_EQ(bonus(dusk, two_away), -25);
		dusk.put_type(map_location(4, 3), 2, "Ysk Glimmer");
		EXPECT_EQ(bonus(dusk, at), 0) << "two lanterns do not add up";
		dusk.at(at).set_state("stoned", "yes");
		dusk.at(map_location(4, 3)).set_state("stoned", "yes");
		EXPECT_EQ(bonus(dusk, at), -25);
	}
	{
		ability_board day;
		day.put_type(at, 2, "Ysk Glimmer");
		EXPECT_EQ(bonus(day, at), 25) << "never past its max_value";
		day.put_type(two_away, 2, "Ysk Barrowlord"); // gloom: -25
		EXPECT_EQ(bonus(day, next), 0) << "at full day the lantern adds nothing; the gloom darkens";
		EXPECT_EQ(bonus(day, at), 25) << "out of the gloom's reach";
	}
	{
		ability_board night("[time]\nid=night\nlawful_bonus=-25\n[/time]\n");
		night.put_type(at, 2, "Ysk Barrowlord");
		EXPECT_EQ(bonus(night, next), -50);
	}
}
