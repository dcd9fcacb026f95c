// The load dialog: its rows and dates, the filter box, deleting under a
// filter and the delete question, sorting, the preview pane over good and
// damaged saves, and the dialog itself answered by keys, its buttons standing
// still.

#include "commands/load_game_dialog.hpp"

#include "base/filesystem.hpp"
#include "base/log.hpp"
#include "commands/menu_handler.hpp"
#include "map/map.hpp"
#include "preferences/general.hpp"
#include "serialization/string_utils.hpp"
#include "sides/game_error.hpp"
#include "sides/savegame.hpp"
#include "support/command_play.hpp"
#include "support/fixture_saves.hpp"
#include "support/pushed_input.hpp"
#include "support/scopes.hpp"

#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

using korvane::test::command_level;
using korvane::test::command_unit_data;

std::tuple<int, int, int, int> rect_tuple(const SDL_Rect& r)
{
	return {r.x, r.y, r.w, r.h};
}

/** @a year (since 1900), @a month (0-based), @a day at @a hour:@a minute, local time. */
std::time_t local_time(int year, int month, int day, int hour, int minute)
{
	std::tm tm{};
	tm.tm_year = year;
	tm.tm_mon = month;
	tm.tm_mday = day;
	tm.tm_hour = hour;
	tm.tm_min = minute;
	tm.tm_isdst = -1;
	return std::mktime(&tm);
}

class load_game_dialog_test : public korvane::test::command_play
{
protected:
	void SetUp() override
	{
		command_play::SetUp();
		start_commands(command_level(6, 6, {}));
		preferences::set_ask_delete_saves(false);
	}
	void TearDown() override
	{
		dialog.reset();
		command_play::TearDown();
	}

	/** The fixture's saves, the saves list and the summaries the dialog would hold. */
	void install()
	{
		korvane::test::install_fixture_saves(std::time(nullptr));
		games = get_saves_list();
		summaries.clear();
		for(const save_info& g : games) {
			summaries.push_back(&save_index_summary(g.name));
		}
	}
	/** The position of @a name in the saves list. */
	int position(const std::string& name) const
	{
		for(std::size_t i = 0; i < games.size(); ++i) {
			if(games[i].name == name) {
				return static_cast<int>(i);
			}
		}
		return -1;
	}
	/** The dialog's menu after the filter set @a text. */
	std::vector<std::string> filtered(const std::string& wanted)
	{
		filter->set_text(wanted);
		std::vector<std::string> names;
		for(int s = 0; filter->get_save_index(s) >= 0; ++s) {
			names.push_back(games[static_cast<std::size_t>(filter->get_save_index(s))].name);
		}
		return names;
	}
	/** A dialog that is never shown, with the filter box over the fixture's rows. */
	void build_filter()
	{
		dialog = std::make_unique<gui::dialog>(gui(), "Load Game", "", gui::dialog::OK_CANCEL);
		filter = new dialogs::load_game_filter_textbox(gui().video(),
			dialogs::load_game_rows(games, std::time(nullptr)), *dialog);
		dialog->set_textbox(filter);
		filter->set_text("");
	}

