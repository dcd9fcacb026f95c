/*
 * Runs the tags that change the map or the units, such as [teleport], [terrain] and [hide_unit],
 * on an action_board and checks what is left on it. Most cases are rows of one table: the event's
 * text, the hex it happens on and a check that reads the board afterwards. The loop gives each row
 * a new board, so no row sees another's changes. Scenario text counts hexes from 1 and
 * map_location from 0, so one hex appears both as 4,4 and as map_location(3, 3).
 */
#include "scenario/map_actions.hpp"

#include "map/terrain_translation.hpp"
#include "rules/actions.hpp"
#include "support/action_fixture.hpp"
#include "support/preferences_sandbox.hpp"
#include "support/recording_animator.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using korvane::test::action_board;

// Takes 1-based coordinates like the scenario text: terrain(b, 3, 2) reads map_location(2, 1).
std::string terrain(const action_board& b, int x, int y)
{
	return t_translation::write_terrain_code(b.map->get_terrain(map_location(x - 1, y - 1)));
}

struct map_case
{
	const char* what;
	std::string body;
	// The hex the event happens on, counted from 1. A teleport without a filter moves the unit
	// there, as with 2,5 in the first row; the unmatched filter is tried on Fenn's own hex, where
	// ignoring the filter would move Fenn.
	int x1, y1;
	std::function<void(action_board&)> check;
};

TEST(map_actions, each_action_leaves_the_map_and_the_units)
{
	const std::vector<map_case> cases = {
		{"teleport onto a taken hex lands beside it", "[teleport]\nx=4\ny=4\n[/teleport]\n", 2, 5,
			[](action_board& b) {
				EXPECT_EQ(b.at(2, 5), "-");
				EXPECT_EQ(b.at(4, 4), "Fenn");
				bool beside = false;
				for(auto it = b.units.begin(); it != b.units.end(); ++it) {
					if(it->second.description() == "Hollis") {
						beside = hexes_adjacent(it->first, map_location(3, 3));
					}
				}
				EXPECT_TRUE(beside) << b.board();
				// The last hex marked for redrawing is the one asked for, though the unit landed
				// next to it.
				EXPECT_EQ(b.display.invalidated.back(), map_location(3, 3));
				EXPECT_GE(b.display.draws, 1);
			}},
		{"teleport onto an enemy village takes it and fires capture",
			"[teleport]\nx=9\ny=8\n[filter]\ndescription=Fenn\n[/filter]\n[/teleport]\n", 0, 0,
			[](action_board& b) {
				EXPECT_EQ(b.at(9, 8), "Fenn");
				// village_owner gives a team's index, so 0 is side 1; -1 means that nobody owns
				// the village.
				EXPECT_EQ(village_owner(map_location(8, 7), b.teams), 0);
				EXPECT_EQ(b.var("log"), "|capture 9,8");
			}},
		{"teleport with clear_shroud=no keeps the shroud",
			"[teleport]\nx=7\ny=3\nclear_shroud=no\n[filter]\ndescription=Fenn\n[/filter]\n[/teleport]\n", 0, 0,
			[](action_board& b) {
				EXPECT_EQ(b.at(7, 3), "Fenn");
				EXPECT_TRUE(b.teams[0].shrouded(map_location(6, 2)));
			}},
		{"teleport with a filter matching nobody does nothing",
			"[teleport]\nx=7\ny=3\n[filter]\ndescription=Nobody\n[/filter]\n[/teleport]\n", 4, 4,
			[](action_board& b) { EXPECT_EQ(b.at(4, 4), "Fenn"); }},
		{"teleport off the map does nothing", "[teleport]\nx=11\ny=3\n[/teleport]\n", 4, 4,
			[](action_board& b) { EXPECT_EQ(b.at(4, 4), "Fenn"); }},
		{"terrain over a range, with the old letter key", "[terrain]\nletter=Hh\nx=3-5\ny=2\n[/terrain]\n", 0, 0,
			[](action_board& b) {
				EXPECT_EQ(terrain(b, 3, 2), "Hh");
				EXPECT_EQ(terrain(b, 4, 2), "Hh");
				EXPECT_EQ(terrain(b, 5, 2), "Hh");
				// The range 3-5 includes both ends and stops there.
				EXPECT_EQ(terrain(b, 6, 2), "Gg");
			}},
		{"terrain takes an owned village from its owner; a new village is unowned",
			"[terrain]\nterrain=Gg\nx=1\ny=1\n[/terrain]\n[terrain]\nterrain=Gg^Vh\nx=6\ny=2\n[/terrain]\n", 0, 0,
			[](action_board& b) {
				EXPECT_FALSE(b.teams[0].owns_village(map_location(0, 0)));
				EXPECT_TRUE(b.map->is_village(map_location(5, 1)));
				EXPECT_EQ(village_owner(map_location(5, 1), b.teams), -1);
			}},
		{"terrain without a code changes nothing", "[terrain]\nx=1\ny=1\n[/terrain]\n", 0, 0,
			[](action_board& b) {
				EXPECT_EQ(terrain(b, 1, 1), "Gg^Vh");
				EXPECT_TRUE(b.teams[0].owns_village(map_location(0, 0)));
			}},
		{"a mask without x and y lies at (1,1)", "[terrain_mask]\nmask=$mask\n[/terrain_mask]\n", 0, 0,
			[](action_board& b) {
				EXPECT_EQ(terrain(b, 1, 1), "Hh");
				EXPECT_EQ(terrain(b, 2, 1), "Hh");
				EXPECT_EQ(terrain(b, 1, 2), "Gg^Vh");
				EXPECT_EQ(terrain(b, 2, 2), "Hh");
				EXPECT_EQ(terrain(b, 3, 3), "Gg^Vh");
			}},
		{"a malformed mask leaves the map", "[terrain_mask]\nmask=\"usage=mask\n\nHh, Hh\nHh\n\"\n[/terrain_mask]\n", 0,
			0, [](action_board& b) { EXPECT_EQ(terrain(b, 1, 1), "Gg^Vh"); }},
		{"a mask whose header is no KVL leaves the map", "[terrain_mask]\nmask=$bad_header\n[/terrain_mask]\n", 0, 0,
			[](action_board& b) { EXPECT_EQ(terrain(b, 1, 1), "Gg^Vh"); }},
		{"hide_unit hides one unit, unhide_unit shows every unit",
			"[hide_unit]\nx=4\ny=4\n[/hide_unit]\n[hide_unit]\nx=2\ny=2\n[/hide_unit]\n"
			"[store_unit]\nvariable=h\n[filter]\n[/filter]\n[/store_unit]\n[unhide_unit]\nx=1\ny=1\n[/unhide_unit]\n",
			0, 0,
			[](action_board& b) {
				// unhide_unit names 1,1 although the hidden units stand on 4,4 and 2,2: the hex
				// doesn't narrow what is shown, it is only the last one marked for redrawing.
				for(auto it = b.units.begin(); it != b.units.end(); ++it) {
					EXPECT_FALSE(it->second.get_hidden());
				}
				EXPECT_EQ(b.display.invalidated.back(), map_location(0, 0));
			}},
	};
	for(const map_case& c : cases) {
		SCOPED_TRACE(c.what);
		korvane::test::prefs_sandbox prefs;
		// In "$log||" the first bar ends the variable's name and the second is text, so a capture
		// on 9,8 turns an empty log into "|capture 9,8".
		action_board b("[event]\nname=capture\nfirst_time_only=no\n[set_variable]\nname=log\n"
					   "value=\"$log||capture $x1,$y1\"\n[/set_variable]\n[/event]\n");
		b.state.set_variable("mask", b.scenario["mask"]);
		b.state.set_variable("bad_header", "~sage=mask\n\nHh, Hh\n");
		b.run(c.body, c.x1, c.y1);
		c.check(b);
	}
}

