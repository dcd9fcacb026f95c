/*
 * Checks the actions that create, recall, kill and change units, mostly by comparing the map, both
 * recall lists and a log variable after a script. The log is filled by event handlers installed
 * with the board, so it shows which events fired and in what order. Separate tests cover objects,
 * stoned units, the death animation and units without a recall list. The last test runs one script
 * live and again from its recorded random numbers and expects the same units.
 */
#include "scenario/unit_actions.hpp"

#include "replay/random.hpp"
#include "support/action_fixture.hpp"
#include "support/preferences_sandbox.hpp"
#include "support/recording_animator.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using korvane::test::action_board;

const std::string all_units = "Tarrow@2,2 Hollis@2,5 Quill@2,7 Fenn@4,4 Morrow@8,7";

// The die handler also moves Hollis to 1,9 while he is being killed, which tests that a unit no
// longer on its hex after the event survives. All handlers append to the same variable, so the
// order across events is kept.
const std::string logged_events =
	"[event]\nname=die\nfirst_time_only=no\n"
	"[set_variable]\nname=log\nvalue=\"$log||die $x1,$y1 $unit.description\"\n"
	"[/set_variable]\n"
	"[if]\n[variable]\nname=unit.description\nequals=Hollis\n[/variable]\n[then]\n"
	"[teleport]\nx=1\ny=9\n[/teleport]\n[/then]\n[/if]\n[/event]\n"
	"[event]\nname=recruit\nfirst_time_only=no\n"
	"[set_variable]\nname=log\nvalue=\"$log||recruit $x1,$y1 $unit.description\"\n"
	"[/set_variable]\n[/event]\n"
	"[event]\nname=capture\nfirst_time_only=no\n"
	"[set_variable]\nname=log\nvalue=\"$log||capture $x1,$y1\"\n[/set_variable]\n[/event]\n";

// x1 and y1 are the event's hex, passed to run. A log of just "recruit" is a marker, not expected
// text: it selects the looser checks in the loop, and the board text is then ignored.
struct unit_case
{
	const char* what;
	std::string body;
	int x1, y1;
	std::string board;
	std::string arden;
	std::string brisk;
	std::string log;
};

