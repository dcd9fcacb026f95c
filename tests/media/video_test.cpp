/*
 * Checks the video layer by queueing screen rectangles, flipping, and comparing what SDL was asked
 * to do. Most tests run on an 800 x 600 screen with a recording backend put in before the CVideo
 * is made, so modes, flips and rectangle updates can be read back and failures can be staged. A
 * flip consumes the queue, which lets one test run many rows in turn. The later tests cover the
 * layer's lifetime, the resize monitor with its hook and locks, and the help line, which needs
 * fonts and floating labels too.
 */
#include "media/video.hpp"

#include "media/image.hpp"
#include "media_support.hpp"
#include "support/scopes.hpp"
#include "text_env.hpp"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <utility>
#include <vector>

using korvane::test::drain_events;
using korvane::test::rect;
using korvane::test::same_rect;
using korvane::test::video_record;

namespace {

// Entries of zero width are printed as well, since the queue keeps them and the tests compare the
// whole list.
std::string show(const std::vector<SDL_Rect>& rects)
{
	std::string s;
	for(const SDL_Rect& r : rects) {
		s += "{" + std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.w) + ","
			 + std::to_string(r.h) + "}";
	}
	return s;
}

// The left edge of the i-th square in the long-queue test: square 14 starts at 420.
int i_to_x(int i)
{
	return i * 30;
}

/** An 800x600 window on the dummy driver, with every SDL call it makes recorded. */
class VideoTest : public testing::Test
{
protected:
	void SetUp() override
	{
		ASSERT_EQ(video.set_mode(800, 600, 32, 0), 32);
		drain_events();
		// The mode set above is recorded too; without this the tests that count mode flags would
		// find it in front of their own.
		record.set_mode_flags.clear();
		record.mode_ok_flags.clear();
	}

	/** Flips and returns what went out through SDL_UpdateRects, or "flip". */
	std::string flipped()
	{
		// The record keeps growing through a test, so the flip is judged by what it adds to these
		// counts and not by the totals.
		const int flips = record.flips;
		const std::size_t updates = record.updates.size();
		video.flip();
		if(record.flips != flips) {
			return "flip";
		}
		if(record.updates.size() != updates) {
			return show(record.updates.back());
		}
		return "nothing";
	}

	// The order matters: the backend refers to the record, and the video layer calls the backend
	// from its first mode set on. Destruction runs the other way, so the video layer goes first.
	video_record record;
	video_backend_scope backend{record.backend()};
	CVideo video;
};

TEST_F(VideoTest, RectanglesAreCutToTheScreenOrDropped)
{
	struct row
	{
		SDL_Rect in;
		const char* out;
	};
	// Cutting moves the near edge and shortens the size with it: x = -5 with width 10 becomes x =
	// 0 with width 5. A rectangle that only touches an edge, such as x = -10 with width 10 or x =
	// 800, has nothing left. The last row covers the screen after cutting and so turns into a
	// flip.
	const std::vector<row> rows = {
		{rect(10, 20, 30, 40), "{10,20,30,40}"},
		{rect(-10, 0, 10, 10), "nothing"},
		{rect(0, -10, 10, 10), "nothing"},
		{rect(-5, 0, 10, 10), "{0,0,5,10}"},
		{rect(-5, -7, 10, 10), "{0,0,5,3}"},
		{rect(800, 0, 5, 5), "nothing"},
		{rect(0, 600, 5, 5), "nothing"},
		{rect(790, 590, 20, 20), "{790,590,10,10}"},
		{rect(-100, -100, 1000, 1000), "flip"},
	};
	for(const row& r : rows) {
		update_rect(r.in);
		EXPECT_EQ(flipped(), r.out) << show({r.in});
	}
	update_rect(1, 2, 3, 4);
	EXPECT_EQ(flipped(), "{1,2,3,4}");
}

