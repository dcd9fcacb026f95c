#pragma once

// The handlers behind the play screen's commands: the unit and shroud
// commands, undo and redo kept in step with the recorder, recruiting,
// recalling and dismissing, the end-of-turn questions, saves, autosaves and
// loading, and the preferences window. Moves, recruits and recalls go through
// the engine's checked commands. The chat line and the console read typed
// lines through the chat handler; chat is recorded as "speak" commands. Main
// thread only.

#include "commands/chat_handler.hpp"
#include "commands/floating_textbox.hpp"
#include "map/location.hpp"
#include "rules/actions.hpp"
#include "units/unit_map.hpp"
#include "widgets/dialog.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

class config;
class display_interface;
class game_display;
class unit;
class game_state;
class gamemap;
class gamestatus;
class team;
class replay_sender;
struct game_data;

namespace events {

class mouse_handler;

/** The recall dialog's "Dismiss Unit": asks about a veteran, then takes it off the list for good. */
class delete_recall_unit : public gui::dialog_button_action
{
public:
	delete_recall_unit(game_display& disp, std::vector<unit>& units, int side_num);
	/** -2 keeps the dialog as it was; -4 drops the dismissed row. */
	int button_pressed(int menu_selection) override;
	/** The question asked before @a u goes; empty when nothing is asked. */
	static std::string question(const unit& u);

private:
	game_display& disp_;
	std::vector<unit>& units_;
	int side_num_;
};

class menu_handler : public chat_handler
{
public:
	menu_handler(game_display* gui, unit_map& units, std::vector<team>& teams, const config& level,
		const game_data& data, const gamemap& map, const config& game_config, const gamestatus& status,
		game_state& gamestate, undo_stack& undo, undo_stack& redo);
	menu_handler(const menu_handler&) = delete;
	menu_handler& operator=(const menu_handler&) = delete;

	void set_gui(game_display* gui) { gui_ = gui; }
	/** The sender of the game's recorded commands; none in a game without one. */
	void set_command_sender(replay_sender* sender) { command_sender_ = sender; }
	gui::floating_textbox& get_textbox() { return textbox_; }

	/**
	 * Writes the autosave of @a turn: the game's @a label, "-", "Auto-Save"
	 * translated, and the turn; autosaves of every game beyond the
	 * "auto_save_max" preference go, oldest first (61 keeps them all); the
	 * player's own saves never do. A save that fails is reported and play goes on.
	 * A network game's autosaves all take the one free label its first chose.
	 */
	void autosave(const std::string& label, unsigned turn, const config& starting_pos) const;
	/** The label the autosaves of the game @a label are written under. */
	std::string autosave_label(const std::string& label) const;
	/**
	 * Saves the game (the snapshot and the replay, or the replay alone with
	 * @a replay) under the name the player gives in the save dialog with
	 * @a message and @a dialog_type buttons; with gui::dialog::NULL_DIALOG
	 * under @a message, or the proposed name when it is empty. The dialog's
	 * exit button (@a has_exit_button) ends the scenario as quit.
	 */
	void save_game(const std::string& message, int dialog_type, bool has_exit_button = false, bool replay = false);
	/**
	 * Fills @a target with the game as it stands, as a save's snapshot: the
	 * scenario's keys, the side in turn, each side with its units and recall
	 * list, the turn, the events, the game state's keys and the map with its labels.
	 */
	void write_game_snapshot(config& target) const;

	/** Applies the shroud changes the undo queue still owes side @a side_num and empties it. */
	void clear_undo_stack(int side_num);
	/** The same for any game's queue @a undos, drawn on @a gui (may be null), recorded in the recorder. */
	static void clear_undo_stack(undo_stack& undos, game_display* gui, const gamemap& map, unit_map& units,
		std::vector<team>& teams, int side_num);
	/** True when side @a side_num may end its turn, after the questions the "confirm_end_turn" preference asks for. */
	bool end_turn(int side_num);
	/**
	 * Moves the unit at @a ui along its route to @a target, through the checked
	 * command path and the recorder; nothing for end. The new hex, or the old
	 * one when the move was refused.
	 */
	map_location move_unit_to_loc(const unit_map::const_iterator& ui, const map_location& target, bool continue_move,
		int side_num, mouse_handler& mousehandler);
	/** The unit on the hovered hex, else the one on the selected hex, else end. */
	unit_map::iterator current_unit(mouse_handler& mousehandler);
	unit_map::const_iterator current_unit(const mouse_handler& mousehandler) const;

