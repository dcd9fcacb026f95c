#pragma once

// One attack combination of the default AI: several of the side's units
// attack one enemy, one after another, each from its own hex beside it.
//
// Only the fields the search sets are here yet; the prediction and rating of
// a combination (analyze, rating) come with the combat phase.

#include "map/location.hpp"

#include <utility>
#include <vector>

struct attack_analysis
{
	/** The defender's hex. */
	map_location target;
	/** (present hex, attack hex) of each attacker in attack order; the attack hexes are distinct. */
	std::vector<std::pair<map_location, map_location>> movements;
	/** The enemies' power on the attack hexes, each divided by its surround factor. */
	double vulnerability = 0.0;
	/** The side's own power on the attack hexes, each multiplied by its surround factor. */
	double support = 0.0;
	/** The last attacker added stands surrounded where it is. */
	bool is_surrounded = false;
};