TEST_F(VideoTest, ContainedRectanglesMergeAway)
{
	struct row
	{
		std::vector<SDL_Rect> queued;
		const char* out;
	};
	// Only full containment merges: in the last row the two squares overlap without one holding
	// the other, and both go out. In the fourth row the big one replaces entry 0, the one at (100,
	// 100) lies outside it and stays, and the one at (50, 0) keeps its slot with width 0.
	const std::vector<row> rows = {
		{{rect(10, 10, 20, 20), rect(10, 10, 20, 20)}, "{10,10,20,20}"},
		{{rect(15, 15, 5, 5), rect(10, 10, 20, 20)}, "{10,10,20,20}"},
		{{rect(10, 10, 20, 20), rect(15, 15, 5, 5)}, "{10,10,20,20}"},
		// A containing one takes the first one's place and empties the later ones.
		{{rect(0, 0, 5, 5), rect(100, 100, 5, 5), rect(50, 0, 5, 5), rect(0, 0, 60, 60)},
			"{0,0,60,60}{100,100,5,5}{50,0,0,5}"},
		{{rect(0, 0, 10, 10), rect(5, 5, 10, 10)}, "{0,0,10,10}{5,5,10,10}"},
	};
	for(const row& r : rows) {
		for(const SDL_Rect& q : r.queued) {
			update_rect(q);
		}
		EXPECT_EQ(flipped(), r.out) << show(r.queued);
	}
}

TEST_F(VideoTest, MergingWorksAlongALongQueue)
{
	// Twenty small squares on a row, 30 pixels apart.
	std::vector<SDL_Rect> expected;
	for(int i = 0; i < 20; ++i) {
		update_rect(i * 30, 100, 10, 10);
		expected.push_back(rect(i * 30, 100, 10, 10));
	}
	update_rect(i_to_x(14) + 2, 102, 5, 5); // held by the fifteenth: dropped
	// It spans x from 330 to 530. Square 17 ends at 520 and is inside, square 18 starts at 540 and
	// is not.
	update_rect(i_to_x(11), 90, 200, 30);   // holds the 12th to the 18th
	expected[11] = rect(i_to_x(11), 90, 200, 30);
	for(int i = 12; i < 18; ++i) {
		// Swallowed entries are emptied in place, so the positions of the later ones do not shift.
		expected[static_cast<std::size_t>(i)].w = 0;
	}
	update_rect(i_to_x(19), 100, 10, 10); // the last one again
	EXPECT_EQ(flipped(), show(expected));
}

TEST_F(VideoTest, MoreThanEightyPercentOfTheScreenFlipsTheWholeOfIt)
{
	struct row
	{
		std::vector<SDL_Rect> queued;
		bool flip;
	};
	// The limit is 80% of 480,000 pixels, that is 384,000, and only more than that flips. The
	// third row adds up to exactly 384,000 and stays with rectangles; the last adds up to 480,000
	// although it covers just 240,800.
	const std::vector<row> rows = {
		{{rect(0, 0, 800, 480)}, false},                    // 384,000 pixels
		{{rect(0, 0, 800, 480), rect(0, 480, 1, 1)}, true}, // 384,001
		{{rect(0, 0, 400, 480), rect(400, 0, 400, 480)}, false},
		// Overlap is counted twice: two near-copies of half the screen make all of it.
		{{rect(0, 0, 800, 300), rect(0, 1, 800, 300)}, true},
	};
	for(const row& r : rows) {
		for(const SDL_Rect& q : r.queued) {
			update_rect(q);
		}
		const std::string out = flipped();
		EXPECT_EQ(out == "flip", r.flip) << show(r.queued) << " -> " << out;
	}
	// The whole-screen flip of the last row has emptied the queue too.
	EXPECT_EQ(flipped(), "nothing");
}

TEST_F(VideoTest, WholeScreenUpdateQueuesNothingUntilTheFlip)
{
	update_whole_screen();
	// The rectangle is absorbed by the pending whole-screen update. The second flip below shows
	// that this state lasts for one flip only.
	update_rect(1, 1, 2, 2);
	EXPECT_EQ(flipped(), "flip");
	update_rect(1, 1, 2, 2);
	EXPECT_EQ(flipped(), "{1,1,2,2}");
}

