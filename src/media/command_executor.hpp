#pragma once

// Hotkey commands turned into actions: the interface a screen implements to
// carry them out (one operation per command and a dispatcher from command id
// to operation), the built-in commands that need no executor (zoom, full
// screen, screenshot, turbo, mute, mouse scrolling, quit), key presses turned
// into commands, and menus of commands. Main thread only.

#include "media/events.hpp"
#include "media/hotkeys.hpp"

#include <SDL.h>

#include <functional>
#include <string>
#include <vector>

class map_screen;

namespace hotkey {

/** How a command shows in a menu: an ordinary command, or a toggle that is on or off. */
enum action_state
{
	STATELESS = 0,
	CHECKED = 1,
	UNCHECKED = 2
};

/**
 * What a screen implements to carry commands out. @a index is the chosen row
 * of a menu, or -1 for a key press; executors use it to tell apart rows that
 * share one command.
 */
class command_executor
{
public:
	virtual ~command_executor() = default;

	virtual void cycle() {}
	virtual void cycle_back() {}
	virtual void end_turn() {}
	virtual void leader() {}
	virtual void hold_position() {}
	virtual void end_unit_turn() {}
	virtual void undo() {}
	virtual void redo() {}
	virtual void describe_unit() {}
	virtual void rename_unit() {}
	virtual void save() {}
	virtual void save_replay() {}
	virtual void save_map() {}
	virtual void load() {}
	virtual void toggle_grid() {}
	virtual void status_table() {}
	virtual void recall() {}
	virtual void recruit() {}
	virtual void repeat_recruit() {}
	virtual void speak() {}
	virtual void speak_to_ally() {}
	virtual void speak_to_all() {}
	virtual void create_unit() {}
	virtual void change_side() {}
	virtual void preferences() {}
	virtual void objectives() {}
	virtual void unit_list() {}
	virtual void statistics() {}
	virtual void label_terrain(bool team_only) { (void)team_only; }
	virtual void clear_labels() {}
	virtual void show_enemy_moves(bool best_possible) { (void)best_possible; }
	virtual void delay_shroud() {}
	virtual void update_shroud() {}
	virtual void continue_move() {}
	virtual void search() {}
	virtual void help() {}
	virtual void chat_log() {}
	virtual void user_command() {}
	virtual void clear_messages() {}
	virtual void change_language() {}
	virtual void play_replay() {}
	virtual void reset_replay() {}
	virtual void stop_replay() {}
	virtual void replay_next_turn() {}
	virtual void replay_next_side() {}
	virtual void replay_show_everything() {}
	virtual void replay_show_each() {}
	virtual void replay_show_team1() {}
	virtual void replay_skip_animation() {}
	virtual void edit_set_terrain() {}
	virtual void edit_quit() {}
	virtual void edit_new_map() {}
	virtual void edit_load_map() {}
	virtual void edit_save_map() {}
	virtual void edit_save_as() {}
	virtual void edit_set_start_pos() {}
	virtual void edit_flood_fill() {}
	virtual void edit_fill_selection() {}
	virtual void edit_rotate_selection() {}
	virtual void edit_cut() {}
	virtual void edit_copy() {}
	virtual void edit_paste() {}
	virtual void edit_revert() {}
	virtual void edit_resize() {}
	virtual void edit_flip() {}
	virtual void edit_select_all() {}
	virtual void edit_draw() {}
	virtual void edit_refresh() {}
	virtual void edit_update() {}
	virtual void edit_auto_update() {}

	/** The image of a menu row that is not a checked or unchecked toggle; empty for none. */
	virtual std::string menu_item_image(HOTKEY_COMMAND command, int index) const
	{
		(void)command;
		(void)index;
		return std::string();
	}
	/** An action_state. */
	virtual int get_action_state(HOTKEY_COMMAND command) const
	{
		(void)command;
		return STATELESS;
	}
	/** Whether the command may run now; a refused command is dropped silently. */
	virtual bool can_execute_command(HOTKEY_COMMAND command, int index) const = 0;
	/**
	 * Calls the command's operation and returns true; false, doing nothing, for
	 * the built-in commands and unknown numbers. An executor with commands of its
	 * own handles them first and calls this for the rest.
	 */
	virtual bool execute_command(HOTKEY_COMMAND command, int index);

	/** The check-box images for toggles, else menu_item_image. */
	std::string get_menu_image(HOTKEY_COMMAND command, int index) const;
	/** One menu row per item: "&image=" when there is an image, then description "=" key name, or the text "=". */
	std::vector<std::string> get_menu_items(const std::vector<std::string>& items) const;
	/**
	 * Shows @a items as a menu at (x, y) and runs the chosen command; a single
	 * item of a menu that is not a context menu runs at once. An empty list,
	 * or a first item the executor refuses, shows nothing.
	 */
	void show_menu(const std::vector<std::string>& items, int x, int y, bool context_menu, map_screen& gui);
};

/**
 * Runs one command: the executor is asked first (a refused command does
 * nothing, a handled one is done); else the built-in behaviour. @a index is
 * -1 for a key press.
 */
void execute_command(map_screen& disp, HOTKEY_COMMAND command, command_executor* executor, int index = -1);

/** Key presses outside dialogs: Escape in a game asks the quit question, other keys run their binding. */
void key_event(map_screen& disp, const SDL_KeyboardEvent& event, command_executor* executor);

/**
 * Runs the bindings of key presses on its screen (nothing without one). While
 * a dialog is open it runs them only with an executor, and Escape gets no
 * quit question there.
 */
class basic_handler : public events::handler
{
public:
	basic_handler(map_screen* disp, command_executor* executor = nullptr);

	void handle_event(const SDL_Event& event) override;

private:
	map_screen* disp_;
	command_executor* exec_;
};

/**
 * Ends the scenario with the quit result once the player confirmed. The end
 * of a level belongs to the play layer, which installs what it throws; with
 * none installed the answer is only logged.
 */
using quit_hook = std::function<void()>;

/** Installs @a hook for its lifetime; the previous one comes back after. */
class quit_hook_scope
{
public:
	explicit quit_hook_scope(quit_hook hook);
	~quit_hook_scope();
	quit_hook_scope(const quit_hook_scope&) = delete;
	quit_hook_scope& operator=(const quit_hook_scope&) = delete;

private:
	quit_hook previous_;
};

} // namespace hotkey
