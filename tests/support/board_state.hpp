#pragma once

// A board's state as text, for tests that reach one state in two ways (a
// live walk and its replay, the mouse and a computer player) and compare.

#include "base/config.hpp"
#include "map/location.hpp"
#include "map/map.hpp"
#include "sides/team.hpp"
#include "support/kvl_text.hpp"
#include "units/unit.hpp"
#include "units/unit_map.hpp"

#include <sstream>
#include <string>
#include <vector>

namespace korvane::test {

/** Units with their moves and checksums, every side's gold, villages and fog, and the variables. */
inline std::string board_state_text(const unit_map& units, const std::vector<team>& teams, const gamemap& map,
	const config& variables)
{
	std::ostringstream out;
	for(auto it = units.begin(); it != units.end(); ++it) {
		out << it->first << " " << it->second.type_id() << " side " << it->second.side() << " moves "
			<< it->second.movement_left() << " sum " << get_checksum(it->second) << "\n";
	}
	for(const team& t : teams) {
		out << "gold " << t.gold() << " villages";
		for(const map_location& v : t.villages()) {
			out << " " << v;
		}
		out << "\nfog ";
		for(int y = 0; y < map.height(); ++y) {
			for(int x = 0; x < map.width(); ++x) {
				out << (t.fogged(map_location(x, y)) ? '#' : '.');
			}
		}
		out << "\n";
	}
	out << kvl_string(variables);
	return out.str();
}

} // namespace korvane::test
