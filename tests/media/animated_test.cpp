/*
 * Plays frame timelines against a clock that is set by hand and compares the shown frame, the
 * animation time, the redraw request and the finished state with fixed numbers. A playing test
 * follows one order: set the clock, start the animation, then for each redraw move the clock and
 * run the update, which is where the shown frame moves on. The table covers single behaviours step
 * by step, and the later tests cover cuts, empty timelines, current-frame queries and copies. The
 * last two check rules instead: no skipped frame over random lists, and wrapping after a huge jump
 * of the clock.
 */
#include "media/animated.hpp"

#include "media_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

using korvane::test::animation_ticks;

namespace {

// Frames hold their own index, so the shown value names the shown frame.
using timeline = animated<int>;

// Durations are laid end to end from begin, so {100, 100, 100} with begin -150 gives frames 0, 1
// and 2 starting at -150, -50 and 50. An empty list gives a timeline without frames.
timeline make_timeline(const std::vector<int>& durations, int begin, bool force_change = false)
{
	timeline a(begin);
	for(std::size_t i = 0; i < durations.size(); ++i) {
		a.add_frame(durations[i], static_cast<int>(i), force_change);
	}
	return a;
}

// Not zero, so that a clock tick and an animation time differ by 1000 and mixing them up changes
// the result.
constexpr Uint32 start_tick = 1000;

/** One redraw: the clock moves to start_tick + after, need_update is asked, then the update runs at rate. */
struct step
{
	// Counted from the start of the animation, not from the previous step, so the values of one
	// case must not decrease.
	int after;
	// Animation ms per clock ms; a value that is not above 0 leaves the earlier rate in force.
	double rate;
	int frame;
	int time;
	// The answer before the update, so it concerns the frame left by the previous step; frame,
	// time and finished are read after the update.
	bool need;
	bool finished;
};

// The cut made after the frames are added and before the animation starts.
enum class drop
{
	none,
	from,
	before
};

struct timeline_case
{
	const char* name;
	std::vector<int> durations;
	int begin;
	bool force_change;
	drop cut;
	// An animation time, not a frame index; ignored when cut is none.
	int cut_at;
	// The animation time at the moment of the start, which need not be the begin of the first
	// frame.
	int start;
	bool cycles;
	std::vector<step> steps;
};

const double nan = std::numeric_limits<double>::quiet_NaN();

// How the numbers arise: a rate of 2 at 200 ms, after time 100 at 100 ms, gives 100 + 100 * 2 =
// 300. In the cycling case 750 less two periods of 300 is 150, inside frame 1. Two 1 ms frames at
// rate 4 last only half a clock ms, so no whole period can be taken off and the time runs on to
// 20000.
const timeline_case timeline_cases[] = {
	{"a frame moves on only when strictly over", {100, 100, 100}, 0, false, drop::none, 0, 0, false,
		{{0, 1, 0, 0, true, false}, {100, 1, 0, 100, false, false}, {150, 1, 1, 150, true, false}}},
	{"a late update catches up one frame per update", {100, 100, 100}, 0, false, drop::none, 0, 0, false,
		{{0, 1, 0, 0, true, false}, {100, 1, 0, 100, false, false}, {350, 1, 1, 350, true, true},
			{351, 1, 2, 351, true, true}, {400, 1, 2, 400, true, true}}},
	{"a start part-way in still begins at the first frame", {100, 100, 100}, 0, false, drop::none, 0, 250, false,
		{{0, 1, 0, 250, true, false}, {10, 1, 1, 260, true, false}, {20, 1, 2, 270, true, false},
			{30, 1, 2, 280, false, false}, {60, 1, 2, 310, true, true}}},
	{"a cycling timeline wraps by whole periods and is always finished", {100, 100, 100}, 0, false, drop::none, 0, 0,
		true, {{0, 1, 0, 0, true, true}, {750, 1, 1, 150, true, true}, {760, 1, 1, 160, false, true}}},
	{"a rate change keeps the time of the previous update", {100, 100, 100}, 0, false, drop::none, 0, 0, false,
		{{0, 1, 0, 0, true, false}, {100, 1, 0, 100, false, false}, {200, 2, 1, 300, true, false},
			{210, 2, 2, 320, true, true}}},
	{"rates of 0, below 0 and not-a-number keep the rate", {1000, 1000}, 0, false, drop::none, 0, 0, false,
		{{0, 2, 0, 0, true, false}, {100, 0, 0, 200, false, false}, {150, -1, 0, 300, false, false},
			{200, nan, 0, 400, false, false}, {600, 0, 1, 1200, true, false}, {1001, 0, 1, 2002, true, true}}},
	{"a last frame of 0 ms never becomes current", {100, 0}, 0, false, drop::none, 0, 0, false,
		{{0, 1, 0, 0, true, false}, {150, 1, 0, 150, true, true}, {500, 1, 0, 500, true, true}}},
	{"one unforced frame asks for one redraw only", {100}, 0, false, drop::none, 0, 0, false,
		{{0, 1, 0, 0, true, false}, {50, 1, 0, 50, false, false}, {500, 1, 0, 500, false, true}}},
	{"one forced frame asks again once it is over", {100}, 0, true, drop::none, 0, 0, false,
		{{0, 1, 0, 0, true, false}, {50, 1, 0, 50, false, false}, {150, 1, 0, 150, true, true}}},
	{"the empty timeline never asks and is finished", {}, 0, false, drop::none, 0, 0, false,
		{{0, 1, 0, 0, false, true}, {100, 1, 0, 100, false, true}}},
	{"drop_frames_from keeps the frames that begin before the cut", {100, 100, 100}, -150, false, drop::from, 0, -150,
		false, {{0, 1, 0, -150, true, false}, {101, 1, 1, -49, true, false}, {201, 1, 1, 51, true, true}}},
	{"drop_frames_before keeps the rest at their times", {100, 100, 100}, -150, false, drop::before, 0, 50, false,
		{{0, 1, 2, 50, true, false}, {100, 1, 2, 150, false, false}, {101, 1, 2, 151, true, true}}},
	// A cycle with no whole period cannot be wrapped; it stays at its first frame.
	{"a cycle of 0 ms frames stays at its first frame", {0, 0}, 0, false, drop::none, 0, 0, true,
		{{0, 1, 0, 0, true, true}, {10, 1, 0, 10, false, true}, {100000, 1, 0, 100000, false, true}}},
	{"a cycle shorter than its rate stays at its first frame", {1, 1}, 0, false, drop::none, 0, 0, true,
		{{0, 4, 0, 0, true, true}, {10, 0, 0, 40, false, true}, {5000, 0, 0, 20000, false, true}}},
	{"a cycle with a negative span stays at its first frame", {100, -150}, 0, false, drop::none, 0, 0, true,
		{{0, 1, 0, 0, true, true}, {500, 1, 0, 500, false, true}}},
};

} // namespace

