/*
 * Runs the menu handler's saving, moving, undo and end-turn actions on a headless play screen.
 * Each test starts the crossing level, sets up the GUI and calls the handler, then judges the
 * result by what is left behind: files in the saves directory, the count of recorded commands, the
 * unit map or the undo list. The autosave tests also advance the turn counter, because the menu
 * entries are built from the controller's current turn.
 */
#include "commands/menu_handler.hpp"

#include "commands/mouse_handler.hpp"
#include "commands/save_name_dialog.hpp"
#include "display/game_display.hpp"
#include "preferences/general.hpp"
#include "replay/replay.hpp"
#include "sides/savegame.hpp"
#include "support/headless_play.hpp"
#include "support/test_support.hpp"
#include "units/unit.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

using korvane::test::crossing_level;

class menu_handler_test : public korvane::test::headless_play
{
};

TEST_F(menu_handler_test, autosaves_are_named_by_turn_and_the_oldest_beyond_the_maximum_go)
{
	auto& c = start(crossing_level());
	c.init_gui();
	preferences::set_autosavemax(3);
	for(unsigned turn = 1; turn <= 5; ++turn) {
		c.menu().autosave(state.label, turn, level);
	}
	for(unsigned turn = 1; turn <= 5; ++turn) {
		SCOPED_TRACE(turn);
		// With a maximum of 3, writing turn 4 drops turn 1 and writing turn 5 drops turn 2, so 3,
		// 4 and 5 remain.
		EXPECT_EQ(save_game_exists("Crossing-Auto-Save" + std::to_string(turn)), turn >= 3);
	}
	// The menu offers what was written.
	std::vector<std::string> items{"AUTOSAVES"};
	// Four steps take the game from turn 1 to turn 5, the last turn saved above.
	for(int t = 1; t < 5; ++t) {
		ASSERT_TRUE(c.status().next_turn());
	}
	// The AUTOSAVES placeholder is replaced in place by one entry per existing save, newest first.
	c.expand_autosaves(items);
	EXPECT_EQ(items, (std::vector<std::string>{"Back to turn 5", "Back to turn 4", "Back to turn 3"}));
}

TEST_F(menu_handler_test, a_network_games_autosaves_keep_the_one_free_label_its_first_took)
{
	const std::string gz = preferences::compress_saves() ? ".gz" : "";
	// Turns a name as the player sees it into its path on disk; the conversion edits its argument,
	// hence the local copy.
	const auto path_of = [&gz](const std::string& listed) {
		std::string file = listed + gz;
		save_name_to_file(file);
		return get_saves_dir() + "/" + file;
	};
	// A save another run wrote: its file holds only a newline.
	const auto write_elsewhere = [&path_of](const std::string& listed) { std::ofstream(path_of(listed)) << "\n"; };
	// Real saves hold more than a newline, so unchanged content proves that the file was not
	// overwritten.
	const auto written_elsewhere = [&path_of](const std::string& listed) {
		return korvane::test::slurp(path_of(listed)) == "\n";
	};
	// Only turn 3 is taken, yet it rules out the plain label for turns 1 and 2 as well.
	write_elsewhere("Crossing-Auto-Save3");
	state.campaign_type = "multiplayer";
	// A pointer, because a second game is started below and a reference could not be reseated to
	// it.
	auto* c = &start(crossing_level());
	c->init_gui();
	for(unsigned turn = 1; turn <= 4; ++turn) {
		c->menu().autosave(state.label, turn, level);
	}
	// Every turn under the label the first autosave found free, not only the turns the other game missed.
	for(unsigned turn = 1; turn <= 4; ++turn) {
		SCOPED_TRACE(turn);
		EXPECT_TRUE(save_game_exists("Crossing (2)-Auto-Save" + std::to_string(turn)));
		EXPECT_EQ(save_game_exists("Crossing-Auto-Save" + std::to_string(turn)), turn == 3);
	}
	EXPECT_TRUE(written_elsewhere("Crossing-Auto-Save3"));
	// The menu offers the game's own autosaves.
	for(int t = 1; t < 4; ++t) {
		ASSERT_TRUE(c->status().next_turn());
	}
	std::vector<std::string> items{"AUTOSAVES"};
	c->expand_autosaves(items);
	ASSERT_FALSE(c->autosave_names().empty());
	EXPECT_EQ(c->autosave_names().front(), "Crossing (2)-Auto-Save4" + gz);

	// A file another run wrote under the kept label meanwhile is never replaced: the game moves on, and stays.
	write_elsewhere("Crossing (2)-Auto-Save5");
	// Turn 5 is occupied under (2), which forces the move to (3). Turn 6 would be free under (2)
	// but must follow to (3).
	c->menu().autosave(state.label, 5, level);
	c->menu().autosave(state.label, 6, level);
	EXPECT_TRUE(written_elsewhere("Crossing (2)-Auto-Save5"));
	EXPECT_TRUE(save_game_exists("Crossing (3)-Auto-Save5"));
	EXPECT_TRUE(save_game_exists("Crossing (3)-Auto-Save6"));
	EXPECT_FALSE(save_game_exists("Crossing (2)-Auto-Save6"));

	// The next game of this run takes a label of its own rather than the first game's turn 1.
	const std::string first_game_turn_1 = korvane::test::slurp(path_of("Crossing (2)-Auto-Save1"));
	c = &start(crossing_level());
	c->init_gui();
	c->menu().autosave(state.label, 1, level);
	// The plain label, (2) and (3) all have files by now, so (4) is the first free one.
	EXPECT_TRUE(save_game_exists("Crossing (4)-Auto-Save1"));
	EXPECT_EQ(korvane::test::slurp(path_of("Crossing (2)-Auto-Save1")), first_game_turn_1);
}

