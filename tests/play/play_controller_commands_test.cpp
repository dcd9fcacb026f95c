/*
 * Drives a play controller without a real window to check which commands it allows and how it
 * builds and runs menus. A test starts a level, sets the side in turn, the pointer or selection
 * and the undo lists, then asks the controller. menu_entries() replaces placeholders such as "kvl"
 * and "AUTOSAVES" with real entries and fills tables indexed by menu position;
 * can_execute_command(), menu_item_image() and execute_command() then take that position. Building
 * the menu therefore has to come before using an index from it.
 */
#include "play/play_controller.hpp"

#include "base/filesystem.hpp"
#include "display/game_display.hpp"
#include "preferences/general.hpp"
#include "preferences/preferences.hpp"
#include "replay/replay.hpp"
#include "rules/command_disabler.hpp"
#include "sides/game_error.hpp"
#include "sides/game_state.hpp"
#include "sides/savegame.hpp"
#include "support/headless_play.hpp"
#include "units/unit.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

using hotkey::HOTKEY_COMMAND;
using korvane::test::crossing_level;
using korvane::test::play_fixture;

class play_controller_commands : public korvane::test::headless_play
{
protected:
	/** The crossing with the fixture's menu items, set up and its prestart fired. */
	korvane::test::headless_controller& with_menu_items()
	{
		// The menu items are appended before start() so that they are part of the level it loads.
		// The prestart event comes last, once the display exists.
		config lvl = crossing_level();
		lvl.append(play_fixture("menu_items.cfg"));
		auto& c = start(lvl);
		c.init_gui();
		c.fire_prestart_event(true);
		return c;
	}

	/** An empty save file named as the game saves @a name. */
	void write_save(std::string name)
	{
		// Save names carry ".gz" when compression is on, so the file must too:
		// "Crossing-Auto-Save1" becomes "Crossing-Auto-Save1.gz". The parameter is a copy, so the
		// caller's name is unaffected.
		if(preferences::compress_saves()) {
			name += ".gz";
		}
		save_name_to_file(name);
		std::ofstream(get_saves_dir() + "/" + name) << "\n";
	}

	/** The unit of @a side nearest the top-left, as a player would click it. */
	map_location a_unit_of(int side)
	{
		// The first match in the map's own order is returned. A side without units gives a default
		// map_location, so callers must ask for a side that has one.
		for(auto it = controller->units().begin(); it != controller->units().end(); ++it) {
			if(it->second.side() == side) {
				return it->first;
			}
		}
		return map_location();
	}

	/** The pointer moves onto @a hex. */
	static void hover(play_controller& c, const map_location& hex)
	{
		c.gui().draw(true, true);
		SDL_MouseMotionEvent motion{};
		motion.type = SDL_MOUSEMOTION;
		// The offset of 36 moves the point from the hex's drawn corner into the hex, so that the
		// mouse code maps it back to the same hex.
		motion.x = static_cast<Uint16>(c.gui().get_location_x(hex) + 36);
		motion.y = static_cast<Uint16>(c.gui().get_location_y(hex) + 36);
		c.mouse().mouse_motion_event(motion, false);
		// ASSERT_EQ can only be used in a function returning void, which is why the helper returns
		// nothing.
		ASSERT_EQ(c.mouse().get_last_hex(), hex);
	}

	// The tests look only at whether entries exist and how many there are, so the other fields get
	// neutral values.
	static undo_entry an_undo_entry(const unit& u) { return undo_entry({}, 0, 0, map_location(), -1, u); }
};

TEST_F(play_controller_commands, no_side_in_turn_stops_the_program_in_every_build)
{
	auto& c = start(crossing_level());
	c.init_gui();
	// EXPECT_DEATH matches this as a regular expression. It stops before the parentheses of
	// size(), which would be read as a group and not as text.
	const char* stop = "play_controller.cpp: Assertion failed: player_number_ > 0 && player_number_ <= teams_.size";
	// These are the values just outside the valid range 1 to teams().size(); with two teams they
	// would be 0 and 3.
	for(const unsigned n : {0u, static_cast<unsigned>(c.teams().size()) + 1}) {
		c.set_player_number(n);
		// The statement dies in a child process, so the controller here survives and the following
		// checks can use it.
		EXPECT_DEATH(c.current_team(), stop) << n;
		// The cast selects the const overload, which has to make the same check.
		EXPECT_DEATH(static_cast<const play_controller&>(c).current_team(), stop) << n;
		EXPECT_DEATH(c.finish_side_turn(), stop) << n;
	}
}

