#pragma once

// The filter tests' scenario: tests/fixtures/filters/scenario.cfg read into a
// map, two sides, a unit map, a recall list and the installed variables.

#include "base/config.hpp"
#include "map/map.hpp"
#include "scenario/variable.hpp"
#include "serialization/parser.hpp"
#include "sides/game_state.hpp"
#include "sides/gamestatus.hpp"
#include "sides/team.hpp"
#include "support/scenario_loader.hpp"
#include "support/unit_data.hpp"
#include "units/unit.hpp"
#include "units/unit_map.hpp"

#include <fstream>
#include <memory>
#include <vector>

namespace korvane::test {

inline const config& filter_terrain_cfg()
{
	static const config cfg = [] {
		config c;
		std::ifstream in(KORVANE_SOURCE_DIR "/data/core/terrain.cfg");
		read_kvl(c, in);
		return c;
	}();
	return cfg;
}

struct filter_scenario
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
	std::vector<unit> recall;

	explicit filter_scenario(const std::string& times = "[time]\nid=day\nlawful_bonus=25\n[/time]\n")
	{
		std::ifstream in(KORVANE_SOURCE_DIR "/tests/fixtures/filters/scenario.cfg");
		config top;
		read_kvl(top, in);
		scenario = *top.child("scenario");
		read_kvl_string(time_cfg, times);
		state.set_variables(*scenario.child("variables"));
		vars = std::make_unique<variable_manager>(state);
		map = std::make_unique<gamemap>(filter_terrain_cfg(), scenario["map_data"].str());
		load_scenario_sides(
			scenario, [](const config&) { return 100; }, teams, sides);
		status = std::make_unique<gamestatus>(time_cfg, -1, &state);
		status->teams = &teams;
		load_scenario_units(scenario, units, *map, *status, teams,
			[this](const config&) -> std::vector<unit>& { return recall; });
	}

	const unit& at(int x, int y) const { return units.find(map_location(x - 1, y - 1))->second; }
};

} // namespace korvane::test