	/** The name the save dialog proposes: the label cut to 200 pixels and the turn, or "replay". */
	std::string proposed_save_name(bool replay) const;
	/** Clears the side's shroud and fog now when it updates them at once; true when that uncovered a hex. */
	bool clear_side_shroud(int side_num);
	/** " (" the leader's name ")" when more than one local human side recruits with a leader; else empty. */
	std::string leader_name_suffix(int side_num) const;
	/** The recruit dialog's rows, one per type of the side's recruit list; empty when a type is missing. */
	std::vector<std::string> recruit_rows(int side_num) const;
	/** The recall dialog's heading and one row per unit of @a list. */
	static std::vector<std::string> recall_rows(int side_num, const std::vector<unit>& list);
	/** Recruits one @a name for side @a side_num at @a last_hex; nothing when the side does not recruit it. */
	void recruit_by_name(const std::string& name, int side_num, const map_location& last_hex);
	const std::string& previous_recruit() const { return previous_recruit_; }

	/** Takes back the newest undoable action; a record that no longer fits the map stays. */
	void undo(int side_num);
	/** Does again what undo took back last; a move whose unit is no longer where it began is refused. */
	void redo(int side_num);
	void change_unit_side(mouse_handler& mousehandler);
	void show_help();

	/** The load dialog; a chosen save leaves the scenario to be loaded (game::load_game_exception). */
	void load_game();
	/** Saves the map for the editor under the user's "editor/maps", asking before overwriting a file. */
	void save_map();

	void goto_leader(int side_num);
	void toggle_grid();
	void objectives(int side_num);
	/** Opens the text box with the search prompt, the last text in brackets after a hit. */
	void search();
	/**
	 * Scrolls to and highlights the next hex after the last hit, in reading
	 * order, with a label or a unit name holding @a new_search (empty: the
	 * last text again) or to the hex of "x,y"; a dialog says when none does.
	 */
	void do_search(const std::string& new_search);
	const std::string& search_text() const { return search_text_; }
	const map_location& search_hit() const { return search_hit_; }

	/** The preferences window; the screen is redrawn after it. */
	void preferences();

	/** The help page of the unit under the mouse, or of the selected one. */
	void unit_description(mouse_handler& mousehandler);

	// The information dialogs.

	/** "Current Status": a row per side that plays; Space or "More >" switch to the settings table. */
	void status_table(int selected = 0);
	/** "Scenario Settings": a row per side that plays; Space or " < Back" switch to the status table. */
	void show_scenario_settings(int selected = 0);
	/** The statistics of side @a side_num over every recorded scenario. */
	void show_statistics(int side_num);
	/** The viewing side's units; the chosen one is scrolled to and selected. */
	void unit_list();
	/** The chat messages the viewing side (or the observers) may read. */
	void show_chat_log();
	/** The status table's rows: the heading, then one per side that plays; @a leaders gets a flag per row. */
	std::vector<std::string> status_rows(std::vector<bool>& leaders) const;
	std::vector<std::string> settings_rows(std::vector<bool>& leaders) const;
	/** The unit list's heading and one row per unit of the viewing side; @a locs gets their hexes. */
	std::vector<std::string> unit_list_rows(std::vector<map_location>& locs, std::vector<unit>& copies,
		int& selected) const;

	// Chat on the play screen.

	/** Opens the message box; its check button (allies or observers only) shows when someone may read it. */
	void speak();
	/** Speaks with the check button set. */
	void whisper();
	/** Speaks with the check button cleared. */
	void shout();
	/** Reads the message box's line, with its check button's state, as a chat line. */
	void speak_from_textbox();
	/** Records the message as a "speak" command, private to the team when it has partners, and shows it. */
	void send_chat_message(const std::string& message, bool allies_only) override;
	void add_chat_message(const std::time_t& time, const std::string& speaker, int side, const std::string& message,
		message_type type) override;
	/** Whether another side of the viewer's team is played over the network (observers: other observers). */
	bool has_team_chat_partners() const;

	// The console.

	/** Opens the text box with the command prompt. */
	void user_command();
	/** Runs one console line for side @a side_num; the mouse handler gives the hovered and selected hexes. */
	void do_command(const std::string& str, int side_num, mouse_handler& mousehandler);
	/** Asks the server to give @a side to @a player. */
	static void change_controller(const std::string& side, const std::string& player, bool own_side);

	// Labels, renames, debug units and enemy reach.

