#pragma once

// The handlers behind the play screen's commands: the unit and shroud
// commands, undo and redo kept in step with the recorder, recruiting,
// recalling and dismissing, the end-of-turn questions, saves and autosaves,
// and the preferences window. Moves, recruits and recalls go through the engine's checked commands. The
// chat, console, labels, unit list and statistics are logged and not built
// yet. Main thread only.

#include "commands/floating_textbox.hpp"
#include "map/location.hpp"
#include "rules/actions.hpp"
#include "units/unit_map.hpp"
#include "widgets/dialog.hpp"

#include <string>
#include <vector>

class config;
class display_interface;
class game_display;
class unit;
class game_state;
class gamemap;
class gamestatus;
class team;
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

class menu_handler
{
public:
	menu_handler(game_display* gui, unit_map& units, std::vector<team>& teams, const config& level,
		const game_data& data, const gamemap& map, const config& game_config, const gamestatus& status,
		game_state& gamestate, undo_stack& undo, undo_stack& redo);
	menu_handler(const menu_handler&) = delete;
	menu_handler& operator=(const menu_handler&) = delete;

	void set_gui(game_display* gui) { gui_ = gui; }
	gui::floating_textbox& get_textbox() { return textbox_; }

	/**
	 * Writes the autosave of @a turn: the game's @a label, "-", "Auto-Save"
	 * translated, and the turn; autosaves of every game beyond the
	 * "auto_save_max" preference go, oldest first (61 keeps them all); the
	 * player's own saves never do. A save that fails is reported and play goes on.
	 */
	void autosave(const std::string& label, unsigned turn, const config& starting_pos) const;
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
	void search();

	// Not built yet: each logs that it was asked.
	void unit_description(mouse_handler& mousehandler);
	void status_table(int selected = 0);
	void preferences();
	void unit_list();
	void show_statistics(int side_num);
	void show_enemy_moves(bool ignore_units, int side_num);
	void show_chat_log();
	void speak_from_textbox();
	// The chat commands of a network game.
	void speak();
	void whisper();
	void shout();
	void clear_labels();
	void do_command(const std::string& str, int side_num, mouse_handler& mousehandler);
	void do_search(const std::string& new_search);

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
	// Not built yet (their dialogs): each logs that it was asked.
	void rename_unit(mouse_handler& mousehandler);
	void create_unit(mouse_handler& mousehandler);
	void label_terrain(mouse_handler& mousehandler, bool team_only);
	void user_command();

private:
	/** A notice in a message box without buttons (ignoring input for 300 ms); logged without a screen. */
	void notice(const std::string& message, const std::string& title = "") const;
	/** A Yes/No question with an empty title; true for Yes (and without a screen). */
	bool ask(const std::string& question) const;
	/** Takes the recorder's last command back and shows why the placement failed. */
	void placement_error(const std::string& message) const;
	team* side(int side_num) const;
	display_interface* engine_display() const;
	/** The selected unit when it is side @a side_num's and may be marked; else end. */
	unit_map::iterator own_selected_unit(mouse_handler& mousehandler, int side_num);
	/** Redraws after a unit mark and, with @a next, selects the next unit. */
	void after_unit_mark(mouse_handler& mousehandler, const map_location& hex, bool next);
	/** Walks the unit on the first hex of @a route to its last; @a moves goes in, its moves before come out. */
	void walk_back(const std::vector<map_location>& route, int& moves);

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
	gui::floating_textbox textbox_;
	std::string last_search_;
	std::string previous_recruit_;
};

} // namespace events
