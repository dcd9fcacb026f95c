// The unit animator on the scenes screen's clock: the common begin of a
// scene, running animations kept, the waits and their ends.

#include "animation/unit_animator.hpp"

#include "base/game_config.hpp"
#include "media/animation_clock.hpp"
#include "media/video.hpp"
#include "support/kvl_text.hpp"
#include "support/scopes.hpp"
#include "support/unit_scenes.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

/**
 * Gives @a u the animations "early" (from -200: three frames of 100 ms),
 * "late" (from 0: frames of 100 and 200 ms), "walk" (from -100, 300 ms),
 * "other" (100 ms) and "half" (500 ms).
 */
void give_animations(unit& u)
{
	u.add_modification("object",
		korvane::test::parse("[effect]\napply_to=new_animation\n"
							 "[animation]\napply_to=early\nstart_time=-200\n"
							 "[frame]\nduration=100\n[/frame]\n[frame]\nduration=100\n[/frame]\n"
							 "[frame]\nduration=100\n[/frame]\n[/animation]\n"
							 "[animation]\napply_to=late\nstart_time=0\n"
							 "[frame]\nduration=100\n[/frame]\n[frame]\nduration=200\n[/frame]\n"
							 "[/animation]\n"
							 "[animation]\napply_to=walk\nstart_time=-100\n"
							 "[frame]\nduration=300\n[/frame]\n[/animation]\n"
							 "[animation]\napply_to=other\n[frame]\nduration=100\n[/frame]\n"
							 "[/animation]\n"
							 "[animation]\napply_to=half\n[frame]\nduration=500\n[/frame]\n"
							 "[/animation]\n[/effect]\n"));
}

class unit_animator_test : public korvane::test::unit_scenes_screen
{
protected:
	void SetUp() override
	{
		unit_scenes_screen::SetUp();
		a = &at(spearhand);
		b = &at(hollow);
		give_animations(*a);
		give_animations(*b);
	}
	/** Moves the clock on by @a ms and samples it, as the next redraw would. */
	void advance(Uint32 ms)
	{
		clock.now += ms;
		new_animation_frame();
	}
	static const unit_animation& running(const unit& u)
	{
		return dynamic_cast<const unit_animation&>(*u.current_animation());
	}
	/** The begin time of the frame @a u shows now. */
	static int frame_begin(unit& u)
	{
		auto& anim = dynamic_cast<unit_animation&>(*u.current_animation());
		anim.update_last_draw_time();
		return anim.main_animation.get_current_frame_begin_time();
	}

	const map_location spearhand{4, 2}, hollow{4, 3};
	unit* a = nullptr;
	unit* b = nullptr;
};

TEST_F(unit_animator_test, QueuesNothingForNoUnitAndStartsALoneNewcomerAtItsOwnBegin)
{
	unit_animator animator;
	animator.add_animation(nullptr, "early", spearhand);
	animator.keep_or_replace_animation(nullptr, "early", spearhand);
	EXPECT_TRUE(animator.entries().empty());
	EXPECT_EQ(animator.get_end_time(), INT_MIN);
	EXPECT_TRUE(animator.all_finished());

	// A copy starts without animation: queued, it has none running yet, and
	// alone in the scene it starts at its animation's own begin.
	unit fresh(*a);
	animator.add_animation(&fresh, "early", spearhand);
	ASSERT_EQ(animator.entries().size(), 1u);
	EXPECT_EQ(animator.get_end_time(), INT_MIN);
	animator.start_animations();
	EXPECT_EQ(animator.get_animation_time_now(), -200);
	EXPECT_EQ(animator.get_end_time(), 100);
}

TEST_F(unit_animator_test, StartsEveryAnimationAtTheEarliestBegin)
{
	unit_animator animator;
	animator.add_animation(a, "early", spearhand);
	animator.add_animation(b, "late", hollow);
	ASSERT_EQ(animator.entries().size(), 2u);
	animator.start_animations();
	EXPECT_EQ(running(*a).main_animation.get_animation_time_now(), -200);
	EXPECT_EQ(running(*b).main_animation.get_animation_time_now(), -200);
	EXPECT_EQ(animator.get_animation_time_now(), -200);
	EXPECT_EQ(animator.get_end_time(), 300);

	// The later animation shows its first frame until the scene passes that frame's end.
	EXPECT_EQ(frame_begin(*b), 0);
	advance(250);
	EXPECT_EQ(frame_begin(*b), 0);
	advance(51);
	EXPECT_EQ(frame_begin(*b), 100);

	// Started once only.
	const animation_body* started = a->current_animation();
	animator.start_animations();
	EXPECT_EQ(a->current_animation(), started);
	EXPECT_EQ(running(*a).main_animation.get_animation_time_now(), 101);
}

