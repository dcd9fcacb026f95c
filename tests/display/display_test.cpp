/*
 * Drives a terrain_display over small generated maps and one real map, and checks what it reports
 * and the pixels it leaves on the screen. The display_screen fixture supplies the video surface,
 * the pixel readers and an injected clock, so paced scrolling and frame timing are measured in
 * exact milliseconds. Tests usually draw once first: that creates the buttons, empties the set of
 * invalidated hexes and gives the scroll tests a picture to move. Preferences, viewpoints and
 * observers are set on the display or globally during a test, so the order of the statements
 * within a test matters.
 */
#include "display/display.hpp"

#include "base/binary_paths.hpp"
#include "base/filesystem.hpp"
#include "base/game_config.hpp"
#include "map/map.hpp"
#include "media/events.hpp"
#include "media/floating_label.hpp"
#include "media/text_env.hpp"
#include "media/video.hpp"
#include "preferences/general.hpp"
#include "preferences/preferences.hpp"
#include "sides/viewpoint.hpp"
#include "support/preferences_sandbox.hpp"
#include "support/display_screen.hpp"
#include "support/scopes.hpp"
#include "support/screenshot.hpp"
#include "support/terrain_cfg.hpp"
#include "support/terrain_display.hpp"
#include "support/test_support.hpp"
#include "support/test_viewpoint.hpp"
#include "widgets/generic_event.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using korvane::test::display_screen;
using korvane::test::terrain_display;
using korvane::test::terrain_graphics_cfg;
using korvane::test::test_viewpoint;
using korvane::test::uniform_map;


// Geometry

TEST_F(display_screen, PlacesHexesAndCentresASmallMap)
{
	const gamemap map(terrain_graphics_cfg(), uniform_map(3, 3));
	terrain_display disp(video, map);
	const SDL_Rect main = disp.map_outside_area();
	const SDL_Rect area = disp.map_area();
	EXPECT_EQ(disp.hex_width(), 54);
	EXPECT_DOUBLE_EQ(disp.border_size(), 0.5);
	// 54 x (3 + 1 + 1/3) and 72 x (3 + 1 + 0.5), centred in the main map rectangle.
	EXPECT_EQ(area.w, 233);
	// The exact width product is 234, so the 233 expected for the width is the value after
	// conversion to whole pixels. The height, 72 x 4.5, is exactly 324.
	EXPECT_EQ(area.h, 324);
	EXPECT_EQ(area.x, main.x + (main.w - 233) / 2);
	EXPECT_EQ(area.y, main.y + (main.h - 324) / 2);
	// Half a hex of border comes before the first tile: 54 x 0.5 = 27 across and 72 x 0.5 = 36
	// down. The next column then starts at 27 + 54 = 81.
	EXPECT_EQ(disp.get_location_x({0, 0}), area.x + 27);
	EXPECT_EQ(disp.get_location_y({0, 0}), area.y + 36);
	EXPECT_EQ(disp.get_location_x({1, 0}), area.x + 81);
	// Odd columns sit half a hex lower than even ones. Column -1, checked below, must count as odd
	// too, so parity has to work for negative numbers.
	EXPECT_EQ(disp.get_location_y({1, 0}) - disp.get_location_y({0, 0}), 36);
	EXPECT_EQ(disp.get_location_y({0, 1}) - disp.get_location_y({0, 0}), 72);
	EXPECT_EQ(disp.get_location_y({-1, 0}) - disp.get_location_y({0, 0}), 36);
	// One pixel left of the map area is no hex at all, reported as a default map_location, even
	// though the border has hexes that can be named.
	EXPECT_EQ(disp.hex_clicked_on(area.x - 1, area.y + 10), map_location());
	EXPECT_EQ(disp.hex_clicked_on(area.x + 27 + 36, area.y + 36 + 36), map_location(0, 0));
	EXPECT_TRUE(disp.tile_fully_on_screen({1, 1}));
	// The limit leaves room for a whole 72-pixel hex: a left edge 72 before the area's right side
	// just fits, while one at 71 sticks out by a pixel.
	EXPECT_TRUE(disp.outside_area(area, area.x + area.w - 71, area.y));
	EXPECT_FALSE(disp.outside_area(area, area.x + area.w - 72, area.y + area.h - 72));
	// A map smaller than its area scrolls no farther than the area's rounding.
	int x = 500, y = 500;
	disp.clamp_scroll_position(x, y);
	EXPECT_LE(x, 1);
	EXPECT_EQ(y, 0);
}

/**
 * Every pixel of 3x3 hexes against the nearest hex centre. With the height
 * scaled by sqrt(3)/2 the hexes are regular, so the nearest centre under that
 * metric is the hex a pixel belongs to and the neighbours' centres rank the
 * directions.
 */
