// The sidebar scenario drawn as a player sees it: the Default theme at
// 1024x768, every report of the sidebar unit and the mouse hex, and three
// labels on the map. Saved as PNG; probes allow for the fonts of the machine.

#include "base/color_range.hpp"
#include "base/log.hpp"
#include "display/display.hpp"
#include "display/generate_report.hpp"
#include "media/floating_label.hpp"
#include "media/font.hpp"
#include "support/display_screen.hpp"
#include "support/screenshot.hpp"
#include "support/sidebar_board.hpp"
#include "support/terrain_cfg.hpp"
#include "support/terrain_display.hpp"
#include "units/unit.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

using korvane::test::display_screen;
using korvane::test::sidebar_board;
using korvane::test::terrain_display;

class sidebar_picture : public display_screen
{
protected:
	void SetUp() override
	{
		display_screen::SetUp();
		board = std::make_unique<sidebar_board>(
			"[time]\nid=highsun\nname=High Sun\nimage=misc/time-highsun.png\nlawful_bonus=25\n[/time]\n");
		view = std::make_unique<terrain_display>(video, *board->map);
		view->time_of_day = "";
	}
	void TearDown() override
	{
		view.reset();
		board.reset();
		display_screen::TearDown();
	}

	/** A copy of the screen with the map drawn and no reports. */
	surface map_only()
	{
		view->draw(true, true);
		SDL_Rect all = view->screen_area();
		return get_surface_portion(video.get_surface(), all);
	}
	/** A frame as the game draws it: hexes, then every report, then the labels around the flip. */
	void draw_frame()
	{
		board->shown = board->selected = sidebar_board::hex(3, 3);
		board->mouseover = sidebar_board::hex(3, 5);
		board->observers = {"Kit"};
		view->draw(true, true);
		for(int k = 0; k < reports::NUM_REPORTS; ++k) {
			const reports::TYPE type = static_cast<reports::TYPE>(k);
			view->refresh_report(type, board->report(type), type == reports::TIME_OF_DAY);
		}
		view->labels().set_label(sidebar_board::hex(2, 2), "Tarrow's camp");
		view->labels().set_label(sidebar_board::hex(6, 3), "Husks", "north", SDL_Color{255, 80, 80, 0});
		view->labels().set_label(sidebar_board::hex(16, 8), "far", "south");
	}
	/** The pixels of @a r that differ between @a before and the screen. */
	int changed(const surface& before, SDL_Rect r)
	{
		int n = 0;
		for(int y = r.y; y < r.y + r.h; ++y) {
			for(int x = r.x; x < r.x + r.w; ++x) {
				Uint8 red, g, b;
				SDL_GetRGB(korvane::test::pixel32(before.get(), x, y), before->format, &red, &g, &b);
				n += at(x, y) != ((Uint32(red) << 16) | (Uint32(g) << 8) | b) ? 1 : 0;
			}
		}
		return n;
	}
	const SDL_Rect& item(reports::TYPE type)
	{
		return view->get_theme().get_status_item(reports::report_name(type))->location(view->screen_area());
	}

	const std::time_t noon = 1700000000;
	lg::clock_scope wall{lg::clock{nullptr, nullptr, [this] { return noon; }}};
	std::unique_ptr<sidebar_board> board;
	std::unique_ptr<terrain_display> view;
};

