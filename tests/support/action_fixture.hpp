#pragma once

// The scenario actions' board: tests/fixtures/events/tenfold_keep.cfg read
// into a map, two sides with their players and recall lists, the units and
// the event engine installed over them with a recording display. Actions
// run as the body of an event "go" fired at a chosen hex.

#include "base/config.hpp"
#include "base/lexical_cast.hpp"
#include "map/location.hpp"
#include "scenario/game_events.hpp"
#include "serialization/parser.hpp"
#include "support/recording_display.hpp"
#include "support/scenario_loader.hpp"
#include "support/unit_data.hpp"
#include "units/unit.hpp"
#include "units/unit_map.hpp"

#include <memory>
#include <string>
#include <vector>

namespace korvane::test {

struct action_board : scenario_board
{
	config events_cfg;
	recording_display display;
	std::unique_ptr<game_events::manager> events;

	/** The board with @a events_kvl (top-level [event]s) installed; @a turns is the turn limit. */
	explicit action_board(const std::string& events_kvl, int turns = 20)
		: scenario_board("tests/fixtures/events/tenfold_keep.cfg", "[time]\nid=day\n[/time]\n")
	{
		read_kvl_string(events_cfg, events_kvl);
		for(const config* s : scenario.get_children("side")) {
			state.players[(*s)["save_id"].str()];
		}
		build([](const config& s) { return lexical_cast_default<int>(s["gold"].str(), 0); }, turns,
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