TEST(Animated, PlaysTheTimelineTable)
{
	animation_ticks clock;
	for(const timeline_case& c : timeline_cases) {
		SCOPED_TRACE(c.name);
		timeline a = make_timeline(c.durations, c.begin, c.force_change);
		if(c.cut == drop::from) {
			a.drop_frames_from(c.cut_at);
		} else if(c.cut == drop::before) {
			a.drop_frames_before(c.cut_at);
		}
		// The start takes the current tick as its reference, so the clock must be set first;
		// otherwise the tick left by the previous case would count.
		clock.at(start_tick);
		a.start_animation(c.start, c.cycles);
		for(const step& s : c.steps) {
			SCOPED_TRACE("after " + std::to_string(s.after) + " ms");
			clock.at(start_tick + static_cast<Uint32>(s.after));
			EXPECT_EQ(a.need_update(), s.need);
			a.update_last_draw_time(s.rate);
			EXPECT_EQ(a.get_current_frame(), s.frame);
			EXPECT_EQ(a.get_animation_time(), s.time);
			EXPECT_EQ(a.animation_finished(), s.finished);
			// The clock has not moved since the update, so the state at this tick must agree with
			// the state at the last draw.
			EXPECT_EQ(a.animation_finished_now(), s.finished);
		}
	}
}

