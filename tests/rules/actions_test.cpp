/*
 * Checks the rule helpers that look at a hex and its neighbours: who owns a village, how light a
 * hex is, what that light does to a fighter, who leads a unit and whether an attack is a backstab.
 * Light is built up in steps, from the hour's bonus over the terrain's light to units that
 * brighten or darken the hexes around them, and combat_modifier turns the result into a bonus or
 * penalty. The combat_fixture tables count hexes from 1, while map_location counts from 0, so
 * coordinates are lowered by one on the way.
 */
#include "rules/actions.hpp"

#include "sides/gamestatus.hpp"
#include "support/ability_board.hpp"
#include "support/combat_fixture.hpp"
#include "support/filter_fixture.hpp"

#include <gtest/gtest.h>

#include <string>

using korvane::test::filter_scenario;

TEST(actions, village_owner_is_the_first_side_holding_the_hex)
{
	filter_scenario s;
	EXPECT_EQ(village_owner(map_location(0, 1), s.teams), 0);
	EXPECT_EQ(village_owner(map_location(6, 3), s.teams), 1);
	EXPECT_EQ(village_owner(map_location(0, 5), s.teams), -1) << "a village nobody holds";
	EXPECT_EQ(village_owner(map_location(3, 3), s.teams), -1) << "no village at all";
	EXPECT_EQ(village_owner(map_location(0, 1), std::vector<team>()), -1);
	// Side 1 keeps its claim when side 2 is given the same village, so both hold it and the search
	// order decides.
	s.teams[1].get_village(map_location(0, 1));
	EXPECT_EQ(village_owner(map_location(0, 1), s.teams), 0) << "held twice: the lower index";
}

TEST(actions, timeofday_at_counts_the_terrain_light)
{
	// A cave hex (light -25) in a day of bonus 25.
	filter_scenario s;
	// The border takes up the outer ring of the 3x3 text, so the cave in the middle is hex 0,0 and
	// the only one inside the map.
	const gamemap cave(korvane::test::filter_terrain_cfg(),
		"border_size=1\nusage=map\n\nGg, Gg, Gg\nGg, Uu, Gg\nGg, Gg, Gg\n");
	EXPECT_EQ(timeofday_at(*s.status, s.units, map_location(0, 0), cave).lawful_bonus, 0);
	EXPECT_EQ(timeofday_at(*s.status, s.units, map_location(0, -1), cave).lawful_bonus, 25) << "the border is grass";
	// Far outside even the border there is no terrain to add light, and the hour's 25 is returned
	// unchanged.
	EXPECT_EQ(timeofday_at(*s.status, s.units, map_location(-1000, -1000), cave).lawful_bonus, 25);
}

TEST(actions, illuminating_units_light_their_hex_and_the_ring_around_it)
{
	using korvane::test::ability_board;
	// The hex in the middle touches both others, which do not touch each other; a light on one end
	// therefore reaches next but not the far end.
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
		// This hex is lit by its own lantern and by the one beside it. Adding both would give -25
		// + 50 = 25 instead of 0.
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
		// Gloom has no floor at the hour's own darkness: -25 - 25 is -50.
		EXPECT_EQ(bonus(night, next), -50);
	}
}

