#pragma once

// The base of the controllers that run one scenario on the play screen. It
// owns what belongs to the scenario (map, units, sides, turn status, the
// display and the managers the scenario installs), builds the sides and the
// display from the scenario's config, answers the hotkey commands, receives
// the play screen's input and starts and ends turns and side turns. The turn
// loop itself is the derived controllers'.
//
// Only one controller lives at a time: its scopes publish process-wide
// values (the random source, the sides, the unit map of checksums, the
// floating labels, the help system's data, the display of haloes, sound and
// preferences), each restored when the controller is destroyed, in reverse
// order of the members below. Main thread only.

#include "base/config.hpp"
#include "commands/menu_handler.hpp"
#include "commands/mouse_handler.hpp"
#include "help/help.hpp"
#include "map/map.hpp"
#include "media/command_executor.hpp"
#include "media/events.hpp"
#include "media/floating_label.hpp"
#include "media/key.hpp"
#include "replay/checksum.hpp"
#include "replay/random.hpp"
#include "rules/actions.hpp"
#include "sides/gamestatus.hpp"
#include "sides/statistics.hpp"
#include "sides/team.hpp"
#include "units/unit_map.hpp"
#include "units/unit_type.hpp"
#include "widgets/generic_event.hpp"

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CVideo;
class game_display;
class game_state;
class tooltip_manager;
struct game_data;
struct kvl_menu_item;

namespace game_events {
class manager;
}
namespace halo {
class manager;
}
namespace preferences {
class display_manager;
}
namespace soundsource {
class manager;
}
namespace sound_hooks {
class sound_player;
}

class play_controller : public hotkey::command_executor, public events::handler, public events::observer
{
public:
	/**
	 * Sets the scenario @a level up (a scenario, or a saved game's snapshot or
	 * starting position) on @a video: map, sides, units, display, managers.
	 * @a ticks: when the caller started (the set-up log measures from it);
	 * @a num_turns: the turn limit. Throws the map's format error, the sides'
	 * load errors and the display's errors; nothing is left installed then.
	 */
	play_controller(config& level, const game_data& gameinfo, game_state& state_of_game, int ticks, int num_turns,
		const config& game_config, CVideo& video, bool skip_replay, bool is_replay = false);
	~play_controller() override;
	play_controller(const play_controller&) = delete;
	play_controller& operator=(const play_controller&) = delete;

	// The hotkey commands the play screen answers itself.
	void cycle() override;
	void cycle_back() override;
	void leader() override;
	void undo() override;
	void redo() override;
	void describe_unit() override;
	void save() override;
	void save_replay() override;
	void save_map() override;
	void load() override;
	void toggle_grid() override;
	void status_table() override;
	void preferences() override;
	void objectives() override;
	void unit_list() override;
	void statistics() override;
	void show_enemy_moves(bool best_possible) override;
	void search() override;
	void help() override;
	void chat_log() override;

	std::string menu_item_image(hotkey::HOTKEY_COMMAND command, int index) const override;
	int get_action_state(hotkey::HOTKEY_COMMAND command) const override;
	bool can_execute_command(hotkey::HOTKEY_COMMAND command, int index = -1) const override;
	bool execute_command(hotkey::HOTKEY_COMMAND command, int index = -1) override;

	/** One frame step: input, sound sources, theme menus, scrolling, drawing, the wait. */
	virtual void play_slice();
	void handle_generic_event(const std::string& name) override;
	/** Plays side @a team_index (1-based)'s turn; the derived controllers'. */
	virtual void play_side(unsigned team_index, bool save) = 0;
	void handle_event(const SDL_Event& event) override;

	/** Fires "prestart" with the screen's updates held, when @a execute. */
	void fire_prestart_event(bool execute);
	/** Fires "start" and marks the first turn, when @a execute; else only clears that mark. */
	void fire_start_event(bool execute);
	/** The start of a new turn: "turn_number", "turn N" and "new turn". */
	void init_turn();
	/** The start of side @a team_index (0-based)'s turn; @a is_replay is unused here. */
	virtual void init_side(unsigned team_index, bool is_replay = false);
	/** The end of side player_number_'s turn. */
	virtual void finish_side_turn();
	/** The first drawing set-up before the first turn. */
	virtual void init_gui();