TEST_F(play_controller_commands, what_can_run_now)
{
	auto& c = start(crossing_level());
	c.init_gui();
	c.set_player_number(1);
	const unit& someone = c.units().begin()->second;

	// linger, undo_entries and disabled are the conditions set up before the question is asked.
	// For example, undo with an entry present but commands disabled is expected to be refused.
	struct row
	{
		HOTKEY_COMMAND command;
		bool linger;
		bool undo_entries;
		bool disabled;
		bool expected;
	};
	const row rows[] = {
		// Always.
		{hotkey::HOTKEY_CYCLE, true, false, true, true},
		{hotkey::HOTKEY_QUIT, false, false, true, true},
		{hotkey::HOTKEY_SAVEMAP, false, false, true, true},
		{hotkey::HOTKEY_USER_COMMAND, false, false, true, true},
		{hotkey::HOTKEY_CLEARMESSAGES, false, false, false, true},
		// Undo and redo: not lingering, something to undo, commands not disabled.
		{hotkey::HOTKEY_UNDO, false, true, false, true},
		{hotkey::HOTKEY_UNDO, true, true, false, false},
		{hotkey::HOTKEY_UNDO, false, false, false, false},
		{hotkey::HOTKEY_UNDO, false, true, true, false},
		{hotkey::HOTKEY_REDO, false, true, false, true},
		{hotkey::HOTKEY_REDO, true, true, false, false},
		// Saving waits for a running command.
		{hotkey::HOTKEY_SAVE, true, false, false, true},
		{hotkey::HOTKEY_SAVEREPLAY, false, false, true, false},
		// No network connection: loading yes, the chat log no.
		{hotkey::HOTKEY_LOAD, false, false, false, true},
		{hotkey::HOTKEY_CHATLOG, false, false, false, false},
		// No fog and no shroud: every enemy is seen, unless lingering.
		{hotkey::HOTKEY_SHOWENEMYMOVES, false, false, false, true},
		{hotkey::HOTKEY_BESTENEMYMOVES, true, false, false, false},
		// Nothing hovered or selected.
		{hotkey::HOTKEY_DESCRIBEUNIT, false, false, false, false},
		{hotkey::HOTKEY_RENAMEUNIT, false, false, false, false},
		// The derived controllers' own.
		{hotkey::HOTKEY_ENDTURN, false, false, false, false},
		{hotkey::HOTKEY_RECRUIT, false, false, false, false},
		{hotkey::HOTKEY_PLAYREPLAY, false, false, false, false},
		{hotkey::HOTKEY_NULL, false, false, false, false},
	};
	for(const row& r : rows) {
		SCOPED_TRACE(hotkey::get_hotkey(r.command).get_command() + (r.linger ? " lingering" : "")
					 + (r.undo_entries ? " with undo entries" : "") + (r.disabled ? " disabled" : ""));
		// The conditions are set afresh for each row, so no row depends on the one before it and
		// rows can be added or moved freely.
		c.set_linger(r.linger);
		c.undos().clear();
		c.redos().clear();
		if(r.undo_entries) {
			c.undos().push_back(an_undo_entry(someone));
			c.redos().push_back(an_undo_entry(someone));
		}
		// Its destructor runs at the end of the iteration, so disabling commands in one row does
		// not reach the next.
		std::unique_ptr<command_disabler> disabler;
		if(r.disabled) {
			disabler = std::make_unique<command_disabler>();
		}
		// An index of -1 stands for no menu position, so the answer depends on the command alone.
		EXPECT_EQ(c.can_execute_command(r.command, -1), r.expected);
	}
	c.set_linger(false);
	// The check mark is the reverse of the team's setting: updates on means unchecked, updates off
	// means checked.
	EXPECT_EQ(c.get_action_state(hotkey::HOTKEY_DELAYSHROUD), hotkey::UNCHECKED);
	c.current_team().set_auto_shroud_updates(false);
	EXPECT_EQ(c.get_action_state(hotkey::HOTKEY_DELAYSHROUD), hotkey::CHECKED);
	EXPECT_EQ(c.get_action_state(hotkey::HOTKEY_TOGGLEGRID), hotkey::STATELESS);
}