namespace {

using korvane::test::combat_fixture;

// Takes coordinates counted from 1; x = 0 turns into column -1, which lies off the board.
int bonus_at(combat_fixture& f, int x, int y)
{
	return timeofday_at(*f.status, f.units, map_location(x - 1, y - 1), *f.map).lawful_bonus;
}

TEST(TimeOfDayAt, IlluminationNeverLiftsTheHourAboveItsCap)
{
	struct
	{
		const char* what;
		combat_fixture::hour hour;
		const char* lamp;
		int lx, ly; // the lamp's hex, 0 for none
		bool stoned;
		int x, y; // the asked hex
		int expected;
	} cases[] = {
		{"night beside a lamp of cap 25", combat_fixture::night, "Orrin Lampbearer", 3, 2, false, 3, 3, 0},
		{"day beside the same lamp", combat_fixture::day, "Orrin Lampbearer", 3, 2, false, 3, 3, 25},
		{"day beside a lamp without cap", combat_fixture::day, "Orrin Dimlamp", 3, 2, false, 3, 3, 0},
		{"night beside a lamp without cap", combat_fixture::night, "Orrin Dimlamp", 3, 2, false, 3, 3, 0},
		{"dark cave at dusk", combat_fixture::dusk, "", 0, 0, false, 7, 3, -25},
		{"dark cave at dusk beside a lamp", combat_fixture::dusk, "Orrin Lampbearer", 6, 3, false, 7, 3, 0},
		{"a stoned lamp", combat_fixture::night, "Orrin Lampbearer", 3, 2, true, 3, 3, -25},
		{"the lamp's own hex", combat_fixture::night, "Orrin Lampbearer", 3, 2, false, 3, 2, 0},
		{"two hexes away", combat_fixture::night, "Orrin Lampbearer", 3, 1, false, 3, 3, -25},
		// Off the board (x = 0 is column -1): the terrain's light alone.
		{"an invalid location", combat_fixture::night, "Orrin Lampbearer", 1, 3, false, 0, 3, -25},
	};
	for(const auto& c : cases) {
		combat_fixture f(c.hour);
		if(c.lx > 0) {
			unit& lamp = f.place(c.lamp, 1, c.lx, c.ly);
			if(c.stoned) {
				lamp.set_state("stoned", "yes");
			}
		}
		EXPECT_EQ(bonus_at(f, c.x, c.y), c.expected) << c.what;
	}
}

TEST(TimeOfDayAt, RecordsTheIllumination)
{
	combat_fixture f(combat_fixture::night);
	f.place("Orrin Lampbearer", 1, 3, 2);
	const time_of_day lit = timeofday_at(*f.status, f.units, map_location(2, 2), *f.map);
	EXPECT_EQ(lit.id, "night");
	// The change is kept apart from the result: the hour stays night, 25 is what the lamp added,
	// and lawful_bonus already includes it. In the cave the change is -25, so night's -25 becomes
	// -50.
	EXPECT_EQ(lit.bonus_modified, 25);
	const time_of_day cave = timeofday_at(*f.status, f.units, map_location(6, 4), *f.map);
	EXPECT_EQ(cave.bonus_modified, -25);
	EXPECT_EQ(cave.lawful_bonus, -50);
}

TEST(CombatModifier, AlignmentChoosesTheSignAndFearlessnessDropsPenalties)
{
	struct
	{
		combat_fixture::hour hour;
		int x, y;
		int alignment;
		bool fearless;
		int expected;
	} cases[] = {
		{combat_fixture::day, 3, 3, 0, false, 25}, {combat_fixture::day, 3, 3, 1, false, 0},
		{combat_fixture::day, 3, 3, 2, false, -25}, {combat_fixture::day, 3, 3, 2, true, 0},
		{combat_fixture::night, 3, 3, 0, false, -25}, {combat_fixture::night, 3, 3, 0, true, 0},
		{combat_fixture::night, 3, 3, 2, false, 25}, {combat_fixture::night, 3, 3, 2, true, 25},
		{combat_fixture::night, 3, 3, 1, true, 0}, {combat_fixture::dusk, 7, 3, 0, false, -25}, // the cave's dark
		{combat_fixture::dusk, 7, 3, 2, false, 25},
		{combat_fixture::day, 3, 3, 7, false, 25}, // any other alignment counts as lawful
	};
	for(const auto& c : cases) {
		combat_fixture f(c.hour);
		EXPECT_EQ(combat_modifier(*f.status, f.units, map_location(c.x - 1, c.y - 1), c.alignment, c.fearless, *f.map),
			c.expected)
			<< "hour " << c.hour << " at " << c.x << "," << c.y << " alignment " << c.alignment
			<< (c.fearless ? " fearless" : "");
	}
}

TEST(UnderLeadership, TheBestLeaderBesideTheUnit)
{
	combat_fixture f;
	// A value the function would not produce here shows whether it wrote anything: with no unit on
	// the hex, bonus is left alone.
	int bonus = 99;
	EXPECT_EQ(under_leadership(f.units, map_location(2, 2), &bonus), map_location::null_location);
	EXPECT_EQ(bonus, 99);

	f.place("Orrin Warden", 1, 3, 3);
	EXPECT_EQ(under_leadership(f.units, map_location(2, 2), &bonus), map_location::null_location);
	// Once a unit stands there but nobody leads it, bonus is set to 0.
	EXPECT_EQ(bonus, 0);

	f.place("Orrin Captain", 1, 3, 4);
	EXPECT_EQ(under_leadership(f.units, map_location(2, 2), &bonus), map_location(2, 3));
	EXPECT_EQ(bonus, 25);
	// The bonus is optional; a null pointer still gets the leader's hex.
	EXPECT_EQ(under_leadership(f.units, map_location(2, 2), nullptr), map_location(2, 3));
	// Not for itself, nor for a unit of its own level.
	EXPECT_EQ(under_leadership(f.units, map_location(2, 3), &bonus), map_location::null_location);
	// Now two Captains of the same level stand side by side, and neither leads the other.
	f.place("Orrin Captain", 1, 3, 3);
	EXPECT_EQ(under_leadership(f.units, map_location(2, 2), &bonus), map_location::null_location);
}

TEST(BackstabCheck, AHostileUnitOnTheFarSide)
{
	// The attacker on 3,3 strikes the defender on 4,3 (side 2) from its
	// north-west; the hex behind the defender is 5,4.
	struct
	{
		const char* what;
		int bx, by; // 0: nobody behind
		int side;
		bool stoned;
		bool expected;
	} cases[] = {
		{"nobody behind", 0, 0, 0, false, false},
		{"an enemy of the defender behind", 5, 4, 1, false, true},
		{"a third side hostile to the defender", 5, 4, 3, false, true},
		{"the defender's ally behind", 5, 4, 2, false, false},
		{"a stoned enemy behind", 5, 4, 1, true, false},
		{"an enemy beside, not behind", 5, 3, 1, false, false},
		{"a side outside the side list", 5, 4, 7, false, true},
	};
	for(const auto& c : cases) {
		combat_fixture f;
		f.place("Orrin Nightblade", 1, 3, 3);
		f.place("Orrin Warden", 2, 4, 3);
		if(c.bx > 0) {
			// The unit is placed under a side from 1 to 3 and moved to its real side afterwards,
			// which lets the table use side 7, one the team list does not have. Such a side counts
			// as hostile.
			unit& behind = f.place("Orrin Warden", c.side > 3 ? 1 : c.side, c.bx, c.by);
			behind.set_side(c.side);
			if(c.stoned) {
				behind.set_state("stoned", "yes");
			}
		}
		EXPECT_EQ(backstab_check(map_location(2, 2), map_location(3, 2), f.units, f.teams), c.expected) << c.what;
	}
	combat_fixture f;
	f.place("Orrin Warden", 2, 4, 3);
	f.place("Orrin Warden", 1, 5, 4);
	// Not adjacent, or no defender at all.
	EXPECT_FALSE(backstab_check(map_location(1, 2), map_location(3, 2), f.units, f.teams));
	EXPECT_FALSE(backstab_check(map_location(3, 2), map_location(2, 2), f.units, f.teams));
	// A defender whose own side lies outside the list counts everyone as hostile.
	f.units.find(map_location(3, 2))->second.set_side(9);
	// Both units are now on side 9 and still count as hostile, since there is no team entry to say
	// otherwise. The check also passes with nobody on the attacker's hex: only its position is
	// used.
	f.units.find(map_location(4, 3))->second.set_side(9);
	EXPECT_TRUE(backstab_check(map_location(2, 2), map_location(3, 2), f.units, f.teams));
}

} // namespace
