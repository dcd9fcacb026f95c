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
#include "sides/statistics.hpp"
#include "support/ai_board.hpp"
#include "support/ai_turn.hpp"
#include "support/turn_driver.hpp"

#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace korvane::test {

/**
 * Plays @a board from its first turn to the end of turn @a last_turn or of
 * the scenario, whose result it returns. Side n is played by
 * @a algorithms[n-1] when given, else by its own "ai_algorithm" ("ai2" plays
 * nothing). @a after_side, when set, hears each side turn played with
 * its milliseconds.
 */
inline std::optional<level_result> play_ai_turns(ai_board& board, unsigned seed, int last_turn,
	const std::vector<std::string>& algorithms = {},
	const std::function<void(int side, double ms)>& after_side = nullptr)
{
	std::srand(seed);
	turn_driver driver(board, &board.screen, seed);
	driver.script = [&board, &algorithms, &after_side](turn_driver&, int, int side) {
		const std::size_t i = static_cast<std::size_t>(side - 1);
		const auto started = std::chrono::steady_clock::now();
		play_ai_side(board.info(side), i < algorithms.size() ? algorithms[i] : board.teams[i].ai_algorithm());
		if(after_side) {
			after_side(side,
				std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
		}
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
	/** Every unit's whole KVL form, each side's gold and villages, and the game statistics. */
	std::string full_state;
	/** Times a village went from one side to another, counted after each side turn. */
	int villages_changed_hands = 0;
	/** The milliseconds of each side turn played to its end, in order. */
	std::vector<double> side_turn_ms;
	/** The sides whose leader is alive at the end, ascending. */
	std::vector<int> leaders_left;
};

/** The units' KVL forms (unit::write), the sides' gold and villages, and the statistics of @a board. */
inline std::string full_state_text(const ai_board& board)
{
	config all;
	for(auto it = board.units.begin(); it != board.units.end(); ++it) {
		config& u = all.add_child("unit");
		it->second.write(u);
		u["x"] = std::to_string(it->first.x + 1);
		u["y"] = std::to_string(it->first.y + 1);
	}
	all.add_child("statistics", statistics_write_config());
	std::ostringstream text;
	write_kvl(text, all);
	return text.str() + board.state_text();
}

/** Plays @a level with seed @a seed for at most @a turn_cap turns, as play_ai_turns. */
inline ai_game_result play_ai_game(const config& level, unsigned seed, int turn_cap,
	const std::vector<std::string>& algorithms = {})
{
	statistics_clear();
	const statistics_scenario_scope stats(level["id"].str());
	ai_board board(level);
	ai_game_result result;
	std::map<map_location, int> owners;
	const auto after_side = [&board, &result, &owners](int, double ms) {
		result.side_turn_ms.push_back(ms);
		for(std::size_t t = 0; t < board.teams.size(); ++t) {
			for(const map_location& v : board.teams[t].villages()) {
				const int owner = static_cast<int>(t) + 1;
				const auto known = owners.find(v);
				if(known != owners.end() && known->second != owner) {
					++result.villages_changed_hands;
				}
				owners[v] = owner;
			}
		}
	};
	result.ended = play_ai_turns(board, seed, turn_cap, algorithms, after_side).has_value();
	result.turns = static_cast<int>(board.status->turn());
	result.commands = recorder.get_commands();
	std::ostringstream text;
	write_kvl(text, result.commands);
	result.stream = text.str();
	result.state = board.state_text();
	result.full_state = full_state_text(board);
	for(int side = 1; side <= static_cast<int>(board.teams.size()); ++side) {
		if(find_leader(board.units, side) != board.units.end()) {
			result.leaders_left.push_back(side);
		}
	}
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