TEST_F(VideoTest, WindowsAreResizableAndFullScreenIsExactlyFullScreen)
{
	EXPECT_TRUE(video.mode_changed());
	// Asking clears the flag: the first answer reports the mode set in SetUp, the second has
	// nothing new to report.
	EXPECT_FALSE(video.mode_changed());
	EXPECT_EQ(video.set_mode(640, 480, 16, 0), 16);
	EXPECT_EQ(video.set_mode(640, 480, 16, SDL_FULLSCREEN), 16);
	EXPECT_TRUE(video.is_fullscreen());
	ASSERT_EQ(record.set_mode_flags.size(), 2u);
	EXPECT_EQ(record.set_mode_flags[0], static_cast<Uint32>(SDL_RESIZABLE));
	EXPECT_EQ(record.set_mode_flags[1], static_cast<Uint32>(SDL_FULLSCREEN));
	EXPECT_TRUE(video.mode_changed());

	EXPECT_EQ(video.mode_possible(640, 480, 16, 0), 16);
	EXPECT_EQ(video.mode_possible(640, 480, 16, SDL_FULLSCREEN), 16);
	EXPECT_EQ(video.mode_possible(640, 480, 64, 0), 0);
	ASSERT_GE(record.mode_ok_flags.size(), 3u);
	// Counting from the end skips any entries recorded before the three questions above; the last
	// entry belongs to the depth of 64.
	const std::size_t n = record.mode_ok_flags.size();
	EXPECT_EQ(record.mode_ok_flags[n - 3], static_cast<Uint32>(SDL_RESIZABLE));
	EXPECT_EQ(record.mode_ok_flags[n - 2], static_cast<Uint32>(SDL_FULLSCREEN));
}

// The engine asks through a plain function pointer that the shell points here.
static_assert(std::is_same<decltype(&CVideo::no_video_surface), bool (*)()>::value, "a plain function");

TEST_F(VideoTest, ModeSetHandsItsFormatToTheImages)
{
	EXPECT_EQ(video.set_mode(640, 480, 16, 0), 16);
	// This compares pointers: images use the format of the screen itself, so it has to be set anew
	// with each mode.
	EXPECT_EQ(image::pixel_format, video.get_surface()->format);
	EXPECT_EQ(video.width(), 640);
	EXPECT_EQ(video.height(), 480);
	EXPECT_EQ(video.bits_per_pixel(), 16);
	EXPECT_EQ(video.bytes_per_pixel(), 2);
	EXPECT_NE(video.red_mask(), 0u);
	EXPECT_TRUE(same_rect(video.screen_area(), rect(0, 0, 640, 480)));
	EXPECT_FALSE(CVideo::no_video_surface());
	EXPECT_FALSE(video.must_lock());
}

TEST_F(VideoTest, CopiesOfTheScreenLeaveItsCountAloneSoSdlFreesIt)
{
	SDL_Surface* screen = SDL_GetVideoSurface();
	ASSERT_EQ(video.get_surface().get(), screen);
	// SDL owns the screen surface and frees it itself. A handle that counted references here and
	// dropped one too many would free it early, so copying, constructing and assigning must all
	// leave the number as it was.
	const int count = screen->refcount;
	{
		surface a = video.get_surface();
		surface b(a);
		surface c;
		c = get_video_surface();
	}
	EXPECT_EQ(screen->refcount, count);
}

TEST_F(VideoTest, ARefusedModeKeepsTheOldOne)
{
	const surface before = video.get_surface();
	// Reading the flag clears the change left by SetUp, so the check below sees only the refused
	// attempt.
	video.mode_changed();
	update_rect(1, 1, 1, 1);
	record.refuse_modes = true;
	EXPECT_EQ(video.set_mode(1024, 768, 16, SDL_FULLSCREEN), 0);
	EXPECT_TRUE(video.mode_changed()); // the attempt counts as a change
	// The refusal comes at the question whether the mode is possible, so SDL was never asked to
	// set it and the old screen stays valid.
	EXPECT_TRUE(record.set_mode_flags.empty());
	EXPECT_FALSE(video.is_fullscreen());
	EXPECT_EQ(video.get_surface().get(), before.get());
	EXPECT_EQ(video.width(), 800);
	EXPECT_EQ(flipped(), "nothing"); // the queue was emptied all the same

	record.refuse_modes = false;
	EXPECT_EQ(video.set_mode(640, 480, 64, 0), 0); // SDL's own refusal
	EXPECT_EQ(video.width(), 800);
}

TEST_F(VideoTest, DepthZeroGivesTheDepthSdlChose)
{
	const int bpp = video.set_mode(640, 480, 0, 0);
	EXPECT_NE(bpp, 0);
	// The caller gets the real depth; 0 cannot be passed back, as it means failure.
	EXPECT_EQ(bpp, video.bits_per_pixel());
	ASSERT_FALSE(record.set_mode_bpp.empty());
	EXPECT_EQ(record.set_mode_bpp.back(), 0); // SDL was left to choose
	EXPECT_EQ(video.width(), 640);
}

