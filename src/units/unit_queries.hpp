#pragma once

// What the rules ask of the units of a scenario by side and by hex: the
// visible unit at a hex, a side's leader, its units, upkeep and income.

#include "units/unit_map.hpp"

#include <string>
#include <vector>

class gamemap;
class team;

/** The unit at @a loc that side @a viewing_side sees: none on a fogged hex, nor a hidden enemy. */
unit_map::iterator find_visible_unit(unit_map& units, const map_location& loc, const gamemap& map,
	const std::vector<team>& teams, int viewing_side, bool see_all = false);
unit_map::const_iterator find_visible_unit(const unit_map& units, const map_location& loc, const gamemap& map,
	const std::vector<team>& teams, int viewing_side, bool see_all = false);
/** The same for a viewer given as a side (the route searches' viewing side). */
unit_map::const_iterator find_visible_unit(const unit_map& units, const map_location& loc, const gamemap& map,
	const std::vector<team>& teams, const team& viewer, bool see_all = false);

/** The first leader of @a side in hex order, or end. */
unit_map::iterator find_side_leader(int side, unit_map& units);
unit_map::const_iterator find_side_leader(int side, const unit_map& units);

int count_side_units(const unit_map& units, int side);
int side_upkeep(const unit_map& units, int side);

/** Whether a [resistance] ability @a cfg applies to @a damage_name in this role of the fight. */
bool resistance_filter_matches(const config& cfg, bool attacker, const std::string& damage_name);

struct team_data
{
	int units = 0;
	int upkeep = 0;
	int villages = 0;
	int expenses = 0;
	int net_income = 0;
	int gold = 0;
	std::string teamname;
};

/** The sidebar and status-table figures of @a side. */
team_data calculate_team_data(const team& tm, int side, const unit_map& units);