TEST_F(display_screen, PixelsFindTheNearestCentreAndDirections)
{
	const gamemap map(terrain_graphics_cfg(), uniform_map(3, 3));
	terrain_display disp(video, map);
	for(const int zoom : {72, 54}) {
		// set_zoom takes a change, not a size. The first pass asks for 0 and the second for 54 -
		// 72 = -18.
		disp.set_zoom(zoom - disp.hex_size());
		ASSERT_EQ(disp.hex_size(), zoom);
		const int tw = disp.hex_width();
		const double b = disp.border_size();
		// These centres are computed independently of the display, in map-relative pixels with no
		// scroll. The conversion to int comes before the half hex is added, so they land on whole
		// pixels as tiles do.
		auto centre_x = [&](const map_location& l) { return static_cast<int>(tw * (l.x + b)) + zoom / 2; };
		auto centre_y = [&](const map_location& l) {
			return static_cast<int>(zoom * (l.y + b)) + ((l.x & 1) != 0 ? zoom / 2 : 0) + zoom / 2;
		};
		auto dist = [&](double px, double py, const map_location& l) {
			const double dx = px - centre_x(l), dy = py - centre_y(l);
			// 0.75 is the square of sqrt(3)/2, so scaling dy can be done inside the root.
			return std::sqrt(dx * dx + 0.75 * dy * dy);
		};
		// The pixel grid against continuous edges, and a pitch of 40 for 40.5 at 54.
		const double tolerance = zoom == 72 ? 1.0 : 1.6;
		int pixels = 0, exact = 0, second_agrees = 0;
		for(int py = static_cast<int>(zoom * b); py < static_cast<int>(zoom * (b + 3)); ++py) {
			// The range runs from a quarter hex into column 0 to the right corner of column 2. At
			// zoom 72 that is pixel 27 + 18 = 45 up to, but not including, 135 + 72 = 207.
			for(int px = static_cast<int>(tw * b) + zoom / 4; px < static_cast<int>(tw * (b + 2)) + zoom; ++px) {
				map_location::direction nearest = map_location::ndirections, second = map_location::ndirections;
				const map_location hex = disp.pixel_position_to_hex(px, py, &nearest, &second);
				const double x = px, y = py;
				double best = std::numeric_limits<double>::max();
				// The search takes in a ring of hexes around the 3x3 map, since pixels near the
				// edge of the range can belong to a hex off the map.
				for(int hx = -1; hx <= 3; ++hx) {
					for(int hy = -1; hy <= 3; ++hy) {
						best = std::min(best, dist(x, y, {hx, hy}));
					}
				}
				++pixels;
				ASSERT_LE(dist(x, y, hex), best + tolerance) << zoom << ": " << px << "," << py << " " << hex;
				// Comparing doubles for equality works here because both sides come from the same
				// calculation on the same whole-pixel centres. A pixel equally far from two hexes
				// counts as exact whichever is returned.
				exact += dist(x, y, hex) == best ? 1 : 0;

				std::vector<std::pair<double, int>> ranked;
				for(int d = 0; d < 6; ++d) {
					ranked.emplace_back(dist(x, y, hex.get_direction(static_cast<map_location::direction>(d))), d);
				}
				// Pairs sort by distance first and direction number second, so equal distances
				// still give a fixed ranking.
				std::sort(ranked.begin(), ranked.end());
				const double n = dist(x, y, hex.get_direction(nearest));
				ASSERT_LE(n, ranked[0].first + tolerance) << zoom << ": " << px << "," << py << " nearest " << nearest;
				// The second is a neighbour of the nearest direction.
				const int gap = (static_cast<int>(second) - static_cast<int>(nearest) + 6) % 6;
				// Directions run in a circle of six, so a gap of 1 or 5 means adjacent on either
				// side. For nearest 5 and second 0, (0 - 5 + 6) % 6 = 1.
				ASSERT_TRUE(gap == 1 || gap == 5) << zoom << ": " << px << "," << py;
				const bool nearest_first = nearest == ranked[0].second;
				// If the reported nearest is not the top-ranked direction, which the tolerance
				// permits, the second should be the top-ranked one. Otherwise it should be the
				// runner-up.
				second_agrees += (nearest_first ? second == ranked[1].second : second == ranked[0].second) ? 1 : 0;
			}
		}
		EXPECT_GT(exact, pixels * 97 / 100) << zoom;
		// The second direction splits the nearest's sector at half its slope, close to the exact split.
		EXPECT_GT(second_agrees, pixels * 85 / 100) << zoom;
	}
}

// Division and remainder in C++ round towards zero, so pixels above or left of the first tile are
// where a conversion to hexes easily goes one row or column wrong. These probes pin that side.
TEST_F(display_screen, AbovePixelsReachRowMinusOne)
{
	const gamemap map(terrain_graphics_cfg(), uniform_map(3, 3));
	terrain_display disp(video, map);
	struct probe
	{
		int x, y;
		map_location hex;
	};
	// Map-relative pixels; the border takes 27 across and 36 down.
	const probe probes[] = {
		{27 + 2, 36 + 2, {-1, -1}},  // the corner triangle: the column left, the row above
		{27 + 36, 36 + 36, {0, 0}},  // the centre of (0, 0)
		{27 + 36, 36 - 10, {0, -1}}, // a negative adjusted y
		{27 + 54 + 36, 36 + 72, {1, 0}},
		{27 + 108 + 36, 36 + 3 * 72 + 2, {2, 3}},
	};
	// The conversion does not clip to the map: column -1, row -1 and row 3 all lie outside a 3x3
	// map and are still returned as they are.
	for(const probe& p : probes) {
		EXPECT_EQ(disp.pixel_position_to_hex(p.x, p.y), p.hex) << p.x << "," << p.y;
	}
}

// Scrolling

/** Counts the "scrolled" notifications. */
struct scroll_counter : events::observer
{
	void handle_generic_event(const std::string& name) override
	{
		if(name == "scrolled") {
			++count;
		}
	}
	int count = 0;
};

