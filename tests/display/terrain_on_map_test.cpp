// Every terrain of the game data drawn on a map by the game display: each
// looks like itself, not like another (a bridge drawn as plain water, say),
// and the bridges over a river in their three directions are saved for a
// person to look at.

#include "support/terrain_on_map.hpp"
#include "display/game_display.hpp"
#include "display/generate_report.hpp"
#include "map/map.hpp"
#include "serialization/parser.hpp"
#include "serialization/string_utils.hpp"
#include "sides/team.hpp"
#include "support/display_screen.hpp"
#include "support/drawn_reports.hpp"
#include "support/game_display_board.hpp"
#include "support/game_language.hpp"
#include "support/screenshot.hpp"
#include "support/terrain_cfg.hpp"
#include "support/terrain_display.hpp"
#include "units/unit_map.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using korvane::test::terrain_on_map;

class terrain_on_map_test : public korvane::test::display_screen
{
protected:
	void SetUp() override
	{
		display_screen::SetUp();
		config side;
		read_kvl_string(side, "side=1\ncontroller=human\nteam_name=west\nfog=no\nshroud=no\n");
		teams.emplace_back(side, 0);
		sides = std::make_unique<side_list_scope>(teams);
	}
	void TearDown() override
	{
		sides.reset();
		display_screen::TearDown();
	}

	/** The game display's drawing of @a map_text, by day, viewing side 1. */
	std::unique_ptr<game_display> draw(const gamemap& map)
	{
		auto d = std::make_unique<game_display>(units, video, map, *board.status, teams,
			korvane::test::default_theme_cfg(), korvane::test::terrain_graphics_cfg(), board.scenario);
		d->set_team(0);
		d->draw(true, true);
		return d;
	}

	korvane::test::game_display_board board;
	std::vector<team> teams;
	std::unique_ptr<side_list_scope> sides;
	unit_map units;
};

TEST_F(terrain_on_map_test, EveryTerrainLooksLikeItselfInTheGame)
{
	const std::vector<std::string> faults = terrain_on_map([&](const gamemap& map, const map_location& hex) {
		auto d = draw(map);
		return korvane::test::drawn_hex(video.get_surface(), d->get_location_x(hex), d->get_location_y(hex));
	});
	EXPECT_TRUE(faults.empty()) << utils::join(faults, '\n');
}

/** Drawn alike in English and German; with the pointer over each, the top bar names it whole. */
TEST_F(terrain_on_map_test, BridgesInTheirThreeDirections)
{
	for(const char* locale : {"en_GB", "de_DE"}) {
		SCOPED_TRACE(locale);
		const korvane::test::game_language_scope language(locale);
		const gamemap map(korvane::test::filter_terrain_cfg(), korvane::test::bridges_map());
		auto d = draw(map);
		const std::vector<std::string> faults = korvane::test::bridges_drawn(map, [&](const map_location& hex) {
			return korvane::test::drawn_hex(video.get_surface(), d->get_location_x(hex), d->get_location_y(hex));
		});
		EXPECT_TRUE(faults.empty()) << utils::join(faults, '\n');
		for(const map_location& hex : korvane::test::bridge_hexes()) {
			for(const reports::TYPE type : {reports::TERRAIN, reports::POSITION}) {
				d->refresh_report(type, reports::generate_report(type, {}, map, units, teams, teams[0], 1, 1, hex, hex,
											hex, *board.status, {}, board.scenario));
			}
			EXPECT_EQ(korvane::test::cut_report_texts(*d, video.get_surface(), {reports::TERRAIN, reports::POSITION}),
				"");
		}
		EXPECT_FALSE(korvane::test::save_screenshot(video.get_surface(),
			std::string("game_bridges") + (std::string(locale) == "en_GB" ? "" : "_de"))
						 .empty());
	}
}

} // namespace
