#pragma once

// Movement rules over the map: the price of a step for the A* search, the
// hexes a unit reaches (the paths constructor, declared with the route record
// in map/pathfind.hpp), the turns of a route, zones of control and a free hex
// near a place.

#include "map/location.hpp"
#include "map/pathfind.hpp"

#include <vector>

class gamemap;
class team;
class unit;
class unit_map;

/** Which hexes find_vacant_tile accepts. */
enum vacancy_kind
{
	vacancy_castle = 0,
	vacancy_any = 1
};

/**
 * The first free hex (no unit at all on it) near @a loc: @a loc itself, else
 * searched ever deeper, up to 49 steps; for vacancy_castle only castle hexes
 * count and the search runs over castle hexes alone. The null location when
 * there is none.
 */
map_location find_vacant_tile(const gamemap& map, const unit_map& units, const map_location& loc,
	vacancy_kind vacancy = vacancy_any);

/**
 * Whether @a loc lies in the zone of control of a unit that @a viewing_team
 * sees (all with @a see_all), that belongs to another side than @a side and is
 * its enemy, and is not turned to stone. False for a @a side beyond @a teams.
 */
bool enemy_zoc(const gamemap& map, const unit_map& units, const std::vector<team>& teams, const map_location& loc,
	const team& viewing_team, int side, bool see_all = false);

/**
 * Splits @a rt (steps from the unit's hex to the destination) into turns: writes
 * a waypoint at each hex where a turn ends and returns the number of turns, 0 for
 * an empty route. -1 when a step costs more than a whole turn's movement or leaves
 * the map; the waypoints written until then stay.
 */
int route_turns_to_complete(const unit& u, paths::route& rt, const team& viewing_team, const unit_map& units,
	const std::vector<team>& teams, const gamemap& map);

/**
 * The unit's real movement rules as step costs: terrain, shroud, visible
 * enemies, zones of control and the moves wasted when a turn ends short of the
 * next hex. Holds references only; build it for one search.
 */
class shortest_path_calculator : public cost_calculator
{
public:
	shortest_path_calculator(const unit& u, const team& t, const unit_map& units, const std::vector<team>& teams,
		const gamemap& map);
	/** Throws tkvl_exception for a terrain that costs less than 1. */
	double cost(const map_location& src, const map_location& loc, const double so_far,
		const bool is_dst) const override;

private:
	const unit& unit_;
	const team& viewing_team_;
	const unit_map& units_;
	const std::vector<team>& teams_;
	const gamemap& map_;
	const int movement_left_;
	const int total_movement_;
};

/** Terrain cost alone: shroud, units and zones of control do not count. */
class emergency_path_calculator : public cost_calculator
{
public:
	emergency_path_calculator(const unit& u, const gamemap& map);
	double cost(const map_location& src, const map_location& loc, const double so_far,
		const bool is_dst) const override;

private:
	const unit& unit_;
	const gamemap& map_;
};
