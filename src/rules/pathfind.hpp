#pragma once

// Movement rules over the map: the price of a step for the A* search, the
// hexes a unit reaches (the paths constructor, declared with the route record
// in map/pathfind.hpp), the turns of a route, zones of control and a free hex
// near a place.

#include "map/location.hpp"
#include "map/pathfind.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

class gamemap;
class team;
class unit;
class unit_map;

/**
 * What one search of a unit's reach read of the game: its own arguments and
 * every fact of a hex it asked (movement cost, who stands there as the viewer
 * sees it, zone of control). The search is a function of these alone, so
 * while each fact reads the same, searching again gives the same reach,
 * routes and tie-breaks included, whatever else changed.
 */
struct reach_record
{
	struct hex_fact
	{
		map_location loc;
		/** The movement cost, unknown when the search never priced the hex. */
		int cost = unknown_cost;
		/**
		 * Who stands there as the viewer sees it: no enemy 0, an enemy 1, an
		 * enemy whose zone of control holds the unit 2; -1 when not asked.
		 */
		signed char occupant = -1;
		/** Whether a zone of control stops the unit there, -1 when not asked. */
		signed char zoc = -1;
	};
	static constexpr int unknown_cost = INT32_MIN;

	/** A search was noted (teleporting searches are not). */
	bool noted = false;
	const gamemap* map = nullptr;
	int map_width = 0;
	int map_height = 0;
	const team* viewing_team = nullptr;
	map_location start;
	int side = 0;
	int moves = 0;
	int turns = 0;
	int total_movement = 0;
	bool force_ignore_zoc = false;
	bool see_all = false;
	bool ignore_units = false;
	std::vector<hex_fact> facts;
};

/**
 * The paths constructor's search (without teleports), noting what it read
 * in @a record.
 */
paths noted_reach(const gamemap& map, const unit_map& units, const map_location& loc, const std::vector<team>& teams,
	bool force_ignore_zoc, const team& viewing_team, int additional_turns, bool see_all, reach_record& record);

/**
 * Whether searching the reach of the unit at @a loc again, with these
 * arguments, would give what the search that noted @a record gave: the same
 * arguments and movement, and every fact it read reads the same now.
 */
bool reach_unchanged(const reach_record& record, const gamemap& map, const unit_map& units, const map_location& loc,
	const std::vector<team>& teams, bool force_ignore_zoc, const team& viewing_team, int additional_turns,
	bool see_all);

/**
 * Where the route @a steps, from the unit standing on its first hex to its
 * last, leaves what the paths constructor allows this turn (zones of control
 * respected, @a allow_teleport, as @a viewing_team sees the units): the index
 * of the first step that leaves the map, comes back to a hex already walked,
 * is neither next to the hex before nor a teleport the unit may take, costs
 * more than the moves left, enters a hex of an enemy the viewer sees, or goes
 * on from a hex where the moves or a zone of control ended them. steps.size()
 * for a route the unit may walk; 0 when nobody stands on its first hex, 1
 * for a route without a second hex.
 */
std::size_t route_break(const gamemap& map, const unit_map& units, const std::vector<team>& teams,
	const std::vector<map_location>& steps, bool allow_teleport, const team& viewing_team);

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
