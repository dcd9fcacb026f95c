#pragma once

// The KVL form of a game state: the content of every save file, of the
// snapshot a save made during play carries, and of the game state a network
// game hands to the other players.

#include "base/config.hpp"

class config_writer;
class game_state;
struct game_data;
struct player_info;

/** How much of a game state is written. Stored nowhere: the numbers are free. */
enum write_mode
{
	snapshot_only = 0, ///< the keys, variables, menu items and players
	full = 1           ///< also the replay, the snapshot, the starting position and the statistics
};

/** Writes @a gamestate into the node @a out is in. */
void write_game(config_writer& out, const game_state& gamestate, write_mode mode = full);
/** The same into @a cfg: attributes set, children appended; players keep their "gold_add". */
void write_game_config(const game_state& gamestate, config& cfg, write_mode mode = full);

/** One carried-over player from its [player] node. Errors building its units pass to the caller. */
player_info player_info_from_config(const game_data* data, const config& cfg);

/**
 * Prepares a loaded save for a network game: a copy of the starting position's
 * [era] goes into the snapshot (one more each call).
 */
void copy_era_to_snapshot(config& cfg);
