#include "media/animation_clock.hpp"

#include "base/log.hpp"
#include "media/events.hpp"
#include "media_support.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

using korvane::test::manual_clock;

// The tick is process-wide and never reset, so "before the first sample" is
// only seen in a fresh process: the threadsafe style re-runs this test alone.
TEST(AnimationClockDeathTest, IsZeroBeforeTheFirstSample)
{
	testing::FLAGS_gtest_death_test_style = "threadsafe";
	EXPECT_EXIT(std::exit(get_current_animation_tick() == 0 ? 0 : 1), testing::ExitedWithCode(0), "");
}

TEST(AnimationClock, MovesOnlyWhenSampled)
{
	manual_clock time;
	time.now = 5000;
	lg::clock_scope scope{time.get()};

	EXPECT_EQ(new_animation_frame(), 5000);
	EXPECT_EQ(get_current_animation_tick(), 5000);

	time.now = 9000;
	EXPECT_EQ(get_current_animation_tick(), 5000);
	EXPECT_EQ(get_current_animation_tick(), 5000);

	EXPECT_EQ(new_animation_frame(), 9000);
	EXPECT_EQ(get_current_animation_tick(), 9000);
}
