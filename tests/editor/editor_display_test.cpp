// The editor's display: what it draws for the hexes it repaints and which
// reports it keeps current.

#include "editor_fixture.hpp"

#include "support/screenshot.hpp"

#include <gtest/gtest.h>

#include <map>

namespace {

using korvane::test::editor_screen;

// Counts the border draws while still drawing them through the base class, so that a test can tell
// whether a repaint drew borders at all. The inherited constructors let it stand in for
// editor_display unchanged.
class counting_display : public editor_display
{
public:
	using editor_display::editor_display;
	void draw_border(const map_location& loc, int x, int y) override
	{
		// Only the border ring: what lies beyond it is the map's extension of the ring.
		if(get_map().on_board(loc, true)) {
			++borders;
		}
		editor_display::draw_border(loc, x, y);
	}
	int borders = 0;
};

// Gives the tests three ways to look at the display: the text of a report as last drawn, the mean
// brightness at the centre of a hex, and a checksum of the pixels in a hex's box. A checksum tells
// only equal from different.
class editor_display_test : public editor_screen
{
protected:
	std::string report_text(reports::TYPE type) const
	{
		// A report without elements reads as an empty string, since front() may not be called on
		// it.
		const reports::report& r = gui->drawn_report(type);
		return r.empty() ? std::string() : r.front().text;
	}
	/** The mean brightness (r + g + b) of a 16x16 square at the centre of @a loc. */
	int brightness(const map_location& loc)
	{
		const auto [cx, cy] = centre_of(loc);
		long sum = 0;
		for(int y = cy - 8; y < cy + 8; ++y) {
			for(int x = cx - 8; x < cx + 8; ++x) {
				const Uint32 p = at(x, y);
				sum += (p >> 16) + ((p >> 8) & 0xFF) + (p & 0xFF);
			}
		}
		// The square has 16 * 16 = 256 pixels, so the result runs from 0 for black to 255 * 3 =
		// 765 for white.
		return static_cast<int>(sum / 256);
	}
	std::string hex_pixels(const map_location& loc)
	{
		return korvane::test::pixel_checksum(portion(
			SDL_Rect{static_cast<Sint16>(gui->get_location_x(loc)), static_cast<Sint16>(gui->get_location_y(loc)),
				static_cast<Uint16>(gui->hex_size()), static_cast<Uint16>(gui->hex_size())}));
	}
	void redraw()
	{
		gui->invalidate_all();
		gui->draw(false, true);
	}
};

// Map coordinates count from 0 and the position report from 1, so hex (0, 0) shows as "1,1". The
// order of the cases matters: the last one, outside the map, expects the reports left by the case
// before it.
TEST_F(editor_display_test, reports_terrain_position_and_villages)
{
	open_display(map_text(6, 6, "Gg"));
	map->set_terrain(map_location(1, 1), t_translation::terrain_code("Hh", "Ff"));
	map->set_terrain(map_location(2, 2), t_translation::terrain_code("Gd"));
	struct
	{
		map_location hover;
		std::string terrain, position;
	} cases[] = {
		{map_location(0, 0), "Grassland", "1,1"},
		{map_location(2, 2), "Dry Grass (Grassland)", "3,3"},
		{map_location(1, 1), "Forested Hills (Forest,Hills)", "2,2"},
		// Beyond the border ring: the reports keep what they showed.
		{map_location(20, 20), "Forested Hills (Forest,Hills)", "2,2"},
	};
	for(const auto& c : cases) {
		SCOPED_TRACE(c.terrain);
		gui->highlight_hex(c.hover);
		gui->draw(false, false);
		EXPECT_EQ(report_text(reports::TERRAIN), c.terrain);
		EXPECT_EQ(report_text(reports::POSITION), c.position);
		EXPECT_EQ(report_text(reports::VILLAGES), "0");
	}
}

TEST_F(editor_display_test, an_empty_map_draws_nothing_but_counts_its_villages)
{
	open_display("");
	ASSERT_EQ(map->width(), 0);
	redraw();
	EXPECT_EQ(report_text(reports::VILLAGES), "0");
	// Drawing has to use up the list of invalidated hexes even when there is no map to draw.
	EXPECT_TRUE(gui->invalidated().empty());

	open_display(map_text(5, 5, "Gg^Vh"));
	redraw();
	// The 5 x 5 text has villages on all 25 hexes, but the border ring does not count: 3 * 3 = 9
	// remain.
	EXPECT_EQ(report_text(reports::VILLAGES), "9");
}

TEST_F(editor_display_test, the_hex_under_the_mouse_is_brighter_than_the_brush_outline)
{
	open_display(map_text(8, 8, "Gg"));
	// One hex has the outline and the mouse, one the outline alone and one neither. All three are
	// grass, so their brightness differs only through the highlights.
	const map_location both(2, 2), outline(4, 2), plain(2, 4);
	gui->add_highlighted_loc(both);
	gui->add_highlighted_loc(outline);
	gui->highlight_hex(both);
	redraw();
	korvane::test::save_screenshot(video.get_surface());
	EXPECT_GT(brightness(both), brightness(outline));
	EXPECT_GT(brightness(outline), brightness(plain));
}

TEST_F(editor_display_test, the_grid_leaves_the_border_ring_alone)
{
	open_display(map_text(6, 6, "Gg"));
	// The lower half of a hex's box holds only that hex's own bottom edge: hex (2, y)
	// and the ring hex (2, 4) under the 4x4 map, whose neighbours there are ring hexes.
	const auto lower_half = [this](const map_location& loc) {
		// With a hex size of 72, for example, the square starts 20 pixels right and 40 down and is
		// 32 wide and high, so it ends at the bottom of the box and stays clear of the slanted
		// sides.
		const int x = gui->get_location_x(loc), y = gui->get_location_y(loc), s = gui->hex_size();
		return korvane::test::pixel_checksum(portion(SDL_Rect{static_cast<Sint16>(x + s / 4 + 2),
			static_cast<Sint16>(y + s / 2 + 4), static_cast<Uint16>(s / 2 - 4), static_cast<Uint16>(s / 2 - 4)}));
	};
	const map_location on_map(2, 2), ring(2, 4);
	// Guards the premise: on the board when the border is counted, off it when not. Map rows run
	// from 0 to 3, so row 4 is the ring.
	ASSERT_TRUE(map->on_board(ring, true) && !map->on_board(ring));
	redraw();
	const std::string map_without = lower_half(on_map), ring_without = lower_half(ring);
	gui->set_grid(true);
	redraw();
	EXPECT_NE(lower_half(on_map), map_without);
	EXPECT_EQ(lower_half(ring), ring_without);
}

TEST_F(editor_display_test, the_users_off_map_terrain_gets_no_border)
{
	struct
	{
		const char* ring;
		bool borders;
	} cases[] = {{"Gg", true}, {"_off^_usr", false}};
	for(const auto& c : cases) {
		SCOPED_TRACE(c.ring);
		close();
		map = std::make_unique<gamemap>(korvane::test::editor_game_config(), map_text(6, 6, "Gg", c.ring));
		// The display is built over the map of this round and ends with the round, before the next
		// one replaces the map.
		counting_display d(video, *map, korvane::test::editor_theme(), korvane::test::editor_game_config(), level);
		d.invalidate_all();
		d.draw(false, true);
		EXPECT_EQ(d.borders > 0, c.borders) << d.borders;
	}
}

// A draw under the lock still clears the invalidated hexes but paints nothing. The changed hex
// therefore keeps its old picture after unlocking until it is invalidated again.
TEST_F(editor_display_test, locked_updates_drop_the_hexes_undrawn)
{
	open_display(map_text(6, 6, "Gg"));
	redraw();
	const std::string before = hex_pixels(map_location(2, 2));
	map->set_terrain(map_location(2, 2), t_translation::DEEP_WATER_CODE);
	// The terrain has to change before the lock and be rebuilt, or the unchanged pixels below
	// would prove nothing about the lock.
	gui->get_builder().rebuild_terrain(map_location(2, 2));
	video.lock_updates(true);
	gui->invalidate(map_location(2, 2));
	gui->draw(false, true);
	video.lock_updates(false);
	EXPECT_TRUE(gui->invalidated().empty());
	EXPECT_EQ(hex_pixels(map_location(2, 2)), before);
	gui->invalidate(map_location(2, 2));
	gui->draw(false, true);
	EXPECT_NE(hex_pixels(map_location(2, 2)), before);
}

} // namespace
