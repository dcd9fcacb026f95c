/*
 * Checks that the turbo preference reads as on for as long as SDL has no video surface, even with
 * false stored, and that the stored value counts once a video mode has been set.
 */
#include "media/preferences_media.hpp"

#include "preferences/general.hpp"
#include "preferences/preferences.hpp"
#include "support/preferences_sandbox.hpp"
#include "support/sdl_video_scope.hpp"

#include <gtest/gtest.h>

#include <SDL.h>

namespace {

TEST(preferences_media, turbo_is_on_without_a_video_surface)
{
	korvane::test::prefs_sandbox box;
	korvane::test::sdl_video_scope video;
	preferences::store_turbo(false);
	ASSERT_EQ(SDL_GetVideoSurface(), nullptr);
	EXPECT_TRUE(preferences::turbo());
	ASSERT_NE(SDL_SetVideoMode(320, 240, 16, 0), nullptr);
	EXPECT_FALSE(preferences::turbo());
	preferences::store_turbo(true);
	EXPECT_TRUE(preferences::turbo());
	EXPECT_EQ(preferences::get("turbo"), "true");
}

} // namespace