	using steps = std::vector<std::function<void()>>;
	/** A step that ticks "Don't ask me again!" in the delete question, found where a like dialog puts it. */
	std::function<void()> tick_the_question_box()
	{
		gui::dialog mirror(gui(), "", "Do you really want to delete this game?", gui::dialog::YES_NO);
		mirror.add_option("Don't ask me again!", false);
		const gui::dialog::dimension_measurements dim = mirror.layout();
		gui::dialog_button* box = mirror.button_pool().back().first;
		const auto [x, y] = dim.buttons.at(box);
		const SDL_Rect r{static_cast<Sint16>(x), static_cast<Sint16>(y), static_cast<Uint16>(box->width()),
			static_cast<Uint16>(box->height())};
		return [r] { korvane::test::push_click(r); };
	}
	struct load_layout
	{
		SDL_Rect interior;
		SDL_Rect delete_button;
	};
	/** The load dialog built as load_game_dialog builds it over the current saves, laid out but not shown. */
	load_layout lay_out_load_dialog()
	{
		gui::dialog d(gui(), "Load Game", "Choose the game to load", gui::dialog::OK_CANCEL);
		auto* box =
			new dialogs::load_game_filter_textbox(gui().video(), dialogs::load_game_rows(games, std::time(nullptr)), d);
		d.set_textbox(box);
		config game_config = command_unit_data().cfg;
		gamemap map(game_config, "");
		dialogs::save_preview_pane pane(gui().video(), game_config, &map, command_unit_data().data, games, summaries,
			*box);
		d.add_pane(&pane);
		dialogs::delete_save action(gui(), *box, games, summaries);
		d.add_button(gui::dialog::dialog_button_info(&action, "Delete Save"));
		box->set_text("");
		const gui::dialog::dimension_measurements dim = d.layout();
		gui::dialog_button* b = d.button_pool().back().first;
		const auto [x, y] = dim.buttons.at(b);
		return {dim.interior, SDL_Rect{static_cast<Sint16>(x), static_cast<Sint16>(y), static_cast<Uint16>(b->width()),
								  static_cast<Uint16>(b->height())}};
	}

	save_index_scope index;
	std::vector<save_info> games;
	std::vector<config*> summaries;
	std::unique_ptr<gui::dialog> dialog;
	dialogs::load_game_filter_textbox* filter = nullptr;
};

TEST_F(load_game_dialog_test, the_date_column_by_how_long_ago_the_save_was_written)
{
	// Friday, the 25th of December 2026, a quarter past three in the afternoon.
	const std::time_t now = local_time(126, 11, 25, 15, 15);
	struct date_case
	{
		std::time_t written;
		const char* text;
	};
	const std::vector<date_case> cases = {
		{local_time(126, 11, 25, 9, 5), "09:05"},
		{local_time(126, 11, 22, 10, 0), "Tuesday, 10:00"},
		{local_time(126, 11, 20, 23, 59), "Sunday, 23:59"},
		{local_time(126, 11, 19, 12, 0), "Dec 19"},
		{local_time(126, 11, 26, 8, 0), "Dec 26"},
		{local_time(126, 0, 1, 0, 0), "Jan 01"},
		{local_time(125, 11, 24, 12, 0), "Dec 24 25"},
	};
	for(const date_case& c : cases) {
		EXPECT_EQ(dialogs::format_save_time(c.written, now), c.text);
	}
}

TEST_F(load_game_dialog_test, rows_are_the_heading_then_each_save_cut_to_forty_characters)
{
	std::string long_name;
	for(int i = 0; i < 45; ++i) {
		long_name += "\xc3\xa4"; // two bytes, one character
	}
	const std::time_t now = local_time(126, 11, 25, 15, 15);
	const std::vector<std::string> rows =
		dialogs::load_game_rows({save_info(long_name, static_cast<int>(now - 60))}, now);
	ASSERT_EQ(rows.size(), 2u);
	EXPECT_EQ(rows[0], "\x02Name=Date");
	EXPECT_EQ(rows[1], long_name.substr(0, 80) + "=15:14");

	// A compressed save is listed under the name it was given.
	const std::vector<std::string> compressed = dialogs::load_game_rows(
		{save_info("Ford-Auto-Save2.gz", static_cast<int>(now - 60)), save_info(".gz", static_cast<int>(now - 60))},
		now);
	ASSERT_EQ(compressed.size(), 3u);
	EXPECT_EQ(compressed[1], "Ford-Auto-Save2=15:14");
	EXPECT_EQ(compressed[2], ".gz=15:14");
}

