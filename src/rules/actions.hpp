#pragma once

// What the rules answer about the board: the time of day a unit feels at a
// hex, who owns a village, and the modifiers of a fight there (the hour's
// bonus by alignment, leadership, backstab position). All of them only read.
// Capturing villages comes with the movement rules.

#include "map/location.hpp"
#include "sides/gamestatus.hpp"

#include <vector>

class gamemap;
class team;
class unit_map;

/**
 * The time of day at @a loc as units feel it: the schedule's (or the time
 * area's) entry, lit or darkened by the terrain and by units with an active
 * "illuminates" ability on the hex or next to it, each held to its "max_value".
 */
time_of_day timeofday_at(const gamestatus& status, const unit_map& units, const map_location& loc, const gamemap& map);

/**
 * The percentage by which the hour at @a loc raises (or lowers) the damage of
 * a unit of @a alignment (0 lawful, 1 neutral, 2 chaotic; anything else counts
 * as lawful); a fearless unit never takes a penalty. Leadership is not included.
 */
int combat_modifier(const gamestatus& status, const unit_map& units, const map_location& loc, int alignment,
	bool is_fearless, const gamemap& map);

/**
 * The best "leadership" in force for the unit at @a loc. Returns the hex of
 * the unit it comes from, or the null location when none does; then
 * @a bonus (when given) is 0, or left alone when no unit stands at @a loc.
 */
map_location under_leadership(const unit_map& units, const map_location& loc, int* bonus = nullptr);

/**
 * Whether the attacker at @a attacker_loc stands in backstab position against
 * the defender at @a defender_loc: a unit that is not stoned and hostile to the
 * defender stands on the hex opposite the attacker. A side number outside
 * @a teams counts as hostile.
 */
bool backstab_check(const map_location& attacker_loc, const map_location& defender_loc, const unit_map& units,
	const std::vector<team>& teams);

/** The 0-based index of the first side owning the village at @a loc, or -1. */
int village_owner(const map_location& loc, const std::vector<team>& teams);
