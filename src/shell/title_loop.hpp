#pragma once

// The title loop: each pass resets what a game leaves behind, plays the test
// scenario or the command-line game when asked, shows the title screen (or
// goes straight to a save to load) and carries out the choice, then puts the
// defines back to the title screen's. The steps are the game controller's;
// tests give their own.

#include "shell/title_screen.hpp"

#include <functional>

class config;

struct title_loop_steps
{
	/** Clears the team colours and the last game's statistics and plays the title music. */
	std::function<void()> start_pass;
	/** False ends the loop (the test game was played). */
	std::function<bool()> play_test;
	/** False ends the loop (the command-line game was played, or refused). */
	std::function<bool()> play_multiplayer_commandline;
	/** Clears the global replay recorder. */
	std::function<void()> clear_replay;
	/** Whether a save waits to be loaded ("--load", or asked for during a game). */
	std::function<bool()> has_loaded_game;
	std::function<gui::title_result(config& tips)> show_title;
	std::function<void()> start_tutorial;
	std::function<bool()> new_campaign;
	std::function<bool()> play_multiplayer;
	std::function<bool()> load_game;
	std::function<bool()> change_language;
	std::function<void()> show_preferences;
	std::function<void()> show_credits;
	std::function<void()> show_help;
	std::function<void()> manage_addons;
	/** The consent dialog, then the whole display redrawn. */
	std::function<void()> statistics_consent;
	/** Whether the replay recorder is at its end: a game is played, not replayed. */
	std::function<bool()> replay_at_end;
	std::function<void(bool is_load)> launch_game;
	std::function<void()> play_replay;
	std::function<void()> reset_defines_map;
};

/** Runs the loop until the player quits or a step ends it; @a tips are the tips of the day. */
void run_title_loop(const title_loop_steps& steps, config& tips);