TEST_F(load_game_dialog_test, the_filter_keeps_rows_holding_the_text_in_any_case_and_always_the_heading)
{
	install();
	build_filter();
	EXPECT_EQ(dialog->get_menu().number_of_items(), games.size());
	EXPECT_EQ(filtered("SALTMARSH OATH"),
		(std::vector<std::string>{"Saltmarsh Oath-Auto-Save4", "Saltmarsh Oath-Auto-Save3"}));
	EXPECT_EQ(filter->filtered_items().front(), "\x02Name=Date");
	EXPECT_EQ(dialog->get_menu().number_of_items(), 2u);
	EXPECT_TRUE(filtered("no such save").empty());
	EXPECT_EQ(filter->get_save_index(0), -1);
	EXPECT_EQ(filtered("").size(), games.size());

	// Typed keys refilter too.
	filter->set_location(10, 10);
	filter->set_focus(true);
	for(char c : std::string("eMb")) {
		filter->handle_event(char_key(c));
	}
	EXPECT_EQ(filter->text(), "eMb");
	ASSERT_EQ(filter->get_save_index(0), position("Ember Road-Auto-Save2"));
	EXPECT_EQ(filter->get_save_index(1), -1);
}

TEST_F(load_game_dialog_test, sorting_by_name_is_alphabetical_and_by_date_the_saves_order)
{
	install();
	build_filter();
	gui::menu& menu = dialog->get_menu();
	menu.sort_by(0);
	std::vector<std::string> names;
	for(unsigned pos = 0; pos < menu.number_of_items(); ++pos) {
		names.push_back(menu.item_at_position(pos).fields[0]);
	}
	EXPECT_TRUE(std::is_sorted(names.begin(), names.end())) << names.front();
	menu.sort_by(1);
	for(unsigned pos = 0; pos < menu.number_of_items(); ++pos) {
		EXPECT_EQ(menu.item_at_position(pos).id, pos);
	}
}

TEST_F(load_game_dialog_test, deleting_under_a_filter_removes_that_save_and_keeps_the_others_on_theirs)
{
	install();
	build_filter();
	dialogs::delete_save remove(gui(), *filter, games, summaries);
	EXPECT_EQ(filtered("auto-save"),
		(std::vector<std::string>{"Saltmarsh Oath-Auto-Save4", "Saltmarsh Oath-Auto-Save3", "Ember Road-Auto-Save2"}));
	EXPECT_EQ(remove.button_pressed(7), -2);
	EXPECT_EQ(remove.button_pressed(1), -4);
	EXPECT_FALSE(file_exists(korvane::test::save_path("Saltmarsh Oath-Auto-Save3")));
	EXPECT_TRUE(file_exists(korvane::test::save_path("Saltmarsh Oath-Auto-Save4")));
	EXPECT_EQ(games.size(), summaries.size());
	EXPECT_EQ(position("Saltmarsh Oath-Auto-Save3"), -1);
	// The rows left still stand for their own saves, and a new filter does not bring the row back.
	EXPECT_EQ(games[static_cast<std::size_t>(filter->get_save_index(1))].name, "Ember Road-Auto-Save2");
	EXPECT_EQ((*summaries[static_cast<std::size_t>(filter->get_save_index(1))])["save"].str(), "Ember Road-Auto-Save2");
	EXPECT_EQ(filtered("save3"), std::vector<std::string>{});
	EXPECT_EQ(filtered("").size(), games.size());
	EXPECT_EQ(filter->filtered_items().size(), games.size() + 1);
}

