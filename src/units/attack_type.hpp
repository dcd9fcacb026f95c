#pragma once

// One weapon of a unit or unit type, with its own copy of the [attack] node
// whose [specials] child holds the weapon specials, and the fight it is bound
// to while its specials are asked about.

#include "base/config.hpp"
#include "base/tstring.hpp"
#include "map/location.hpp"
#include "units/animation_hooks.hpp"
#include "units/unit_abilities.hpp"

#include <string>
#include <vector>

class gamemap;
class gamestatus;
class team;
class unit;
class unit_map;
struct game_data;

class attack_type
{
public:
	/** Reads an [attack] node; absent or unreadable keys take their defaults. */
	explicit attack_type(const config& cfg);

	/** The displayed name. */
	const std::string& name() const { return description_.str(); }
	const std::string& id() const { return id_; }
	/** The damage type, the key of resistances. */
	const std::string& type() const { return type_; }
	const std::string& icon() const { return icon_; }
	/** "melee", "ranged", ... */
	const std::string& range() const { return range_; }
	int damage() const { return damage_; }
	int num_attacks() const { return num_attacks_; }
	double attack_weight() const { return attack_weight_; }
	double defense_weight() const { return defense_weight_; }
	const config& get_cfg() const { return cfg_; }
	const animation_list& animation() const { return animation_; }
	animation_list& animation() { return animation_; }

	/**
	 * Whether the attack matches the filter's "range", "name" and "type" lists
	 * and, unless @a self, has a special with the tag of its "special".
	 */
	bool matches_filter(const config& filter, bool self) const;
	/**
	 * Applies an [effect] that matches this attack as a filter; false (nothing
	 * changed, @a description untouched) when it does not match. When given,
	 * @a description becomes the text of the damage and strike changes.
	 */
	bool apply_modification(const config& effect, std::string* description);
	/** The description apply_modification would give, without changing the attack. */
	bool describe_modification(const config& effect, std::string* description) const;
	/** Whether a special of any tag has exactly this (untranslatable) "id". */
	bool has_special(const std::string& special) const;

	// Weapon specials in a fight. Bind the attack first; a copy stays bound to the same fight.

	/**
	 * Binds the attack to a fight: both hexes always mean attacker and
	 * defender; @a is_attacker tells whose weapon this is; @a other_attack is
	 * the opposing weapon, null when it faces none. Nothing is owned.
	 */
	void set_combat_context(const map_location& attacker_loc, const map_location& defender_loc,
		const game_data* gamedata, const unit_map* units, const gamemap* map, const gamestatus* status,
		const std::vector<team>* teams, bool is_attacker, const attack_type* other_attack);
	/** The same with the game context of @a u and no opposing weapon (dialogs and reports). */
	void set_combat_context_from_unit(const map_location& attacker_loc, const map_location& defender_loc, const unit& u,
		bool is_attacker);
	/** Whether "apply_to" lets @a node reach the attack's owner. */
	bool special_affects_self(const config& node) const;
	/** Whether "apply_to" lets @a node reach the owner's opponent. */
	bool special_affects_opponent(const config& node) const;
	/** Whether this attack's special @a node is in force in the bound fight, for its owner or (@a self clear) the
	 * opponent. */
	bool special_active(const config& node, bool self, bool ignore_active_on = false) const;
	/** The specials of @a tag in force for the owner: the attack's own, then the opposing weapon's. */
	ability_list get_specials(const std::string& tag) const;
	/** Whether get_specials would be non-empty; with @a simple_check, whether the attack has one of @a tag at all. */
	bool get_special_bool(const std::string& tag, bool simple_check = false) const;
	/** The special names, joined by ","; without @a force, the inactive name where a special is not in force. */
	std::string weapon_specials(bool force = false) const;
	/** Name and description of each special, the inactive ones unless @a force. */
	std::vector<std::string> special_tooltips(bool force = false) const;

	const map_location& attacker_loc() const { return attacker_loc_; }
	const map_location& defender_loc() const { return defender_loc_; }
	bool is_attacker() const { return is_attacker_; }
	const attack_type* other_attack() const { return other_attack_; }

private:
	map_location attacker_loc_;
	map_location defender_loc_;
	bool is_attacker_ = false;
	const game_data* game_data_ = nullptr;
	const unit_map* unitmap_ = nullptr;
	const gamemap* map_ = nullptr;
	const gamestatus* game_status_ = nullptr;
	const std::vector<team>* teams_ = nullptr;
	const attack_type* other_attack_ = nullptr;

	config cfg_;
	animation_list animation_;
	translatable_string description_;
	std::string id_;
	std::string type_;
	std::string icon_;
	std::string range_;
	int damage_;
	int num_attacks_;
	double attack_weight_;
	double defense_weight_;
};
