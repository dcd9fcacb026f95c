#pragma once

// The game's side of the preferences: the scope that frames the preferences
// file for the whole run, and the unit types and terrains the player has met,
// which the help and the tips hide until then. The map editor has none of it.

#include "map/terrain_translation.hpp"
#include "preferences/preferences.hpp"

#include <set>
#include <string>
#include <vector>

class game_state;
class gamemap;
class team;
class unit_map;

/**
 * Reads the preferences file, applies the halo flag, forgets the turn-timer
 * values unless "remember_timer_settings" is on, loads the encountered sets and
 * hands the ping time-out to the network layer; at its end stores the sets and
 * the time-out back before the file is written. One per run, in the game.
 */
class game_preferences_scope
{
public:
	game_preferences_scope();
	~game_preferences_scope();
	game_preferences_scope(const game_preferences_scope&) = delete;
	game_preferences_scope& operator=(const game_preferences_scope&) = delete;

private:
	preferences_file_scope file_;
};

namespace preferences {

/** The unit type ids met during this run and the ones before it; live, sorted. */
std::set<std::string>& encountered_units();
/** The terrain codes met, sorted by base layer then overlay (unsigned). */
std::set<t_translation::terrain_code>& encountered_terrains();

/** Every side's recruits (logged first, side by side). */
void encounter_recruitable_units(const std::vector<team>& teams);
/** The type of every unit on the map. */
void encounter_start_units(const unit_map& units);
/** The type of every unit the players hold for recall. */
void encounter_recallable_units(const game_state& state);
/** Every hex's terrain and the terrains it stands for, border excluded. */
void encounter_map(const gamemap& map);

} // namespace preferences