TEST_F(display_screen, ScrollMovesThePictureAndInvalidatesTheStrips)
{
	const gamemap map(terrain_graphics_cfg(), uniform_map(40, 40));
	terrain_display disp(video, map);
	scroll_counter scrolled;
	// Attached before any scroll, so the count covers every scroll in the test, including the
	// clamped one that must not notify.
	disp.scroll_event().attach_handler(&scrolled);
	disp.draw(true, true);
	ASSERT_TRUE(disp.invalidated().empty());

	// At the top-left corner a scroll up and left is clamped to nothing.
	disp.scroll(-30, -30);
	EXPECT_EQ(scrolled.count, 0);
	EXPECT_TRUE(disp.invalidated().empty());
	EXPECT_FALSE(disp.redraw_minimap_pending());

	const SDL_Rect area = disp.map_area();
	// The pixel is read before the scroll and looked for 10 rows higher afterwards, with no draw
	// between. This shows that scroll itself moves the existing picture and leaves only the
	// uncovered strip to be redrawn.
	const Uint32 before = at(area.x + 300, area.y + 300);
	disp.scroll(0, 10);
	EXPECT_EQ(scrolled.count, 1);
	EXPECT_TRUE(disp.redraw_minimap_pending());
	EXPECT_EQ(disp.get_scroll_y(), 10);
	EXPECT_EQ(at(area.x + 300, area.y + 290), before);

	// The hexes touching the uncovered bottom strip are invalidated, and none far from it.
	const SDL_Rect strip{area.x, static_cast<Sint16>(area.y + area.h - 10), area.w, 10};
	// The loops go one hex beyond the map on each side, because border hexes are drawn and have to
	// be invalidated too.
	for(int x = -1; x <= map.width(); ++x) {
		for(int y = -1; y <= map.height(); ++y) {
			const map_location loc(x, y);
			const SDL_Rect hex{static_cast<Sint16>(disp.get_location_x(loc)),
				static_cast<Sint16>(disp.get_location_y(loc)), 72, 72};
			// Positions are read after the scroll, so they are the new places of the hexes. Hexes
			// that touch the strip but not the map area are of no interest.
			if(rects_overlap(hex, strip) && rects_overlap(hex, area)) {
				EXPECT_EQ(disp.invalidated().count(loc), 1u) << loc;
			}
		}
	}
	// The opposite check: nothing far from the strip is invalidated, with about one hex of slack
	// on each side.
	for(const map_location& loc : disp.invalidated()) {
		EXPECT_GT(disp.get_location_y(loc) + 72 * 2, strip.y) << loc;
		EXPECT_LE(disp.get_location_y(loc), strip.y + strip.h + 72) << loc;
	}
	const std::size_t bottom = disp.invalidated().size();
	// Fewer than 72 hexes, against the 1,600 of the whole 40x40 map, so the scroll did not simply
	// invalidate everything.
	EXPECT_LT(bottom, 3u * 24);

	// Drawing empties the invalidated set again and repaints the strip, so the next scroll starts
	// from a complete picture.
	disp.draw(true, true);
	const Uint32 right = at(area.x + 300, area.y + 300);
	disp.scroll(7, 0);
	// Scrolling right by 7 moves the picture left by 7, so column 300 is found at 293. The scroll
	// by -3 below moves it the other way, to 303.
	EXPECT_EQ(at(area.x + 293, area.y + 300), right);
	disp.draw(true, true);
	const Uint32 left = at(area.x + 300, area.y + 300);
	disp.scroll(-3, 0);
	EXPECT_EQ(at(area.x + 303, area.y + 300), left);
	disp.draw(true, true);
	disp.scroll(7, 0);
	for(const map_location& loc : disp.invalidated()) {
		EXPECT_GT(disp.get_location_x(loc) + 72 * 2, area.x + area.w - 7) << loc;
	}
	// The scrolls that moved were (0, 10), (7, 0), (-3, 0) and (7, 0). The first, clamped to
	// nothing, sent no notification.
	EXPECT_EQ(scrolled.count, 4);
	// The counter is declared after the display and so is destroyed first. Detaching it here keeps
	// the display's event from holding a pointer to it beyond that.
	disp.scroll_event().detach_handler(&scrolled);
}

TEST_F(display_screen, SmoothScrollReachesItsTargetOnTheInjectedClock)
{
	const gamemap map(terrain_graphics_cfg(), uniform_map(40, 40));
	terrain_display disp(video, map);
	disp.draw(true, true);
	// The smooth scroll is paced by elapsed time, so the clock has to move on during it.
	clock.step = 1;
	const SDL_Rect area = disp.map_area();
	const int frames = disp.frames;
	// scroll_to_xy brings a screen point to the centre of the map area. A point 600 right of and
	// 250 below the centre therefore gives exactly that scroll position when starting from 0, 0.
	disp.scroll_to_xy(area.x + area.w / 2 + 600, area.y + area.h / 2 + 250, display::SCROLL_SMOOTH);
	EXPECT_EQ(disp.get_scroll_x(), 600);
	EXPECT_EQ(disp.get_scroll_y(), 250);
	// Many paced frames: about 650 pixels at 3,000 a second with speeding up and braking.
	EXPECT_GT(disp.frames - frames, 10);
	// The straight distance is sqrt(600² + 250²) = 650 pixels. At a constant 3,000 a second that
	// alone takes about 217 ms, before any speeding up or braking.
	EXPECT_GT(clock.waited, 200u);

	// A warp, the fastest "scroll" setting and turbo faster than 2 are jumps: one frame.
	struct jump
	{
		const char* what;
		display::scroll_type type;
		int speed;
		bool turbo;
		double turbo_speed;
	};
	const jump jumps[] = {
		{"warp", display::SCROLL_WARP, 50, false, 2.0},
		{"scroll 100", display::SCROLL_SMOOTH, 100, false, 2.0},
		{"turbo 3", display::SCROLL_SMOOTH, 50, true, 3.0},
	};
	int target = 0;
	for(const jump& j : jumps) {
		preferences::set_scroll_speed(j.speed);
		disp.set_turbo(j.turbo);
		disp.set_turbo_speed(j.turbo_speed);
		const int before = disp.frames;
		// The target alternates between 100 and 0 so that each row really has to move. A scroll to
		// the current position would say nothing about the number of frames.
		target = target == 0 ? 100 : 0;
		// The point is relative to the present view, hence the subtraction. In the first row the
		// position is 600 and the target 100, so the point lies 500 left of the centre.
		disp.scroll_to_xy(area.x + area.w / 2 + target - disp.get_scroll_x(), area.y + area.h / 2, j.type);
		EXPECT_EQ(disp.get_scroll_x(), target) << j.what;
		EXPECT_EQ(disp.frames - before, 1) << j.what;
	}
	// Turbo at exactly 2 still scrolls smoothly.
	preferences::set_scroll_speed(50);
	// Turbo itself is still on from the last row of the table. Only its speed changes, so this
	// pins the boundary value as not being a jump.
	disp.set_turbo_speed(2.0);
	const int before = disp.frames;
	disp.scroll_to_xy(area.x + area.w / 2 + 400, area.y + area.h / 2, display::SCROLL_SMOOTH);
	EXPECT_GT(disp.frames - before, 2);
}

