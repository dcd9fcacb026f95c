#pragma once

// Abilities and weapon specials in force for one question, gathered as
// (node, owner's hex) entries, and their combination with a base value.
// Nothing is cached: each question reads the nodes and runs the filters.

#include "map/location.hpp"

#include <string>
#include <utility>
#include <vector>

class config;
class team;

/**
 * The abilities or specials in force for one question, in the order they
 * were found. It refers to nodes owned by units and attacks, which must stay
 * unchanged while the list is in use.
 */
class ability_list
{
public:
	/** One node in force and the hex of the unit it belongs to. */
	typedef std::pair<const config*, map_location> entry;
	typedef std::vector<entry>::const_iterator const_iterator;

	bool empty() const { return entries_.empty(); }
	std::size_t size() const { return entries_.size(); }
	const_iterator begin() const { return entries_.begin(); }
	const_iterator end() const { return entries_.end(); }
	const entry& operator[](std::size_t i) const { return entries_[i]; }
	void push_back(const config& node, const map_location& loc) { entries_.emplace_back(&node, loc); }

	/**
	 * The greatest value of @a key among the entries that are not
	 * "cumulative" plus the sum over the cumulative ones, with the hex of the
	 * entry holding the greatest single value; (@a def, null location) when
	 * empty. An entry without the key counts as @a def in the first part.
	 */
	std::pair<int, map_location> highest(const std::string& key, int def = 0) const;
	/** The same with the smallest value. */
	std::pair<int, map_location> lowest(const std::string& key, int def = 0) const;

private:
	std::vector<entry> entries_;
};

/**
 * Whether an ability of a unit of @a other_side can reach a unit of @a side:
 * "affect_allies" within a side and between friends, "affect_enemies" between
 * enemies (as side @a side counts them in @a teams).
 */
bool ability_affects_side(const config& node, const std::vector<team>& teams, int side, int other_side);

enum class effect_kind
{
	no_effect,
	set,
	add,
	multiply
};

/** One effect that took part in a combined value. */
struct effect_entry
{
	effect_kind kind = effect_kind::no_effect;
	/** The new value (set), the amount (add) or the percentage (multiply). */
	int value = 0;
	/** The ability or special that supplied it (not owned). */
	const config* node = nullptr;
	map_location loc;
};

/**
 * The entries of an ability_list applied to a base value: one "value" (the
 * first, then only higher ones), the greatest "add" and "multiply" per id,
 * additions before scaling. Nodes marked "backstab" count only when
 * @a backstab is set.
 */
class ability_effect
{
public:
	ability_effect(const ability_list& list, int base, bool backstab);

	/** The set entry, then the multipliers and the additions, each in id order. */
	std::vector<effect_entry> effects;
	/** The combined value, held to the int range. */
	int composite_value;
};
