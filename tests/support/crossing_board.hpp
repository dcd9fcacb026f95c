#pragma once

// The game's own two-side scenario "2p_shallow_crossing" set up for headless
// play: its map, sides, leaders on their keeps, units, schedule and events,
// with the event engine installed over them. A board for the turn driver.

#include "base/config.hpp"
#include "map/map.hpp"
#include "replay/checksum.hpp"
#include "rules/display_interface.hpp"
#include "scenario/game_events.hpp"
#include "serialization/parser.hpp"
#include "serialization/preprocessor.hpp"
#include "sides/game_state.hpp"
#include "sides/gamestatus.hpp"
#include "sides/team.hpp"
#include "support/filter_fixture.hpp"
#include "support/scopes.hpp"
#include "support/unit_data.hpp"
#include "units/unit.hpp"
#include "units/unit_map.hpp"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace korvane::test {

/** The [multiplayer] node of data/multiplayer/2p_shallow_crossing.cfg, read with the core macros once. */
inline const config& crossing_scenario()
{
	static const config scenario = [] {
		data_dir_scope dd(KORVANE_SOURCE_DIR);
		preproc_map defines;
		{
			std::unique_ptr<std::istream> core(preprocess_file("data/core/", &defines));
			config ignored;
			read_kvl(ignored, *core);
		}
		std::unique_ptr<std::istream> in(preprocess_file("data/multiplayer/2p_shallow_crossing.cfg", &defines));
		config cfg;
		read_kvl(cfg, *in);
		return *cfg.child("multiplayer");
	}();
	return scenario;
}

struct crossing_board
{
	config scenario;
	game_state state;
	std::unique_ptr<gamemap> map;
	std::vector<team> teams;
	std::unique_ptr<side_list_scope> sides;
	std::unique_ptr<gamestatus> status;
	unit_map units;
	std::unique_ptr<unit_checksum_scope> checksums;
	std::unique_ptr<game_events::manager> events;

	/** The scenario (or a changed copy) from its start; @a disp (may be null) is the engine's display. */
	explicit crossing_board(display_interface* disp, const config& scenario_cfg = crossing_scenario())
		: scenario(scenario_cfg)
	{
		const auto& d = core_unit_data();
		forget_earlier_games(disp);
		// The game state's own generator ("rand" values): every machine of a game starts it alike.
		state.seed_random(20261227);
		load_map_and_sides();
		// Leaders on their keeps, then each side's own units.
		int n = 0;
		for(const config* s : scenario.get_children("side")) {
			++n;
			config c;
			c["type"] = (*s)["type"];
			c["description"] = (*s)["description"];
			c["user_description"] = (*s)["user_description"];
			c["side"] = std::to_string(n);
			c["canrecruit"] = "yes";
			place(c, map->starting_position(n));
		}
		n = 0;
		for(const config* s : scenario.get_children("side")) {
			++n;
			for(const config* u : s->get_children("unit")) {
				config c = *u;
				c["side"] = std::to_string(n);
				place(c, map_location::from_config(c));
			}
		}
		// Read from the scenario, "no goto" is the hex before the first, which an
		// animated replay keeps while a live move clears it: start as live play leaves them.
		for(auto it = units.begin(); it != units.end(); ++it) {
			it->second.set_goto(map_location::null_location);
		}
		checksums = std::make_unique<unit_checksum_scope>(units);
		events = std::make_unique<game_events::manager>(scenario, disp, map.get(), &units, &teams, &state, status.get(),
			&d.data);
	}

	/** Tags the constructor that reads a game saved during play. */
	struct snapshot_tag
	{
	};

	/**
	 * A game resumed from a save's [snapshot]: map, sides, units (with their
	 * hexes), the turn status, the events, the variables and the position of
	 * the game state's generator, and the items on @a disp. Menu items are not
	 * restored.
	 */
	crossing_board(display_interface* disp, const config& snapshot, snapshot_tag) : scenario(snapshot)
	{
		const auto& d = core_unit_data();
		forget_earlier_games(disp);
		state.seed_random(std::atoi(scenario["random_seed"].c_str()),
			static_cast<std::uint32_t>(std::atol(scenario["random_calls"].c_str())));
		if(const config* vars = scenario.child("variables")) {
			state.set_variables(*vars);
		}
		load_map_and_sides();
		for(const config* u : scenario.get_children("unit")) {
			place(*u, map_location::from_config(*u));
		}
		// The display shows the saved items again, as the game's own does when a save is loaded.
		for(const config* item : scenario.get_children("item")) {
			if(disp != nullptr) {
				disp->add_overlay(map_location::from_config(*item), (*item)["image"].str(), (*item)["halo"].str());
			}
		}
		checksums = std::make_unique<unit_checksum_scope>(units);
		events = std::make_unique<game_events::manager>(scenario, disp, map.get(), &units, &teams, &state, status.get(),
			&d.data);
	}

	/** The [snapshot] of the game as it stands, for a save made now. */
	config snapshot() const
	{
		config out;
		out["map_data"] = scenario["map_data"];
		out["turns"] = scenario["turns"];
		out["random_seed"] = std::to_string(state.get_random_seed());
		out["random_calls"] = std::to_string(state.get_random_calls());
		status->write(out);
		for(const team& t : teams) {
			t.write(out.add_child("side"));
		}
		for(auto it = units.begin(); it != units.end(); ++it) {
			config& u = out.add_child("unit");
			it->second.write(u);
			it->first.write(u);
		}
		out.add_child("variables", state.get_variables());
		game_events::write_events(out);
		return out;
	}

	const game_data& data() const { return core_unit_data().data; }

private:
	/**
	 * Units made outside a scenario (other tests of the process) leave their
	 * types in the event engine's list of types whose events are loaded; an
	 * engine that ends empties it, so this game's list holds its own types only.
	 */
	void forget_earlier_games(display_interface* disp)
	{
		game_events::manager(config(), disp, nullptr, nullptr, nullptr, &state, nullptr, nullptr);
	}

	void place(config c, const map_location& loc)
	{
		c["random_traits"] = "no";
		c["random_gender"] = "no";
		unit made(&data(), &units, map.get(), status.get(), &teams, c);
		units.insert(std::make_unique<unit_pair>(loc, made));
	}

	/** The map, the sides with their gold and the turn status, as the scenario gives them. */
	void load_map_and_sides()
	{
		map = std::make_unique<gamemap>(filter_terrain_cfg(), scenario["map_data"].str());
		for(const config* s : scenario.get_children("side")) {
			teams.emplace_back(*s, std::atoi((*s)["gold"].c_str()));
		}
		sides = std::make_unique<side_list_scope>(teams);
		status = std::make_unique<gamestatus>(scenario, std::atoi(scenario["turns"].c_str()), &state);
		status->teams = &teams;
	}
};

} // namespace korvane::test
