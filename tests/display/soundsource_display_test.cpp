// Positional sound sources on the map display: their distances come from the
// theme's main map rectangle also when the map is smaller than the view.

#include "media/soundsource.hpp"

#include "map/map.hpp"
#include "media/sound.hpp"
#include "support/display_screen.hpp"
#include "support/terrain_cfg.hpp"
#include "support/terrain_display.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

using korvane::test::display_screen;
using korvane::test::terrain_display;
using korvane::test::terrain_graphics_cfg;
using korvane::test::uniform_map;

TEST_F(display_screen, SoundSourcesOnAMapSmallerThanTheViewMeasureFromTheThemesRectangle)
{
	const gamemap map(terrain_graphics_cfg(), uniform_map(3, 3));
	terrain_display disp(video, map);
	// The Default theme's main map at 1024x768: "0,26,882,768", 882x742, so
	// the middle is (441, 371) and the diagonal 1152.6; a pixel's distance is
	// 128 * (its distance from the middle) / 1152.6, cut to a whole number.
	const SDL_Rect main = disp.map_outside_area();
	ASSERT_EQ(main.w, 882);
	ASSERT_EQ(main.h, 742);
	ASSERT_LT(disp.map_area().w, main.w / 2);
	ASSERT_LT(disp.map_area().h, main.h / 2);

	const struct
	{
		int x, y;
		unsigned int distance;
	} pixels[] = {
		{441, 371, 0},  // the middle
		{0, 0, 64},     // half the diagonal
		{882, 742, 64}, // the other half
		{441, 0, 41},   // 128 * 371 / 1152.6 = 41.2
		{0, 371, 48},   // 128 * 441 / 1152.6 = 48.97
	};
	for(const auto& p : pixels) {
		EXPECT_EQ(soundsource::distance_from_view_centre(p.x, p.y, disp), p.distance) << p.x << "," << p.y;
	}

	// The 3x3 map with its border is 288x396 pixels, centred: its area starts
	// at (297, 199). The hex (1, 1), in an odd column, starts at
	// (297 + 54 * 2, 199 + 36 + 72 * 2) = (405, 379): 36.9 pixels from the
	// middle, 128 * 36.9 / 1152.6 = 4.1.
	const map_location middle(1, 1);
	const int x = disp.get_location_x(middle);
	const int y = disp.get_location_y(middle);
	ASSERT_EQ(x, 405);
	ASSERT_EQ(y, 379);
	EXPECT_EQ(soundsource::distance_from_view_centre(x, y, disp), 4u);

	// The middle hex of the centred map plays as near as that.
	std::vector<sound::sound_call> calls;
	const sound::ui_sound_scope record([&calls](const sound::sound_call& c) { calls.push_back(c); },
		[](int) { return false; });
	soundsource::manager sources(disp);
	sources.add_source("brook", "river.ogg", 0, 100, false);
	sources.add_location("brook", middle);
	sources.update_positions();
	ASSERT_EQ(calls.size(), 1u);
	EXPECT_EQ(calls[0].operation, "play_sound_positioned");
	EXPECT_EQ(calls[0].distance, 4u);
}

} // namespace
