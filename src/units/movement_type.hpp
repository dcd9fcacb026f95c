#pragma once

// What a kind of unit pays to enter each terrain, its chance to be hit there
// and the share of each damage type it takes. A unit type's own movement type
// answers from its [unit] node and asks its parent, the shared [movetype],
// for whatever that node does not say. Answers are cached per terrain code.

#include "base/config.hpp"
#include "base/tstring.hpp"
#include "map/terrain_translation.hpp"
#include "serialization/string_utils.hpp"

#include <map>
#include <string>

class attack_type;
class gamemap;

class movement_type
{
public:
	/** The cost of terrain that cannot be entered. */
	static constexpr int UNREACHABLE = 10000000;
	/** Defense (chance to be hit) where nothing gives a value. */
	static constexpr int DEFAULT_DEFENSE = 50;
	/** Resistance (percentage of damage taken) where nothing gives a value. */
	static constexpr int DEFAULT_RESISTANCE = 100;
	/** Alias lists nested deeper than this are not resolved (cycles end here). */
	static constexpr int MAX_ALIAS_LEVEL = 99;

	movement_type();
	/** Takes "name", "flies" and the first [movement_costs], [defense] and [resistance] of @a cfg. */
	explicit movement_type(const config& cfg, const movement_type* parent = nullptr);

	/** The parent must outlive this movement type and be set before the first query. */
	void set_parent(const movement_type* parent) { parent_ = parent; }
	const movement_type* parent() const { return parent_; }

	/** The own name, else the parent's. */
	const translatable_string& name() const;
	bool is_flying() const;

	/** Movement points to enter @a terrain; @a recurse_count is 0 for every outside caller. */
	int movement_cost(const gamemap& map, const t_translation::terrain_code& terrain, int recurse_count = 0) const;
	/** The percentage chance to be hit on @a terrain (lower is better). */
	int defense_modifier(const gamemap& map, const t_translation::terrain_code& terrain, int recurse_count = 0) const;
	/** The percentage of @a attack's damage taken (100 = normal); not cached. */
	int resistance_against(const attack_type& attack) const;
	/** Damage type -> resistance, the own values over the parent's. */
	utils::string_map damage_table() const;

	/** What was taken from the source node. */
	const config& get_cfg() const { return cfg_; }

private:
	/** The value of @a key in the own child @a tag when it reads above 0, else 0. */
	int own_value(const char* tag, const std::string& key) const;

	mutable std::map<t_translation::terrain_code, int> moveCosts_;
	mutable std::map<t_translation::terrain_code, int> defenseMods_;
	const movement_type* parent_;
	config cfg_;
};

/** Shared movement types by name. */
typedef std::map<std::string, movement_type> movement_type_map;
