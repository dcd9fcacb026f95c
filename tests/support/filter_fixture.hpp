#pragma once

// The filter tests' scenario: tests/fixtures/filters/scenario.cfg read into a
// map, two sides, a unit map, a recall list and the installed variables.

#include "base/config.hpp"
#include "map/location.hpp"
#include "support/scenario_loader.hpp"
#include "units/unit.hpp"
#include "units/unit_map.hpp"

#include <string>
#include <vector>

namespace korvane::test {

struct filter_scenario : scenario_board
{
	std::vector<unit> recall;

	explicit filter_scenario(const std::string& times = "[time]\nid=day\nlawful_bonus=25\n[/time]\n")
		: scenario_board("tests/fixtures/filters/scenario.cfg", times)
	{
		state.set_variables(*scenario.child("variables"));
		build([](const config&) { return 100; }, -1, [this](const config&) -> std::vector<unit>& { return recall; });
	}

	const unit& at(int x, int y) const { return units.find(map_location(x - 1, y - 1))->second; }
};

} // namespace korvane::test
