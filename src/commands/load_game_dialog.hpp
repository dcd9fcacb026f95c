#pragma once

// The "Load Game" chooser: every save in a menu of name and date, a filter
// box above it, a pane with the selected save's leader, minimap and summary,
// "Show replay" and "Delete Save". It writes the save index once it closes,
// since the pane fills summaries from the files and deleting drops saves.
// Main thread only.

#include "media/sdl_utils.hpp"
#include "sides/savegame.hpp"
#include "widgets/dialog.hpp"
#include "widgets/menu.hpp"

#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

class config;
class gamemap;
class map_screen;
struct game_data;

namespace dialogs {

/**
 * The date column's text of a save written at @a t, seen at @a now: the time
 * alone on the same day, the weekday and time earlier in the same week
 * (since Sunday), the month and day earlier in the year, else with the year.
 * Empty when a time cannot be read or the text does not fit.
 */
std::string format_save_time(std::time_t t, std::time_t now);
std::string format_save_time(std::time_t t);

/** The menu's rows: the heading "Name" and "Date", then a save each: its name cut to 40 characters and its date. */
std::vector<std::string> load_game_rows(const std::vector<save_info>& games, std::time_t now);

/**
 * The filter box of the load dialog: each change of its text keeps the rows
 * that hold the text in any case (the heading always) and hands them to the
 * dialog's menu. A menu selection stands for a save through the row map.
 */
class load_game_filter_textbox : public gui::dialog_textbox
{
public:
	load_game_filter_textbox(CVideo& video, const std::vector<std::string>& items, gui::dialog& dialog);
	~load_game_filter_textbox() override;
	load_game_filter_textbox(const load_game_filter_textbox&) = delete;
	load_game_filter_textbox& operator=(const load_game_filter_textbox&) = delete;

	/** The save-list position of menu selection @a selection, or -1 for none. */
	int get_save_index(int selection) const;
	/** Drops the row of save-list position @a index from every list; the rows after it keep their saves. */
	void delete_item(int index);

	const std::vector<std::string>& filtered_items() const { return filtered_items_; }
	const std::vector<int>& row_map() const { return index_map_; }
	const gui::menu::sorter& sorter() const { return sorter_; }

	void handle_event(const SDL_Event& event) override;

protected:
	void handle_text_changed(const utils::wide_string& text) override;

private:
	std::vector<std::string> items_;
	/** The rows in lower case, as the filter compares them. */
	std::vector<std::string> folded_items_;
	std::vector<std::string> filtered_items_;
	std::vector<int> index_map_;
	gui::dialog& dialog_;
	gui::menu::basic_sorter sorter_;
	bool first_time_ = true;
	std::string last_text_;
};

/** The pane left of the load dialog's menu: the selected save's leader, minimap and summary. */
class save_preview_pane : public gui::preview_pane
{
public:
	save_preview_pane(CVideo& video, const config& game_config, gamemap* map, const game_data& data,
		const std::vector<save_info>& info, std::vector<config*>& summaries, const load_game_filter_textbox& textbox);
	~save_preview_pane() override;
	save_preview_pane(const save_preview_pane&) = delete;
	save_preview_pane& operator=(const save_preview_pane&) = delete;

	bool left_side() const override { return true; }
	void set_selection(int selection) override;
	/** The save-list position shown, -1 for none. */
	int index() const { return index_; }
	/** The text lines drawn for the current save (after the pane filled its summary). */
	std::string summary_text();
	/** The minimap drawn for the current save; null when there is none. */
	surface minimap();

protected:
	void draw_contents() override;

private:
	/** The summary of the current save, filled from its file when the index had none; null when none is shown. */
	config* current_summary();
	/** The map text of @a summary's game: its own or its scenario's; empty when it has none to show. */
	std::string map_data(const config& summary) const;

	const config& game_config_;
	gamemap* map_;
	const game_data& data_;
	const std::vector<save_info>& info_;
	std::vector<config*>& summaries_;
	int index_ = 0;
	std::map<std::string, surface> map_cache_;
	const load_game_filter_textbox& textbox_;
};

/** The "Delete Save" button: asks when "ask_delete" is on, then removes the save's file and row. */
class delete_save : public gui::dialog_button_action
{
public:
	delete_save(map_screen& disp, load_game_filter_textbox& filter, std::vector<save_info>& saves,
		std::vector<config*>& save_summaries);
	int button_pressed(int menu_selection) override;

private:
	map_screen& disp_;
	load_game_filter_textbox& filter_;
	std::vector<save_info>& saves_;
	std::vector<config*>& summaries_;
};

/**
 * The "Load Game" dialog over every save; the chosen save's name, empty when
 * there is none or the player cancelled. With @a show_replay the dialog offers
 * "Show replay" and stores the choice there; a save holding only a replay sets it.
 */
std::string load_game_dialog(map_screen& disp, const config& game_config, const game_data& data,
	bool* show_replay = nullptr);

} // namespace dialogs