TEST(unit_actions, each_action_leaves_the_units_and_recall_lists)
{
	// A kill without a position also reaches the recall lists: side=1 removes Aldo, Bree and Dace,
	// leaving Cato. Adding x or y limits it to the map. A recall that fails for want of a leader
	// must leave the list in its old order, so Aldo stays in front of Bree.
	const std::vector<unit_case> cases = {
		{"unit on a free hex", "[unit]\ntype=Vell Slinger\nside=2\ndescription=Neve\nx=7\ny=3\n[/unit]\n", 0, 0,
			"Tarrow@2,2 Hollis@2,5 Quill@2,7 Fenn@4,4 Neve@7,3 Morrow@8,7", "Aldo,Bree", "Cato,Dace", ""},
		{"unit on a taken hex lands beside it",
			"[unit]\ntype=Vell Slinger\nside=2\ndescription=Neve\nx=2\ny=2\n[/unit]\n", 0, 0,
			"Neve@2,1 Tarrow@2,2 Hollis@2,5 Quill@2,7 Fenn@4,4 Morrow@8,7", "Aldo,Bree", "Cato,Dace", ""},
		{"unit on a village takes it for its side",
			"[unit]\ntype=Vell Slinger\nside=1\ndescription=Neve\nx=5\ny=5\n[/unit]\n", 0, 0,
			"Tarrow@2,2 Hollis@2,5 Quill@2,7 Fenn@4,4 Neve@5,5 Morrow@8,7", "Aldo,Bree", "Cato,Dace", "|capture 5,5"},
		{"unit without a position goes to the end of its side's recall list",
			"[unit]\ntype=Vell Slinger\nside=2\ndescription=Neve\n[/unit]\n", 0, 0, all_units, "Aldo,Bree",
			"Cato,Dace,Neve", ""},
		{"recall of the lowest side first, firing recruit", "[recall]\ntype=Vell Slinger\nx=3\ny=2\n[/recall]\n", 0, 0,
			"Tarrow@2,2 Hollis@2,5 Quill@2,7 Aldo@3,2 Fenn@4,4 Morrow@8,7", "Bree", "Cato,Dace", "|recruit 3,2 Aldo"},
		{"recall without a position goes beside the leader", "[recall]\ndescription=Cato\n[/recall]\n", 0, 0, "",
			"Aldo,Bree", "Dace", "recruit"},
		{"recall without a leader keeps the unit in its place on the list",
			"[kill]\ndescription=Tarrow\n[/kill]\n[recall]\ndescription=Aldo\n[/recall]\n", 0, 0,
			"Hollis@2,5 Quill@2,7 Fenn@4,4 Morrow@8,7", "Aldo,Bree", "Cato,Dace", ""},
		{"kill in column order; a die handler that moves the unit away saves it",
			"[kill]\nside=1\nfire_event=yes\n[/kill]\n", 0, 0, "Hollis@1,9 Quill@2,7 Morrow@8,7", "", "Cato",
			"|die 2,2 Tarrow|die 2,5 Hollis|die 4,4 Fenn"},
		{"kill with a position never touches recall lists", "[kill]\nside=1\nx=1-10\ny=1-10\n[/kill]\n", 0, 0,
			"Quill@2,7 Morrow@8,7", "Aldo,Bree", "Cato,Dace", ""},
	};
	for(const unit_case& c : cases) {
		SCOPED_TRACE(c.what);
		korvane::test::prefs_sandbox prefs;
		action_board b(logged_events);
		b.run(c.body, c.x1, c.y1);
		if(c.log == "recruit") {
			// Where a unit without a position lands is the recruit rules' choice: beside the leader.
			EXPECT_NE(b.board().find("Cato@"), std::string::npos);
			// The five starting units plus Cato.
			EXPECT_EQ(b.units.size(), 6u);
			// "|recruit " is nine characters long; the coordinates after it are left open.
			EXPECT_EQ(b.var("log").substr(0, 9), "|recruit ");
		} else {
			EXPECT_EQ(b.board(), c.board);
			EXPECT_EQ(b.var("log"), c.log);
		}
		EXPECT_EQ(b.recall("Arden"), c.arden);
		EXPECT_EQ(b.recall("Brisk"), c.brisk);
	}
}

TEST(unit_actions, a_unit_without_a_recall_list_is_dropped)
{
	action_board b("");
	// With neither a current player nor the player entry there is no list to take a unit without a
	// position, so the action must leave the map alone.
	b.teams[1].set_current_player("");
	b.state.players.erase("Brisk");
	b.run("[unit]\ntype=Vell Slinger\nside=2\n[/unit]\n");
	EXPECT_EQ(b.board(), all_units);
}

TEST(unit_actions, an_object_is_used_once_per_id)
{
	korvane::test::prefs_sandbox prefs;
	action_board b("");
	const std::string object = "[object]\nid=sword\nname=Sword\ndescription=Sharp\ncannot_use_message=None here\n"
							   "duration=2\n[effect]\napply_to=hitpoints\nincrease_total=4\n[/effect]\n"
							   "[then]\n[set_variable]\nname=log\nvalue=\"$log||then\"\n[/set_variable]\n[/then]\n"
							   "[else]\n[set_variable]\nname=log\nvalue=\"$log||else\"\n[/set_variable]\n[/else]\n"
							   "[/object]\n";
	const int before = b.units.find(map_location(3, 3))->second.max_hitpoints();
	// No unit stands on 6,6, so [else] runs with the cannot-use text. The id is not used up, and
	// the next run can still give the sword to Fenn.
	b.run(object, 6, 6);
	EXPECT_EQ(b.var("log"), "|else");
	b.run(object, 4, 4);
	b.run(object, 4, 4);
	// The third run adds neither "then" nor "else": a used id skips the whole action, dialog
	// included.
	EXPECT_EQ(b.var("log"), "|else|then");
	// Raised by 4 once, not by 8 for the two runs on this hex.
	EXPECT_EQ(b.units.find(map_location(3, 3))->second.max_hitpoints(), before + 4);
	EXPECT_EQ(b.display.dialogs, (std::vector<std::string>{"Sword|None here||60", "Sword|Sharp||60"}));
	ASSERT_EQ(b.display.selected.size(), 1u);
	EXPECT_EQ(b.display.selected[0], map_location(3, 3));

	// Here the filter picks the unit instead of the event's hex, and silent=yes suppresses the
	// dialog but not [then]. The log goes on from the earlier runs on the same board.
	b.run("[object]\nsilent=yes\n[filter]\ndescription=Quill\n[/filter]\n[then]\n[set_variable]\nname=log\n"
		  "value=\"$log||quiet\"\n[/set_variable]\n[/then]\n[/object]\n");
	EXPECT_EQ(b.var("log"), "|else|then|quiet");
	EXPECT_EQ(b.display.dialogs.size(), 2u);
}