TEST_F(sidebar_picture, SidebarAndLabels)
{
	const surface blank = map_only();
	draw_frame();
	surface screen = video.get_surface();
	font::draw_floating_labels(screen);
	EXPECT_FALSE(korvane::test::save_screenshot(screen, "sidebar_and_labels").empty());

	// Text reports leave some dozens of glyph pixels on their backgrounds.
	for(const reports::TYPE type : {reports::UNIT_DESCRIPTION, reports::UNIT_TYPE, reports::UNIT_HP, reports::UNIT_XP,
			reports::UNIT_MOVES, reports::UNIT_WEAPONS, reports::TURN, reports::GOLD, reports::VILLAGES,
			reports::POSITION, reports::TERRAIN, reports::REPORT_COUNTDOWN}) {
		EXPECT_GT(changed(blank, item(type)), 15) << reports::report_name(type);
	}
	EXPECT_EQ(changed(blank, item(reports::UNIT_AMLA)), 0) << "no advancements taken";
	// The time of day's sky, brightened, fills its box; the flag and the eye stand in theirs.
	const SDL_Rect tod = item(reports::TIME_OF_DAY);
	const Uint32 sky = at(tod.x + 4, tod.y + 4);
	EXPECT_GE(sky & 0xFF, 0xDCu) << std::hex << sky;
	EXPECT_GT(changed(blank, item(reports::SIDE_PLAYING)), 30);
	EXPECT_GT(changed(blank, item(reports::OBSERVERS)), 30);

	// The global label and the viewer's team label show; the other team's does not.
	auto label_area = [&](int x, int y) {
		const map_location hex = sidebar_board::hex(x, y);
		const int cx = view->get_location_x(hex) + 36, cy = view->get_location_y(hex) + 72 - 14;
		return SDL_Rect{static_cast<Sint16>(cx - 20), static_cast<Sint16>(cy + 2), 40, 12};
	};
	const team* viewer = &board->teams[0];
	view->labels().set_team(viewer);
	view->labels().recalculate_labels();
	font::undraw_floating_labels(screen);
	font::draw_floating_labels(screen);
	EXPECT_FALSE(korvane::test::save_screenshot(screen, "sidebar_and_labels_north").empty());
	EXPECT_GT(changed(blank, label_area(2, 2)), 20);
	EXPECT_GT(changed(blank, label_area(6, 3)), 20);
	EXPECT_LT(changed(blank, label_area(16, 8)), 5);
	font::undraw_floating_labels(screen);
}

TEST_F(sidebar_picture, TheTopBarHoldsTheWholeTerrainOfAVillageInEnglishAndGerman)
{
	// The longest village texts at 1024x768, the theme's own font size.
	const theme::status_item* terrain = view->get_theme().get_status_item("terrain");
	ASSERT_NE(terrain, nullptr);
	for(const char* shown : {"Owned village  (Grassland)", "Allied village  (Grassland)", "Enemy village  (Grassland)",
			"Village  (Grassland)", "Eigenes Dorf  (Grasland)", "Verb\xc3\xbcndetes Dorf  (Grasland)",
			"Feindliches Dorf  (Grasland)"}) {
		EXPECT_LE(font::line_width(shown, terrain->font_size()), item(reports::TERRAIN).w) << shown;
	}
	// Nothing of the bar overlaps: each field ends before the next begins.
	std::vector<SDL_Rect> fields;
	for(const reports::TYPE type : {reports::TURN, reports::GOLD, reports::VILLAGES, reports::NUM_UNITS,
			reports::UPKEEP, reports::EXPENSES, reports::INCOME, reports::POSITION, reports::TERRAIN}) {
		fields.push_back(item(type));
	}
	for(std::size_t i = 1; i < fields.size(); ++i) {
		EXPECT_LE(fields[i - 1].x + fields[i - 1].w, fields[i].x) << i;
	}
	EXPECT_LE(fields.back().x + fields.back().w, 960) << "the sidebar's title";
}

TEST_F(sidebar_picture, LongGermanAlignmentsAndAbilitiesFitTheSidebar)
{
	const theme::status_item* alignment = view->get_theme().get_status_item("unit_alignment");
	const theme::status_item* abilities = view->get_theme().get_status_item("unit_abilities");
	ASSERT_NE(alignment, nullptr);
	ASSERT_NE(abilities, nullptr);
	for(const char* shown : {"rechtschaffen", "chaotisch", "neutral", "lawful", "chaotic"}) {
		EXPECT_LE(font::line_width(shown, alignment->font_size()), item(reports::UNIT_ALIGNMENT).w) << shown;
	}
	// Two abilities that pass one line go on to a second one, each whole.
	const surface blank = map_only();
	reports::report r;
	r.add_text("Grabesk\xc3\xa4lte, ", "");
	r.add_text("Nachwachsen", "");
	view->refresh_report(reports::UNIT_ABILITIES, r);
	const SDL_Rect field = item(reports::UNIT_ABILITIES);
	for(const reports::element& e : r) {
		EXPECT_LE(font::line_width(e.text, abilities->font_size()), field.w) << e.text;
	}
	const int half = field.h / 2;
	EXPECT_GT(changed(blank, SDL_Rect{field.x, field.y, field.w, static_cast<Uint16>(half)}), 15) << "the first line";
	EXPECT_GT(
		changed(blank, SDL_Rect{field.x, static_cast<Sint16>(field.y + half), field.w, static_cast<Uint16>(half)}), 15)
		<< "the second line";
	EXPECT_FALSE(korvane::test::save_screenshot(video.get_surface(), "sidebar_german_abilities").empty());
}

