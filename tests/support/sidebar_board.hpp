#pragma once

// The sidebar tests' scenario: tests/fixtures/display/sidebar.cfg read into a
// board with side 1 as the viewer, its fog cleared by its units, and the
// report generator called with the board's state.

#include "base/config.hpp"
#include "display/generate_report.hpp"
#include "map/location.hpp"
#include "rules/actions.hpp"
#include "support/scenario_loader.hpp"
#include "units/unit.hpp"
#include "units/unit_map.hpp"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace korvane::test {

struct sidebar_board : scenario_board
{
	std::vector<unit> recall;
	std::set<std::string> observers;
	std::map<reports::TYPE, std::string> contents;
	int viewing_side = 1;
	int playing_side = 1;
	map_location selected = map_location::null_location;
	map_location mouseover = map_location::null_location;
	map_location shown = map_location::null_location;

	explicit sidebar_board(const std::string& times =
							   "[time]\nid=day\nname=Day\nimage=misc/time-day.png\nlawful_bonus=25\n[/time]\n",
		int turns = 20)
		: scenario_board("tests/fixtures/display/sidebar.cfg", times)
	{
		build([](const config&) { return 100; }, turns, [this](const config&) -> std::vector<unit>& { return recall; });
		recalculate_fog(*map, units, teams, 0);
	}

	/** The 1-based hex (x, y). */
	static map_location hex(int x, int y) { return map_location(x - 1, y - 1); }

	unit& at(int x, int y) { return units.find(hex(x, y))->second; }

	/** The report of @a type with the sidebar showing the 1-based hex (x, y). */
	reports::report report(reports::TYPE type, int x, int y)
	{
		shown = hex(x, y);
		return report(type);
	}
	reports::report report(reports::TYPE type) const
	{
		return reports::generate_report(type, contents, *map, units, teams, teams[viewing_side - 1], viewing_side,
			playing_side, selected, mouseover, shown, *status, observers, scenario);
	}
	/** The text of the report's only element. */
	std::string text(reports::TYPE type) const
	{
		const reports::report r = report(type);
		return r.size() == 1 ? r[0].text : "<" + std::to_string(r.size()) + " elements>";
	}
};

} // namespace korvane::test
