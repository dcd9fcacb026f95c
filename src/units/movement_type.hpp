#pragma once

// What a kind of unit pays to enter each terrain, its chance to be hit there
// and the share of each damage type it takes. A unit type's own movement type
// answers from its [unit] node and asks its parent, the shared [movetype],
// for whatever that node does not say. Answers are cached per terrain code.

#include "base/config.hpp"
#include "base/tstring.hpp"
#include "map/terrain_translation.hpp"
#include "serialization/string_utils.hpp"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class attack_type;
class gamemap;

/**
 * Terrain code -> value, kept in code order (base layer, then overlay), with a
 * small hash index over it: the computer players ask the same few dozen codes
 * over and over, in no order, and a search through the index takes no
 * mispredicted branches. Entries are only ever added.
 */
class terrain_value_cache
{
public:
	/** The value of @a code, or null. */
	const int* find(const t_translation::terrain_code& code) const
	{
		if(index_.empty()) {
			return nullptr;
		}
		const std::uint64_t key = key_of(code);
		const std::size_t mask = index_.size() - 1;
		for(std::size_t slot = slot_of(key, mask);; slot = (slot + 1) & mask) {
			const std::uint32_t at = index_[slot];
			if(at == 0) {
				return nullptr;
			}
			if(entries_[at - 1].key == key) {
				return &entries_[at - 1].value;
			}
		}
	}
	/** Stores @a value unless @a code has one already. */
	void insert(const t_translation::terrain_code& code, int value);
	std::size_t size() const { return entries_.size(); }

private:
	struct entry
	{
		std::uint64_t key;
		int value;
	};
	static std::uint64_t key_of(const t_translation::terrain_code& code)
	{
		return (std::uint64_t(code.base) << 32) | code.overlay;
	}
	static std::size_t slot_of(std::uint64_t key, std::size_t mask)
	{
		// The high bits of the product mix every bit of both layers.
		const std::uint64_t h = key * 0x9E3779B97F4A7C15ull;
		return static_cast<std::size_t>(h ^ (h >> 29) ^ (h >> 47)) & mask;
	}

	std::vector<entry> entries_;       ///< sorted by key
	std::vector<std::uint32_t> index_; ///< 1 + position in entries_, 0 for an empty slot; at most half full
};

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
	int movement_cost(const gamemap& map, const t_translation::terrain_code& terrain, int recurse_count = 0) const
	{
		// A warm answer costs one search and nothing of the map.
		const int* cached = moveCosts_.find(terrain);
		return cached != nullptr ? *cached : resolve_movement_cost(map, terrain, recurse_count);
	}
	/** The percentage chance to be hit on @a terrain (lower is better). */
	int defense_modifier(const gamemap& map, const t_translation::terrain_code& terrain, int recurse_count = 0) const
	{
		const int* cached = defenseMods_.find(terrain);
		return cached != nullptr ? *cached : resolve_defense_modifier(map, terrain, recurse_count);
	}
	/** The percentage of @a attack's damage taken (100 = normal); not cached. */
	int resistance_against(const attack_type& attack) const;
	/** Damage type -> resistance, the own values over the parent's. */
	utils::string_map damage_table() const;

	/** What was taken from the source node. */
	const config& get_cfg() const { return cfg_; }

private:
	int resolve_movement_cost(const gamemap& map, const t_translation::terrain_code& terrain, int recurse_count) const;
	int resolve_defense_modifier(const gamemap& map, const t_translation::terrain_code& terrain,
		int recurse_count) const;
	/** The value of @a key in the own child @a tag when it reads above 0, else 0. */
	int own_value(const char* tag, const std::string& key) const;

	mutable terrain_value_cache moveCosts_;
	mutable terrain_value_cache defenseMods_;
	const movement_type* parent_;
	config cfg_;
};

/** Shared movement types by name. */
typedef std::map<std::string, movement_type> movement_type_map;