TEST_F(play_controller_commands, describing_and_renaming_need_a_unit_under_the_mouse)
{
	auto& c = start(crossing_level());
	c.init_gui();
	const map_location own = a_unit_of(1);
	const map_location other = a_unit_of(2);
	c.mouse().set_team(1);
	SDL_MouseButtonEvent click{};
	click.type = SDL_MOUSEBUTTONDOWN;
	click.button = SDL_BUTTON_LEFT;
	click.x = static_cast<Uint16>(c.gui().get_location_x(own) + 36);
	click.y = static_cast<Uint16>(c.gui().get_location_y(own) + 36);
	c.mouse().mouse_press(click, false);
	// This confirms that the click landed on the intended hex; without it, a wrong position could
	// look like a wrong permission.
	ASSERT_EQ(c.mouse().get_selected_hex(), own);
	EXPECT_TRUE(c.can_execute_command(hotkey::HOTKEY_DESCRIBEUNIT));
	EXPECT_TRUE(c.can_execute_command(hotkey::HOTKEY_RENAMEUNIT));
	// Another side's unit can be described, not renamed.
	click.x = static_cast<Uint16>(c.gui().get_location_x(other) + 36);
	click.y = static_cast<Uint16>(c.gui().get_location_y(other) + 36);
	c.mouse().mouse_press(click, false);
	ASSERT_EQ(c.mouse().get_selected_hex(), other);
	EXPECT_TRUE(c.can_execute_command(hotkey::HOTKEY_DESCRIBEUNIT));
	EXPECT_FALSE(c.can_execute_command(hotkey::HOTKEY_RENAMEUNIT));
}