TEST_F(load_game_dialog_test, only_yes_with_the_box_ticked_stops_the_delete_question)
{
	struct
	{
		bool yes, tick;
		bool deleted, still_asks;
	} cases[] = {
		{false, false, false, true},
		{false, true, false, true},
		{true, false, true, true},
		{true, true, true, false},
	};
	for(const auto& c : cases) {
		SCOPED_TRACE(std::string(c.yes ? "yes" : "no") + (c.tick ? ", ticked" : ""));
		install();
		build_filter();
		preferences::set_ask_delete_saves(true);
		dialogs::delete_save remove(gui(), *filter, games, summaries);
		const std::string name = games[0].name;
		const std::size_t count = games.size();
		steps script_steps{[] {}};
		if(c.tick) {
			script_steps = then(script_steps, {tick_the_question_box(), [] {}});
		}
		set_script(then(script_steps, press(c.yes ? SDLK_RETURN : SDLK_ESCAPE)));
		EXPECT_EQ(remove.button_pressed(0), c.yes ? -4 : -2);
		input.set_key(SDLK_RETURN, false);
		input.set_key(SDLK_ESCAPE, false);
		EXPECT_EQ(!file_exists(korvane::test::save_path(name)), c.deleted);
		EXPECT_EQ(games.size(), c.deleted ? count - 1 : count);
		EXPECT_EQ(preferences::ask_delete_saves(), c.still_asks);
	}
	// Once stopped, the next deletion asks nothing.
	const std::size_t count = games.size();
	dialogs::delete_save remove(gui(), *filter, games, summaries);
	EXPECT_EQ(remove.button_pressed(0), -4);
	EXPECT_EQ(games.size(), count - 1);
}

TEST_F(load_game_dialog_test, the_dialog_stays_open_on_the_list_after_a_delete)
{
	install();
	preferences::set_ask_delete_saves(true);
	const SDL_Rect delete_button = lay_out_load_dialog().delete_button;
	// Delete Save on the newest save, Yes by Enter, then Escape: the held Enter
	// of the answer neither chooses a save nor closes the dialog.
	set_script(then({[] {}, [delete_button] { korvane::test::push_click(delete_button); }},
		then(press(SDLK_RETURN), then({[] {}, [] {}}, press(SDLK_ESCAPE)))));
	EXPECT_EQ(dialogs::load_game_dialog(gui(), command_unit_data().cfg, command_unit_data().data, nullptr), "");
	input.set_key(SDLK_RETURN, false);
	input.set_key(SDLK_ESCAPE, false);
	EXPECT_FALSE(file_exists(korvane::test::save_path("Crossing replay")));
	EXPECT_TRUE(file_exists(korvane::test::save_path("Saltmarsh Oath-Auto-Save4")));
}

TEST_F(load_game_dialog_test, the_buttons_keep_their_places_whatever_the_number_of_saves)
{
	install();
	const load_layout many = lay_out_load_dialog();
	ASSERT_GT(games.size(), 3u);
	for(std::size_t left : {std::size_t{3}, std::size_t{1}}) {
		games.erase(games.begin() + static_cast<std::ptrdiff_t>(left), games.end());
		summaries.erase(summaries.begin() + static_cast<std::ptrdiff_t>(left), summaries.end());
		const load_layout few = lay_out_load_dialog();
		EXPECT_EQ(rect_tuple(few.interior), rect_tuple(many.interior)) << left;
		EXPECT_EQ(rect_tuple(few.delete_button), rect_tuple(many.delete_button)) << left;
	}
}

