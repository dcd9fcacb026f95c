#pragma once

// Route types and the step-cost interface shared by the route searches.

#include "base/node_pool.hpp"
#include "map/location.hpp"

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

class gamemap;
class team;
class unit_map;

/** Prices one step of a route for the A* search. */
class cost_calculator
{
public:
	/**
	 * Cost of stepping from @a src into @a loc when @a so_far has been spent on the
	 * route; @a is_dst is set when @a loc is the destination. getNoPathValue() or
	 * more means the step is impossible. Must not start another search.
	 */
	virtual double cost(const map_location& src, const map_location& loc, const double so_far,
		const bool is_dst) const = 0;
	virtual ~cost_calculator() {}

	double getNoPathValue() const { return 42424242.0; }
};

/**
 * The hexes a unit can reach with its moves left and optional further turns,
 * each with its route. Built by the engine (rules/pathfind.cpp), which knows
 * units and sides; the route record is shared with the A* search.
 */
struct paths
{
	paths() = default;
	/**
	 * The reachable hexes of the unit at @a loc (none, and "unit not found" on
	 * standard error, when nobody stands there; none for a unit whose side is
	 * not in @a teams). @a viewing_team decides shroud, fog and which units are
	 * seen (all with @a see_all); @a ignore_units walks through every unit and
	 * zone of control, @a force_ignore_zoc only through the zones.
	 */
	paths(const gamemap& map, const unit_map& units, const map_location& loc, const std::vector<team>& teams,
		bool force_ignore_zoc, bool allow_teleport, const team& viewing_team, int additional_turns = 0,
		bool see_all = false, bool ignore_units = false);

	static constexpr std::uint32_t no_step = 0xffffffff;

	struct route
	{
		/** One hex where a turn of the route ends. */
		struct waypoint
		{
			int turns = 0;
			bool zoc = false;
			bool capture = false;
			bool invisible = false;
		};

		/**
		 * A* results: from the start to the destination, both included. Reachable
		 * hexes keep theirs in the shared steps instead (see steps_to); a route
		 * made by hand may fill this.
		 */
		std::vector<map_location> steps;
		/**
		 * A* results: the cost of the route, 42424242 when there is none.
		 * Reachable hexes: turns left on arrival x total movement + moves left.
		 */
		int move_left = 0;
		std::map<map_location, waypoint> turn_waypoints;
		/** Reachable hexes: the destination's own entry in shared_steps. */
		std::uint32_t last = no_step;
	};

	/** A hex of a route and the entry of the hex before it (no_step at the unit's hex). */
	struct shared_step
	{
		map_location loc;
		std::uint32_t previous = no_step;
	};

	/**
	 * One entry per reachable hex, the unit's own included. The AI searches
	 * every unit's reach on every pass: the nodes come from the node pools.
	 */
	typedef std::map<map_location, route, std::less<map_location>,
		node_pool_allocator<std::pair<const map_location, route>>>
		route_map;
	route_map routes;
	/**
	 * The steps of every route of routes, as a tree from the unit's hex: a
	 * route extends the one it came from by one entry instead of copying its
	 * steps, so memory grows with the hexes searched, not with the square of
	 * a route's length. An entry stays when a better route replaces its
	 * route, for the routes that went on from it.
	 */
	std::vector<shared_step> shared_steps;
	/**
	 * The steps of the route to @a dst, from the unit's hex to the hex before
	 * @a dst (the route's own steps when it has them); empty for the unit's hex
	 * and for a hex it does not reach.
	 */
	std::vector<map_location> steps_to(const map_location& dst) const;
	/** How often the search replaced an entry by a better one: its wasted work, for measuring. */
	std::size_t replacements = 0;
};
