#pragma once

// Whole games between computer players, headless, in the tests' turn loop
// (support/turn_driver.hpp): every side played by its AI from one seed (the
// synchronised source's fresh numbers and the C library generator both), to
// the end of the scenario or a turn cap; and the recorded stream played back
// by the same loop on a fresh board of the same level, to show that the
// replay reaches the same state. The state compared is the units' hexes and
// checksums and the sides' gold and villages: a live AI spends movement (a
// move onto its own hex) that a replay keeps.

#include "base/game_config.hpp"
#include "replay/replay.hpp"
#include "replay/replay_interpreter.hpp"
#include "rules/end_level_exception.hpp"
#include "serialization/writer.hpp"
#include "support/ai_board.hpp"
#include "support/ai_turn.hpp"
#include "support/turn_driver.hpp"

#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace korvane::test {

/**
 * Plays @a board from its first turn to the end of turn @a last_turn or of
 * the scenario, whose result it returns. Side n is played by
 * @a algorithms[n-1] when given, else by its own "ai_algorithm" ("ai2" plays
 * nothing).
 */
inline std::optional<level_result> play_ai_turns(ai_board& board, unsigned seed, int last_turn,
	const std::vector<std::string>& algorithms = {})
{
	std::srand(seed);
	turn_driver driver(board, &board.screen, seed);
	driver.script = [&board, &algorithms](turn_driver&, int, int side) {
		const std::size_t i = static_cast<std::size_t>(side - 1);
		play_ai_side(board.info(side), i < algorithms.size() ? algorithms[i] : board.teams[i].ai_algorithm());
	};
	return driver.play(last_turn);
}

struct ai_game_result
{
	/** The recorded commands, and as KVL text. */
	config commands;
	std::string stream;
	/** ai_board::state_text at the end. */
	std::string state;
	/** The last turn begun. */
	int turns = 0;
	/** The scenario ended (a side won) before the cap. */
	bool ended = false;
};

/** Plays @a level with seed @a seed for at most @a turn_cap turns, as play_ai_turns. */
inline ai_game_result play_ai_game(const config& level, unsigned seed, int turn_cap,
	const std::vector<std::string>& algorithms = {})
{
	ai_board board(level);
	ai_game_result result;
	result.ended = play_ai_turns(board, seed, turn_cap, algorithms).has_value();
	result.turns = static_cast<int>(board.status->turn());
	result.commands = recorder.get_commands();
	std::ostringstream text;
	write_kvl(text, result.commands);
	result.stream = text.str();
	result.state = board.state_text();
	return result;
}

/**
 * Plays @a commands back on a fresh board of @a level to the end of turn
 * @a last_turn or of the scenario, replay errors on; the state afterwards.
 * The commands are taken by value: the fresh board empties the recorder.
 */
inline std::string replay_ai_game(const config& level, config commands, int last_turn)
{
	switch_scope errors_on(game_config::ignore_replay_errors, false);
	ai_board board(level);
	recorder = replay(commands);
	turn_driver driver(board, &board.screen);
	driver.play(last_turn);
	return board.state_text();
}

/**
 * Plays @a commands (one side's actions, no end of turn) back for @a side on
 * a fresh board of @a level, replay errors on; the state afterwards. The
 * commands are taken by value: the fresh board empties the recorder.
 */
inline std::string replay_side_commands(const config& level, config commands, int side)
{
	switch_scope errors_on(game_config::ignore_replay_errors, false);
	ai_board board(level);
	replay stream(commands);
	try {
		do_replay(&board.screen, *board.map, board.data(), board.units, board.teams, side, *board.status, board.state,
			&stream);
	} catch(const end_level_exception&) {
	}
	return board.state_text();
}

} // namespace korvane::test
