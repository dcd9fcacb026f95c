#pragma once

// The game display's board: a scenario fixture read into a map, sides,
// units and a turn clock, with the game configuration's images and colours
// installed; for the game display's tests and benchmark.

#include "base/color_range.hpp"
#include "base/config.hpp"
#include "base/game_config.hpp"
#include "rules/actions.hpp"
#include "support/scenario_loader.hpp"
#include "support/unit_data.hpp"

#include <map>
#include <string>
#include <vector>

namespace korvane::test {

/** A day without mask, then a night with the night mask and its darker colours. */
inline const char* const day_and_night = "[time]\nid=day\nlawful_bonus=25\n[/time]\n"
										 "[time]\nid=night\nlawful_bonus=-25\nmask=misc/night-mask.png\n"
										 "red=-60\ngreen=-50\nblue=-10\n[/time]\n";

/** The [game_config] of the game data (bar, orb, flag and footprint images, colour ranges), installed once. */
inline void install_core_game_config()
{
	static const bool installed = [] {
		const config* gc = core_unit_data().cfg.child("game_config");
		if(gc != nullptr) {
			game_config::load_config(gc);
			game_config::add_color_info(*gc);
		}
		return gc != nullptr;
	}();
	(void)installed;
}

/** The shade that team colouring gives the unit pictures' magenta shade @a shade (0xRRGGBB) on side @a side. */
inline rgb_color team_shade(int side, rgb_color shade)
{
	install_core_game_config();
	const std::map<rgb_color, rgb_color> shades =
		recolor_range(game_config::color_info(std::to_string(side)), game_config::tc_info("magenta"));
	const auto it = shades.find(shade);
	return it == shades.end() ? shade : it->second & 0xFFFFFF;
}

struct game_display_board : scenario_board
{
	std::vector<unit> recall;

	explicit game_display_board(const std::string& fixture = "tests/fixtures/display/game_scenario.cfg",
		const std::string& times = day_and_night)
		: scenario_board(fixture, times)
	{
		install_core_game_config();
		build([](const config&) { return 50; }, -1, [this](const config&) -> std::vector<unit>& { return recall; });
		for(std::size_t i = 0; i < teams.size(); ++i) {
			recalculate_fog(*map, units, teams, static_cast<int>(i));
		}
	}
};

} // namespace korvane::test
