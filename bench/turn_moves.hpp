#pragma once

// The moves the generated games of the replay and play benchmarks make for a
// side: which units move, whom they fight and where they walk; and the
// scenario they play.

#include "base/config.hpp"
#include "map/location.hpp"
#include "map/pathfind.hpp"
#include "support/crossing_board.hpp"
#include "support/kvl_text.hpp"
#include "support/turn_driver.hpp"
#include "units/unit_map.hpp"

#include <string>
#include <vector>

namespace bench {

/** "2p_shallow_crossing" without the events that end it early. */
inline config crossing_without_early_end()
{
	config s = korvane::test::crossing_scenario();
	const config::child_list& events = s.get_children("event");
	for(std::size_t i = events.size(); i-- > 0;) {
		if(korvane::test::kvl_string(*events[i]).find("[endlevel]") != std::string::npos) {
			s.remove_child("event", i);
		}
	}
	return s;
}

/** The hexes of @a side's units that are no leaders. */
inline std::vector<map_location> side_movers(const unit_map& units, int side)
{
	std::vector<map_location> movers;
	for(auto it = units.begin(); it != units.end(); ++it) {
		if(it->second.side() == side && !it->second.can_recruit()) {
			movers.push_back(it->first);
		}
	}
	return movers;
}

/** The nearest unit of another side than @a side that is no leader, at most @a reach hexes away; else null. */
inline map_location nearest_enemy(const unit_map& units, const map_location& from, int side, unsigned reach)
{
	map_location target = map_location::null_location;
	for(auto it = units.begin(); it != units.end(); ++it) {
		if(it->second.side() != side && !it->second.can_recruit() && hex_distance(from, it->first) <= reach
			&& (!target.valid() || hex_distance(from, it->first) < hex_distance(from, target))) {
			target = it->first;
		}
	}
	return target;
}

/** Moves the unit at @a from to the free hex it can reach nearest @a goal, if one is nearer than where it stands. */
inline void walk_toward(korvane::test::turn_driver& d, const map_location& from, const map_location& goal)
{
	unit_map& units = d.units();
	const paths reach(d.map(), units, from, d.teams(), false, false, d.current(), 0, false, false);
	map_location best = from;
	for(const auto& r : reach.routes) {
		if(units.count(r.first) == 0 && hex_distance(r.first, goal) < hex_distance(best, goal)) {
			best = r.first;
		}
	}
	if(best != from) {
		d.move(from.x + 1, from.y + 1, best.x + 1, best.y + 1);
	}
}

} // namespace bench