/** The same frame on a real X server. Runs under screen_tests only. */
class XvfbSidebar : public sidebar_picture
{
};

TEST_F(XvfbSidebar, OneFrame)
{
	const char* driver = std::getenv("SDL_VIDEODRIVER");
	if(driver == nullptr || std::string(driver) != "x11" || std::getenv("DISPLAY") == nullptr) {
		GTEST_SKIP() << "needs the x11 driver under Xvfb (label screen_tests)";
	}
	const surface blank = map_only();
	draw_frame();
	surface screen = video.get_surface();
	font::draw_floating_labels(screen);
	view->flip();
	EXPECT_FALSE(korvane::test::save_screenshot(screen).empty());
	EXPECT_GT(changed(blank, item(reports::UNIT_HP)), 15);
	EXPECT_GT(changed(blank, item(reports::TURN)), 15);
	font::undraw_floating_labels(screen);
}

/** The pointer over the viewer's own village: the top bar's terrain field holds its whole text. */
TEST_F(XvfbSidebar, TheTopBarOverAVillage)
{
	const char* driver = std::getenv("SDL_VIDEODRIVER");
	if(driver == nullptr || std::string(driver) != "x11" || std::getenv("DISPLAY") == nullptr) {
		GTEST_SKIP() << "needs the x11 driver under Xvfb (label screen_tests)";
	}
	const surface blank = map_only();
	draw_frame();
	board->mouseover = sidebar_board::hex(1, 2);
	ASSERT_EQ(board->text(reports::TERRAIN), "Owned village  (Grassland)");
	view->refresh_report(reports::TERRAIN, board->report(reports::TERRAIN));
	view->refresh_report(reports::POSITION, board->report(reports::POSITION));
	view->flip();
	EXPECT_FALSE(korvane::test::save_screenshot(video.get_surface(), "top_bar_over_a_village").empty());
	// The text reaches no further than its field: no glyph cut at the field's right edge.
	const SDL_Rect field = item(reports::TERRAIN);
	const int drawn = font::line_width(board->text(reports::TERRAIN), 12);
	EXPECT_LT(drawn, field.w);
	EXPECT_GT(changed(blank, field), 40);
}

/** A unit past its last level, with experience towards an advancement: its experience reads on the dark panel. */
TEST_F(XvfbSidebar, AUnitWithExperience)
{
	board->teams[0].set_fog(false);
	draw_frame();
	unit& mourner = board->at(16, 8);
	mourner.set_experience(20);
	board->shown = board->selected = board->mouseover = sidebar_board::hex(16, 8);
	for(int k = 0; k < reports::NUM_REPORTS; ++k) {
		const reports::TYPE type = static_cast<reports::TYPE>(k);
		view->refresh_report(type, board->report(type), type == reports::TIME_OF_DAY);
	}
	view->draw(true, true);
	EXPECT_FALSE(korvane::test::save_screenshot(video.get_surface()).empty());
	// The coloured glyphs of "20/48" (not the grey label): enough of their pixels stand out from the panel.
	const SDL_Rect xp = item(reports::UNIT_XP);
	int readable = 0;
	for(int y = xp.y; y < xp.y + xp.h; ++y) {
		for(int x = xp.x; x < xp.x + xp.w; ++x) {
			const Uint32 p = at(x, y) & 0xFFFFFF;
			const int r = static_cast<int>(p >> 16), g = static_cast<int>((p >> 8) & 0xFF),
					  b = static_cast<int>(p & 0xFF);
			const bool coloured = std::max({r, g, b}) - std::min({r, g, b}) > 40;
			readable += coloured && contrast_ratio(p, font::backdrop_sidebar) >= 3.0 ? 1 : 0;
		}
	}
	const reports::report shown = board->report(reports::UNIT_XP);
	ASSERT_EQ(shown.size(), 1u);
	EXPECT_GT(readable, 15) << shown[0].text;
}

} // namespace
