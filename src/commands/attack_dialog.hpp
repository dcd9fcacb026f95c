#pragma once

// The rows of the attack dialog: one per weapon the attacker may attack with,
// each beside the weapon the defender would answer with.

#include "map/location.hpp"

#include <string>

class battle_context;
class unit;

/**
 * The menu row of the fight @a bc of @a attacker at @a attacker_loc against
 * @a defender at @a defender_loc: icons, names, damage-strikes and chance to
 * hit after all modifiers, specials and the range; "*" first when
 * @a preselected.
 */
std::string attack_menu_row(const battle_context& bc, const unit& attacker, const map_location& attacker_loc,
	const unit& defender, const map_location& defender_loc, bool preselected);
