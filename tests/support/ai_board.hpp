#pragma once

// A scenario for the computer players' tests: a level (a fixture of
// tests/fixtures/ai/ or a multiplayer scenario of the game's data) read into
// a map, its sides with their villages, their leaders and units, the game
// state and the event engine over a display that draws nothing, with the recorder emptied and installed as the
// random source. Everything the engine publishes process-wide is restored
// when the board goes.

#include "ai/ai_interface.hpp"
#include "base/config.hpp"
#include "map/map.hpp"
#include "replay/checksum.hpp"
#include "replay/random.hpp"
#include "replay/replay.hpp"
#include "rules/actions.hpp"
#include "scenario/game_events.hpp"
#include "serialization/parser.hpp"
#include "serialization/preprocessor.hpp"
#include "sides/game_state.hpp"
#include "sides/gamestatus.hpp"
#include "sides/team.hpp"
#include "support/recording_display.hpp"
#include "support/scenario_loader.hpp"
#include "support/scopes.hpp"
#include "support/terrain_cfg.hpp"
#include "support/unit_data.hpp"
#include "units/unit.hpp"
#include "units/unit_map.hpp"

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace korvane::test {

/** The [scenario] of tests/fixtures/ai/@a name. */
inline config ai_fixture(const std::string& name)
{
	std::ifstream in(KORVANE_SOURCE_DIR "/tests/fixtures/ai/" + name);
	config top;
	read_kvl(top, in);
	const config* level = top.child("scenario");
	return level != nullptr ? *level : config();
}

/** The [multiplayer] of data/multiplayer/@a file, read with the core macros. */
inline config data_multiplayer_scenario(const std::string& file)
{
	data_dir_scope dd(KORVANE_SOURCE_DIR);
	preproc_map defines;
	{
		std::unique_ptr<std::istream> core(preprocess_file("data/core/", &defines));
		config ignored;
		read_kvl(ignored, *core);
	}
	std::unique_ptr<std::istream> in(preprocess_file("data/multiplayer/" + file, &defines));
	config cfg;
	read_kvl(cfg, *in);
	const config* level = cfg.child("multiplayer");
	return level != nullptr ? *level : config();
}

struct ai_board
{
	/** Draws nothing; scenario events run only while a display is there. */
	recording_display screen;
	config level;
	const game_data* types;
	game_state state;
	std::unique_ptr<gamemap> map;
	std::vector<team> teams;
	std::unique_ptr<side_list_scope> sides;
	std::unique_ptr<gamestatus> status;
	unit_map units;
	std::unique_ptr<unit_checksum_scope> checksums;
	std::unique_ptr<random_source_scope> random;
	std::unique_ptr<game_events::manager> events;

	/**
	 * @a lvl: "map_data", [side]s (a side's "type" is its leader, put on
	 * "x", "y" or the map's start position of the side; [village]s it owns),
	 * [unit]s and [event]s.
	 */
	explicit ai_board(const config& lvl, const game_data& unit_types = core_unit_data().data)
		: level(lvl), types(&unit_types)
	{
		recorder.reset();
		map = std::make_unique<gamemap>(filter_terrain_cfg(), level["map_data"].str());
		load_scenario_sides(
			level, [](const config& s) { return std::atoi(s["gold"].c_str()); }, teams, sides);
		const config::child_list& side_cfgs = level.get_children("side");
		status = std::make_unique<gamestatus>(level, std::atoi(level["turns"].c_str()), &state);
		status->teams = &teams;
		for(std::size_t i = 0; i < side_cfgs.size(); ++i) {
			const config& s = *side_cfgs[i];
			if(s["type"].empty()) {
				continue;
			}
			config leader;
			leader["type"] = s["type"];
			leader["description"] = s["description"];
			leader["side"] = std::to_string(i + 1);
			leader["canrecruit"] = "yes";
			const map_location at =
				s["x"].empty() ? map->starting_position(static_cast<int>(i) + 1) : map_location::from_config(s);
			place(leader, at);
		}
		for(const config* u : level.get_children("unit")) {
			place(*u, map_location::from_config(*u));
		}
		for(team& t : teams) {
			t.set_time_of_day(static_cast<int>(status->turn()), status->get_time_of_day().id);
		}
		checksums = std::make_unique<unit_checksum_scope>(units);
		random = std::make_unique<random_source_scope>(&recorder);
		events = std::make_unique<game_events::manager>(level, &screen, map.get(), &units, &teams, &state, status.get(),
			&data());
	}
	~ai_board() { recorder.reset(); }
	ai_board(const ai_board&) = delete;
	ai_board& operator=(const ai_board&) = delete;

	/** The unit types the board's units are made of: the game's own unless the level's tests bring theirs. */
	const game_data& data() const { return *types; }

	/**
	 * Puts a unit made from @a cfg on @a loc: no random traits or gender,
	 * and a description made of its type and hex when it has none (a unit
	 * without one would draw a number before any command could hold it).
	 */
	unit& place(const config& cfg, const map_location& loc)
	{
		config c = cfg;
		c["random_traits"] = "no";
		c["random_gender"] = "no";
		if(c["description"].empty()) {
			c["description"] = c["type"].str() + "-" + std::to_string(loc.x + 1) + "-" + std::to_string(loc.y + 1);
		}
		unit made(&data(), &units, map.get(), status.get(), &teams, c);
		units.insert(std::make_unique<unit_pair>(loc, made));
		return units.find(loc)->second;
	}

	/** The record an AI of @a side plays with, headless: no turn processor. */
	ai_interface::info info(int side)
	{
		return ai_interface::info(&screen, *map, data(), units, teams, side, *status, nullptr, state);
	}

	/** The unit at the 1-based hex, or null. */
	unit* at(int x, int y)
	{
		const auto it = units.find(map_location(x - 1, y - 1));
		return it == units.end() ? nullptr : &it->second;
	}

	/** The units (hex, side, type, checksum), and each side's gold and villages, one line each. */
	std::string state_text() const
	{
		std::string out;
		for(auto it = units.begin(); it != units.end(); ++it) {
			out += "unit " + std::to_string(it->first.x + 1) + "," + std::to_string(it->first.y + 1) + " side "
				   + std::to_string(it->second.side()) + " " + it->second.type_id() + " hp "
				   + std::to_string(it->second.hitpoints()) + " " + get_checksum(it->second) + "\n";
		}
		for(std::size_t i = 0; i < teams.size(); ++i) {
			out += "side " + std::to_string(i + 1) + " gold " + std::to_string(teams[i].gold()) + " villages";
			for(const map_location& v : teams[i].villages()) {
				out += " " + std::to_string(v.x + 1) + "," + std::to_string(v.y + 1);
			}
			out += "\n";
		}
		return out;
	}
};

} // namespace korvane::test
