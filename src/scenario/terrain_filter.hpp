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
	// Inline: every filter question opens a scope and charges it.
	filter_budget_scope()
	{
		if(depth_++ == 0) {
			spent_ = 0;
			exhausted_ = false;
		}
	}
	~filter_budget_scope() { --depth_; }
	filter_budget_scope(const filter_budget_scope&) = delete;
	filter_budget_scope& operator=(const filter_budget_scope&) = delete;

	/** Charges one evaluation; false once the budget is spent. */
	static bool charge()
	{
		if(exhausted_) {
			return false;
		}
		return ++spent_ <= limit || run_out();
	}
	/** Whether the budget ran out since the outermost scope opened. */
	static bool exhausted() { return exhausted_; }
	/** Evaluations charged since the outermost scope opened. */
	static unsigned long spent() { return spent_; }
	static unsigned long limit;

private:
	/** Marks the budget spent and logs it; false. */
	static bool run_out();

	static inline int depth_ = 0;
	static inline unsigned long spent_ = 0;
	static inline bool exhausted_ = false;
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
	/** The node's own tests at one hex, then its [and], [or] and [not]. */
	bool match_combined(const map_location& h) const;
	void get_locations_unbudgeted(std::set<map_location>& locs) const;
	std::size_t radius() const;
	/** The keys a filter reads, as bits of keys_. */
	enum key_bit : unsigned
	{
		has_terrain = 1,
		has_x = 2,
		has_y = 4,
		has_find_in = 8,
		has_radius = 16,
		has_time_of_day = 32,
		has_time_of_day_id = 64,
		has_owner_side = 128
	};
	/** Notes which of those keys the node has, and whether it has children, in one pass. */
	void note_keys();
	/** The expanded value of @a key (whose bit is @a bit); empty when the node lacks it. */
	std::string value(key_bit bit, const char* key) const;

	struct memo_entry
	{
		memo_entry(const variable_config& v, const terrain_filter& parent);
		variable_config view;
		std::unique_ptr<terrain_filter> filter;
		std::map<map_location, bool> results;
	};
	struct cache
	{
		std::shared_ptr<const t_translation::terrain_match> terrain_pattern;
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
	unsigned keys_ = 0;
	bool children_ = false;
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
