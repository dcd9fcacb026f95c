#pragma once

// A small grass board for ability and special tests: three sides (1 and 3
// allied against 2), a water hex and a forest hex, and units placed from KVL
// text or the game's own unit types, each with the full game context.

#include "base/config.hpp"
#include "map/map.hpp"
#include "serialization/parser.hpp"
#include "sides/game_state.hpp"
#include "sides/gamestatus.hpp"
#include "sides/team.hpp"
#include "support/filter_fixture.hpp"
#include "support/unit_data.hpp"
#include "units/unit.hpp"
#include "units/unit_map.hpp"

#include <memory>
#include <string>
#include <vector>

namespace korvane::test {

struct ability_board
{
	scripted_random rng;
	game_state state;
	config time_cfg;
	std::unique_ptr<gamemap> map;
	std::vector<team> teams;
	std::unique_ptr<side_list_scope> sides;
	std::unique_ptr<gamestatus> status;
	unit_map units;
	int made = 0;

	/** Water at 6,2 and forest at 2,6 (1-based); the rest grass. */
	explicit ability_board(const std::string& times = "[time]\nid=day\nlawful_bonus=25\n[/time]\n")
	{
		read_kvl_string(time_cfg, times);
		std::string text = "border_size=1\nusage=map\n\n";
		for(int y = 0; y < 9; ++y) {
			for(int x = 0; x < 10; ++x) {
				text += x == 0 ? "" : ", ";
				text += x == 6 && y == 2 ? "Ww" : x == 2 && y == 6 ? "Gg^Ff" : "Gg";
			}
			text += "\n";
		}
		map = std::make_unique<gamemap>(filter_terrain_cfg(), text);
		for(const char* s :
			{"side=1\nteam_name=north\nfog=yes\n", "side=2\nteam_name=south\n", "side=3\nteam_name=north\n"}) {
			config c;
			read_kvl_string(c, s);
			teams.emplace_back(c, 100);
		}
		sides = std::make_unique<side_list_scope>(teams);
		status = std::make_unique<gamestatus>(time_cfg, -1, &state);
		status->teams = &teams;
	}

	/** A unit of a plain type (no abilities, no specials) with what @a kvl adds ([abilities], [status], ...). */
	const unit& put(const map_location& loc, int side, const std::string& kvl)
	{
		config c;
		read_kvl_string(c, kvl);
		c["id"] = "p" + std::to_string(++made);
		c["type"] = "Vell Spearhand";
		c["side"] = std::to_string(side);
		c["random_traits"] = "no";
		// Reading a unit takes its type's abilities: new ones come as an object.
		config mod;
		config& effect = mod.add_child("effect");
		effect["apply_to"] = "new_ability";
		if(const config* abil = c.child("abilities")) {
			effect.add_child("abilities", *abil);
		}
		c.clear_children("abilities");
		unit& u = place(loc, c);
		u.add_modification("object", mod);
		return u;
	}
	/** A unit of the game's type @a type. */
	const unit& put_type(const map_location& loc, int side, const std::string& type)
	{
		config c;
		c["id"] = "t" + std::to_string(++made);
		c["type"] = type;
		c["side"] = std::to_string(side);
		c["random_traits"] = "no";
		return place(loc, c);
	}
	unit& at(const map_location& loc) { return units.find(loc)->second; }

private:
	unit& place(const map_location& loc, const config& c)
	{
		unit u(&core_unit_data().data, &units, map.get(), status.get(), &teams, c);
		return units.insert(std::make_unique<unit_pair>(loc, u)).first->second;
	}
};

/** The neighbours of @a loc in direction order. */
inline std::vector<map_location> around(const map_location& loc)
{
	map_location adj[6];
	hex_neighbours(loc, adj);
	return std::vector<map_location>(adj, adj + 6);
}

} // namespace korvane::test
