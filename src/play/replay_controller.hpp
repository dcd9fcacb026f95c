#pragma once

// The replay viewer: a play controller in replay mode that plays the global
// recorder's commands back side by side and turn by turn under the player's
// control (play, stop, one turn, one side, reset to the start), with the view
// of the whole map, of each side in turn or of the first side, and
// animations switched off or on. Main thread only.

#include "media/command_executor.hpp"
#include "play/play_controller.hpp"
#include "sides/game_state.hpp"
#include "sides/gamestatus.hpp"
#include "sides/team.hpp"
#include "units/unit_map.hpp"

#include <functional>
#include <string>
#include <vector>

class replay_controller : public play_controller
{
public:
	/** Answers the "corrupt file, continue?" question instead of the screen: true for OK. */
	using error_question = std::function<bool()>;
	/** Empty unless replaced (the tests answer here). */
	static error_question& error_question_hook();

	replay_controller(config& level, const game_data& gameinfo, game_state& state_of_game, int ticks, int num_turns,
		const config& game_config, CVideo& video);
	~replay_controller() override;

	// The viewer's commands.
	void preferences() override;
	void statistics() override;
	void play_replay() override;
	void reset_replay() override;
	void stop_replay() override;
	void replay_next_turn() override;
	void replay_next_side() override;
	void replay_show_everything() override;
	void replay_show_each() override;
	void replay_show_team1() override;
	void replay_skip_animation() override;

	bool can_execute_command(hotkey::HOTKEY_COMMAND command, int index = -1) const override;
	/** The View menu's choices: the way of viewing in force checked, and the skipping of animations. */
	int get_action_state(hotkey::HOTKEY_COMMAND command) const override;
	void handle_generic_event(const std::string& name) override;
	/** Replays one side: side player_number_'s commands up to its end of turn. */
	void play_side(unsigned team_index, bool save) override;
	void init_gui() override;
	/** Replays the rest of the current turn while playing. */
	void play_turn();

	/** Applies the level theme's [replay] changes to the display's theme. */
	void rebuild_replay_theme();
	/** The viewing and playing sides after a side was replayed. */
	void update_teams();
	void update_gui();
	/** Asks whether to go on after a replay error; true for OK. */
	bool process_error();

	int current_turn() const { return current_turn_; }
	bool is_playing() const { return is_playing_; }
	bool show_everything() const { return show_everything_; }
	int show_team() const { return show_team_; }
	bool skip_replay() const { return skip_replay_; }

protected:
	void init_replay_display();

private:
	/** Sets up the viewer's own state before the first frame: the start events and the starting copies. */
	void init_replay();
	/** Starts a turn on the display and draws it. */
	void show_turn_start();
	/** Returns the theme button @a id to its normal state, when the theme has it. */
	void release_button(const std::string& id);
	/**
	 * The opening of the scenario, at the start and on Reset alike: prestart,
	 * the display set up on its outcome, the statistics emptied, start; each
	 * error asked about.
	 */
	void fire_start_events();

	/** The confirmed "quit" ends the viewing. */
	hotkey::quit_hook_scope quit_scope_;
	std::vector<team> teams_start_;
	game_state gamestate_start_;
	gamestatus status_start_;
	unit_map units_start_;
	/** The item overlays before the opening events placed theirs ([item] nodes). */
	config overlays_start_;
	int current_turn_;
	bool is_playing_;
	bool show_everything_;
	int show_team_;
};

/**
 * Watches @a level (the loaded game's starting position) with the commands of
 * the global recorder until the viewing ends: a quit, the end of the level
 * out of a step, or a replay error not gone on from. Other exceptions pass on.
 */
void play_replay_level(const game_data& gameinfo, const config& game_config, config& level, CVideo& video,
	game_state& state_of_game);
