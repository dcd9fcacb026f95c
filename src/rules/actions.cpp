#include "rules/actions.hpp"

#include "map/map.hpp"
#include "sides/team.hpp"
#include "units/unit.hpp"
#include "units/unit_abilities.hpp"
#include "units/unit_map.hpp"

#include <algorithm>
#include <climits>

time_of_day timeofday_at(const gamestatus& status, const unit_map& units, const map_location& loc, const gamemap& map)
{
	// Hexes beyond the border ring (the recall list's null location) are lit by nothing.
	const int light = map.on_board(loc, true) ? map.get_terrain_info(loc).light() : 0;
	int lighten = std::max(light, 0);
	int darken = std::min(light, 0);
	if(loc.x < 0 || loc.y < 0) {
		return status.get_time_of_day_here(lighten + darken, loc);
	}
	const int bonus = status.get_time_of_day_here(lighten + darken, loc).lawful_bonus;
	map_location hexes[7];
	hexes[0] = loc;
	hex_neighbours(loc, hexes + 1);
	for(const map_location& h : hexes) {
		const auto u = units.find(h);
		if(u == units.end() || !u->second.has_active_ability("illuminates", h) || u->second.is_stoned()) {
			continue;
		}
		const ability_list list = u->second.active_abilities("illuminates", h);
		long long mod = ability_effect(list, lighten, false).composite_value;
		const int cap = list.highest("max_value", 0).first;
		if(mod + bonus > cap) {
			mod = static_cast<long long>(cap) - bonus;
		}
		const int m = static_cast<int>(std::clamp<long long>(mod, INT_MIN / 2, INT_MAX / 2));
		lighten = std::max(lighten, m);
		darken = std::min(darken, m);
	}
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
