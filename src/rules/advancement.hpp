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

/** Whether @a u has the experience to advance and somewhere to advance to (a type or an advancement). */
bool unit_can_advance(const unit& u);

/**
 * Applies choice @a value to the unit at @a loc: one of its types to become,
 * then one of its advancement modifications. A choice the unit cannot take
 * (gone, not enough experience, out of range) changes nothing; false then.
 */
bool apply_advancement_choice(const game_data& info, unit_map& units, const map_location& loc, int value);

/**
 * Advances the unit at @a loc, when it can, by a choice of the C library
 * generator (the choice of a side nobody is asked for), recorded as [choose]
 * after an [advance_unit] when @a add_replay_event is set; then again while
 * it still can, each time with an [advance_unit].
 */
void advance_unit_at_random(const game_data& info, unit_map& units, const map_location& loc, bool add_replay_event);
