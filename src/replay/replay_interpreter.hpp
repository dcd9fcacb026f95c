#pragma once

// Playing a command stream back into the game: a loaded save continuing its
// replay, the replay viewer, a peer's turn, and a [message] dialog catching up
// to its recorded answer. Every command is carried out by the rules live play
// uses, its random numbers coming from the command itself, so that every
// machine comes to the same result.
//
// A peer's turn may act only with the units of the side whose turn it is, and
// may not set variables through [fire_event]; the game's own stream (saves,
// the replay viewer) is played as recorded. A turn received from the network
// never acts for a side played on this machine: such a command is taken out
// of the turn, logged, and the play goes on.
// Main thread only.

#include <string>
#include <vector>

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
 * the turn came from the network; what it holds acts only for sides played
 * elsewhere (the side in turn, or the side that a command allowed out of turn
 * names), and the commands refused are removed from @a source. Installs the
 * source as the replay source and the random generator, and locks screen
 * updates while skipping; all of it is put back on return and on exceptions.
 * A @a scripted_side other than 0 checks @a source as such a turn that acts
 * for that side alone (a scripted player's turn, played in a helper), and
 * refuses the events and the end of turn that no scripted player records.
 * True when an [end_turn] was played; false at the end of the data. Throws
 * replay::error for a command that does not fit the local game (unless replay
 * errors are ignored) and end_level_exception when the scenario ended.
 */
bool do_replay(display_interface* disp, const gamemap& map, const game_data& gameinfo, unit_map& units,
	std::vector<team>& teams, int team_num, const gamestatus& state, game_state& state_of_game,
	replay* source = nullptr, bool from_network = false, int scripted_side = 0);

/**
 * The loop of do_replay on the current replay source, installing nothing.
 * With a @a stop_tag, returns false before the first command holding a child
 * of that name, which the source then hands out again.
 */
bool replay_interpreter(display_interface* disp, const gamemap& map, const game_data& gameinfo, unit_map& units,
	std::vector<team>& teams, int team_num, const gamestatus& state, game_state& state_of_game,
	const std::string& stop_tag);
