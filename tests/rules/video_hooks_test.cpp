/*
 * Nests no_video_surface_scope objects and checks that the innermost answer counts, that each
 * closing scope brings back the one before, and that the answer is true with none installed.
 */
#include "rules/video_hooks.hpp"

#include <gtest/gtest.h>

namespace {

bool has_window()
{
	return false;
}

bool no_window()
{
	return true;
}

TEST(VideoHooks, HeadlessUntilTheShellInstallsTheVideoLayersAnswer)
{
	EXPECT_TRUE(video_hooks::no_video_surface());
	{
		video_hooks::no_video_surface_scope window(&has_window);
		EXPECT_FALSE(video_hooks::no_video_surface());
		{
			video_hooks::no_video_surface_scope none(&no_window);
			EXPECT_TRUE(video_hooks::no_video_surface());
		}
		EXPECT_FALSE(video_hooks::no_video_surface());
	}
	EXPECT_TRUE(video_hooks::no_video_surface());
}

} // namespace