TEST_F(menu_handler_test, a_game_is_saved_under_the_name_the_player_confirms)
{
	auto& c = start(crossing_level());
	c.init_gui();
	std::string proposed;
	// Stands in for the dialog: it notes the proposed name, writes the player's choice back
	// through the reference and returns 0 to confirm.
	dialogs::save_name_hook() = [&proposed](const std::string& title, const std::string&, const std::string& label,
									std::string& name) {
		EXPECT_EQ(title, "Save Game");
		EXPECT_EQ(label, "Name: ");
		proposed = name;
		name = "Crossing kept";
		return 0;
	};
	c.menu().save_game("", 3);
	// The hook captures a local by reference, so it must not outlive this test.
	dialogs::save_name_hook() = nullptr;
	EXPECT_EQ(proposed, "Crossing Turn 1");
	EXPECT_TRUE(save_game_exists("Crossing kept"));
	config saved;
	// Reading takes the file name, with underscores for spaces and any suffix, while the existence
	// check above takes the listed name.
	read_save_file(preferences::compress_saves() ? "Crossing_kept.gz" : "Crossing_kept", saved);
	ASSERT_NE(saved.child("snapshot"), nullptr);
	EXPECT_EQ(saved.child("snapshot")->get_children("side").size(), 2u);
}

TEST_F(menu_handler_test, a_unit_is_moved_through_the_checked_command_path)
{
	auto& c = start(crossing_level());
	c.init_gui();
	c.set_player_number(1);
	// Sides are counted from 0 here but from 1 in the call before.
	c.init_side(0);
	const map_location leader = c.map().starting_position(1);
	const map_location next_to(leader.x + 1, leader.y + 1);
	ASSERT_EQ(c.units().count(next_to), 0u);
	const unsigned before = recorder.command_count();
	// Another side's unit is refused and stays.
	const map_location other = c.map().starting_position(2);
	// The return value is where the unit ends up, so a refusal gives back its own hex and records
	// no command.
	EXPECT_EQ(c.menu().move_unit_to_loc(c.units().find(other), map_location(other.x - 1, other.y), false, 1, c.mouse()),
		other);
	EXPECT_EQ(recorder.command_count(), before);
	EXPECT_EQ(c.menu().move_unit_to_loc(c.units().find(leader), next_to, false, 1, c.mouse()), next_to);
	EXPECT_EQ(c.units().count(next_to), 1u);
	EXPECT_EQ(recorder.command_count(), before + 1);
	// Nothing to move.
	EXPECT_FALSE(c.menu().move_unit_to_loc(c.units().end(), next_to, false, 1, c.mouse()).valid());
}

TEST_F(menu_handler_test, emptying_the_undo_queue)
{
	auto& c = start(crossing_level());
	c.init_gui();
	// One entry with an empty route is enough to make the clearing observable.
	c.undos().push_back(undo_entry({}, 0, 0, map_location(), -1, c.units().begin()->second));
	c.menu().clear_undo_stack(1);
	EXPECT_TRUE(c.undos().empty());
	EXPECT_TRUE(c.menu().end_turn(1));
}

} // namespace
