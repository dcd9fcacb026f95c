#pragma once

// The scenario actions' board: tests/fixtures/events/tenfold_keep.cfg read
// into a map, two sides with their players and recall lists, the units and
// the event engine installed over them with a recording display. Actions
// run as the body of an event "go" fired at a chosen hex.

#include "base/config.hpp"
#include "base/lexical_cast.hpp"
#include "map/map.hpp"
#include "scenario/game_events.hpp"
#include "scenario/variable.hpp"
#include "serialization/parser.hpp"
#include "sides/game_state.hpp"
#include "sides/gamestatus.hpp"
#include "sides/team.hpp"
#include "support/filter_fixture.hpp"
#include "support/recording_display.hpp"
#include "support/scenario_loader.hpp"
#include "support/unit_data.hpp"
#include "units/unit.hpp"
#include "units/unit_map.hpp"

#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace korvane::test {

struct action_board
{
	scripted_random rng;
	config scenario;
	config time_cfg;
	config events_cfg;
	game_state state;
	std::unique_ptr<variable_manager> vars;
	std::unique_ptr<gamemap> map;
	std::vector<team> teams;
	std::unique_ptr<side_list_scope> sides;
	std::unique_ptr<gamestatus> status;
	unit_map units;
	recording_display display;
	std::unique_ptr<game_events::manager> events;

	/** The board with @a events_kvl (top-level [event]s) installed; @a turns is the turn limit. */
	explicit action_board(const std::string& events_kvl, int turns = 20)
	{
		std::ifstream in(KORVANE_SOURCE_DIR "/tests/fixtures/events/tenfold_keep.cfg");
		config top;
		read_kvl(top, in);
		scenario = *top.child("scenario");
		read_kvl_string(time_cfg, "[time]\nid=day\n[/time]\n");
		read_kvl_string(events_cfg, events_kvl);
		vars = std::make_unique<variable_manager>(state);
		map = std::make_unique<gamemap>(filter_terrain_cfg(), scenario["map_data"].str());
		for(const config* s : scenario.get_children("side")) {
			state.players[(*s)["save_id"].str()];
		}
		load_scenario_sides(
			scenario, [](const config& s) { return lexical_cast_default<int>(s["gold"].str(), 0); }, teams, sides);
		status = std::make_unique<gamestatus>(time_cfg, turns, &state);
		status->teams = &teams;
		load_scenario_units(scenario, units, *map, *status, teams,
			[this](const config& c) -> std::vector<unit>& { return state.players[c["player"].str()].available_units; });
		events = std::make_unique<game_events::manager>(events_cfg, &display, map.get(), &units, &teams, &state,
			status.get(), &core_unit_data().data);
	}

	/** Runs @a body as the actions of a fresh handler of "go", fired at the 1-based hex (x1, y1). */
	bool run(const std::string& body, int x1 = 0, int y1 = 0)
	{
		config ev;
		read_kvl_string(ev, "[event]\nname=go\n" + body + "[/event]\n");
		game_events::add_events({ev.child("event")}, "go" + std::to_string(++runs));
		return game_events::fire("go", game_events::entity_location(x1 - 1, y1 - 1),
			game_events::entity_location(-1, -1), config());
	}

	/** The description of the unit at the 1-based hex, or "-". */
	std::string at(int x, int y) const
	{
		const auto it = units.find(map_location(x - 1, y - 1));
		return it == units.end() ? "-" : it->second.description();
	}
	/** The descriptions of @a player's recall list, comma-separated. */
	std::string recall(const std::string& player)
	{
		std::string out;
		for(const unit& u : state.players[player].available_units) {
			out += (out.empty() ? "" : ",") + u.description();
		}
		return out;
	}
	/** Every unit on the map as "description@x,y" in map order. */
	std::string board() const
	{
		std::string out;
		for(auto it = units.begin(); it != units.end(); ++it) {
			out += (out.empty() ? "" : " ") + it->second.description() + "@" + std::to_string(it->first.x + 1) + ","
				   + std::to_string(it->first.y + 1);
		}
		return out;
	}
	std::string var(const std::string& name) { return state.get_variable_const(name).str(); }

	int runs = 0;
};

} // namespace korvane::test
