#pragma once

// Turning a scenario's [side] data into the sides of a game: one team per
// [side], its leader and units placed on the map or on its recall list, its
// starting gold settled with what the campaign carried over. Everything these
// change lives in the objects they are given.

#include "base/config.hpp"

#include <set>
#include <string>
#include <vector>

class game_state;
class gamemap;
class gamestatus;
class team;
class unit_map;
struct game_data;

/** The side's save id: "save_id", else "description", else "Unknown", with "_" appended while it is taken. */
std::string unique_save_id(const config& side, const std::set<std::string>& taken_ids);

/**
 * @a side_num (0-based) when side @a side_num of @a sides is the local human
 * player's (controller "human", or the client type with the login as
 * description), else -1.
 */
int human_side_index(int side_num, const config::child_list& sides);

/**
 * Builds the side of the [side] node @a side: appends a team to @a teams,
 * places its leader and positioned units in @a units, puts the others on the
 * recall list of its player record in @a gamestate, and settles its gold and
 * recruits with that record. @a snapshot: the level is a saved game's snapshot;
 * @a replay: it is set up for the replay viewer. Throws game::load_game_failed
 * and tkvl_exception; what was built before stays.
 */
void get_player_info(const config& side, game_state& gamestate, const std::string& save_id, std::vector<team>& teams,
	const config& level, const game_data& gameinfo, const gamemap& map, unit_map& units, const gamestatus& game_status,
	bool snapshot, bool replay);

/** The [theme] of @a game_config named @a theme_name, else the one the "theme" preference names, else null. */
const config* get_theme(const config& game_config, const std::string& theme_name);