// Zero, negative, not-a-number and infinite stored speeds all have to read back as 2.0. With turbo
// on, the smooth scroll must then finish on its target instead of being paced by an unusable
// speed.
TEST_F(display_screen, AnUnsetTurboSpeedEndsASmoothScroll)
{
	for(const char* stored : {"0", "-3", "nan", "inf"}) {
		preferences::set("turbo_speed", stored);
		EXPECT_EQ(preferences::turbo_speed(), 2.0) << stored;
		const gamemap map(terrain_graphics_cfg(), uniform_map(40, 40));
		terrain_display disp(video, map);
		disp.set_turbo(true);
		clock.step = 1;
		EXPECT_EQ(disp.turbo_speed(), 2.0) << stored;
		// Only the horizontal position is checked; 300 is a plain screen row, not one measured
		// from the area's centre.
		disp.scroll_to_xy(disp.map_area().x + disp.map_area().w / 2 + 300, 300, display::SCROLL_SMOOTH);
		EXPECT_EQ(disp.get_scroll_x(), 300) << stored;
		disp.set_turbo_speed(0.0);
		EXPECT_EQ(disp.turbo_speed(), 2.0);
	}
	// A usable value passes through unchanged, so the fallback to 2.0 applies to the bad ones and
	// is not a fixed result.
	preferences::set("turbo_speed", "4.5");
	EXPECT_EQ(preferences::turbo_speed(), 4.5);
}

TEST_F(display_screen, ScrollToTilesKeepsSpacingAndLimits)
{
	const gamemap map(terrain_graphics_cfg(), uniform_map(40, 40));
	terrain_display disp(video, map);
	disp.draw(true, true);
	const SDL_Rect area = disp.map_area();

	// Already well inside: nothing moves.
	disp.scroll_to_tile({3, 3}, display::SCROLL_IF_OFFSCREEN);
	EXPECT_EQ(disp.get_scroll_x(), 0);
	EXPECT_EQ(disp.get_scroll_y(), 0);
	// Inside, but not with two hexes of spacing.
	disp.scroll_to_tiles({{1, 1}}, display::SCROLL_IF_OFFSCREEN, true, false, 0.0);
	EXPECT_EQ(disp.get_scroll_x(), 0);
	// Unscrolled, this hex starts 27 + 12 x 54 = 675 pixels into the map. The spacing of 2.0 is in
	// hexes and is what makes the scroll necessary.
	disp.scroll_to_tiles({{12, 3}}, display::SCROLL_IF_OFFSCREEN, true, false, 2.0);
	EXPECT_GT(disp.get_scroll_x(), 0);
	const int spacing = 2 * 72;
	// The hex's right edge must keep the two hexes of spacing, with one hex allowed as slack.
	EXPECT_LE(disp.get_location_x({12, 3}) + 72, area.x + area.w - spacing + 72);

	// Two hexes farther apart than the area: with only_if_possible nothing moves.
	const int x = disp.get_scroll_x(), y = disp.get_scroll_y();
	// The hexes are 39 columns of 54 pixels apart, 2,106 in all. The fourth argument is what
	// forbids a partial result here.
	disp.scroll_to_tiles({{0, 0}, {39, 39}}, display::SCROLL_WARP, true, true, 0.0);
	EXPECT_EQ(disp.get_scroll_x(), x);
	EXPECT_EQ(disp.get_scroll_y(), y);
	// Without it the first hexes that fit are brought into view.
	disp.scroll_to_tiles({{30, 30}, {31, 31}, {0, 0}}, display::SCROLL_WARP, true, false, 0.0);
	// The order of the list is its priority: the first two hexes are in view, and the distant (0,
	// 0) at the end does not pull the view away.
	EXPECT_TRUE(disp.tile_fully_on_screen({30, 30}));
	EXPECT_TRUE(disp.tile_fully_on_screen({31, 31}));

	// Off the map: logged, no scroll; fogged hexes are skipped.
	korvane::test::captured_log log;
	const int sx = disp.get_scroll_x();
	disp.scroll_to_tile({50, 2}, display::SCROLL_WARP);
	EXPECT_EQ(disp.get_scroll_x(), sx);
	// The message counts from 1, so the hex (50, 2) is logged as 51,3.
	EXPECT_NE(log.str().find("Tile at 51,3 isn't on the map, can't scroll to the tile."), std::string::npos)
		<< log.str();
	// The first predicate of a test_viewpoint answers for shroud and the second for fog. Here
	// everything is fogged and nothing shrouded.
	const test_viewpoint fog([](const map_location&) { return false; }, [](const map_location&) { return true; });
	disp.set_viewpoint(&fog);
	disp.scroll_to_tile({0, 0}, display::SCROLL_WARP);
	EXPECT_EQ(disp.get_scroll_x(), sx);
	// The last argument turns the fog check off, so the same hex that was skipped above is now
	// scrolled to.
	disp.scroll_to_tile({0, 0}, display::SCROLL_WARP, false);
	EXPECT_EQ(disp.get_scroll_x(), 0);
	// The display holds the address of a local that is destroyed before it, so the viewpoint is
	// taken away first.
	disp.set_viewpoint(nullptr);
}