TEST_F(load_game_dialog_test, the_preview_pane_over_good_damaged_and_unreadable_saves)
{
	install();
	build_filter();
	config game_config = command_unit_data().cfg;
	gamemap map(game_config, "");
	dialogs::save_preview_pane pane(gui().video(), game_config, &map, command_unit_data().data, games, summaries,
		*filter);
	EXPECT_EQ(pane.width(), 200u);
	EXPECT_EQ(pane.height(), 400u);
	pane.set_location(10, 10);
	struct pane_case
	{
		const char* save;
		std::vector<std::string> lines;
		bool minimap;
	};
	const std::vector<pane_case> cases = {
		{"Crossing replay", {"Multiplayer", "replay", "Version: 1.4.1"}, true},
		{"Saltmarsh Oath-Auto-Save4", {"Campaign: The Saltmarsh Oath", "Turn 4/12", "Difficulty: "}, true},
		{"Saltmarsh Oath-Auto-Save3", {"Turn 3/12"}, false},
		{"My Saltmarsh save", {"Scenario Start"}, false},
		// The index's map text is no map: no minimap, and the dialog goes on.
		{"Ember Road-Auto-Save2", {"#(Invalid)", "Turn 2"}, false},
		// The file does not read.
		{"Torn save", {"#(Invalid)"}, false},
	};
	for(const pane_case& c : cases) {
		SCOPED_TRACE(c.save);
		filter->set_text(c.save);
		pane.set_selection(0);
		ASSERT_EQ(pane.index(), position(c.save));
		const std::string shown = pane.summary_text();
		std::string escaped = c.save;
		EXPECT_EQ(shown.rfind("~" + utils::escape(escaped) + "\n", 0), 0u) << shown;
		for(const std::string& line : c.lines) {
			EXPECT_NE(shown.find(line), std::string::npos) << shown;
		}
		EXPECT_EQ(!pane.minimap().null(), c.minimap);
		EXPECT_NO_THROW(pane.draw());
	}
	// What the pane read from a file is in the index for the next run.
	EXPECT_EQ(save_index_summary("Torn save")["corrupt"].str(), "yes");
	EXPECT_EQ(save_index_summary("Saltmarsh Oath-Auto-Save3")["label"].str(), "Saltmarsh Oath");
	// No save chosen: nothing drawn.
	pane.set_selection(99);
	EXPECT_EQ(pane.index(), -1);
	EXPECT_EQ(pane.summary_text(), "");
}

TEST_F(load_game_dialog_test, the_dialog_returns_the_chosen_save_and_a_replay_only_save_sets_the_flag)
{
	install();
	const config& game_config = command_unit_data().cfg;
	const game_data& data = command_unit_data().data;
	struct choice
	{
		std::vector<std::function<void()>> keys;
		std::string save;
		bool replay;
	};
	// The newest save, "Crossing replay", is selected first.
	const std::vector<choice> choices = {
		{press(SDLK_RETURN), "Crossing replay", true},
		{then({key_event(SDLK_DOWN)}, press(SDLK_RETURN)), "Saltmarsh Oath-Auto-Save4", false},
		{press(SDLK_ESCAPE), "", false},
	};
	for(const choice& c : choices) {
		SCOPED_TRACE(c.save);
		bool replay = false;
		set_script(then({[] {}}, c.keys));
		EXPECT_EQ(dialogs::load_game_dialog(gui(), game_config, data, &replay), c.save);
		EXPECT_EQ(replay, c.replay);
		input.set_key(SDLK_RETURN, false);
		input.set_key(SDLK_ESCAPE, false);
	}
	// The index the pane filled reached its file.
	EXPECT_TRUE(file_exists(get_user_data_dir() + "/save_index"));

	// Typing in the filter box narrows the menu to the one save.
	set_script(then({[] {}, type_text("ember")}, press(SDLK_RETURN)));
	EXPECT_EQ(dialogs::load_game_dialog(gui(), game_config, data, nullptr), "Ember Road-Auto-Save2");
	input.set_key(SDLK_RETURN, false);

	// The load command leaves the scenario with the chosen save.
	set_script(then({[] {}}, press(SDLK_RETURN)));
	try {
		controller->menu().load_game();
		ADD_FAILURE() << "no save was chosen";
	} catch(const game::load_game_exception& e) {
		EXPECT_EQ(e.game, "Crossing replay");
		EXPECT_TRUE(e.show_replay);
	}
	input.set_key(SDLK_RETURN, false);
}

TEST_F(load_game_dialog_test, without_saves_the_dialog_says_so_and_returns_nothing)
{
	std::ostringstream log;
	korvane::test::severity_scope info("display", 2);
	const lg::output_scope to(log);
	set_script(after_guard(press(SDLK_ESCAPE)));
	EXPECT_EQ(dialogs::load_game_dialog(gui(), command_unit_data().cfg, command_unit_data().data, nullptr), "");
	EXPECT_NE(log.str().find("'No Saved Games' 'There are no saved games to load."), std::string::npos) << log.str();
}

} // namespace