TEST_F(play_controller_commands, scenario_items_show_in_context_menus_of_the_side_in_turn_seven_at_most)
{
	auto& c = with_menu_items();
	c.set_player_number(1);
	// "kvl" is replaced in place, so the entries around it keep their order: one before, seven
	// items, one after.
	const std::vector<std::string> expected{"cycle", "Item 1 ", "Item 2 ", "Item 3 ", "Item 4 ", "Item 5 ", "Item 6 ",
		"Item 7 ", "undo"};
	// "undo" is offered only when there is something to undo, so the list needs an entry for it to
	// appear.
	c.undos().push_back(an_undo_entry(c.units().begin()->second));
	EXPECT_EQ(c.menu_entries({"cycle", "kvl", "undo"}, true), expected);
	// Slots follow menu positions up to the last item: slot 0 is null for "cycle", slots 1 to 7
	// hold the items, and "undo" at position 8 has no slot.
	ASSERT_EQ(c.kvl_commands().size(), 8u);
	EXPECT_EQ(c.kvl_commands()[0], nullptr);
	EXPECT_EQ(c.kvl_commands()[1]->event_name, "menu item a1");
	EXPECT_EQ(c.menu_item_image(hotkey::HOTKEY_NULL, 1), "items/a1.png");
	// An item without an image of its own gets the default one, while position 0 is not a scenario
	// item and gets none.
	EXPECT_EQ(c.menu_item_image(hotkey::HOTKEY_NULL, 2), "buttons/KVL-custom.png");
	EXPECT_EQ(c.menu_item_image(hotkey::HOTKEY_NULL, 0), "");
	EXPECT_TRUE(c.can_execute_command(hotkey::HOTKEY_NULL, 3));
	EXPECT_FALSE(c.can_execute_command(hotkey::HOTKEY_NULL, 0));
	// The scenario variable counts columns from 1 while map_location counts from 0, so a hex with
	// x 5 gives "6".
	EXPECT_EQ(state.get_variable_const("x1").str(), std::to_string(c.mouse().get_last_hex().x + 1));

	// A theme menu, another side's turn, or disabled commands: no items.
	EXPECT_EQ(c.menu_entries({"cycle", "kvl"}, false), std::vector<std::string>{"cycle"});
	c.set_player_number(2);
	EXPECT_EQ(c.menu_entries({"cycle", "kvl"}, true), std::vector<std::string>{"cycle"});
	c.set_player_number(1);
	{
		command_disabler busy;
		// "cycle" stays because it can run even while commands are disabled; the items cannot.
		EXPECT_EQ(c.menu_entries({"kvl", "cycle"}, true), std::vector<std::string>{"cycle"});
	}

	// With a selected hex the item that needs one comes first; a true condition adds its item.
	state.last_selected = a_unit_of(1);
	state.set_variable("allow", "yes");
	const std::vector<std::string> entries = c.menu_entries({"kvl"}, true);
	// The limit of seven still holds, so the two entries that now come first push later numbered
	// items out of the menu.
	ASSERT_EQ(entries.size(), 7u);
	EXPECT_EQ(entries[0], "Act on the selection ");
	EXPECT_EQ(entries[1], "When allowed ");
	EXPECT_EQ(entries[2], "Item 1 ");

	// The item of one hex shows on that hex only.
	state.set_variable("allow", "no");
	// Clearing the selection and the condition removes the two entries that would otherwise come
	// before the one tied to the hex.
	state.last_selected = map_location();
	hover(c, map_location(6, 4));
	EXPECT_EQ(c.menu_entries({"kvl"}, true).front(), "On the ford ");
}

TEST_F(play_controller_commands, autosave_entries_after_scenario_items_keep_their_names)
{
	auto& c = with_menu_items();
	c.set_player_number(1);
	ASSERT_TRUE(c.status().next_turn());
	write_save("Crossing-Auto-Save1");
	write_save("Crossing-Auto-Save2");
	const std::vector<std::string> entries = c.menu_entries({"kvl", "cycle", "AUTOSAVES"}, true);
	// Seven items, "cycle" and two autosaves make ten, so the limit of seven applies to the
	// scenario items and not to the whole menu.
	ASSERT_EQ(entries.size(), 10u);
	EXPECT_EQ(entries[7], "cycle");
	EXPECT_EQ(entries[8], "Back to turn 2");
	const std::string gz = preferences::compress_saves() ? ".gz" : "";
	// This table is indexed by menu position too. Positions 0 to 7 are padded with empty names, so
	// position 8, "Back to turn 2", finds its save without any offset.
	ASSERT_EQ(c.autosave_names().size(), 10u);
	EXPECT_EQ(c.autosave_names()[0], "");
	EXPECT_EQ(c.autosave_names()[7], "");
	EXPECT_EQ(c.autosave_names()[8], "Crossing-Auto-Save2" + gz);
	EXPECT_EQ(c.autosave_names()[9], "Crossing-Auto-Save1" + gz);
	// The item table ends at the last scenario item, position 6; the later positions have no slot
	// in it.
	EXPECT_EQ(c.kvl_commands().size(), 7u);
}

