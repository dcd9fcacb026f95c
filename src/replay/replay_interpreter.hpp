#pragma once

// Playing a command stream back into the game: a loaded save continuing its
// replay, the replay viewer, a peer's turn, and a [message] dialog catching up
// to its recorded answer. Every command is carried out by the rules live play
// uses, its random numbers coming from the command itself, so that every
// machine comes to the same result.
//
// A peer's turn may act only with the units of the side whose turn it is, and
// may raise through [fire_event] only what its own game records ("select" and
// the scenario menu items offered there), setting no variables; the game's
// own stream (saves, the replay viewer) is played as recorded. A turn received
// from the network never acts for a side played on this machine: such a
// command is taken out of the turn and the play goes on. What a received turn
// holds past its [end_turn] is taken out too, so that it keeps exactly what
// was played. The refusals of one message make one log line; a refusal's
// text quotes at most the first bytes of what was sent, on one line.
// Main thread only.

#include "rules/actions.hpp"

#include <cstddef>
#include <string>
#include <vector>

class config;
class display_interface;
class game_state;
class gamemap;
class gamestatus;
class replay;
class team;
class unit_map;
struct game_data;

/**
 * Plays @a source (a peer's turn), or the recorder when null, from its
 * position on, for the side numbered @a team_num (1-based). @a from_network:
 * the turn came from the network; what it holds acts only for its sender's
 * sides (the side in turn, or for a command sent out of turn the sides the
 * server names in its "sender_sides"), judged alike on every machine, and the
 * commands refused, with the one an error stopped and those after where the
 * play stopped, are removed from @a source in one pass when the call ends
 * (also on an exception), and logged as one line unless a
 * received_refusals_log gathers them. Installs the
 * source as the replay source and the random generator, and locks screen
 * updates while skipping; all of it is put back on return and on exceptions.
 * A @a scripted_side other than 0 checks @a source as such a turn that acts
 * for that side alone (a scripted player's turn, played in a helper), and
 * refuses the events and the end of turn that no scripted player records.
 * @a delayed_walks, when given, holds the side's walks that did not clear
 * across the calls of one turn that arrives in pieces: what its
 * [update_shroud] may still clear; its [end_turn] clears what they still owe
 * and empties it.
 * True when an [end_turn] was played; false at the end of the data. Throws
 * replay::error for a command that does not fit the local game (unless replay
 * errors are ignored) and end_level_exception when the scenario ended.
 */
bool do_replay(display_interface* disp, const gamemap& map, const game_data& gameinfo, unit_map& units,
	std::vector<team>& teams, int team_num, const gamestatus& state, game_state& state_of_game,
	replay* source = nullptr, bool from_network = false, int scripted_side = 0, undo_stack* delayed_walks = nullptr);

/**
 * The loop of do_replay on the current replay source, installing nothing.
 * With a @a stop_tag, returns false before the first command holding a child
 * of that name, which the source then hands out again.
 */
bool replay_interpreter(display_interface* disp, const gamemap& map, const game_data& gameinfo, unit_map& units,
	std::vector<team>& teams, int team_num, const gamestatus& state, game_state& state_of_game,
	const std::string& stop_tag);

/**
 * Why a scripted player's module could not have made @a command, or empty:
 * it makes recruits, moves, attacks (one each) and the choices of their
 * advancements, nothing else.
 */
std::string not_a_scripted_players(const config& command);

/**
 * Gathers the refusals of the received turns played while it lives (one
 * message may hold several) and logs them as one line when it goes: their
 * count and the first few. The innermost one gathers.
 */
class received_refusals_log
{
public:
	/** @a turn names what was refused from in the line (a received turn, a scripted player's turn). */
	explicit received_refusals_log(const char* turn = "a received turn");
	~received_refusals_log();
	received_refusals_log(const received_refusals_log&) = delete;
	received_refusals_log& operator=(const received_refusals_log&) = delete;

	/** One command refused, for the reason @a why. */
	void add(const std::string& why);

private:
	received_refusals_log* previous_;
	const char* turn_;
	std::size_t count_ = 0;
	std::vector<std::string> named_;
};