TEST(map_actions, hide_unit_hides_the_unit_on_its_hex)
{
	action_board b("");
	b.run("[hide_unit]\nx=4\ny=4\n[/hide_unit]\n");
	EXPECT_TRUE(b.units.find(map_location(3, 3))->second.get_hidden());
	EXPECT_FALSE(b.units.find(map_location(1, 1))->second.get_hidden());
}

TEST(map_actions, move_unit_fake_walks_each_leg_without_placing_a_unit)
{
	action_board b("");
	korvane::test::recording_animator animator;
	const std::string before = b.board();
	b.run("[move_unit_fake]\ntype=Vell Outrider\nside=2\nx=1,5,9\ny=1,1\n[/move_unit_fake]\n"
		  "[move_unit_fake]\ntype=No Such\nx=1,5\ny=1,1\n[/move_unit_fake]\n"
		  "[move_unit_fake]\ntype=Vell Outrider\nx=1,30\ny=1,1\n[/move_unit_fake]\n");
	// One move for three tags: the unknown type and the path leading to x=30 give none. The first
	// tag has three x values but two y values, so its path ends at 5,1 and the 9 is dropped.
	ASSERT_EQ(animator.moves.size(), 1u);
	EXPECT_EQ(animator.moves[0].front(), map_location(0, 0));
	EXPECT_EQ(animator.moves[0].back(), map_location(4, 0));
	EXPECT_EQ(b.board(), before);
}

} // namespace
