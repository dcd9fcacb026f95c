#include "rules/actions.hpp"

#include "map/map.hpp"
#include "sides/team.hpp"
#include "units/unit_map.hpp"

#include <algorithm>

time_of_day timeofday_at(const gamestatus& status, const unit_map& units, const map_location& loc, const gamemap& map)
{
	(void)units; // illuminating units join with abilities
	// Hexes beyond the border ring (the recall list's null location) are lit by nothing.
	const int light = map.on_board(loc, true) ? map.get_terrain_info(loc).light() : 0;
	const int lighten = std::max(light, 0);
	const int darken = std::min(light, 0);
	return status.get_time_of_day_here(lighten + darken, loc);
}

int village_owner(const map_location& loc, const std::vector<team>& teams)
{
	for(std::size_t i = 0; i < teams.size(); ++i) {
		if(teams[i].owns_village(loc)) {
			return static_cast<int>(i);
		}
	}
	return -1;
}