TEST(Animated, DropsSplitATimelineAtATime)
{
	const timeline whole = make_timeline({100, 100, 100}, -150);
	timeline before = whole;
	timeline after = whole;
	// Time 0 falls inside frame 1, which runs from -50 to 50. The frame is not split: it goes
	// whole to the earlier part, and the later part begins at 50.
	before.drop_frames_from(0);
	after.drop_frames_before(0);

	EXPECT_EQ(before.get_frame_count(), 2);
	EXPECT_EQ(before.get_begin_time(), -150);
	EXPECT_EQ(before.get_end_time(), 50);
	EXPECT_EQ(after.get_frame_count(), 1);
	EXPECT_EQ(after.get_begin_time(), 50);
	EXPECT_EQ(after.get_first_frame(), 2);
	EXPECT_EQ(after.get_end_time(), 150);

	timeline none = whole;
	// Frame 0 begins exactly at the cut, not before it, so it goes too; with no frames left the
	// end equals the begin.
	none.drop_frames_from(-150);
	EXPECT_EQ(none.get_frame_count(), 0);
	EXPECT_EQ(none.get_end_time(), -150);

	// Shifting keeps every frame joined to the one before it.
	timeline shifted = whole;
	shifted.set_begin_time(1000);
	EXPECT_EQ(shifted.get_end_time(), 1300);
	EXPECT_EQ(shifted.get_animation_duration(), 300);
}

TEST(Animated, EmptyTimelineAnswersWithTheSharedValue)
{
	animation_ticks clock;
	animated<std::string> a(40);
	// Addresses are compared, not texts: the getters return references, and without frames these
	// must refer to one shared object that outlives the call.
	EXPECT_EQ(&a.get_current_frame(), &void_value<std::string>::get());
	EXPECT_EQ(&a.get_first_frame(), &a.get_last_frame());
	EXPECT_EQ(a.get_end_time(), 40);
	EXPECT_EQ(a.get_animation_duration(), 0);
	EXPECT_EQ(a.get_current_frame_begin_time(), 40);
	EXPECT_EQ(a.get_current_frame_duration(), 0);
	EXPECT_TRUE(a.animation_finished());
	EXPECT_EQ(a.get_animation_time(), 40);
	// Asked before any start, so there is no start tick to count from.
	EXPECT_EQ(a.tick_at_animation_time(100), 0);

	// A timeline whose frames were all dropped, or whose change was forced,
	// settles at its first update after the start.
	a.force_change();
	clock.at(start_tick);
	a.start_animation(0);
	EXPECT_FALSE(a.need_update());
	EXPECT_FALSE(a.does_not_change());
	clock.at(start_tick + 10);
	a.update_last_draw_time();
	EXPECT_TRUE(a.does_not_change());
	EXPECT_FALSE(a.need_update());
}

TEST(Animated, CurrentFrameQueriesFollowTheShownFrame)
{
	animation_ticks clock;
	// The frames cover 20 to 120 and 120 to 170.
	animated<std::string> a({{100, "a.png"}, {50, "b.png"}}, 20);
	clock.at(start_tick);
	// Started before its begin: the time in the frame is never below 0.
	a.start_animation(0);
	a.update_last_draw_time();
	EXPECT_EQ(a.get_current_frame(), "a.png");
	EXPECT_EQ(a.get_current_frame_time(), 0);
	EXPECT_EQ(a.tick_at_animation_time(120), start_tick + 120);
	EXPECT_EQ(a.animation_time_at_tick(start_tick + 125), 125);

	clock.at(start_tick + 125);
	a.update_last_draw_time();
	EXPECT_EQ(a.get_current_frame(), "b.png");
	EXPECT_EQ(a.get_current_frame_begin_time(), 120);
	EXPECT_EQ(a.get_current_frame_end_time(), 170);
	EXPECT_EQ(a.get_current_frame_duration(), 50);
	EXPECT_EQ(a.get_current_frame_time(), 5);
	EXPECT_EQ(a.get_animation_time_now(), 125);

	// A copy carries the whole playing state and then goes its own way.
	animated<std::string> copy = a;
	clock.at(start_tick + 400);
	copy.start_animation(20);
	copy.update_last_draw_time();
	a.update_last_draw_time();
	EXPECT_EQ(copy.get_current_frame(), "a.png");
	EXPECT_EQ(a.get_current_frame(), "b.png");
	EXPECT_TRUE(a.animation_finished());
}