TEST_F(VideoTest, AFailedModeSetLeavesNoFrameBufferAndNothingReadsIt)
{
	// Unlike a refused mode, this one passes the question and fails while being set. The old frame
	// buffer is gone by then, so sizes, masks and depth have to read as 0 with no surface behind
	// them.
	record.fail_set_mode = true;
	EXPECT_EQ(video.set_mode(1024, 768, 16, 0), 0);
	EXPECT_TRUE(video.get_surface().null());
	EXPECT_TRUE(get_video_surface().null());
	EXPECT_EQ(video.width(), 0);
	EXPECT_EQ(video.height(), 0);
	EXPECT_TRUE(same_rect(video.screen_area(), rect(0, 0, 0, 0)));
	EXPECT_EQ(video.bits_per_pixel(), 0);
	EXPECT_EQ(video.bytes_per_pixel(), 0);
	EXPECT_EQ(video.red_mask(), 0u);
	EXPECT_FALSE(video.must_lock());
	// Locking, unlocking and flipping without a surface must simply do nothing.
	video.lock();
	video.unlock();
	update_whole_screen();
	video.flip();
	EXPECT_EQ(record.flips, 0);
	record.fail_set_mode = false;
	// The failure is not final: the next mode that works brings the screen back.
	EXPECT_EQ(video.set_mode(800, 600, 32, 0), 32);
	EXPECT_EQ(video.width(), 800);
}

TEST_F(VideoTest, FakeScreenIsFinalAndFlipsNothing)
{
	video.mode_changed();
	video.make_fake();
	EXPECT_TRUE(video.faked());
	const surface fake = video.get_surface();
	ASSERT_FALSE(fake.null());
	EXPECT_EQ(fake->w, 16);
	EXPECT_EQ(fake->h, 16);
	EXPECT_EQ(fake->format->BitsPerPixel, 24);
	EXPECT_EQ(fake->format->Rmask, 0xff0000u);
	EXPECT_EQ(fake->format->Amask, 0u);
	EXPECT_EQ(image::pixel_format, fake->format);

	// Once faked, a mode set returns 0 and is not counted as a change, whereas a refused one on a
	// real screen is.
	EXPECT_EQ(video.set_mode(800, 600, 32, 0), 0);
	EXPECT_FALSE(video.mode_changed());
	EXPECT_TRUE(record.set_mode_flags.empty());
	EXPECT_EQ(video.get_surface().get(), fake.get());

	update_rect(1, 1, 2, 2);
	update_whole_screen();
	video.flip();
	EXPECT_EQ(record.flips, 0);
	EXPECT_TRUE(record.updates.empty());
}

TEST_F(VideoTest, DisplayFormatAlphaFollowsTheDisplay)
{
	surface src(SDL_CreateRGBSurface(SDL_SWSURFACE, 4, 4, 24, 0xff0000, 0x00ff00, 0x0000ff, 0));
	EXPECT_TRUE(display_format_alpha(surface()).null());
	surface shown = display_format_alpha(src);
	ASSERT_FALSE(shown.null());
	// A 24-bit source without alpha still gains an alpha channel, with 32 bits for each pixel.
	EXPECT_EQ(shown->format->BitsPerPixel, 32);
	EXPECT_NE(shown->format->Amask, 0u);
}

TEST_F(VideoTest, ClippedBlitDrawsInsideTheClipAndPutsItBack)
{
	surface screen = video.get_surface();
	SDL_FillRect(screen.get(), nullptr, 0);
	surface red(SDL_CreateRGBSurface(SDL_SWSURFACE, 20, 20, 32, 0xff0000, 0x00ff00, 0x0000ff, 0));
	SDL_FillRect(red.get(), nullptr, 0xff0000);
	// The red square covers 10 to 29 both ways and the clip starts at 15, so 15 to 29 is drawn:
	// (12, 12) lies in the square but outside the clip, and (30, 30) is just past the square.
	SDL_Rect clip = rect(15, 15, 100, 100);
	video.blit_surface(10, 10, red, nullptr, &clip);
	auto at = [&screen](int x, int y) {
		return static_cast<const Uint32*>(screen->pixels)[y * (screen->pitch / 4) + x] & 0xffffff;
	};
	EXPECT_EQ(at(12, 12), 0u);
	// The screen's own red mask is the value of full red whatever its channel order, so the test
	// does not depend on the layout.
	EXPECT_EQ(at(15, 15), screen->format->Rmask);
	EXPECT_EQ(at(29, 29), screen->format->Rmask);
	EXPECT_EQ(at(30, 30), 0u);
	SDL_Rect after;
	SDL_GetClipRect(screen.get(), &after);
	EXPECT_TRUE(same_rect(after, rect(0, 0, 800, 600)));
	EXPECT_EQ(flipped(), "nothing"); // blits queue nothing
}