	/**
	 * The nearest human side (1-based) that plays before side @a side_num,
	 * -1 for none, -2 for a number beyond the sides.
	 */
	int previous_human_side(int side_num) const;
	/** Replaces the first "AUTOSAVES" of @a items by the entries of earlier turns' autosaves. */
	void expand_autosaves(std::vector<std::string>& items);
	/** Keeps 5 of more than 5 entries: the two first, two from the middle and the last. */
	static void thin_autosave_entries(std::vector<std::string>& items);
	/** Replaces "kvl" of @a items by the scenario menu items that apply here. */
	void expand_kvl_commands(std::vector<std::string>& items);
	/** Filters and expands @a items and shows them at (x, y); runs the chosen entry. */
	void show_menu(const std::vector<std::string>& items, int xloc, int yloc, bool context_menu);
	/** The entries show_menu shows for @a items: the available ones, with the autosaves and scenario items. */
	std::vector<std::string> menu_entries(const std::vector<std::string>& items, bool context_menu);

	team& current_team();
	const team& current_team() const;
	int get_ticks() const { return ticks_; }

	// Read by the derived controllers and the tests.
	std::vector<team>& teams() { return teams_; }
	unit_map& units() { return units_; }
	gamemap& map() { return map_; }
	gamestatus& status() { return status_; }
	game_display& gui() { return *display_; }
	events::mouse_handler& mouse() { return mouse_handler_; }
	events::menu_handler& menu() { return menu_handler_; }
	undo_stack& undos() { return undo_stack_; }
	undo_stack& redos() { return redo_stack_; }
	unsigned player_number() const { return player_number_; }
	void set_player_number(unsigned n) { player_number_ = n; }
	unsigned first_player() const { return first_player_; }
	unsigned start_turn() const { return start_turn_; }
	bool resuming_game() const { return resuming_game_; }
	int first_human_side() const { return first_human_side_; }
	bool first_turn() const { return first_turn_; }
	bool browse() const { return browse_; }
	void set_browse(bool browse) { browse_ = browse; }
	bool linger() const { return linger_; }
	void set_linger(bool linger) { linger_ = linger; }
	bool scrolling() const { return scrolling_; }
	const std::vector<std::string>& autosave_names() const { return autosave_names_; }
	const std::vector<kvl_menu_item*>& kvl_commands() const { return kvl_commands_; }

protected:
	/** Builds sides, units and display; called by the constructor only. */
	virtual void init(CVideo& video, bool is_replay);
	void init_managers();
	/** Gives the map's starting positions to the sides by the terrain they like. */
	void place_sides(gamemap& map, const config::child_list& sides);
	/** Acts on the text of the floating text box and closes it. */
	void submit_textbox();
	/** Whether the current side can see a unit of an enemy. */
	bool any_enemy_visible() const;
	/** The autosave name of @a turn: the label, "-", "Auto-Save" translated and the turn. */
	std::string autosave_name(unsigned turn) const;

	unit_checksum_scope checksum_scope_;
	side_list_scope side_list_scope_;
	std::unique_ptr<preferences::display_manager> display_manager_;
	std::unique_ptr<tooltip_manager> tooltips_manager_;
	std::unique_ptr<game_events::manager> events_manager_;
	std::unique_ptr<halo::manager> halo_manager_;
	font::floating_label_context labels_context_;
	help::help_manager help_manager_;
	events::mouse_handler mouse_handler_;
	events::menu_handler menu_handler_;
	std::unique_ptr<soundsource::manager> soundsources_manager_;
	/** The scenario's sounds for the rules, over the sound-source manager. */
	std::unique_ptr<sound_hooks::sound_player> sound_player_;
	std::unique_ptr<game_display> display_;
	random_source_scope random_scope_;
	statistics_scenario_scope statistics_scope_;
	const game_data& game_data_;
	config& level_;
	const config& game_config_;
	std::vector<team> teams_;
	game_state& gamestate_;
	gamestatus status_;
	gamemap map_;
	unit_map units_;
	undo_stack undo_stack_;
	undo_stack redo_stack_;
	const int ticks_;
	experience_modifier_guard xp_guard_;
	bool resuming_game_;
	CKey keys_;
	int first_human_side_;
	unsigned player_number_;
	unsigned first_player_;
	unsigned start_turn_;
	bool is_host_;
	bool skip_replay_;
	bool browse_;
	bool linger_;
	bool scrolling_;
	bool first_turn_;
	std::vector<std::string> autosave_names_;
	std::vector<kvl_menu_item*> kvl_commands_;

private:
	/** Destroys the owned managers and the display, in the order they must go. */
	void release_managers();
	/** Keys "1" to "7" set the route preview's extra turns while held. */
	void handle_path_turn_key(const SDL_KeyboardEvent& key);
	/** The scenario menu items that apply at the hovered hex (7 at most), added to kvl_commands_; their texts. */
	std::vector<std::string> applicable_menu_items();
	/** The castle rule of context menus: side player_number_'s leader can recruit onto the hex under the mouse. */
	bool can_recruit_here() const;
};
