#pragma once

// The handlers behind the play screen's commands. The least the play
// controller needs: the turn's autosave, saving the game, emptying the undo
// queue, ending the turn (no confirmations yet), moving a unit along its
// route, the leader, the grid and the objectives run over the engine; the
// other commands (undo, redo, the dialogs, chat and console) are logged and
// not built yet. Main thread only.

#include "commands/floating_textbox.hpp"
#include "map/location.hpp"
#include "rules/actions.hpp"
#include "units/unit_map.hpp"

#include <string>
#include <vector>

class config;
class game_display;
class game_state;
class gamemap;
class gamestatus;
class team;
struct game_data;

namespace events {

class mouse_handler;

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
	 * translated, and the turn; autosaves beyond the "autosavemax" preference
	 * go, oldest first. A save that fails is logged and play goes on.
	 */
	void autosave(const std::string& label, unsigned turn, const config& starting_pos) const;
	/**
	 * Saves the game under its label: the snapshot and the replay, or the
	 * replay alone with @a replay. The save dialog with @a message, its
	 * @a dialog_type buttons and the exit button is not built yet.
	 */
	void save_game(const std::string& message, int dialog_type, bool has_exit_button = false, bool replay = false);
	/** The game as it stands: the game state's keys, map, sides, units, turn, events. */
	config write_snapshot() const;

	/** Applies the shroud changes the undo queue still owes side @a side_num and empties it. */
	void clear_undo_stack(int side_num);
	/** True when side @a side_num may end its turn; the confirmations are not built yet. */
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

	void goto_leader(int side_num);
	void toggle_grid();
	void objectives(int side_num);
	void search();

	// Not built yet: each logs that it was asked.
	void undo(int side_num);
	void redo(int side_num);
	void unit_description(mouse_handler& mousehandler);
	void save_map();
	void load_game();
	void status_table(int selected = 0);
	void preferences();
	void unit_list();
	void show_statistics(int side_num);
	void show_enemy_moves(bool ignore_units, int side_num);
	void show_help();
	void show_chat_log();
	void speak_from_textbox();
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
	// Not built yet (their dialogs): each logs that it was asked.
	void rename_unit(mouse_handler& mousehandler);
	void recall(int side_num, const map_location& last_hex);
	void recruit(bool browse, int side_num, const map_location& last_hex);
	void repeat_recruit(int side_num, const map_location& last_hex);
	void create_unit(mouse_handler& mousehandler);
	void change_unit_side(mouse_handler& mousehandler);
	void label_terrain(mouse_handler& mousehandler, bool team_only);
	void user_command();

private:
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
};

} // namespace events
