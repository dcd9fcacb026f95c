#pragma once

// The location filter of scenario data: a node naming hexes by coordinates,
// terrain, the unit on them, their neighbours, time of day, village owner,
// stored locations and a radius, combined with [and], [or] and [not].
//
// It lives in the engine rather than beside the map because it reads units,
// sides and scenario variables.

#include "map/location.hpp"
#include "map/terrain_translation.hpp"
#include "map/xy_pred.hpp"
#include "scenario/variable.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

class gamemap;
class gamestatus;
class unit_map;

/**
 * Counts the filter evaluations made for one top-level question (nested
 * neighbour, combination and cross filters included). Once the budget is
 * spent the error is logged and every remaining test fails, so nested data
 * cannot multiply the work without bound.
 */
class filter_budget_scope
{
public:
	filter_budget_scope();
	~filter_budget_scope();
	filter_budget_scope(const filter_budget_scope&) = delete;
	filter_budget_scope& operator=(const filter_budget_scope&) = delete;

	/** Charges one evaluation; false once the budget is spent. */
	static bool charge();
	/** Whether the budget ran out since the outermost scope opened. */
	static bool exhausted();
	/** Evaluations charged since the outermost scope opened. */
	static unsigned long spent();
	static unsigned long limit;
};

class terrain_filter : public xy_pred
{
public:
	terrain_filter(const variable_config& node, const gamemap& map, const gamestatus& status, const unit_map& units,
		bool flat_tod = false, std::uint32_t max_loop = 65536);
	/** A filter of another node in the setting of @a parent. */
	terrain_filter(const variable_config& node, const terrain_filter& parent);
	terrain_filter(const terrain_filter& other);
	terrain_filter& operator=(const terrain_filter& other);
	~terrain_filter() override;

	bool operator()(const map_location& loc) const override { return match(loc); }
	bool match(const map_location& loc) const;
	/** Adds every matching location to @a locs (not emptied first). */
	void get_locations(std::set<map_location>& locs) const;

private:
	bool match_internal(const map_location& loc, bool ignore_xy) const;
	bool match_unbudgeted(const map_location& loc) const;
	void get_locations_unbudgeted(std::set<map_location>& locs) const;
	std::size_t radius() const;

	struct memo_entry
	{
		memo_entry(const variable_config& v, const terrain_filter& parent);
		variable_config view;
		std::unique_ptr<terrain_filter> filter;
		std::map<map_location, bool> results;
	};
	struct cache
	{
		std::unique_ptr<t_translation::terrain_match> terrain_pattern;
		std::unique_ptr<std::vector<std::set<map_location>>> adjacent_matches;
		std::vector<std::unique_ptr<memo_entry>> adjacent_memo;
	};

	variable_config node_;
	const gamemap* map_;
	const gamestatus* status_;
	const unit_map* units_;
	mutable cache cache_;
	std::uint32_t max_loop_;
	bool flat_tod_;
};

/**
 * The neighbours a neighbour filter ([filter_adjacent] of units,
 * [filter_adjacent_location] of hexes) looks at by its "adjacent": all six
 * without the key. A list the key names is parsed into @a parsed.
 */
const std::vector<map_location::direction>& adjacent_directions(const variable_config& child,
	std::vector<map_location::direction>& parsed);
/** Whether @a count matching neighbours satisfy a neighbour filter's "count" (1-6 without the key). */
bool adjacent_count_matches(const variable_config& child, int count);