TEST_F(VideoTest, UpdateLocksAreCounted)
{
	EXPECT_FALSE(video.update_locked());
	video.lock_updates(true);
	video.lock_updates(true);
	video.lock_updates(false);
	// Two locks and one unlock leave it locked, so nested users do not release each other's lock.
	EXPECT_TRUE(video.update_locked());
	video.lock_updates(false);
	EXPECT_FALSE(video.update_locked());
}

TEST(Video, NoFrameBufferOutlivesTheVideoLayer)
{
	{
		CVideo video;
		ASSERT_NE(video.set_mode(320, 200, 16, 0), 0);
		EXPECT_FALSE(get_video_surface().null());
	}
	EXPECT_TRUE(get_video_surface().null());
	EXPECT_TRUE(CVideo::no_video_surface());
	// The format belongs to the surface that has just been freed, so the pointer has to be cleared
	// or the images would read freed memory.
	EXPECT_EQ(image::pixel_format, nullptr);
	{
		CVideo video;
		video.make_fake();
	}
	EXPECT_TRUE(get_video_surface().null());
	// A second run of the layer in the same process starts clean.
	CVideo video;
	EXPECT_EQ(video.set_mode(320, 200, 16, 0), 16);
	EXPECT_EQ(video.width(), 320);
}

TEST(Video, WithoutAModeThereIsNoSurfaceAndTheQueueIsNotClipped)
{
	video_record record;
	video_backend_scope backend(record.backend());
	CVideo video;
	EXPECT_TRUE(CVideo::no_video_surface());
	EXPECT_TRUE(video.get_surface().null());
	EXPECT_EQ(video.width(), 0);
	// With no display there is no format to convert to, so even a valid surface gives null.
	EXPECT_TRUE(display_format_alpha(surface(SDL_CreateRGBSurface(SDL_SWSURFACE, 2, 2, 32, 0, 0, 0, 0))).null());
	update_rect(-5, -5, 10, 10);
	ASSERT_EQ(video.set_mode(100, 100, 16, 0), 16);
	update_rect(-5, -5, 10, 10);
	video.flip();
	ASSERT_EQ(record.updates.size(), 1u);
	EXPECT_EQ(show(record.updates[0]), "{0,0,5,5}"); // the mode set emptied the queue
}

TEST(Video, AModeThatCannotBeSetAtStartIsAnError)
{
	korvane::test::captured_log log;
	EXPECT_THROW(CVideo(640, 480, 64, 0), CVideo::error);
	EXPECT_NE(log.str().find("Could not set Video Mode\n"), std::string::npos);
	// A constructor that throws runs no destructor for its object, so SDL's video part has to be
	// shut down before the error leaves. The next line shows that a new start then works.
	EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
	CVideo video(640, 480, 16, 0);
	EXPECT_EQ(video.width(), 640);
}

TEST(ResizeMonitor, SizesOfAtLeast800x600GoToThePreferencesUnlessLocked)
{
	std::vector<std::pair<int, int>> seen;
	preferences::resolution_hook_scope hook([&seen](const std::pair<int, int>& r) { seen.push_back(r); });
	resize_monitor monitor;
	struct row
	{
		std::pair<int, int> size;
		bool applied;
	};
	// Both sides must reach the minimum, and 800 x 600 itself is accepted; one pixel less on
	// either side is ignored.
	const std::vector<row> rows = {
		{{800, 600}, true},
		{{799, 600}, false},
		{{800, 599}, false},
		{{1920, 1080}, true},
		{{0, 0}, false},
	};
	for(const row& r : rows) {
		seen.clear();
		events::pump_info info;
		info.resize_dimensions = r.size;
		monitor.process(info);
		EXPECT_EQ(seen.size(), r.applied ? 1u : 0u) << r.size.first << "x" << r.size.second;
		// The second condition keeps a failed size check above from turning into a read of an
		// empty vector.
		if(r.applied && !seen.empty()) {
			EXPECT_EQ(seen[0], r.size);
		}
	}
	seen.clear();
	{
		resize_lock outer;
		{
			// The inner lock ends before the event is processed, and the outer one must still
			// hold: locks are counted, not switched on and off.
			resize_lock inner;
		}
		events::pump_info info;
		info.resize_dimensions = {1024, 768};
		monitor.process(info);
	}
	EXPECT_TRUE(seen.empty());
	events::pump_info info;
	info.resize_dimensions = {1024, 768};
	monitor.process(info);
	EXPECT_EQ(seen.size(), 1u);
}

