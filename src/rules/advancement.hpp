#pragma once

// Advancing a unit to one of the types it can become: the advanced unit built
// apart (for previews), and put in place of the old one with the scenario's
// "advance" and "post_advance" events around the change.
//
// The in-game advancement (namespace dialogs) chooses among the types and the
// advancement modifications, records the choice, animates and applies it, and
// advances again while the unit still can. The question to the player is the
// display's (display_interface::choose_advancement); without a display the
// choice is random, as for a computer player.

#include "map/location.hpp"
#include "units/unit.hpp"

#include <cstddef>
#include <string>

class display_interface;
class gamemap;
class unit_map;
struct game_data;

/**
 * Whether @a u must advance now: it has at least the experience it needs
 * (its maximum scaled by the experience modifier, at least 1) and a type to
 * become or an advancement modification to take.
 */
bool unit_can_advance(const unit& u);
/** The experience @a u needs to advance: max(1, (modifier x maximum + 50) / 100). */
int advancement_experience(const unit& u);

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

namespace dialogs {

/** The most levels one call of dialogs::advance_unit goes up: as deep as event pumps nest. */
constexpr int max_advancement_cascade = 100;

/**
 * When the unit at @a loc can advance: chooses its advancement (at random
 * when @a random_choice, else by asking the player when there is more than
 * one), records it ([advance_unit] first when @a add_replay_event, then
 * [choose]) on the recorder, and applies it with animate_unit_advancement.
 * Goes on while the advanced unit can advance again and keeps at most 80
 * experience, each further step recorded with its [advance_unit], for at most
 * max_advancement_cascade levels.
 */
void advance_unit(const game_data& info, const gamemap& map, unit_map& units, const map_location& loc,
	display_interface* disp, bool random_choice = false, bool add_replay_event = false);

/**
 * Applies advancement number @a choice to the unit at @a loc: one of its
 * types to become, then one of its advancement modifications, with the
 * "levelout" and "levelin" animations unless screen updates are locked, and
 * the "advance" and "post_advance" events. False, changing nothing, when no
 * unit can advance there or @a choice is out of range.
 */
bool animate_unit_advancement(const game_data& info, unit_map& units, const map_location& loc, display_interface* disp,
	std::size_t choice);

} // namespace dialogs
