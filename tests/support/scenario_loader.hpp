#pragma once

// How the scenario fixtures fill a board from a [scenario]: its sides with
// their villages, its units on the map and its recall lists, all built on
// the core unit data without random traits.

#include "base/config.hpp"
#include "map/location.hpp"
#include "map/map.hpp"
#include "sides/gamestatus.hpp"
#include "sides/team.hpp"
#include "support/unit_data.hpp"
#include "units/unit.hpp"
#include "units/unit_map.hpp"

#include <memory>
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

/**
 * The [unit]s of @a scenario placed on @a units at their hexes, and each
 * [recall] appended to the list @a recall_list picks for its config.
 */
template<typename RecallList>
void load_scenario_units(const config& scenario, unit_map& units, const gamemap& map, const gamestatus& status,
	const std::vector<team>& teams, const RecallList& recall_list)
{
	const auto& d = core_unit_data();
	for(const config* u : scenario.get_children("unit")) {
		config c = *u;
		c["random_traits"] = "no";
		unit made(&d.data, &units, &map, &status, &teams, c);
		units.insert(std::make_unique<unit_pair>(map_location::from_config(*u), made));
	}
	for(const config* u : scenario.get_children("recall")) {
		config c = *u;
		c["random_traits"] = "no";
		std::vector<unit>& list = recall_list(c);
		list.emplace_back(&d.data, &units, &map, &status, &teams, c);
	}
}

} // namespace korvane::test
