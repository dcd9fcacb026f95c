#pragma once

// Small helpers the scenario actions share: the installed engine's parts,
// checked, and reading numbers the way scenario data writes them.

#include "scenario/game_events.hpp"

#include <cstdlib>
#include <iostream>
#include <string>

struct player_info;
class unit;
class variable_config;

namespace game_events {

/** @a p, or abort with the assertion text @a what: an action ran outside a scenario that provides it. */
template<typename T>
T& require(T* p, const char* what)
{
	if(p == nullptr) {
		std::cerr << "event engine: assertion failed: " << what << "\n";
		std::abort();
	}
	return *p;
}

/** The leading decimal integer of @a text (optional blanks and sign), else @a def: "12abc" reads 12. */
int leading_int(const std::string& text, int def = 0);

/** The player whose save id is the save id of 1-based @a side; null for a side out of range or no player. */
player_info* player_of_side(int side);

/**
 * Whether @a u, at @a index of the recall list of @a player_id, matches
 * @a filter at the null location, with "this_unit" bound to it; gives the
 * unit the scenario's game context first.
 */
bool recall_unit_matches(const std::string& player_id, std::size_t index, unit& u, const variable_config& filter);

} // namespace game_events
