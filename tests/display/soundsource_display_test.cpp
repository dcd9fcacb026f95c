// Positional sound sources on the map display: their distances come from the
// theme's main map rectangle also when the map is smaller than the view.

#include "media/soundsource.hpp"

#include "map/map.hpp"
#include "media/sound.hpp"
#include "support/display_screen.hpp"
#include "support/terrain_cfg.hpp"
#include "support/terrain_display.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using korvane::test::display_screen;
using korvane::test::terrain_display;
using korvane::test::terrain_graphics_cfg;
using korvane::test::uniform_map;

/** The distance of the screen pixel (x, y) from the middle of @a main, against its diagonal. */
unsigned int expected_distance(int x, int y, const SDL_Rect& main)
{
	const double dx = x - main.w / 2;
	const double dy = y - main.h / 2;
	return static_cast<unsigned int>(128.0 * std::sqrt(dx * dx + dy * dy) / std::hypot(main.w, main.h));
}

TEST_F(display_screen, SoundSourcesOnAMapSmallerThanTheViewMeasureFromTheThemesRectangle)
{
	const gamemap map(terrain_graphics_cfg(), uniform_map(3, 3));
	terrain_display disp(video, map);
	const SDL_Rect main = disp.map_outside_area();
	ASSERT_LT(disp.map_area().w, main.w / 2);
	ASSERT_LT(disp.map_area().h, main.h / 2);

	EXPECT_EQ(soundsource::distance_from_view_centre(main.w / 2, main.h / 2, disp), 0u);
	EXPECT_EQ(soundsource::distance_from_view_centre(0, 0, disp), 64u);
	const map_location middle(1, 1);
	const int x = disp.get_location_x(middle);
	const int y = disp.get_location_y(middle);
	EXPECT_EQ(soundsource::distance_from_view_centre(x, y, disp), expected_distance(x, y, main));
	EXPECT_LT(expected_distance(x, y, main), 16u);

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
	EXPECT_EQ(calls[0].distance, expected_distance(x, y, main));
}

} // namespace
