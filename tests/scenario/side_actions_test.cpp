/*
 * Runs scripted side actions (recruit lists, gold, side settings, turn limit, villages, shroud) on
 * a small test board and checks the state they leave. A table pairs each script with a check
 * function, and the loop at the end gives each row fresh preferences and a fresh board, runs the
 * script and then the check. Scripts count sides and hexes from 1, while the checks index teams
 * and map_location from 0, so side=2 is teams[1].
 */
#include "scenario/side_actions.hpp"

#include "preferences/game/game_preferences.hpp"
#include "preferences/general.hpp"
#include "rules/actions.hpp"
#include "support/action_fixture.hpp"
#include "support/preferences_sandbox.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using korvane::test::action_board;

std::string joined(const std::set<std::string>& s)
{
	std::string out;
	for(const std::string& v : s) {
		out += (out.empty() ? "" : ",") + v;
	}
	return out;
}

// One row of the table. turns has to stay last and keep its default so that rows can leave it out;
// the endless scenario passes -1.
struct side_case
{
	const char* what;
	std::string body;
	std::function<void(action_board&)> check;
	int turns = 20;
};

TEST(side_actions, each_action_leaves_the_sides)
{
	const std::vector<side_case> cases = {
		{"allow_recruit drops empty parts and reaches the player and the encountered types",
			"[allow_recruit]\nside=2\ntype=A, ,B\n[/allow_recruit]\n",
			[](action_board& b) {
				EXPECT_EQ(joined(b.teams[1].recruits()), "A,B");
				EXPECT_EQ(joined(b.state.players["Brisk"].can_recruit), "A,B");
				EXPECT_EQ(joined(preferences::encountered_units()), "A,B");
			}},
		{"allow_recruit side=abc acts on side 1", "[allow_recruit]\nside=abc\ntype=A\n[/allow_recruit]\n",
			[](action_board& b) { EXPECT_EQ(joined(b.teams[0].recruits()), "A"); }},
		{"disallow_recruit removes from both sets",
			"[set_recruit]\nside=1\nrecruit=A,B,C\n[/set_recruit]\n[disallow_recruit]\ntype=B,Z\n[/disallow_recruit]\n",
			[](action_board& b) {
				// The action names no side and acts on side 1. Z is not in the list, and removing
				// it changes nothing.
				EXPECT_EQ(joined(b.teams[0].recruits()), "A,C");
				EXPECT_EQ(joined(b.state.players["Arden"].can_recruit), "A,C");
			}},
		{"set_recruit without recruit empties the list",
			"[allow_recruit]\ntype=A\n[/allow_recruit]\n[set_recruit]\nside=1\n[/set_recruit]\n",
			[](action_board& b) {
				EXPECT_TRUE(b.teams[0].recruits().empty());
				EXPECT_TRUE(b.state.players["Arden"].can_recruit.empty());
			}},
		{"gold reads a leading number",
			"[gold]\namount=-30\n[/gold]\n[gold]\nside=2\namount=12abc\n[/gold]\n[gold]\nside=2\namount=abc\n[/gold]\n"
			"[gold]\nside=3\namount=5\n[/gold]\n",
			[](action_board& b) {
				// Amounts are added to the gold already there: 20 - 30 = -10, so a side may go
				// below zero. Side 2 gets 50 + 12 = 62, as 12abc counts as 12 and abc as 0.
				EXPECT_EQ(b.teams[0].gold(), -10);
				EXPECT_EQ(b.teams[1].gold(), 62);
			}},
		{"modify_side applies each setting given",
			"[modify_side]\nside=2\nteam_name=east\nincome=+5\ngold=0\ncontroller=human\nshroud=yes\nfog=maybe\n"
			"village_gold=3\nrecruit=X\n[/modify_side]\n",
			[](action_board& b) {
				const team& t = b.teams[1];
				EXPECT_EQ(t.team_name(), "east");
				// No separate user name is given, so it follows team_name.
				EXPECT_EQ(t.user_team_name(), "east");
				EXPECT_EQ(t.base_income_text(), "5");
				// Unlike [gold], this key sets the amount: the 50 of side 2 becomes 0.
				EXPECT_EQ(t.gold(), 0);
				EXPECT_TRUE(t.is_human());
				EXPECT_TRUE(t.uses_shroud());
				EXPECT_FALSE(t.uses_fog());
				EXPECT_EQ(t.village_gold(), 3);
				EXPECT_EQ(joined(t.recruits()), "X");
			}},
		{"modify_side with empty settings changes nothing",
			"[modify_side]\nside=1\ngold=\nshroud=\nincome=12abc\n[/modify_side]\n",
			[](action_board& b) {
				EXPECT_EQ(b.teams[0].gold(), 20);
				// Side 1 starts with shroud, so an empty value must not be read as "no".
				EXPECT_TRUE(b.teams[0].uses_shroud());
				EXPECT_EQ(b.teams[0].base_income_text(), "12");
			}},
		{"modify_turns value=-5 means no limit", "[modify_turns]\nvalue=-5\n[/modify_turns]\n",
			[](action_board& b) { EXPECT_EQ(b.status->number_of_turns(), -1); }},
		{"modify_turns without keys sets 50", "[modify_turns]\n[/modify_turns]\n",
			[](action_board& b) { EXPECT_EQ(b.status->number_of_turns(), 50); }},
		{"modify_turns value=20 ends an endless scenario", "[modify_turns]\nvalue=20\n[/modify_turns]\n",
			[](action_board& b) { EXPECT_EQ(b.status->number_of_turns(), 20); }, -1},
		{"modify_turns add takes precedence", "[modify_turns]\nadd=-100%\nvalue=7\n[/modify_turns]\n",
			[](action_board& b) { EXPECT_EQ(b.status->number_of_turns(), 0); }},
		{"capture_village without a side makes the village neutral",
			"[capture_village]\nx=1\ny=1\n[/capture_village]\n",
			[](action_board& b) { EXPECT_EQ(village_owner(map_location(0, 0), b.teams), -1); }},
		{"capture_village takes both villages in order",
			"[capture_village]\nside=1\nx=3,9\ny=3,8\n[/capture_village]\n",
			[](action_board& b) {
				EXPECT_EQ(village_owner(map_location(2, 2), b.teams), 0);
				EXPECT_EQ(village_owner(map_location(8, 7), b.teams), 0);
				// The lists pair up by position, so x=3,9 and y=3,8 name 3,3 and 9,8, and the
				// event fires once for each, in that order.
				EXPECT_EQ(b.var("log"), "|capture 3,3|capture 9,8");
			}},
		{"capture_village by a side without a leader only takes it from its enemies",
			"[kill]\ndescription=Morrow\n[/kill]\n[capture_village]\nside=2\nx=1,5\ny=1,5\n[/capture_village]\n",
			[](action_board& b) {
				EXPECT_EQ(village_owner(map_location(0, 0), b.teams), -1);
				EXPECT_EQ(village_owner(map_location(4, 4), b.teams), -1);
			}},
		{"shroud hexes are offset by one",
			"[remove_shroud]\nx=1,3\ny=1,2\n[/remove_shroud]\n[place_shroud]\nx=3\ny=2\n[/place_shroud]\n",
			[](action_board& b) {
				EXPECT_FALSE(b.teams[0].shrouded(map_location(0, 0)));
				EXPECT_TRUE(b.teams[0].shrouded(map_location(2, 1)));
				EXPECT_TRUE(b.teams[0].shrouded(map_location(1, 1)));
				// Redraws are counted per action, not per hex: two hexes cleared and one placed
				// again make 2.
				EXPECT_EQ(b.display.full_invalidations, 2);
				EXPECT_EQ(b.display.label_recalculations, 2);
			}},
		{"remove_shroud of a side out of range still redraws", "[remove_shroud]\nside=9\nx=1\ny=1\n[/remove_shroud]\n",
			[](action_board& b) {
				EXPECT_TRUE(b.teams[0].shrouded(map_location(0, 0)));
				EXPECT_EQ(b.display.full_invalidations, 1);
			}},
	};
	for(const side_case& c : cases) {
		SCOPED_TRACE(c.what);
		korvane::test::prefs_sandbox prefs;
		preferences::encountered_units().clear(); // the encountered sets live for the run
		// The first bar ends the variable name and the second is text, so each capture appends
		// "|capture x,y". Without first_time_only=no a second capture would go unlogged.
		action_board b("[event]\nname=capture\nfirst_time_only=no\n[set_variable]\nname=log\n"
					   "value=\"$log||capture $x1,$y1\"\n[/set_variable]\n[/event]\n",
			c.turns);
		b.run(c.body);
		c.check(b);
	}
}

} // namespace
