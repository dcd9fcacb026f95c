/*
 * Answers questions the combat and turn rules ask about the board, reading units, terrain and
 * teams without changing them. Light at a hex is worked out first from terrain, schedule and
 * nearby illuminating units, and the combat modifier then turns that light into a bonus by
 * alignment. The remaining functions are independent lookups for leadership, backstab position,
 * village ownership and gold.
 */
#include "rules/actions.hpp"

#include "map/map.hpp"
#include "sides/team.hpp"
#include "units/unit.hpp"
#include "units/unit_abilities.hpp"
#include "units/unit_map.hpp"

#include <algorithm>
#include <climits>

// Illumination does not add up: only the strongest brightening and the strongest darkening count,
// and the two are summed. With +25, +20 and -10 the hex is shifted by 15.
time_of_day timeofday_at(const gamestatus& status, const unit_map& units, const map_location& loc, const gamemap& map)
{
	// Hexes beyond the border ring (the recall list's null location) are lit by nothing.
	const int light = map.on_board(loc, true) ? map.get_terrain_info(loc).light() : 0;
	int lighten = std::max(light, 0);
	int darken = std::min(light, 0);
	if(loc.x < 0 || loc.y < 0) {
		return status.get_time_of_day_here(lighten + darken, loc);
	}
	// The bonus before any unit's light, against which each illuminator's cap is measured below.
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
		// The cap limits the resulting bonus, not the ability's own value: with a bonus of 25, a
		// value of 25 and a cap of 25, the unit adds 0.
		if(mod + bonus > cap) {
			mod = static_cast<long long>(cap) - bonus;
		}
		const int m = static_cast<int>(std::clamp<long long>(mod, INT_MIN / 2, INT_MAX / 2));
		lighten = std::max(lighten, m);
		darken = std::min(darken, m);
	}
	return status.get_time_of_day_here(lighten + darken, loc);
}

int combat_modifier(const gamestatus& status, const unit_map& units, const map_location& loc, int alignment,
	bool is_fearless, const gamemap& map)
{
	int bonus = timeofday_at(status, units, loc, map).lawful_bonus;
	if(alignment == unit_type::NEUTRAL) {
		bonus = 0;
	} else if(alignment == unit_type::CHAOTIC) {
		bonus = -bonus;
	}
	// Must follow the sign flip: a fearless chaotic unit at a lawful bonus of 25 goes to -25, then
	// 0.
	if(is_fearless) {
		bonus = std::max(bonus, 0);
	}
	return bonus;
}

// When no unit stands at the hex, the null location is returned and the bonus is left unwritten,
// so callers must initialise it.
map_location under_leadership(const unit_map& units, const map_location& loc, int* bonus)
{
	const unit_map::const_iterator u = units.find(loc);
	if(u == units.end()) {
		return map_location::null_location;
	}
	const std::pair<int, map_location> best = u->second.active_abilities("leadership", loc).highest("value", 0);
	if(bonus) {
		*bonus = best.first;
	}
	return best.second;
}

bool backstab_check(const map_location& attacker_loc, const map_location& defender_loc, const unit_map& units,
	const std::vector<team>& teams)
{
	const unit_map::const_iterator defender = units.find(defender_loc);
	if(defender == units.end()) {
		return false;
	}
	map_location adj[6];
	hex_neighbours(defender_loc, adj);
	int i = 0;
	while(i < 6 && adj[i] != attacker_loc) {
		++i;
	}
	if(i == 6) {
		return false;
	}
	// Neighbours are listed in circular order, so three steps on is the opposite hex: index 1
	// gives 4, index 5 gives 2.
	const unit_map::const_iterator opp = units.find(adj[(i + 3) % 6]);
	if(opp == units.end() || opp->second.is_stoned()) {
		return false;
	}
	// Side numbers are 1-based; 0 or less wraps past the end of the list like any number beyond it.
	const std::size_t defender_index = static_cast<std::size_t>(static_cast<unsigned>(defender->second.side()) - 1u);
	const std::size_t opp_index = static_cast<std::size_t>(static_cast<unsigned>(opp->second.side()) - 1u);
	if(defender_index >= teams.size() || opp_index >= teams.size()) {
		// A side without a team entry counts as hostile.
		return true;
	}
	return teams[defender_index].is_enemy(opp->second.side());
}

// The result is a 0-based index, one less than the side number, or -1 when nobody owns the
// village.
int village_owner(const map_location& loc, const std::vector<team>& teams)
{
	for(std::size_t i = 0; i < teams.size(); ++i) {
		if(teams[i].owns_village(loc)) {
			return static_cast<int>(i);
		}
	}
	return -1;
}

std::vector<int> sides_gold(const std::vector<team>& teams)
{
	std::vector<int> gold;
	gold.reserve(teams.size());
	for(const team& t : teams) {
		gold.push_back(t.gold());
	}
	return gold;
}