// Random frame lists: every update shows the frame that holds the time or
// one behind it, and never skips a frame.
TEST(Animated, UpdatesNeverSkipAFrame)
{
	animation_ticks clock;
	// The fixed seed gives the same generator sequence on every run, so a failing round can be
	// repeated.
	std::mt19937 rng(60);
	for(int round = 0; round < 200; ++round) {
		const bool dense = round % 2 == 0;
		const double rate = round % 4 < 2 ? 1.0 : 2.0;
		std::vector<int> durations(std::uniform_int_distribution<int>(1, 12)(rng));
		for(int& d : durations) {
			// At least 2 ms in dense rounds, so that even at rate 2 a gap of 1 ms does not outrun
			// the shortest frame. The other rounds also draw frames of 0 ms.
			d = std::uniform_int_distribution<int>(dense ? 2 : 0, 60)(rng);
		}
		const int shortest = *std::min_element(durations.begin(), durations.end());
		timeline a = make_timeline(durations, 0);
		clock.at(start_tick);
		a.start_animation(0);
		a.update_last_draw_time(rate);

		std::vector<int> ends;
		int end = 0;
		for(int d : durations) {
			end += d;
			ends.push_back(end);
		}
		// The frame holding time t: the frames strictly over by t, but never the
		// last one's successor nor a last frame of 0 ms.
		auto holder = [&](int t) {
			// For {100, 0} both ends are 100: at 150 two frames are over but none ends before 100,
			// so the answer is 0. For {100, 100, 100} at 350 three are over and two end before
			// 300, so it is 2.
			int over = 0;
			int before_end = 0;
			for(int e : ends) {
				over += e < t ? 1 : 0;
				before_end += e < end ? 1 : 0;
			}
			return std::min(over, before_end);
		};

		int tick = 0;
		int shown = 0;
		while(tick < end + 50) {
			// In dense rounds the time moves by no more than the shortest frame per update, so at
			// most one frame boundary is crossed. Other rounds may cross several.
			const int max_gap = dense ? std::max(1, static_cast<int>(shortest / rate)) : 80;
			tick += std::uniform_int_distribution<int>(1, max_gap)(rng);
			clock.at(start_tick + static_cast<Uint32>(tick));
			// A rate of 0 keeps the one given at the first update.
			a.update_last_draw_time(0);
			const int now = a.get_current_frame();
			const int h = holder(a.get_animation_time());
			SCOPED_TRACE("round " + std::to_string(round) + " tick " + std::to_string(tick));
			ASSERT_TRUE(now == shown || now == shown + 1);
			ASSERT_LE(now, h);
			if(dense) {
				// One boundary crossed and one frame made up per update keep the lag at one frame;
				// with wide gaps it can grow, so only the upper limit is checked there.
				ASSERT_GE(now, h - 1);
			}
			shown = now;
		}
	}
}

// A clock that has stood still for a very long time, or a timeline whose
// start lies far in the past, wraps quickly to the right frame.
TEST(Animated, LongPauseWrapsToTheSameFrameAsStepByStep)
{
	animation_ticks clock;
	animated<int> jumped = make_timeline({3, 4, 5}, 0);
	clock.at(0);
	jumped.start_animation(0, true);
	jumped.update_last_draw_time();
	const Uint32 later = 2000000000u;
	clock.at(later);
	jumped.update_last_draw_time();
	// 12 ms per cycle: the remainder decides the frame.
	const int in_cycle = static_cast<int>(later % 12 == 0 ? 12 : later % 12);
	EXPECT_EQ(jumped.get_animation_time(), in_cycle);
	EXPECT_EQ(jumped.get_current_frame(), in_cycle > 3 ? 1 : 0);
}
