#pragma once

// Cheapest routes on a hex grid (A*) and the hexes within a radius.

#include "map/location.hpp"
#include "map/pathfind.hpp"

#include <cstddef>
#include <set>
#include <vector>

class xy_pred;

/**
 * The cheapest route from @a src to @a dst on a grid of @a parWidth x @a parHeight
 * hexes, priced by @a costCalculator. Routes costing @a stop_at or more are given up.
 * Standing on a hex of @a teleports (may be null) makes every other one a neighbour.
 *
 * No route (start or destination off the grid or refused, or nothing below
 * @a stop_at): empty steps and move_left 42424242. Otherwise steps runs from
 * @a src to @a dst and move_left is the cost truncated to an integer.
 *
 * Throws std::invalid_argument for a null calculator or a @a stop_at above its
 * no-path value, std::logic_error when called from inside a running search;
 * exceptions of the calculator pass through. The shared node table is left
 * clean in every case. Main thread only.
 */
paths::route a_star_search(const map_location& src, const map_location& dst, double stop_at,
	const cost_calculator* costCalculator, const std::size_t parWidth, const std::size_t parHeight,
	const std::set<map_location>* teleports = nullptr);

/** As above, into @a result, whose storage is reused: a warm search allocates nothing. */
void a_star_search(const map_location& src, const map_location& dst, double stop_at,
	const cost_calculator* costCalculator, const std::size_t parWidth, const std::size_t parHeight,
	const std::set<map_location>* teleports, paths::route& result);

/** Adds every hex within @a radius steps of @a center to @a result; no map is consulted. */
void get_tiles_radius(const map_location& center, std::size_t radius, std::set<map_location>& result);

class gamemap;
/**
 * Adds @a locs and, ring by ring up to @a radius, the hexes of @a map next to them
 * that @a pred accepts (all of them when @a pred is null).
 */
void get_tiles_radius(const gamemap& map, const std::vector<map_location>& locs, std::size_t radius,
	std::set<map_location>& result, const xy_pred* pred = nullptr);
