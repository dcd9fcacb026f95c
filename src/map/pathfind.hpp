#pragma once

// Route types and the step-cost interface shared by the route searches.

#include "map/location.hpp"

#include <map>
#include <vector>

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

/** Where a unit can go; for now the route record alone. */
struct paths
{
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

		/** From the start to the destination, both included (A* results). */
		std::vector<map_location> steps;
		/** For A* results: the cost of the route, 42424242 when there is none. */
		int move_left = 0;
		std::map<map_location, waypoint> turn_waypoints;
	};

	std::map<map_location, route> routes;
};
