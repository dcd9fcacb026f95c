#pragma once

// How the scenario fixtures fill a board from a [scenario] of a fixture
// file: the map on the game's terrain, its sides with their villages, its
// units on the map and its recall lists, all built on the core unit data
// without random traits.

#include "base/config.hpp"
#include "map/location.hpp"
#include "map/map.hpp"
#include "scenario/variable.hpp"
#include "serialization/parser.hpp"
#include "sides/game_state.hpp"
#include "sides/gamestatus.hpp"
#include "sides/team.hpp"
#include "support/terrain_cfg.hpp"
#include "support/unit_data.hpp"
#include "units/unit.hpp"
#include "units/unit_map.hpp"

#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace korvane::test {

/**
 * The [side]s of @a scenario appended to @a teams, each with the gold
 * @a gold gives for its config, installed through @a sides, then each
 * handed the hexes of its [village]s.
 */
template<typename Gold>
void load_scenario_sides(const config& scenario, const Gold& gold, std::vector<team>& teams,
	std::unique_ptr<side_list_scope>& sides)
{
	const config::child_list& side_cfgs = scenario.get_children("side");
	for(const config* s : side_cfgs) {
		teams.emplace_back(*s, gold(*s));
	}
	sides = std::make_unique<side_list_scope>(teams);
	for(std::size_t i = 0; i < teams.size(); ++i) {
		for(const config* v : side_cfgs[i]->get_children("village")) {
			teams[i].get_village(map_location::from_config(*v));
		}
	}
}

/** The [unit]s of @a scenario placed on @a units at their hexes. */
inline void place_scenario_units(const config& scenario, unit_map& units, const gamemap& map, const gamestatus& status,
	const std::vector<team>& teams)
{
	const auto& d = core_unit_data();
	for(const config* u : scenario.get_children("unit")) {
		config c = *u;
		c["random_traits"] = "no";
		unit made(&d.data, &units, &map, &status, &teams, c);
		units.insert(std::make_unique<unit_pair>(map_location::from_config(*u), made));
	}
}

/**
 * The [unit]s of @a scenario placed on @a units at their hexes, and each
 * [recall] appended to the list @a recall_list picks for its config.
 */
template<typename RecallList>
void load_scenario_units(const config& scenario, unit_map& units, const gamemap& map, const gamestatus& status,
	const std::vector<team>& teams, const RecallList& recall_list)
{
	const auto& d = core_unit_data();
	place_scenario_units(scenario, units, map, status, teams);
	for(const config* u : scenario.get_children("recall")) {
		config c = *u;
		c["random_traits"] = "no";
		std::vector<unit>& list = recall_list(c);
		list.emplace_back(&d.data, &units, &map, &status, &teams, c);
	}
}

/**
 * What a scenario fixture holds: the [scenario] of a fixture file and the
 * board built from it, with the variables installed over its game state.
 */
struct scenario_board
{
	scripted_random rng;
	config scenario;
	config time_cfg;
	game_state state;
	std::unique_ptr<variable_manager> vars;
	std::unique_ptr<gamemap> map;
	std::vector<team> teams;
	std::unique_ptr<side_list_scope> sides;
	std::unique_ptr<gamestatus> status;
	unit_map units;

protected:
	/** The [scenario] of @a fixture (a path below the source tree) and the schedule @a times; nothing built yet. */
	scenario_board(const std::string& fixture, const std::string& times)
	{
		std::ifstream in(KORVANE_SOURCE_DIR "/" + fixture);
		config top;
		read_kvl(top, in);
		scenario = *top.child("scenario");
		read_kvl_string(time_cfg, times);
	}

	/**
	 * The variables, the map, the sides (see load_scenario_sides), the status
	 * with the turn limit @a turns (-1: none) and the units (see
	 * load_scenario_units).
	 */
	template<typename Gold, typename RecallList>
	void build(const Gold& gold, int turns, const RecallList& recall_list)
	{
		vars = std::make_unique<variable_manager>(state);
		map = std::make_unique<gamemap>(filter_terrain_cfg(), scenario["map_data"].str());
		load_scenario_sides(scenario, gold, teams, sides);
		status = std::make_unique<gamestatus>(time_cfg, turns, &state);
		status->teams = &teams;
		load_scenario_units(scenario, units, *map, *status, teams, recall_list);
	}
};

} // namespace korvane::test
