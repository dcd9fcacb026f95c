/*
 * Hands small boards to check_victory and compares what comes back: an end_level_exception or a
 * plain return, the events raised, the villages each side keeps and the text on standard output.
 * The table test goes through check(), which builds the board, makes the call and flattens the
 * answer into an outcome; the other tests build their boards by hand, as they need other settings,
 * a video surface or a leader with an odd side number. The victory settings and the buffer of
 * std::cout are shared by the whole process, so a victory_sandbox stands at the start of each run
 * to put them back.
 */
#include "rules/victory.hpp"

#include "rules/end_level_exception.hpp"
#include "rules/video_hooks.hpp"
#include "support/combat_fixture.hpp"
#include "support/recording_display.hpp"
#include "support/recording_events.hpp"

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

using korvane::test::combat_fixture;

namespace {

struct side_def
{
	const char* controller;
	const char* team_name;
	const char* persistent;
	const char* ai_algorithm;
};

// The defaults are what a call that does not throw leaves behind, so a result of quit here means
// "no exception" and not a level that was quit.
struct outcome
{
	bool thrown = false;
	level_result result = level_result::quit;
	bool gold_bonus = false;
	int percentage = 0;
	bool add = false;
	int enemies_defeated = 0;
	std::string out;
	std::vector<std::size_t> villages;
};

/** Restores the victory settings and standard output. */
struct victory_sandbox
{
	// The settings go back to fixed values, not to those found on entry. The table relies on them:
	// it expects 80 percent and no adding in its thrown rows.
	~victory_sandbox()
	{
		set_victory_when_enemies_defeated(true);
		set_carryover_percentage(80);
		set_carryover_add(false);
		std::cout.rdbuf(saved);
	}
	// Read when the sandbox is made, so the sandbox has to come before std::cout is redirected.
	std::streambuf* saved = std::cout.rdbuf();
};

outcome check(const std::vector<side_def>& sides, const std::vector<int>& leaders, bool when_defeated = true)
{
	victory_sandbox sandbox;
	set_victory_when_enemies_defeated(when_defeated);
	combat_fixture f;
	// Replaces the fixture's teams in place, so sides may not be longer than f.teams.
	for(std::size_t i = 0; i < sides.size(); ++i) {
		config c;
		c["side"] = std::to_string(i + 1);
		c["controller"] = sides[i].controller;
		c["team_name"] = sides[i].team_name;
		c["persistent"] = sides[i].persistent;
		c["ai_algorithm"] = sides[i].ai_algorithm;
		f.teams[i] = team(c, 100);
		// One village per side shows who is cleared: a side without a leader drops to 0. With
		// leaders {1, 3} the counts become 1, 0, 1, although side 2 still has the plain unit
		// placed below.
		f.teams[i].get_village(map_location(static_cast<int>(i), 0));
	}
	int x = 1;
	for(int side : leaders) {
		f.place("Orrin Warden", side, x++, 5, "canrecruit=yes");
	}
	f.place("Orrin Warden", 2, 8, 1); // not a leader: never counts
	korvane::test::recording_events ev;
	ev.raised.clear();
	outcome o;
	std::ostringstream out;
	std::cout.rdbuf(out.rdbuf());
	korvane::test::recording_display gui;
	try {
		check_victory(f.units, f.teams, &gui);
	} catch(const end_level_exception& e) {
		o.thrown = true;
		o.result = e.result;
		o.gold_bonus = e.gold_bonus;
		o.percentage = e.carryover_percentage;
		o.add = e.carryover_add;
	}
	for(const auto& e : ev.raised) {
		o.enemies_defeated += e.name == "enemies defeated" ? 1 : 0;
	}
	o.out = out.str();
	for(const team& t : f.teams) {
		o.villages.push_back(t.villages().size());
	}
	return o;
}

const side_def human_north{"human", "north", "", ""};
const side_def ai_north{"ai", "north", "", ""};
const side_def idle_north{"ai", "north", "", "idle_ai"};
const side_def ai_south{"ai", "south", "", ""};
const side_def human_south{"human", "south", "", ""};
// Run by the ai like ai_north, but its surviving leader gives a victory where ai_north's gives a
// defeat.
const side_def persistent_north{"ai", "north", "1", ""};

} // namespace