TEST_F(display_screen, ZoomLimitsAndToggles)
{
	const gamemap map(terrain_graphics_cfg(), uniform_map(40, 40));
	terrain_display disp(video, map);
	disp.draw(true, true);
	disp.set_zoom(195 - 72);
	ASSERT_EQ(disp.hex_size(), 195);
	// Scrolling away from the corner makes the position term count in the zoom calculation checked
	// below.
	disp.scroll(1000, 800);
	const int x = disp.get_scroll_x(), y = disp.get_scroll_y();
	const SDL_Rect area = disp.map_area();
	// 195 + 10 would be 205, which is cut to the upper limit of 200, a real change of only 5.
	disp.set_zoom(10);
	EXPECT_EQ(disp.hex_size(), 200);
	// The position moves as for the +10 asked, with the old size in the divisions.
	int ex = ((area.w / 2 + x) * 10) / 195 + x, ey = ((area.h / 2 + y) * 10) / 195 + y;
	disp.clamp_scroll_position(ex, ey);
	EXPECT_EQ(disp.get_scroll_x(), ex);
	EXPECT_EQ(disp.get_scroll_y(), ey);
	const int frames = disp.frames;
	disp.set_zoom(10);
	EXPECT_EQ(disp.hex_size(), 200);
	EXPECT_EQ(disp.frames, frames) << "no change, no frame";
	// The lower limit is 4, and the next call counts from it: 50 - 4 = 46 up to 50.
	disp.set_zoom(-1000);
	EXPECT_EQ(disp.hex_size(), 4);

	disp.set_zoom(50 - 4);
	// Away from the default size, the toggle goes to 72 and remembers the 50 it left; the next
	// toggle brings that back. The second pair of calls shows that the memory survives repeated
	// use.
	disp.toggle_default_zoom();
	EXPECT_EQ(disp.hex_size(), 72);
	disp.toggle_default_zoom();
	EXPECT_EQ(disp.hex_size(), 50);
	disp.toggle_default_zoom();
	disp.toggle_default_zoom();
	EXPECT_EQ(disp.hex_size(), 50);

	const gamemap other(terrain_graphics_cfg(), uniform_map(10, 10));
	terrain_display fresh(video, other);
	fresh.toggle_default_zoom();
	// A display that has never left the default size has nothing to go back to, so the toggle uses
	// half of it, 72 / 2 = 36.
	EXPECT_EQ(fresh.hex_size(), 36);
	fresh.toggle_default_zoom();
	EXPECT_EQ(fresh.hex_size(), 72);
}

// Drawing

TEST_F(display_screen, FogAndShroudTransitionNames)
{
	const gamemap map(terrain_graphics_cfg(), uniform_map(5, 5));
	terrain_display disp(video, map);
	const map_location centre(2, 2);
	auto around = [&](std::vector<map_location::direction> dirs) {
		std::set<map_location> s;
		for(map_location::direction d : dirs) {
			s.insert(centre.get_direction(d));
		}
		return s;
	};
	using D = map_location;
	struct row
	{
		const char* what;
		std::set<map_location> fog, shroud;
		std::vector<std::string> names;
	};
	// Vectors compare in order, so each row pins the sequence of pictures as well as their names.
	// With north and south fogged the southern one comes first, yet with all six fogged the
	// northern one does. Only north-east with south-east shares a picture in these rows.
	const row rows[] = {
		{"the pair in one picture", around({D::north_east, D::south_east}), {}, {"terrain/fog-ne-se.png"}},
		{"apart, one each", around({D::north, D::south}), {}, {"terrain/fog-s.png", "terrain/fog-n.png"}},
		{"a run past the pair", around({D::north_east, D::south_east, D::south}), {},
			{"terrain/fog-ne-se.png", "terrain/fog-s.png"}},
		{"fog first, then shroud", around({D::north}), around({D::south_west}),
			{"terrain/fog-n.png", "terrain/void-sw.png"}},
		{"shroud pair", {}, around({D::north_east, D::south_east}), {"terrain/void-ne-se.png"}},
		{"all round, north too",
			around({D::north, D::north_east, D::south_east, D::south, D::south_west, D::north_west}), {},
			{"terrain/fog-n.png", "terrain/fog-ne-se.png", "terrain/fog-s.png", "terrain/fog-sw.png",
				"terrain/fog-nw.png"}},
	};
	for(const row& r : rows) {
		// The predicates refer to the current row, so each pass builds its own viewpoint and
		// installs it before asking the display anything.
		const test_viewpoint vw([&](const map_location& l) { return r.shroud.count(l) != 0; },
			[&](const map_location& l) { return r.fog.count(l) != 0; });
		disp.set_viewpoint(&vw);
		EXPECT_EQ(disp.get_fog_shroud_images(centre), r.names) << r.what;
		const std::vector<surface> pictures =
			disp.get_terrain_images(centre, "", image::SCALED_TO_HEX, display::TRANSITIONS);
		// Asking for the transition layer must load one surface for each name, so a name without a
		// usable picture would show up as a smaller count.
		EXPECT_EQ(pictures.size(), r.names.size()) << r.what;
	}
	// A fogged hex shows no fog edges; without a viewer there are none.
	const test_viewpoint all_fog([](const map_location&) { return false; }, [](const map_location&) { return true; });
	disp.set_viewpoint(&all_fog);
	EXPECT_TRUE(disp.get_fog_shroud_images(centre).empty());
	disp.set_viewpoint(nullptr);
	EXPECT_TRUE(disp.get_fog_shroud_images(centre).empty());
}

