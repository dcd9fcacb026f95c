#pragma once

// What the rules answer about the board outside a fight: the time of day a
// unit feels at a hex and who owns a village. Capturing villages and the
// combat modifiers come with the combat and movement rules.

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

/** The 0-based index of the first side owning the village at @a loc, or -1. */
int village_owner(const map_location& loc, const std::vector<team>& teams);
