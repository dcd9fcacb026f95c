#pragma once

// One weapon of a unit or unit type, with its own copy of the [attack] node
// whose [specials] child holds the weapon specials. Binding an attack to a
// fight and testing whether its specials are in force are not built yet.

#include "base/config.hpp"
#include "base/tstring.hpp"
#include "units/animation_hooks.hpp"

#include <string>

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

private:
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
