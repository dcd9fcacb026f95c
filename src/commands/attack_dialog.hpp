#pragma once

// The rows of the attack dialog: one per weapon the attacker may attack with,
// each beside the weapon the defender would answer with.

#include "map/location.hpp"
#include "rules/battle_context.hpp"

#include <cstddef>
#include <string>
#include <vector>

class gamemap;
class gamestatus;
class team;
class unit;
class unit_map;
struct game_data;

/**
 * One fight per weapon of the unit at @a attacker_loc that may attack (attack
 * weight above 0), in the order of its attacks, each against the defender's
 * best answer; @a best gets the row of the best of them (harm weight 0.5),
 * the first on a tie.
 */
std::vector<battle_context> usable_weapons(const gamemap& map, const std::vector<team>& teams, const unit_map& units,
	const gamestatus& status, const game_data& data, const map_location& attacker_loc, const map_location& defender_loc,
	std::size_t& best);

/**
 * The menu row of the fight @a bc of @a attacker at @a attacker_loc against
 * @a defender at @a defender_loc: icons, names, damage-strikes and chance to
 * hit after all modifiers, specials and the range; "*" first when
 * @a preselected.
 */
std::string attack_menu_row(const battle_context& bc, const unit& attacker, const map_location& attacker_loc,
	const unit& defender, const map_location& defender_loc, bool preselected);