TEST(unit_actions, unstone_clears_the_stoned_state_of_matching_units)
{
	action_board b("");
	for(auto it = b.units.begin(); it != b.units.end(); ++it) {
		it->second.set_state("stoned", "yes");
	}
	b.run("[unstone]\n[filter]\nside=2\n[/filter]\n[/unstone]\n");
	// The filter names side 2, so Tarrow of side 1 stays stoned until the second action, which has
	// no filter.
	EXPECT_TRUE(b.units.find(map_location(1, 1))->second.is_stoned());
	EXPECT_FALSE(b.units.find(map_location(7, 6))->second.is_stoned());
	b.run("[unstone]\n[/unstone]\n");
	EXPECT_FALSE(b.units.find(map_location(1, 1))->second.is_stoned());
}

TEST(unit_actions, killing_with_animation_plays_the_death)
{
	action_board b("");
	// Has to exist before the run, so that it can record the death played there.
	korvane::test::recording_animator animator;
	b.run("[kill]\ndescription=Fenn\nanimate=yes\n[/kill]\n");
	EXPECT_EQ(animator.deaths, std::vector<map_location>{map_location(3, 3)});
	EXPECT_EQ(b.display.scrolled, std::vector<map_location>{map_location(3, 3)});
	EXPECT_EQ(b.at(4, 4), "-");
}

/** The units written out, for comparing two runs. */
config written_units(const action_board& b)
{
	// Each unit is written together with its hex, so two results are equal only if the same units
	// stand in the same places.
	config out;
	for(auto it = b.units.begin(); it != b.units.end(); ++it) {
		config& u = out.add_child("unit");
		it->second.write(u);
		it->first.write(u);
	}
	return out;
}

TEST(unit_actions, a_handler_gives_the_same_units_live_and_replayed)
{
	// The fake move stands between the two units. If it drew random numbers in one run but not in
	// the other, the second unit would come out differently.
	const std::string body = "[unit]\ntype=Vell Spearhand\nside=1\nx=6\ny=2\n[/unit]\n"
							 "[move_unit_fake]\ntype=Vell Outrider\nx=1,5\ny=1,1\n[/move_unit_fake]\n"
							 "[unit]\ntype=Vell Slinger\nside=2\nx=7\ny=9\n[/unit]\n";
	config recorded;
	config live_units;
	{
		// The block ends the live board and its random source before the replay sets up its own.
		action_board live("");
		random_source source;
		source.set_command(&recorded);
		random_source_scope scope(&source);
		live.run(body);
		live_units = written_units(live);
	}
	// Without a recorded draw the comparison below would pass without testing anything.
	ASSERT_GT(recorded.get_children("random").size(), 0u);

	// A copy is replayed, so the original remains for the last check, which fails if the second
	// run adds draws of its own.
	config replayed = recorded;
	action_board again("");
	random_source source;
	source.set_command(&replayed);
	random_source_scope scope(&source);
	again.run(body);
	EXPECT_EQ(written_units(again), live_units);
	EXPECT_EQ(replayed, recorded);
}

} // namespace
