/*
 * Runs scenario actions that move a unit, change terrain, set whether units are hidden, or play a
 * walk in which no real unit moves. Each handler fetches the shared engine state, lets require()
 * insist on the parts it cannot do without, reads its settings from cfg and changes the map, units
 * or teams in place. The screen may be null, so it is tested before use and the game state changes
 * without it. The terrain handlers do not redraw anything themselves: they raise the handler's
 * rebuild_screen flag for code that runs later.
 */
#include "scenario/map_actions.hpp"

#include "base/kvl_exception.hpp"
#include "base/log.hpp"
#include "map/astar.hpp"
#include "map/map.hpp"
#include "map/terrain_translation.hpp"
#include "preferences/game/game_preferences.hpp"
#include "rules/actions.hpp"
#include "rules/display_interface.hpp"
#include "rules/pathfind.hpp"
#include "rules/unit_display_hooks.hpp"
#include "scenario/engine_access.hpp"
#include "serialization/string_utils.hpp"
#include "sides/team.hpp"
#include "units/game_data.hpp"
#include "units/unit.hpp"
#include "units/unit_map.hpp"

#include <cstdlib>
#include <vector>

namespace game_events {

// A filter child picks the first matching unit in map order; without one, the unit on the event's
// first hex is used. If there is no such unit, or the destination is its present hex or off the
// board, or no vacant tile turns up, nothing changes.
void handle_teleport(const queued_event& ev, const variable_config& cfg)
{
	engine_state& st = state();
	unit_map& units = require(st.units, "units != NULL");
	const gamemap& map = require(st.game_map, "game_map != NULL");
	std::vector<team>& teams = require(st.teams, "teams != NULL");

	unit_map::iterator u = units.end();
	if(cfg.has_child("filter")) {
		const variable_config filter = cfg.child("filter");
		for(u = units.begin(); u != units.end(); ++u) {
			if(u->second.matches_filter(filter, u->first)) {
				break;
			}
		}
	} else {
		u = units.find(ev.loc1);
	}
	if(u == units.end()) {
		return;
	}
	const map_location dst = config_location(cfg, 0, 0);
	if(dst == u->first || !map.on_board(dst)) {
		return;
	}
	const map_location target = find_vacant_tile(map, units, dst, vacancy_any);
	if(!map.on_board(target)) {
		return;
	}

	// The side and the old hex are read while u still points at an entry of the map; the extract
	// below takes that entry out.
	const int side = u->second.side();
	if(st.screen != nullptr) {
		st.screen->invalidate(u->first);
	}
	// The hex is the key under which the unit is stored, so the pair is taken out, given its new
	// key and inserted again instead of being edited in place.
	std::unique_ptr<unit_pair> moved = units.extract(u->first);
	moved->first = target;
	units.insert(std::move(moved));

	// Sides count from 1 but teams from 0: a unit of side 2 captures for index 1.
	if(map.is_village(target)) {
		get_village(target, st.screen, teams, static_cast<std::size_t>(side - 1), units);
	}
	if(utils::parse_bool(cfg["clear_shroud"].str(), true)) {
		clear_shroud(st.screen, map, units, teams, side - 1);
	}
	if(st.screen != nullptr) {
		st.screen->invalidate(dst);
		st.screen->draw(true, false);
	}
}

void handle_terrain(event_handler& handler, const variable_config& cfg)
{
	engine_state& st = state();
	gamemap& map = require(st.game_map, "game_map != NULL");
	std::vector<team>& teams = require(st.teams, "teams != NULL");
	// Set before the code is read, so the flag stands even when the text is unreadable and no hex
	// changes.
	handler.rebuild_screen = true;

	std::string text = cfg["terrain"].str();
	if(text.empty()) {
		text = cfg["letter"].str();
	}
	// No text gives the empty code, which no hex may hold: as unreadable as a bad text.
	t_translation::terrain_code code;
	try {
		code = t_translation::read_terrain_code(text);
	} catch(const tkvl_exception&) {
		return;
	}
	if(text.empty() || code == t_translation::VOID_CODE || code == t_translation::terrain_code()) {
		return;
	}
	const bool becomes_village = map.get_terrain_info(code).is_village();
	for(const map_location& loc : config_locations(cfg)) {
		preferences::encountered_terrains().insert(code);
		// Has to come before set_terrain, as is_village looks at the terrain still on the hex. A
		// village that becomes another village keeps its owner. A negative owner means that nobody
		// holds it.
		if(map.on_board(loc) && map.is_village(loc) && !becomes_village) {
			const int owner = village_owner(loc, teams);
			if(owner >= 0) {
				teams[owner].lose_village(loc);
			}
		}
		map.set_terrain(loc, code);
		if(map.on_board(loc, true)) {
			// Read back from the map after the change, so what gets recorded are the parts of the
			// terrain the hex now holds.
			for(const t_translation::terrain_code& t : map.underlying_union_terrain(map.get_terrain(loc))) {
				preferences::encountered_terrains().insert(t);
			}
		}
	}
}

bool handle_terrain_mask(event_handler& handler, const variable_config& cfg)
{
	engine_state& st = state();
	gamemap& map = require(st.game_map, "game_map != NULL");
	const map_location offset = config_location(cfg, 1, 1);
	// The mask is read into a separate map, so a failed read returns with the live map untouched.
	gamemap mask(map);
	try {
		mask.read(cfg["mask"].str());
	} catch(const gamemap::incorrect_format_exception&) {
		ERR_LOG(lg::log_domain_engine) << "terrain mask is in the incorrect format, and couldn't be applied\n";
		return false;
	} catch(const config::error&) {
		// A header that is no KVL is as malformed as a bad map body.
		ERR_LOG(lg::log_domain_engine) << "terrain mask is in the incorrect format, and couldn't be applied\n";
		return false;
	} catch(const tkvl_exception& e) {
		ERR_LOG(lg::log_domain_engine) << e.message() << "\n";
		if(st.screen != nullptr) {
			st.screen->show_error(e.message());
		}
		return false;
	}
	map.overlay(mask, cfg.expanded_copy(), offset.x, offset.y);
	handler.rebuild_screen = true;
	return true;
}

// Only a flag on the unit changes. It stays in the unit map, so a lookup by hex still finds it.
void handle_hide_unit(const variable_config& cfg)
{
	engine_state& st = state();
	unit_map& units = require(st.units, "units != NULL");
	const map_location loc = config_location(cfg, 0, 0);
	const unit_map::iterator u = units.find(loc);
	if(u == units.end()) {
		return;
	}
	u->second.set_hidden(true);
	if(st.screen != nullptr) {
		st.screen->invalidate(loc);
		st.screen->draw(true, false);
	}
}

void handle_unhide_unit(const variable_config& cfg)
{
	engine_state& st = state();
	unit_map& units = require(st.units, "units != NULL");
	const map_location loc = config_location(cfg, 0, 0);
	for(auto u_it = units.begin(); u_it != units.end(); ++u_it) {
		auto& u = u_it.get();
		u.second.set_hidden(false);
		if(st.screen != nullptr) {
			st.screen->invalidate(loc);
			st.screen->draw(true, false);
		}
	}
}

// Walks a temporary unit along the hexes paired from the x and y lists. With x=1,3,5 and y=2,2
// there are two pairs, (0,1) and (2,1) once shifted to count from 0: the first is the start, the
// second ends the only leg, and the surplus x is ignored.
void handle_move_unit_fake(const variable_config& cfg)
{
	engine_state& st = state();
	const game_data& data = require(st.game_data_ptr, "game_data_ptr != NULL");
	unit_map& units = require(st.units, "units != NULL");
	const gamemap& map = require(st.game_map, "game_map != NULL");
	gamestatus& status = require(st.status_ptr, "status_ptr != NULL");
	std::vector<team>& teams = require(st.teams, "teams != NULL");

	const std::string type = cfg["type"].str();
	int side_index = leading_int(cfg["side"].str(), 1) - 1;
	if(side_index < 0 || static_cast<std::size_t>(side_index) >= teams.size()) {
		side_index = 0;
	}
	// With no teams side_index is 0 by now, which is no valid index either, so this return must
	// precede the use of teams[side_index].
	if(teams.empty()) {
		return;
	}
	const unit_race::GENDER gender = cfg["gender"].str() == "female" ? unit_race::FEMALE : unit_race::MALE;
	const auto it = data.unit_types.find(type);
	if(it == data.unit_types.end()) {
		return;
	}
	// This function never inserts the unit into units; it serves the path search and the display
	// and is gone on return.
	unit dummy(&data, &units, &map, &status, &teams, &it->second, side_index + 1, false, true, gender,
		cfg["variation"].str());

	const std::vector<std::string> xs = utils::split(cfg["x"].str());
	const std::vector<std::string> ys = utils::split(cfg["y"].str());
	const std::size_t n = std::min(xs.size(), ys.size());
	map_location src;
	for(std::size_t i = 0; i < n; ++i) {
		const map_location hex(std::atoi(xs[i].c_str()) - 1, std::atoi(ys[i].c_str()) - 1);
		if(i == 0) {
			if(!map.on_board(hex)) {
				ERR_LOG(lg::log_domain_config) << "invalid move_unit_fake source: " << hex << "\n";
				return;
			}
			src = hex;
			continue;
		}
		// Legs before a bad hex have already been shown by now; the rest of the walk is dropped.
		if(!map.on_board(hex)) {
			ERR_LOG(lg::log_domain_config) << "invalid move_unit_fake destination: " << hex << "\n";
			return;
		}
		const shortest_path_calculator calc(dummy, teams[side_index], units, teams, map);
		paths::route route = a_star_search(src, hex, 10000.0, &calc, map.width(), map.height());
		if(route.steps.empty()) {
			WRN_LOG(lg::log_domain_engine)
				<< "Could not find move_unit_fake route from " << src << " to " << hex << ": ignoring complexities\n";
			// This calculator is given only the unit and the map, so other units and the teams
			// play no part in the second search.
			const emergency_path_calculator emergency(dummy, map);
			route = a_star_search(src, hex, 10000.0, &emergency, map.width(), map.height());
		}
		// Terrain no unit can enter leaves even the emergency route empty: nothing to show then.
		if(!route.steps.empty()) {
			unit_display::move_unit(route.steps, dummy);
		}
		// The next leg starts here even if this one had no route, so one gap does not end the
		// walk.
		src = hex;
	}
}

} // namespace game_events
