#pragma once

// A scenario for movement tests: a map (a data map or map text) with the
// game's terrain, sides made from KVL text, and units of the game's data
// placed on it. The sides are installed while it lives.

#include "base/config.hpp"
#include "base/filesystem.hpp"
#include "map/map.hpp"
#include "serialization/parser.hpp"
#include "sides/game_state.hpp"
#include "sides/gamestatus.hpp"
#include "sides/team.hpp"
#include "support/filter_fixture.hpp"
#include "support/unit_data.hpp"
#include "units/unit.hpp"
#include "units/unit_map.hpp"

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace korvane::test {

/** The text of a map of the game's data directory ("2p_river_ford.map"). */
inline std::string data_map_text(const std::string& name)
{
	std::ifstream in(KORVANE_SOURCE_DIR "/data/maps/" + name);
	std::ostringstream out;
	out << in.rdbuf();
	return out.str();
}

/** Map text of a board given as rows of terrain codes, with a ring of grass around it. */
inline std::string board_text(const std::vector<std::vector<std::string>>& rows)
{
	const std::size_t w = rows.front().size();
	std::ostringstream out;
	out << "border_size=1\nusage=map\n\n";
	auto line = [&](const std::vector<std::string>* r) {
		out << "Gg";
		for(std::size_t x = 0; x < w; ++x) {
			out << ", " << (r != nullptr ? (*r)[x] : "Gg");
		}
		out << ", Gg\n";
	};
	line(nullptr);
	for(const auto& r : rows) {
		line(&r);
	}
	line(nullptr);
	return out.str();
}

/** A board of grass alone. */
inline std::string plain_board_text(int w, int h)
{
	return board_text(std::vector<std::vector<std::string>>(h, std::vector<std::string>(w, "Gg")));
}

struct path_scenario
{
	scripted_random rng;
	config time_cfg;
	game_state state;
	std::unique_ptr<gamemap> map;
	std::vector<team> teams;
	std::unique_ptr<side_list_scope> sides;
	std::unique_ptr<gamestatus> status;
	unit_map units;

	/**
	 * @a sides_kvl: [side] nodes, two plain enemy sides when empty; @a terrain:
	 * the [terrain_type] nodes, the game's own when null.
	 */
	explicit path_scenario(const std::string& map_text, const std::string& sides_kvl = "",
		const config* terrain = nullptr)
	{
		read_kvl_string(time_cfg, "[time]\nid=day\nlawful_bonus=0\n[/time]\n");
		map = std::make_unique<gamemap>(terrain != nullptr ? *terrain : filter_terrain_cfg(), map_text);
		config sides_cfg;
		read_kvl_string(sides_cfg,
			sides_kvl.empty() ? "[side]\nside=1\n[/side]\n[side]\nside=2\n[/side]\n" : sides_kvl);
		for(const config* s : sides_cfg.get_children("side")) {
			teams.emplace_back(*s, 100);
		}
		sides = std::make_unique<side_list_scope>(teams);
		status = std::make_unique<gamestatus>(time_cfg, -1, &state);
		status->teams = &teams;
	}

	/**
	 * Places a unit of @a type for @a side at 0-based @a loc; @a extra is more
	 * [unit] keys ("moves=3", "hides=yes" does not exist: states go in [status]).
	 */
	unit& place(const std::string& type, int side, const map_location& loc, const std::string& extra = "")
	{
		config c;
		read_kvl_string(c, extra);
		c["type"] = type;
		c["side"] = std::to_string(side);
		c["id"] = type + "-" + std::to_string(loc.x) + "-" + std::to_string(loc.y);
		c["random_traits"] = "no";
		c["random_gender"] = "no";
		unit made(&core_unit_data().data, &units, map.get(), status.get(), &teams, c);
		units.insert(std::make_unique<unit_pair>(loc, made));
		return units.find(loc)->second;
	}
};

} // namespace korvane::test
