#pragma once

// The sidebar reports' content, built from the game state on every call. The
// game display calls it for each report it refreshes; the map editor builds
// its own reports and does not link this unit.

#include "display/reports.hpp"
#include "map/location.hpp"

#include <map>
#include <set>
#include <string>
#include <vector>

class config;
class gamemap;
class gamestatus;
class team;
class unit_map;

namespace reports {

/**
 * The report of kind @a type as @a current_team (side @a current_side) sees
 * it while side @a playing_side plays. @a loc is the selected hex, @a mouseover
 * the hex under the mouse and @a displayed_unit_hex the hex of the unit the
 * sidebar shows. @a report_contents holds the texts the editor stores for its
 * kinds; @a level is the scenario. Keeps nothing between calls.
 */
report generate_report(TYPE type, std::map<TYPE, std::string> report_contents, const gamemap& map,
	const unit_map& units, const std::vector<team>& teams, const team& current_team, int current_side,
	int playing_side, const map_location& loc, const map_location& mouseover, const map_location& displayed_unit_hex,
	const gamestatus& status, const std::set<std::string>& observers, const config& level);

} // namespace reports
