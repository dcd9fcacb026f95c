#pragma once

// The combat tests' world: the unit types of tests/fixtures/combat/units.cfg,
// the board, schedule and three sides of tests/fixtures/combat/scenario.cfg,
// and a unit map to place units on by their 1-based hex.

#include "base/config.hpp"
#include "map/map.hpp"
#include "serialization/parser.hpp"
#include "serialization/preprocessor.hpp"
#include "sides/game_state.hpp"
#include "sides/gamestatus.hpp"
#include "sides/team.hpp"
#include "support/filter_fixture.hpp"
#include "support/scopes.hpp"
#include "support/unit_data.hpp"
#include "units/game_data.hpp"
#include "units/unit.hpp"
#include "units/unit_map.hpp"

#include <istream>
#include <memory>
#include <string>
#include <vector>

namespace korvane::test {

/** A file of tests/fixtures/combat/, preprocessed with the game's ability and special macros. */
inline config read_combat_fixture(const std::string& name)
{
	data_dir_scope dd(KORVANE_SOURCE_DIR);
	preproc_map defines;
	for(const char* macros : {"/data/core/abilities.cfg", "/data/core/specials.cfg"}) {
		std::unique_ptr<std::istream> in(preprocess_file(KORVANE_SOURCE_DIR + std::string(macros), &defines));
		config ignored;
		read_kvl(ignored, *in);
	}
	std::unique_ptr<std::istream> in(preprocess_file(KORVANE_SOURCE_DIR "/tests/fixtures/combat/" + name, &defines));
	config cfg;
	read_kvl(cfg, *in);
	return cfg;
}

struct combat_fixture
{
	/** Hours of the fixture's schedule. */
	enum hour
	{
		day = 0,
		dusk = 1,
		night = 2
	};

	scripted_random rng;
	config units_cfg = read_combat_fixture("units.cfg");
	game_data data;
	config scenario;
	game_state state;
	std::unique_ptr<gamemap> map;
	std::vector<team> teams;
	std::unique_ptr<side_list_scope> sides;
	std::unique_ptr<gamestatus> status;
	unit_map units;

	explicit combat_fixture(hour h = day)
	{
		data.set_config(*units_cfg.child("units"));
		scenario = *read_combat_fixture("scenario.cfg").child("scenario");
		map = std::make_unique<gamemap>(filter_terrain_cfg(), scenario["map_data"].str());
		for(const config* s : scenario.get_children("side")) {
			teams.emplace_back(*s, 100);
		}
		sides = std::make_unique<side_list_scope>(teams);
		scenario["current_tod"] = std::to_string(static_cast<int>(h));
		status = std::make_unique<gamestatus>(scenario, -1, &state);
		status->teams = &teams;
	}

	/** Puts a unit of @a type for @a side on 1-based hex @a x, @a y; @a extra is KVL added to its node. */
	unit& place(const std::string& type, int side, int x, int y, const std::string& extra = "")
	{
		config c;
		read_kvl_string(c, extra);
		c["type"] = type;
		c["side"] = std::to_string(side);
		c["id"] = type + " " + std::to_string(x) + "," + std::to_string(y);
		c["random_traits"] = "no";
		const map_location loc(x - 1, y - 1);
		units.erase(loc);
		unit made(&data, &units, map.get(), status.get(), &teams, c);
		units.insert(std::make_unique<unit_pair>(loc, made));
		return units.find(loc)->second;
	}

	/**
	 * The usual two of a fight: @a attacker for side 1 on 3,3 and, beside it,
	 * @a defender for side 2 on 4,3; the extras as for place().
	 */
	void face_off(const std::string& attacker, const std::string& defender, const std::string& attacker_extra = "",
		const std::string& defender_extra = "")
	{
		place(attacker, 1, 3, 3, attacker_extra);
		place(defender, 2, 4, 3, defender_extra);
	}

	const unit& at(int x, int y) const { return units.find(map_location(x - 1, y - 1))->second; }
};

} // namespace korvane::test