TEST_F(play_controller_commands, choosing_an_item_records_and_fires_it_and_empties_undo_after_a_handler)
{
	auto& c = with_menu_items();
	c.set_player_number(1);
	state.last_selected = a_unit_of(1);
	c.undos().push_back(an_undo_entry(c.units().begin()->second));
	// This call fills the table that execute_command() reads, so the positions 0 and 2 used below
	// are those of this list.
	const std::vector<std::string> entries = c.menu_entries({"kvl"}, true);
	ASSERT_EQ(entries[0], "Act on the selection ");
	ASSERT_EQ(entries[2], "Item 2 ");

	// "Item 2" has no command: nothing runs, the undo queue stays.
	const unsigned before = recorder.command_count();
	EXPECT_TRUE(c.execute_command(hotkey::HOTKEY_NULL, 2));
	EXPECT_EQ(c.undos().size(), 1u);
	// The choice is recorded even though the item has no command, so a replay contains it too.
	EXPECT_EQ(recorder.command_count(), before + 1);

	// The selection item: "select" at the selected hex first, then its event; it runs and undo is emptied.
	EXPECT_TRUE(c.execute_command(hotkey::HOTKEY_NULL, 0));
	EXPECT_EQ(state.get_variable_const("chosen").str(), "0_select");
	EXPECT_TRUE(c.undos().empty());
	// One command came from "Item 2" and two from the selection item: its "select" event and then
	// its own.
	ASSERT_EQ(recorder.command_count(), before + 3);
	const config::child_list& all = recorder.command_list();
	// The last two records are read from the end, in the order they were fired: select first, the
	// item's event after it.
	const config* select = all[all.size() - 2]->child("fire_event");
	const config* own = all.back()->child("fire_event");
	ASSERT_NE(select, nullptr);
	ASSERT_NE(own, nullptr);
	EXPECT_EQ((*select)["raise"].str(), "select");
	EXPECT_EQ((*own)["raise"].str(), "menu item 0_select");
}

TEST_F(play_controller_commands, context_menus_offer_recruiting_only_on_the_leaders_castle)
{
	auto& c = start(crossing_level());
	c.init_gui();
	c.set_player_number(1);
	// These commands are normally refused by this controller. Allowing them here leaves the castle
	// rule as the only thing that can remove them from the menu.
	c.also_allowed = {hotkey::HOTKEY_RECRUIT, hotkey::HOTKEY_REPEATRECRUIT, hotkey::HOTKEY_RECALL};
	const std::vector<std::string> items{"recruit", "cycle", "repeatrecruit", "recall"};
	const auto hover = [&](const map_location& hex) {
		SDL_MouseMotionEvent motion{};
		motion.type = SDL_MOUSEMOTION;
		motion.x = static_cast<Uint16>(c.gui().get_location_x(hex) + 36);
		motion.y = static_cast<Uint16>(c.gui().get_location_y(hex) + 36);
		c.mouse().mouse_motion_event(motion, false);
		ASSERT_EQ(c.mouse().get_last_hex(), hex);
	};
	const map_location keep = c.map().starting_position(1);
	map_location castle;
	map_location grass;
	// The whole map is scanned and the last match wins. castle must touch the keep without being
	// one; grass is a hex two steps away that is not castle.
	for(int x = 0; x < c.map().width(); ++x) {
		for(int y = 0; y < c.map().height(); ++y) {
			const map_location h(x, y);
			if(c.map().is_castle(h) && !c.map().is_keep(h) && hex_distance(h, keep) == 1) {
				castle = h;
			} else if(!c.map().is_castle(h) && hex_distance(h, keep) == 2) {
				grass = h;
			}
		}
	}
	ASSERT_TRUE(castle.valid());
	hover(castle);
	EXPECT_EQ(c.menu_entries(items, true), items);
	hover(grass);
	EXPECT_EQ(c.menu_entries(items, true), std::vector<std::string>{"cycle"});
	// A theme menu only asks whether the command is available.
	EXPECT_EQ(c.menu_entries(items, false), items);
	// Without a leader, no castle counts.
	hover(castle);
	// The leader stands on the starting position. The pointer is already back on the castle, so
	// his absence is the only difference from the first check.
	c.units().erase(keep);
	EXPECT_EQ(c.menu_entries(items, true), std::vector<std::string>{"cycle"});
}

