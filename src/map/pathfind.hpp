#pragma once

// Route types and the step-cost interface shared by the route searches.

#include "map/location.hpp"

#include <cstddef>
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
		 * hexes: from the unit's hex to the hex before the destination.
		 */
		std::vector<map_location> steps;
		/**
		 * A* results: the cost of the route, 42424242 when there is none.
		 * Reachable hexes: turns left on arrival x total movement + moves left.
		 */
		int move_left = 0;
		std::map<map_location, waypoint> turn_waypoints;
	};

	/** One entry per reachable hex, the unit's own included. */
	std::map<map_location, route> routes;
	/** How often the search replaced an entry by a better one: its wasted work, for measuring. */
	std::size_t replacements = 0;
};
