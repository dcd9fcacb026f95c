// The editor's map as the game draws it: every terrain of the game data
// looks like itself (a bridge not as plain water), the bridges in their three
// directions, and the border and off-map area of maps from 1x1 up. Saved as
// pictures to look at.

#include "editor_fixture.hpp"

#include "display/game_display.hpp"
#include "media/font.hpp"
#include "serialization/string_utils.hpp"
#include "sides/gamestatus.hpp"
#include "sides/team.hpp"
#include "support/drawn_reports.hpp"
#include "support/game_language.hpp"
#include "support/screenshot.hpp"
#include "support/terrain_cfg.hpp"
#include "support/terrain_on_map.hpp"
#include "units/unit_map.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

class editor_map_edges_test : public korvane::test::editor_screen
{
protected:
	void redraw()
	{
		gui->invalidate_all();
		gui->draw(false, true);
	}
	surface hex(const map_location& loc)
	{
		return korvane::test::drawn_hex(video.get_surface(), gui->get_location_x(loc), gui->get_location_y(loc));
	}
};

TEST_F(editor_map_edges_test, every_terrain_looks_like_itself)
{
	const std::vector<std::string> faults =
		korvane::test::terrain_on_map([&](const gamemap& m, const map_location& at) {
			open_display(m.write());
			redraw();
			return hex(at);
		});
	EXPECT_TRUE(faults.empty()) << utils::join(faults, '\n');
}

/** Drawn alike in English and German; each chosen and under the pointer, its name reads whole in the fields. */
TEST_F(editor_map_edges_test, bridges_in_their_three_directions)
{
	for(const char* locale : {"en_GB", "de_DE"}) {
		SCOPED_TRACE(locale);
		const korvane::test::game_language_scope language(locale);
		open(korvane::test::bridges_map());
		redraw();
		const std::vector<std::string> faults =
			korvane::test::bridges_drawn(*map, [&](const map_location& at) { return hex(at); });
		EXPECT_TRUE(faults.empty()) << utils::join(faults, '\n');
		for(const map_location& at : korvane::test::bridge_hexes()) {
			editor->palette().select_fg_terrain(map->get_terrain(at));
			editor->hover_hex(at);
			redraw();
			EXPECT_EQ(korvane::test::cut_report_texts(*gui, video.get_surface(),
						  {reports::SELECTED_TERRAIN, reports::TERRAIN, reports::POSITION}),
				"");
		}
		EXPECT_FALSE(korvane::test::save_screenshot(video.get_surface(),
			std::string("editor_bridges") + (std::string(locale) == "en_GB" ? "" : "_de"))
						 .empty());
	}
}

/** The map area's pixels from its top left corner, @a w by @a h. */
std::string area_pixels(const surface& screen, const SDL_Rect& area, int w, int h)
{
	SDL_Rect r{area.x, area.y, static_cast<Uint16>(w), static_cast<Uint16>(h)};
	return korvane::test::pixel_checksum(get_surface_portion(screen, r));
}

TEST_F(editor_map_edges_test, maps_of_every_size_show_their_border_as_in_the_game)
{
	config side;
	read_kvl_string(side, "side=1\ncontroller=human\nfog=no\nshroud=no\n");
	std::vector<team> teams{team(side, 0)};
	const side_list_scope sides(teams);
	config times;
	read_kvl_string(times, "[time]\nid=morning\n[/time]\n");
	const gamestatus status(times, -1);
	unit_map units;
	const config* game_theme =
		korvane::test::editor_game_config().find_child("theme", "name", translatable_string("Default"));
	ASSERT_NE(game_theme, nullptr);
	const Uint32 background = 0x141414;

	for(const int size : {1, 2, 3, 40}) {
		SCOPED_TRACE(size);
		const std::string map_body = map_editor::make_filled_map_text(size + 2, size + 2, t_translation::GRASS_CODE);
		open(map_body);
		redraw();
		EXPECT_FALSE(korvane::test::save_screenshot(video.get_surface(), "editor_map_" + std::to_string(size)).empty());
		const SDL_Rect area = gui->map_area(), outside = gui->map_outside_area();
		// Around the map's area only the off-map background.
		int stray = 0;
		for(int y = outside.y; y < outside.y + outside.h; y += 3) {
			for(int x = outside.x; x < outside.x + outside.w; x += 3) {
				const bool in = x >= area.x && y >= area.y && x < area.x + area.w && y < area.y + area.h;
				stray += !in && at(x, y) != background ? 1 : 0;
			}
		}
		EXPECT_EQ(stray, 0);
		const surface edited = make_neutral_surface(video.get_surface());

		// The same map in the game: its area holds the same pixels.
		const gamemap game_map(korvane::test::editor_game_config(), map_body);
		game_display game(units, video, game_map, status, teams, *game_theme, korvane::test::editor_game_config(),
			level);
		game.set_team(0);
		game.draw(true, true);
		const SDL_Rect game_area = game.map_area();
		const int w = std::min(area.w, game_area.w), h = std::min(area.h, game_area.h);
		EXPECT_EQ(area_pixels(edited, area, w, h), area_pixels(video.get_surface(), game_area, w, h));
		EXPECT_FALSE(korvane::test::save_screenshot(video.get_surface(), "game_map_" + std::to_string(size)).empty());
		game.set_zoom(36);
		game.scroll(-10000, -10000);
		game.draw(true, true);
		const surface game_zoomed = make_neutral_surface(video.get_surface());
		const SDL_Rect game_zoomed_area = game.map_area();

		// Zoomed in, scrolled to the top left corner: the same again.
		open(map_body);
		gui->set_zoom(36);
		gui->scroll(-10000, -10000);
		redraw();
		EXPECT_FALSE(
			korvane::test::save_screenshot(video.get_surface(), "editor_map_" + std::to_string(size) + "_zoomed")
				.empty());
		const SDL_Rect zoomed_area = gui->map_area();
		const int zw = std::min(zoomed_area.w, game_zoomed_area.w), zh = std::min(zoomed_area.h, game_zoomed_area.h);
		EXPECT_EQ(area_pixels(video.get_surface(), zoomed_area, zw, zh),
			area_pixels(game_zoomed, game_zoomed_area, zw, zh));
	}
}

/** The long names of German in the palette's choice and the top bar: each line whole in its field. */
TEST_F(editor_map_edges_test, german_terrain_names_fit_their_fields)
{
	const korvane::test::game_language_scope german("de_DE");
	open(map_text(8, 8, "Kud"));
	editor->palette().select_fg_terrain(t_translation::read_terrain_code("Kud"));
	editor->palette().select_bg_terrain(t_translation::read_terrain_code("Uu^Vu"));
	editor->hover_hex(map_location(3, 3));
	redraw();
	EXPECT_FALSE(korvane::test::save_screenshot(video.get_surface(), "editor_german_names").empty());
	for(const reports::TYPE kind : {reports::SELECTED_TERRAIN, reports::TERRAIN}) {
		const theme::status_item* item = gui->get_theme().get_status_item(reports::report_name(kind));
		ASSERT_NE(item, nullptr);
		const reports::report& drawn = gui->drawn_report(kind);
		ASSERT_FALSE(drawn.empty()) << reports::report_name(kind);
		const SDL_Rect field = item->location(gui->screen_area());
		const std::vector<std::string> lines = utils::split(drawn.front().text, '\n', 0);
		EXPECT_LE(static_cast<int>(lines.size()) * font::get_max_height(item->font_size()), field.h)
			<< drawn.front().text;
		for(const std::string& line : lines) {
			EXPECT_LE(font::line_width(line, item->font_size()), field.w) << line;
		}
	}
}

} // namespace