TEST(CheckVictory, Table)
{
	struct
	{
		const char* name;
		std::vector<side_def> sides;
		std::vector<int> leaders;
		// When off, a won board still raises the event but plays on. With ai leaders alone, the
		// level ends in defeat if some side is human, even one without a leader, and plays on if
		// none is.
		bool when_defeated;
		bool thrown;
		level_result result;
		int events;
		std::vector<std::size_t> villages;
	} cases[] = {
		{"allies left, one human: victory", {human_north, ai_south, ai_north}, {1, 3}, true, true,
			level_result::victory, 1, {1, 0, 1}},
		{"enemies left: the scenario goes on", {human_north, ai_south, ai_north}, {1, 2}, true, false,
			level_result::quit, 0, {1, 1, 0}},
		{"a lone human leader wins", {human_north, ai_south, ai_north}, {1}, true, true, level_result::victory, 1,
			{1, 0, 0}},
		{"a lone human leader as the last entry", {ai_north, ai_south, human_north}, {1, 3}, true, true,
			level_result::victory, 1, {1, 0, 1}},
		{"persistent leader: victory", {ai_north, human_south, persistent_north}, {3}, true, true,
			level_result::victory, 1, {0, 0, 1}},
		{"only ai leaders: defeat", {ai_north, human_south, ai_north}, {1, 3}, true, true, level_result::defeat, 0,
			{1, 0, 1}},
		{"only ai leaders, observer, setting off: goes on", {ai_north, ai_south, ai_north}, {1, 3}, false, false,
			level_result::quit, 0, {1, 0, 1}},
		{"only ai leaders, a human side left, setting off: defeat", {ai_north, human_south, ai_north}, {1, 3}, false,
			true, level_result::defeat, 0, {1, 0, 1}},
		{"player left, setting off: event, goes on", {human_north, ai_south, ai_north}, {1, 3}, false, false,
			level_result::quit, 1, {1, 0, 1}},
		{"no leader at all: defeat", {human_north, ai_south, ai_north}, {}, true, true, level_result::defeat, 0,
			{0, 0, 0}},
		{"two leaders of one side", {human_north, ai_south, ai_north}, {1, 1}, true, true, level_result::victory, 1,
			{1, 0, 0}},
	};
	for(const auto& c : cases) {
		const outcome o = check(c.sides, c.leaders, c.when_defeated);
		EXPECT_EQ(o.thrown, c.thrown) << c.name;
		// Rows that go on carry quit as a filler, so the result and carryover are compared for
		// thrown rows alone. The gold bonus is expected on defeat too.
		if(c.thrown) {
			EXPECT_EQ(o.result, c.result) << c.name;
			EXPECT_TRUE(o.gold_bonus) << c.name;
			EXPECT_EQ(o.percentage, 80) << c.name;
			EXPECT_FALSE(o.add) << c.name;
		}
		EXPECT_EQ(o.enemies_defeated, c.events) << c.name;
		EXPECT_EQ(o.villages, c.villages) << c.name;
	}
}

TEST(CheckVictory, CarryOverSettingsAndWinnerLine)
{
	{
		victory_sandbox restore;
		set_carryover_percentage(35);
		set_carryover_add(true);
		combat_fixture f;
		f.place("Orrin Warden", 1, 1, 1, "canrecruit=yes");
		f.place("Orrin Warden", 3, 1, 2, "canrecruit=yes");
		config c;
		c["side"] = "3";
		c["team_name"] = "north";
		c["ai_algorithm"] = "idle_ai";
		f.teams[2] = team(c, 100);
		std::ostringstream out;
		std::cout.rdbuf(out.rdbuf());
		try {
			check_victory(f.units, f.teams, nullptr);
			// Reached when nothing was thrown; without it a quiet return would pass the test.
			ADD_FAILURE() << "no end";
		} catch(const end_level_exception& e) {
			EXPECT_EQ(e.result, level_result::defeat);
			EXPECT_EQ(e.carryover_percentage, 35);
			EXPECT_TRUE(e.carryover_add);
		}
		// Each side with a leader is listed with its algorithm, and the space before the line end
		// belongs to the text.
		EXPECT_EQ(out.str(), "winner: 1 (using default ai) 3 (using idle_ai) \n");
	}
	// With a video surface nothing is written.
	video_hooks::no_video_surface_scope video([] { return false; });
	// The hook above answers false to "no surface", so there is one: the level still ends and just
	// the winner line is dropped.
	victory_sandbox restore;
	combat_fixture f;
	f.place("Orrin Warden", 1, 1, 1, "canrecruit=yes");
	std::ostringstream out;
	std::cout.rdbuf(out.rdbuf());
	EXPECT_THROW(check_victory(f.units, f.teams, nullptr), end_level_exception);
	EXPECT_EQ(out.str(), "");
}

// A leader whose side is not in the list is skipped with an error, not read past the list.
TEST(CheckVictory, LeaderOfNoSideIsSkipped)
{
	victory_sandbox restore;
	std::ostringstream out;
	std::cout.rdbuf(out.rdbuf());
	combat_fixture f;
	f.place("Orrin Warden", 1, 1, 1, "canrecruit=yes");
	f.place("Orrin Warden", 2, 1, 2, "canrecruit=yes");
	// place() counts hexes from 1 and map_location from 0, so this is the second leader, placed at
	// 1,2. It moves to side 9 after it is on the board.
	f.units.find(map_location(0, 1))->second.set_side(9);
	EXPECT_THROW(check_victory(f.units, f.teams, nullptr), end_level_exception);
	EXPECT_EQ(out.str(), "winner: 1 (using default ai) \n");
}
