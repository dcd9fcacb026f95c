#pragma once

// Advancing a unit to one of the types it can become: the advanced unit built
// apart (for previews), and put in place of the old one with the scenario's
// "advance" and "post_advance" events around the change. Choosing the type
// and the animation belong to the in-game dialogs.

#include "map/location.hpp"
#include "units/unit.hpp"

#include <string>

class unit_map;
struct game_data;

/**
 * The unit at @a loc as it would be after advancing to @a advance_to: its
 * experience less what it needed, then turned into the new type. The unit map
 * is not changed. Throws game::game_error for an unknown type or an empty hex.
 */
unit get_advanced_unit(const game_data& info, unit_map& units, const map_location& loc, const std::string& advance_to);

/**
 * Replaces the unit at @a loc by its advanced form, firing "advance" before
 * and "post_advance" after. An empty hex: nothing. Changes that "advance"
 * handlers make to the old unit are lost; when they empty the hex, nothing is
 * placed and "post_advance" does not fire.
 */
void advance_unit(const game_data& info, unit_map& units, const map_location& loc, const std::string& advance_to);