TEST_F(display_screen, BorderCornersByColumn)
{
	const Uint32 background = 0x102030, corner = 0x28241E, edge = 0x322C24;
	// Widths 4 and 3 put the column just right of the map, whose index equals the width, once at
	// an even and once at an odd position.
	for(const int w : {4, 3}) {
		const gamemap map(terrain_graphics_cfg(), uniform_map(w, 3));
		terrain_display disp(video, map);
		fill_screen(background);
		// The top-right corner at an even column (counting from 0) is the "odd" picture half a hex lower.
		disp.draw_border({w, -1}, 100, 100);
		EXPECT_EQ(at(110, 105), w % 2 == 0 ? background : corner) << w;
		EXPECT_EQ(at(110, 100 + 36 + 5), corner) << w;
		// Each border piece is drawn on a fresh background, since the earlier pieces were drawn at
		// the same place and would still be there.
		fill_screen(background);
		disp.draw_border({-1, -1}, 100, 100);
		EXPECT_EQ(at(100 + 18 + 2, 105), corner);
		EXPECT_EQ(at(100 + 10, 105), background) << "a quarter hex to the right";
		fill_screen(background);
		disp.draw_border({2, 3}, 100, 100);
		EXPECT_EQ(at(110, 105), background) << "even column bottom edge, half lower";
		EXPECT_EQ(at(110, 100 + 36 + 5), edge);
		fill_screen(background);
		disp.draw_border({1, 1}, 100, 100);
		EXPECT_EQ(at(110, 140), background) << "an inner hex has no border";
	}
}

TEST_F(display_screen, SubmergedHalfDrawsAFifth)
{
	const gamemap map(terrain_graphics_cfg(), uniform_map(40, 40));
	terrain_display disp(video, map);
	fill_screen(0x000000);
	surface red = korvane::test::filled_surface(20, 20, 0xFFFF0000);
	const SDL_Rect area = disp.map_area();
	const int x = area.x + 100, y = area.y + 100;
	// The last argument submerges half of the 20-pixel picture: rows 0 to 9 stay opaque and rows
	// 10 to 19 are blended. The samples at 2, 9 and 15 lie on both sides of that line.
	disp.render_image(x, y, red, false, false, 256, 0, 0.0, 0.5);
	EXPECT_EQ(at(x + 5, y + 2), 0xFF0000u);
	EXPECT_EQ(at(x + 5, y + 9), 0xFF0000u);
	const Uint32 under = at(x + 5, y + 15);
	// A fifth of full opacity is 51 of 255, so red over black comes out near 255 x 51 / 256 = 50.
	// The margin of 2 allows for rounding in the blend.
	EXPECT_NEAR(static_cast<int>(under >> 16), 255 * 51 / 256, 2);
	EXPECT_EQ(under & 0xFFFF, 0u);
	// Outside the map area nothing is drawn.
	fill_screen(0x000000);
	// The picture spans 30 to 10 pixels left of the area, so it lies wholly outside, although its
	// row is inside.
	disp.render_image(area.x - 30, area.y + 100, red);
	EXPECT_EQ(at(area.x - 25, area.y + 105), 0u);
	// Reversed and greyscaled, the colours change as asked.
	disp.render_image(x, y, red, true, true);
	const Uint32 grey = at(x + 5, y + 5);
	EXPECT_EQ(grey >> 16, grey & 0xFF);
}

TEST_F(display_screen, FrameWrapPacesShowsAndSkips)
{
	int shows = 0;
	video_backend backend;
	// Both ways of putting pixels on the screen, a full flip and a list of rectangles, feed the
	// same counter, so the test does not depend on which the video layer picks.
	backend.flip = [&](SDL_Surface*) {
		++shows;
		return 0;
	};
	backend.update_rects = [&](SDL_Surface*, int, SDL_Rect*) { ++shows; };
	const video_backend_scope installed(backend);
	// With a step of 0 the clock moves only when something waits on it, so every time below is
	// exact.
	clock.step = 0;

	const gamemap map(terrain_graphics_cfg(), uniform_map(40, 40));
	terrain_display disp(video, map);
	EXPECT_EQ(disp.minimap_location_on(900, 20), map_location()) << "no minimap yet";
	ASSERT_TRUE(disp.draw_init());
	ASSERT_TRUE(disp.redraw_minimap_pending());
	const int scheduled = disp.next_draw();
	// Without update: the minimap is drawn, nothing shown, the schedule unchanged.
	disp.draw_wrap(false, false, false);
	EXPECT_FALSE(disp.redraw_minimap_pending());
	EXPECT_GT(disp.minimap_rect().w, 0);
	EXPECT_EQ(shows, 0);
	EXPECT_EQ(disp.next_draw(), scheduled);
	const SDL_Rect mini = disp.get_theme().mini_map_location(disp.screen_area());
	EXPECT_EQ(disp.minimap_location_on(disp.minimap_rect().x + 1, disp.minimap_rect().y + 1), map_location(0, 0));
	const map_location last = disp.minimap_location_on(disp.minimap_rect().x + disp.minimap_rect().w - 1,
		disp.minimap_rect().y + disp.minimap_rect().h - 1);
	// The bottom right pixel may round to the last column or the one before it, while the row must
	// be exactly 39.
	EXPECT_GE(last.x, 38);
	EXPECT_EQ(last.y, 39);
	EXPECT_EQ(disp.minimap_location_on(mini.x - 1, mini.y), map_location());

	// A changed frame waits for its turn; an unchanged one is skipped but advances the schedule.
	auto wrap = [&](bool force, bool changed) {
		update_rect(0, 0, 1, 1); // something for the video layer to show
		disp.draw_wrap(true, force, changed);
	};
	wrap(false, true);
	EXPECT_EQ(shows, 1);
	EXPECT_EQ(clock.waits, 0);
	EXPECT_EQ(disp.next_draw(), 1000);
	wrap(false, true);
	EXPECT_EQ(shows, 2);
	EXPECT_EQ(clock.waits, 0) << "its turn is now";
	EXPECT_EQ(disp.next_draw(), 1020);
	// The clock stands at 1000 and this frame's turn is at 1020, so it waits 20 ms. Each frame
	// moves the schedule on by 20: to 1040 here, and to 1060 after the unchanged frame, which is
	// not shown.
	wrap(false, true);
	EXPECT_EQ(shows, 3);
	EXPECT_EQ(clock.waits, 1);
	EXPECT_EQ(clock.waited, 20u);
	EXPECT_EQ(clock.now, 1020u);
	wrap(false, false);
	EXPECT_EQ(shows, 3);
	EXPECT_EQ(disp.next_draw(), 1060);
	// A forced frame never waits.
	wrap(true, false);
	// The frame is shown although it is unchanged and the clock, at 1020, is short of its turn at
	// 1060.
	EXPECT_EQ(shows, 4);
	EXPECT_EQ(clock.waits, 1);
}

