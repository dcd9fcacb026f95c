#pragma once

// The campaign loop: plays scenario after scenario (a campaign, a single or
// test scenario, a network game) until the chain of "next_scenario" links
// ends. For each scenario it takes the source (a snapshot of a loaded game,
// the saved starting position, or the scenario of that id in the game
// configuration), generates a scenario or a map when asked, plays it, and
// acts on the result: the replay offer, the autosave clean-up, the carried
// game state and the save at the start of the next scenario. Also the entry
// point that watches a loaded game as a replay. Main thread only.

#include "base/config.hpp"
#include "rules/end_level_exception.hpp"

#include <functional>
#include <string>
#include <vector>

class CVideo;
class game_state;
class map_screen;
class upload_log;
struct game_data;

/** How this game instance takes part in a network game. */
enum io_type
{
	io_none = 0,   ///< a local game
	io_server = 1, ///< hosts: sends each next scenario
	io_client = 2  ///< joined: receives each next scenario
};

/** Asks a Yes/No question: (title, text); true for Yes. */
using campaign_question_function = std::function<bool(const std::string&, const std::string&)>;
/** A Yes/No dialog on the screen unless replaced (the tests answer here). */
campaign_question_function& campaign_question_hook();

/**
 * Plays the chain that starts with @a state's scenario (or its snapshot or
 * starting position). level_result::victory when the chain ended normally,
 * else the result that ended it. A network game's host (io_server) sends
 * each next scenario to the other players; a joined player (io_client) asks
 * for it and waits (Cancel: level_result::quit). Load requests
 * (game::load_game_exception), a closed window and network errors pass to the
 * caller. An error shown in the error box ends the chain with
 * level_result::quit and sets @a *failed when it is given.
 */
level_result play_scenarios(map_screen& disp, game_state& state, const config& game_config, const game_data& units_data,
	upload_log& log, io_type io, bool skip_replay, bool* failed = nullptr);

/** Plays one scenario with the single-player controller; its result. */
level_result play_singleplayer_scenario(const game_data& units_data, const config& game_config, config& level,
	map_screen& disp, game_state& state, const std::vector<config*>& story, upload_log& log, bool skip_replay);

/**
 * Plays one scenario of a network game with the multiplayer controller; its
 * result. A joined player (@a io io_client) to whom the host role passed
 * during the scenario leaves with @a io io_server.
 */
level_result play_multiplayer_scenario(const game_data& units_data, const config& game_config, config& level,
	map_screen& disp, game_state& state, const std::vector<config*>& story, upload_log& log, bool skip_replay,
	io_type& io);

/**
 * Deletes the autosaves of the game @a label (only the label's autosave names,
 * see is_autosave_name); with @a only_written_here only those this run wrote
 * for it (a network game, whose label its host gave).
 */
void clean_autosaves(const std::string& label, bool only_written_here = false);

/**
 * Brings @a state up to the snapshot of a loaded game it resumes from: the
 * snapshot's variables, menu items and label, the gold and recruits of the
 * players it names. Unreadable gold keeps the player's gold, with a warning.
 */
void take_from_snapshot(game_state& state, const config& snapshot);

/** Watches the loaded game @a state as a replay; reports its own errors. */
void play_replay(map_screen& disp, game_state& state, const config& game_config, const game_data& units_data,
	CVideo& video);