	/** The "Place Label" dialog for the hovered hex. */
	void label_terrain(mouse_handler& mousehandler, bool team_only);
	/** Removes the viewing side's team labels and records it. */
	void clear_labels();
	/** The "Rename Unit" dialog for the current unit, when it is the viewer's and may be renamed. */
	void rename_unit(mouse_handler& mousehandler);
	/** Debug: a unit of a chosen type for side 1 on the hovered hex; nothing is recorded. */
	void create_unit(mouse_handler& mousehandler);
	/** Shows where the visible enemies of side @a side_num could move, through units or (@a ignore_units) not. */
	void show_enemy_moves(bool ignore_units, int side_num);

	// The side-turn commands of the single-player controller.

	/** Toggles side @a side_num's selected unit's hold-position mark; holding also ends its turn. */
	void unit_hold_position(mouse_handler& mousehandler, int side_num);
	/** Toggles side @a side_num's selected unit's end-of-turn mark. */
	void end_unit_turn(mouse_handler& mousehandler, int side_num);
	/** Delays the side's shroud updates or, when they were delayed, applies what is pending and stops delaying. */
	void toggle_shroud_updates(int side_num);
	/** Applies the side's pending shroud updates now; nothing of them can be undone afterwards. */
	void update_shroud_now(int side_num);
	/** Moves the current (else the selected) unit of the side on toward its interrupted move's target. */
	void continue_move(mouse_handler& mousehandler, int side_num);
	/** Removes every chat line from the screen. */
	void clear_messages();
	/** The recall dialog; the chosen unit comes to @a last_hex. */
	void recall(int side_num, const map_location& last_hex);
	/** The recruit dialog (nothing while @a browse); the chosen type comes to @a last_hex. */
	void recruit(bool browse, int side_num, const map_location& last_hex);
	/** The last recruited type again, at @a last_hex; nothing before the first recruit. */
	void repeat_recruit(int side_num, const map_location& last_hex);

private:
	/** A notice in a message box without buttons (ignoring input for 300 ms); logged without a screen. */
	void notice(const std::string& message, const std::string& title = "") const;
	/** A Yes/No question with an empty title; true for Yes (and without a screen). */
	bool ask(const std::string& question) const;
	/**
	 * Recruits entry @a index of the side's recruit list at @a loc (in-out)
	 * through the checked command and keeps the undo stack: empty, or why not.
	 */
	std::string recruit_at(int side_num, int index, map_location& loc);
	/** Recalls entry @a index of the side's sorted recall list at @a loc, as recruit_at. */
	std::string recall_at(int side_num, int index, map_location& loc);
	team* side(int side_num) const;
	display_interface* engine_display() const;
	/** The selected unit when it is side @a side_num's and may be marked; else end. */
	unit_map::iterator own_selected_unit(mouse_handler& mousehandler, int side_num);
	/** Redraws after a unit mark and, with @a next, selects the next unit. */
	void after_unit_mark(mouse_handler& mousehandler, const map_location& hex, bool next);
	/** Walks the unit on the first hex of @a route to its last; @a moves goes in, its moves before come out. */
	void walk_back(const std::vector<map_location>& route, int& moves);
	/** The 0-based index of the side whose view is shown. */
	std::size_t viewing_index() const;
	/** The console's private answer. */
	void console_answer(const std::string& speaker, const std::string& text);
	/** The debug commands of the console; false when @a cmd is none of them. */
	bool do_debug_command(const std::string& cmd, const std::string& data, int side_num, mouse_handler& mousehandler);
	/** The status table (@a status) or the settings table, switching between them until one closes. */
	void side_tables(bool status, int selected);
	/** Scrolls to the leader of the side on row @a row of a side table (its index among the sides that play). */
	void scroll_to_row_leader(int row);

	game_display* gui_;
	unit_map& units_;
	std::vector<team>& teams_;
	const config& level_;
	const game_data& data_;
	const gamemap& map_;
	const config& game_config_;
	const gamestatus& status_;
	game_state& gamestate_;
	undo_stack& undo_stack_;
	undo_stack& redo_stack_;
	replay_sender* command_sender_ = nullptr;
	gui::floating_textbox textbox_;
	std::string search_text_;
	map_location search_hit_;
	std::string previous_recruit_;
	/** The game's label and the label its autosaves took; none before its first autosave. */
	mutable std::optional<std::pair<std::string, std::string>> autosave_label_;
};

} // namespace events