TEST_F(display_screen, FrameRateOfForcedFramesInNoTime)
{
	const gamemap map(terrain_graphics_cfg(), uniform_map(10, 10));
	terrain_display disp(video, map);
	disp.draw(true, true);
	clock.step = 0;
	preferences::set_show_fps(true);
	// Ten forced frames on a clock that does not move: counted as 1 ms.
	for(int i = 0; i < 10; ++i) {
		// The label id is checked before each frame, so it must still be 0 after nine of them; the
		// tenth creates the label.
		EXPECT_EQ(disp.fps_label(), 0) << i;
		disp.draw_wrap(true, true, false);
	}
	ASSERT_NE(disp.fps_label(), 0);
	const font::floating_label* label = font::find_floating_label(disp.fps_label());
	ASSERT_NE(label, nullptr);
	// Ten frames in the assumed 1 ms make 10 x 1,000 = 10,000 a second. Without that minimum the
	// rate would be a division by zero.
	EXPECT_EQ(label->text, "10000fps");
	// Turning the preference off removes the label with the next frame, not at once.
	preferences::set_show_fps(false);
	disp.draw_wrap(true, true, false);
	EXPECT_EQ(disp.fps_label(), 0);
}

TEST_F(display_screen, DelayAndSunsetSwitches)
{
	const gamemap map(terrain_graphics_cfg(), uniform_map(10, 10));
	terrain_display disp(video, map);
	clock.step = 0;
	disp.delay(30);
	EXPECT_EQ(clock.waited, 30u);
	{
		// With the switch on, delay returns without touching the clock, so the total stays at 30.
		const korvane::test::switch_scope no_delay(game_config::no_delay, true);
		disp.delay(30);
		EXPECT_EQ(clock.waited, 30u);
	}
	// The delay is shared by all displays. An argument of 0 toggles between 5 and off, which is
	// why the same call gives two results, while another number such as 7 is taken as it is.
	display::sunset(0);
	EXPECT_EQ(display::sunset_delay(), 5u);
	display::sunset(0);
	EXPECT_EQ(display::sunset_delay(), 0u);
	display::sunset(7);
	EXPECT_EQ(display::sunset_delay(), 7u);

	// What is read back is a factor and not the setting: 10 gives one half, and 0 gives the
	// neutral 1.0.
	disp.set_idle_anim_rate(10);
	EXPECT_DOUBLE_EQ(disp.idle_anim_rate(), 0.5);
	disp.set_idle_anim_rate(0);
	EXPECT_DOUBLE_EQ(disp.idle_anim_rate(), 1.0);
}

TEST_F(display_screen, ScreenshotNumbersSkipExistingFiles)
{
	const gamemap map(terrain_graphics_cfg(), uniform_map(10, 10));
	terrain_display disp(video, map);
	disp.draw(true, true);
	const std::string dir = get_screenshot_dir();
	// Each temporary stream closes at the end of its statement, so both files exist before the
	// first screenshot looks for a free number.
	std::ofstream(dir + "/Screenshot_00000.bmp") << "x";
	std::ofstream(dir + "/Screenshot_00001.bmp") << "x";
	const std::string path = disp.screenshot();
	EXPECT_EQ(path, dir + "/Screenshot_00002.bmp");
	const std::string bytes = korvane::test::slurp(path);
	ASSERT_GT(bytes.size(), 2u);
	EXPECT_EQ(bytes.substr(0, 2), "BM");
	// The file just written takes number 2, so a second call has to move on to 3.
	EXPECT_EQ(disp.screenshot(), dir + "/Screenshot_00003.bmp");

	// A name that cannot be written (a link into a missing folder): the failure said, the path logged.
	std::filesystem::create_symlink("/nonexistent-korvane-folder/x.bmp", dir + "/Screenshot_00004.bmp");
	{
		korvane::test::captured_log log;
		EXPECT_EQ(disp.screenshot(), "");
		EXPECT_NE(log.str().find(dir + "/Screenshot_00004.bmp"), std::string::npos) << log.str();
	}
	// No folder to write into: nothing written anywhere else.
	std::filesystem::remove_all(dir);
	// A plain file under the folder's name keeps the folder from simply being created again.
	std::ofstream(dir) << "a file where the folder should be";
	{
		korvane::test::captured_log log;
		EXPECT_EQ(disp.screenshot(), "");
		EXPECT_NE(log.str().find("could not write a screenshot"), std::string::npos) << log.str();
	}
	// Removes the plain file so that it does not stay behind in the folder's place.
	std::filesystem::remove(dir);
}

