#pragma once

// The replay tests' board: tests/fixtures/replay/board.cfg read into a map,
// two sides with their recruits and villages, the units, the first side's
// recall list and the game state, with the event engine installed over them.

#include "base/config.hpp"
#include "map/map.hpp"
#include "replay/checksum.hpp"
#include "scenario/game_events.hpp"
#include "serialization/parser.hpp"
#include "sides/game_state.hpp"
#include "sides/gamestatus.hpp"
#include "sides/team.hpp"
#include "support/filter_fixture.hpp"
#include "support/scenario_loader.hpp"
#include "support/unit_data.hpp"
#include "units/unit.hpp"
#include "units/unit_map.hpp"

#include <cstdlib>
#include <fstream>
#include <memory>
#include <vector>

namespace korvane::test {

struct replay_board
{
	config scenario;
	config time_cfg;
	game_state state;
	std::unique_ptr<gamemap> map;
	std::vector<team> teams;
	std::unique_ptr<side_list_scope> sides;
	std::unique_ptr<gamestatus> status;
	unit_map units;
	std::unique_ptr<unit_checksum_scope> checksums;
	std::unique_ptr<game_events::manager> events;

	/** The board; @a events_kvl holds [event]s for the scenario, @a disp (may be null) is the engine's display. */
	explicit replay_board(display_interface* disp, const std::string& events_kvl = std::string())
	{
		std::ifstream in(KORVANE_SOURCE_DIR "/tests/fixtures/replay/board.cfg");
		config top;
		read_kvl(top, in);
		scenario = *top.child("scenario");
		config events_cfg;
		read_kvl_string(events_cfg, events_kvl);
		for(const config* e : events_cfg.get_children("event")) {
			scenario.add_child("event", *e);
		}
		read_kvl_string(time_cfg, "[time]\nid=day\nlawful_bonus=0\n[/time]\n");
		const auto& d = core_unit_data();
		map = std::make_unique<gamemap>(filter_terrain_cfg(), scenario["map_data"].str());
		load_scenario_sides(
			scenario, [](const config& s) { return std::atoi(s["gold"].c_str()); }, teams, sides);
		state.read_players(&d.data, scenario.get_children("player"));
		status = std::make_unique<gamestatus>(time_cfg, -1, &state);
		status->teams = &teams;
		place_scenario_units(scenario, units, *map, *status, teams);
		checksums = std::make_unique<unit_checksum_scope>(units);
		events = std::make_unique<game_events::manager>(scenario, disp, map.get(), &units, &teams, &state, status.get(),
			&d.data);
	}

	const game_data& data() const { return core_unit_data().data; }
	/** The unit at the 1-based hex, or null. */
	const unit* at(int x, int y) const
	{
		const auto it = units.find(map_location(x - 1, y - 1));
		return it == units.end() ? nullptr : &it->second;
	}
};

} // namespace korvane::test