TEST(ResizeMonitor, TheDefaultHookDoesNothingAndScopesRestore)
{
	int calls = 0;
	{
		preferences::resolution_hook_scope hook([&calls](const std::pair<int, int>&) { ++calls; });
		{
			// An empty hook hides the counting one for this block, and the event in it goes
			// nowhere. When the scope ends the counting hook is back, so only the second event
			// adds to calls.
			preferences::resolution_hook_scope none(nullptr);
			resize_monitor monitor;
			events::pump_info info;
			info.resize_dimensions = {1024, 768};
			monitor.process(info);
		}
		resize_monitor monitor;
		events::pump_info info;
		info.resize_dimensions = {1024, 768};
		monitor.process(info);
	}
	EXPECT_EQ(calls, 1);
}

} // namespace

namespace {

/** The help line needs fonts as well as a screen. */
class HelpLineTest : public testing::Test
{
protected:
	void SetUp() override
	{
		ASSERT_TRUE(text.loaded);
		ASSERT_NE(video.set_mode(800, 600, 32, 0), 0);
		drain_events();
	}
	// The help line's label is removed while the video layer and the label context still exist;
	// the members are destroyed after this.
	void TearDown() override { video.clear_all_help_strings(); }

	korvane::test::text_env text;
	CVideo video;
	font::floating_label_context labels;
};

TEST_F(HelpLineTest, the_help_line_stands_on_the_bottom_edge_and_shrinks_to_fit)
{
	const int handle = video.set_help_string("Recruit a unit");
	const font::floating_label* label = font::find_floating_label(handle);
	ASSERT_NE(label, nullptr);
	EXPECT_EQ(label->font_size, 18);
	EXPECT_EQ(label->border, 5);
	EXPECT_EQ(label->box_alpha, 0x77);
	EXPECT_EQ(label->alignment, font::centre_aligned);
	const SDL_Rect r = font::get_floating_label_rect(handle);
	// The border of 5 is added above and below the text, which makes 10. The label's top is then
	// placed at 600 less that height, so the box ends exactly on the screen's edge.
	EXPECT_EQ(r.h, font::line_size("Recruit a unit", 18).h + 10);
	EXPECT_DOUBLE_EQ(label->x, 400);
	EXPECT_DOUBLE_EQ(label->y, 600 - r.h);

	// A text that fits only smaller is shown at the largest size that fits.
	std::string longer;
	// Measuring in the loop makes the text just too wide at size 18 whatever font is loaded.
	while(font::line_width(longer, 18) <= 800) {
		longer += "Quite a long help text. ";
	}
	const int shrunk = video.set_help_string(longer);
	// Setting a new text removes the label of the one before, so its handle finds nothing.
	EXPECT_EQ(font::find_floating_label(handle), nullptr);
	const int size = font::find_floating_label(shrunk)->font_size;
	EXPECT_LT(size, 18);
	EXPECT_LE(font::line_width(longer, size), 800);
	// One size larger would not fit, which proves that the largest fitting size was taken and not
	// just some smaller one.
	EXPECT_GT(font::line_width(longer, size + 1), 800);

	// One too wide even at the smallest size is shown at that size, not at 0.
	const int tiny = video.set_help_string(std::string(3000, 'W'));
	EXPECT_EQ(font::find_floating_label(tiny)->font_size, font::min_font_size);
}

TEST_F(HelpLineTest, a_stale_handle_leaves_the_current_help_line)
{
	const int first = video.set_help_string("first");
	const int second = video.set_help_string("second");
	// The first handle was replaced by the second, so clearing it must not touch the line now
	// shown.
	video.clear_help_string(first);
	EXPECT_NE(font::find_floating_label(second), nullptr);
	video.clear_help_string(second);
	EXPECT_EQ(font::find_floating_label(second), nullptr);
	const int third = video.set_help_string("third");
	video.clear_all_help_strings();
	EXPECT_EQ(font::find_floating_label(third), nullptr);
}

} // namespace