TEST_F(play_controller_commands, autosave_entries_go_back_to_earlier_turns)
{
	auto& c = start(crossing_level());
	// Eleven steps lead from turn 1 to turn 12.
	for(int turn = 1; turn < 12; ++turn) {
		ASSERT_TRUE(c.status().next_turn());
	}
	ASSERT_EQ(c.status().turn(), 12u);
	for(int turn = 1; turn <= 12; ++turn) {
		write_save("Crossing-Auto-Save" + std::to_string(turn));
	}
	const std::string gz = preferences::compress_saves() ? ".gz" : "";
	std::vector<std::string> items{"save", "AUTOSAVES", "load"};
	// Twelve saves are thinned to five: 12, 11, 8, 4 and 1. They take the place of the placeholder
	// at position 1, which moves "load" from position 2 to 6.
	c.expand_autosaves(items);
	EXPECT_EQ(items, (std::vector<std::string>{"save", "Back to turn 12", "Back to turn 11", "Back to turn 8",
						 "Back to turn 4", "Back to start", "load"}));
	// Position 0 belongs to "save" and gets an empty name; "load" comes after the last autosave
	// and gets no slot.
	EXPECT_EQ(c.autosave_names(),
		(std::vector<std::string>{"", "Crossing-Auto-Save12" + gz, "Crossing-Auto-Save11" + gz,
			"Crossing-Auto-Save8" + gz, "Crossing-Auto-Save4" + gz, "Crossing-Auto-Save1" + gz}));
	EXPECT_TRUE(c.can_execute_command(hotkey::HOTKEY_NULL, 1));
	EXPECT_FALSE(c.can_execute_command(hotkey::HOTKEY_NULL, 0));
	try {
		// Position 3 is "Back to turn 8". Loading is requested by throwing, so control must not
		// reach the next line.
		c.execute_command(hotkey::HOTKEY_NULL, 3);
		ADD_FAILURE() << "no load request";
	} catch(const game::load_game_exception& e) {
		EXPECT_EQ(e.game, "Crossing-Auto-Save8" + gz);
		EXPECT_FALSE(e.show_replay);
	}
}

TEST_F(play_controller_commands, few_or_missing_autosaves_leave_gaps_not_empty_entries)
{
	auto& c = start(crossing_level());
	for(int turn = 1; turn < 5; ++turn) {
		ASSERT_TRUE(c.status().next_turn());
	}
	// The game is at turn 5 but has no saves for turns 4 and 5. Missing files are skipped, so turn
	// 3 becomes the first entry.
	for(int turn : {1, 2, 3}) {
		write_save("Crossing-Auto-Save" + std::to_string(turn));
	}
	std::vector<std::string> items{"AUTOSAVES", "AUTOSAVES"};
	c.expand_autosaves(items);
	// Only the first placeholder is expanded; the second is left in the list as it was.
	EXPECT_EQ(items, (std::vector<std::string>{"Back to turn 3", "Back to turn 2", "Back to start", "AUTOSAVES"}));
	EXPECT_EQ(c.autosave_names().size(), 3u);
	// Through the menu, the AUTOSAVES entry counts as "load".
	EXPECT_EQ(c.menu_entries({"AUTOSAVES"}, false),
		(std::vector<std::string>{"Back to turn 3", "Back to turn 2", "Back to start"}));
}

TEST_F(play_controller_commands, thinning_keeps_the_latest_two_two_from_the_middle_and_the_oldest)
{
	struct row
	{
		std::vector<std::string> in;
		std::vector<std::string> out;
	};
	// Five entries or fewer stay as they are. In the longer rows the first two and the last are
	// kept, plus those at one third and two thirds of the length: indexes 2 and 4 of 6, indexes 4
	// and 8 of 12.
	const row rows[] = {
		{{}, {}},
		{{"a", "b", "c", "d", "e"}, {"a", "b", "c", "d", "e"}},
		{{"a", "b", "c", "d", "e", "f"}, {"a", "b", "c", "e", "f"}},
		{{"12", "11", "10", "9", "8", "7", "6", "5", "4", "3", "2", "1"}, {"12", "11", "8", "4", "1"}},
	};
	for(const row& r : rows) {
		// The function thins the list in place, so it works on a copy and the table stays
		// constant.
		std::vector<std::string> items = r.in;
		play_controller::thin_autosave_entries(items);
		EXPECT_EQ(items, r.out);
	}
}

} // namespace