TEST_F(display_screen, ButtonsKeepTheirStateThroughRedrawEverything)
{
	const gamemap map(terrain_graphics_cfg(), uniform_map(40, 40));
	terrain_display disp(video, map);
	// The buttons first exist after a draw, and this call must leave no trace: the end turn button
	// is expected to be enabled below.
	disp.enable_menu("endturn", false); // no buttons yet: ignored
	disp.draw(true, true);
	ASSERT_EQ(disp.buttons().size(), disp.get_theme().menus().size());
	gui::button* end_turn = disp.find_button("button-endturn");
	ASSERT_NE(end_turn, nullptr);
	EXPECT_TRUE(end_turn->enabled());
	// The lookup needs the whole id; one letter short finds nothing.
	EXPECT_EQ(disp.find_button("button-endtur"), nullptr);
	// enable_menu takes the name of a menu item, not a button id, and reaches the buttons whose
	// menus hold that item.
	disp.enable_menu("endturn", false);
	EXPECT_FALSE(end_turn->enabled());
	EXPECT_TRUE(disp.find_button("menu-main")->enabled());
	// "statistics" is in two menus.
	disp.enable_menu("statistics", false);
	EXPECT_FALSE(disp.find_button("menu-main")->enabled());
	EXPECT_FALSE(disp.find_button("actions-menu")->enabled());
	// Enabled again before the redraw, so that one disabled and one enabled button are carried
	// through it.
	disp.enable_menu("statistics", true);

	disp.redraw_everything();
	// The button is looked up anew after the redraw instead of through end_turn, so the check does
	// not depend on the old object still being in use.
	ASSERT_NE(disp.find_button("button-endturn"), nullptr);
	EXPECT_FALSE(disp.find_button("button-endturn")->enabled());
	EXPECT_TRUE(disp.find_button("menu-main")->enabled());
	EXPECT_EQ(disp.menu_pressed(), nullptr);
	for(std::size_t i = 0; i < disp.buttons().size(); ++i) {
		// Buttons and theme menus run in parallel, so an index into one is valid for the other.
		EXPECT_EQ(disp.buttons()[i]->id(), disp.get_theme().menus()[i].get_id());
	}
}

// Pictures

/** The river ford in the Default theme at 1024x768 through the terrain display: the map area's checksums. */
TEST_F(display_screen, RiverFordPicture)
{
	const gamemap map(terrain_graphics_cfg(), korvane::test::slurp(KORVANE_SOURCE_DIR "/data/maps/2p_river_ford.map"));
	terrain_display disp(video, map);
	disp.time_of_day = "";
	disp.draw(true, true);
	const SDL_Rect area = disp.map_area();
	// The three checksums are gathered into one text and compared at the end, so their labels and
	// order must match the stored file.
	std::string sums = "first " + korvane::test::pixel_checksum(portion(area)) + "\n";
	EXPECT_FALSE(korvane::test::save_screenshot(video.get_surface(), "display_river_ford").empty());

	// The border: the top-left corner picture a quarter hex in, the left edge below it, the off-map tile.
	const Uint32 corner = 0x28241E, edge = 0x322C24;
	EXPECT_EQ(at(area.x + 5, area.y + 5), corner);
	EXPECT_EQ(at(area.x + 5, area.y + 200), edge);
	EXPECT_EQ(at(area.x + 60, area.y + 5), edge) << "the top edge";
	EXPECT_NE(at(area.x + 100, area.y + 200), edge);

	// A change of -18 takes the hexes from 72 to 54 pixels, the size at which the column width is
	// no longer a whole number.
	disp.set_zoom(-18);
	sums += "zoomed " + korvane::test::pixel_checksum(portion(disp.map_area())) + "\n";
	EXPECT_FALSE(korvane::test::save_screenshot(video.get_surface(), "display_river_ford_zoomed").empty());
	disp.scroll(200, 90);
	// The scroll moves the old picture and only marks the uncovered strips, so a draw is needed
	// before the checksum.
	disp.draw(true, true);
	sums += "scrolled " + korvane::test::pixel_checksum(portion(disp.map_area())) + "\n";
	EXPECT_FALSE(korvane::test::save_screenshot(video.get_surface(), "display_river_ford_scrolled").empty());

	const std::string golden = std::string(KORVANE_FIXTURES_DIR) + "/display/river_ford_checksums.txt";
	// With this variable set the expected file is replaced by the present results first, so the
	// comparison below then passes whatever was drawn. A new file has to be judged from the saved
	// pictures.
	if(std::getenv("KORVANE_UPDATE_GOLDEN") != nullptr) {
		std::ofstream(golden, std::ios::binary) << sums;
	}
	EXPECT_EQ(sums, korvane::test::slurp(golden));
}

/** One frame on a real X server, saved by the display as the game does. Runs under screen_tests only. */
class XvfbDisplay : public display_screen
{
};

TEST_F(XvfbDisplay, ScreenshotAsTheGameWritesIt)
{
	const char* driver = std::getenv("SDL_VIDEODRIVER");
	// getenv may return null, so the driver is tested before it is made into a string.
	if(driver == nullptr || std::string(driver) != "x11" || std::getenv("DISPLAY") == nullptr) {
		GTEST_SKIP() << "needs the x11 driver under Xvfb (label screen_tests)";
	}
	const gamemap map(terrain_graphics_cfg(), korvane::test::slurp(KORVANE_SOURCE_DIR "/data/maps/2p_river_ford.map"));
	terrain_display disp(video, map);
	disp.draw(true, true);
	const std::string path = disp.screenshot();
	ASSERT_FALSE(path.empty());
	surface loaded(SDL_LoadBMP(path.c_str()));
	ASSERT_FALSE(loaded.null());
	EXPECT_EQ(loaded->w, 1024);
	EXPECT_EQ(loaded->h, 768);
	// The picture is copied to the build folder under the test's name, replacing one from an
	// earlier run, so it can be looked at afterwards.
	const std::filesystem::path out = std::filesystem::path(KORVANE_BINARY_DIR) / "screenshots";
	std::filesystem::create_directories(out);
	std::filesystem::copy_file(path, out / "XvfbDisplay.ScreenshotAsTheGameWritesIt.bmp",
		std::filesystem::copy_options::overwrite_existing);
	EXPECT_FALSE(korvane::test::save_screenshot(loaded).empty());
	// The file holds what the screen shows.
	const SDL_Rect area = disp.map_area();
	// The area is const, so the portion call gets a copy of its own that it may be free to alter.
	SDL_Rect copy_area = area;
	EXPECT_EQ(korvane::test::pixel_checksum(get_surface_portion(loaded, copy_area)),
		korvane::test::pixel_checksum(portion(area)));
}

} // namespace