TEST_F(unit_animator_test, KeepsARunningAnimationThatStillFits)
{
	{
		unit_animator walk;
		walk.add_animation(a, "walk", spearhand);
		walk.start_animations();
	}
	advance(50);
	const animation_body* walking = a->current_animation();

	unit_animator step;
	step.keep_or_replace_animation(a, "walk", spearhand);
	step.add_animation(b, "late", hollow);
	ASSERT_EQ(step.entries().size(), 2u);
	EXPECT_EQ(step.entries()[0].animation, nullptr);
	step.start_animations();
	EXPECT_EQ(a->current_animation(), walking);
	EXPECT_EQ(running(*a).main_animation.get_animation_time_now(), -50);
	// The running walk's begin takes part in the common begin.
	EXPECT_EQ(running(*b).main_animation.get_animation_time_now(), -100);

	// An event the walk does not fit, or the walk over: a new animation.
	unit_animator other;
	other.keep_or_replace_animation(a, "other", spearhand);
	ASSERT_EQ(other.entries().size(), 1u);
	EXPECT_NE(other.entries()[0].animation, nullptr);
	advance(300);
	unit_animator again;
	again.keep_or_replace_animation(a, "walk", spearhand);
	ASSERT_EQ(again.entries().size(), 1u);
	EXPECT_NE(again.entries()[0].animation, nullptr);
}

TEST_F(unit_animator_test, AnEmptyWaitDrawsOnceAndSleeps10Ms)
{
	struct wait_case
	{
		bool no_delay;
		bool locked;
		int frames;
		Uint32 waited;
	};
	for(const wait_case& c :
		{wait_case{false, false, 1, 10}, wait_case{true, false, 0, 0}, wait_case{false, true, 0, 0}}) {
		SCOPED_TRACE(std::to_string(c.no_delay) + " " + std::to_string(c.locked));
		korvane::test::switch_scope no_delay(game_config::no_delay, c.no_delay);
		if(c.locked) {
			video.lock_updates(true);
		}
		const int frames = disp->frames;
		const Uint32 waited = clock.waited;
		unit_animator().wait_for_end();
		EXPECT_EQ(disp->frames - frames, c.frames);
		EXPECT_EQ(clock.waited - waited, c.waited);
		if(c.locked) {
			video.lock_updates(false);
		}
	}
}

TEST_F(unit_animator_test, AWaitEndsWithTheLongestAnimationNotTheLoopingOne)
{
	unit_animator animator;
	animator.add_animation(a, "other", spearhand, 0, false, true);
	animator.add_animation(b, "half", hollow);
	animator.start_animations();
	const Uint32 start = clock.now;
	animator.wait_for_end();
	EXPECT_GE(clock.now - start, 500u);
	EXPECT_LE(clock.now - start, 530u);
	// Updates locked (a "prestart" event, a skipped replay): nothing is drawn, so nothing is awaited.
	unit_animator locked;
	locked.add_animation(b, "half", hollow);
	locked.start_animations();
	video.lock_updates(true);
	const Uint32 before = clock.now;
	locked.wait_for_end();
	EXPECT_EQ(clock.now, before);
	video.lock_updates(false);
}

TEST_F(unit_animator_test, WaitUntilEndsJustAfterItsTargetOrAtOnceWhenPast)
{
	unit_animator animator;
	animator.add_animation(a, "half", spearhand);
	animator.start_animations();
	const Uint32 start = clock.now;
	animator.wait_until(300);
	EXPECT_GE(clock.now - start, 300u);
	EXPECT_LE(clock.now - start, 306u);
	EXPECT_EQ(get_current_animation_tick(), static_cast<int>(clock.now));

	advance(100);
	const int frames = disp->frames;
	const Uint32 waited = clock.waited;
	animator.wait_until(200);
	EXPECT_EQ(disp->frames, frames);
	EXPECT_EQ(clock.waited, waited);
	EXPECT_EQ(get_current_animation_tick(), static_cast<int>(clock.now));
}

} // namespace
