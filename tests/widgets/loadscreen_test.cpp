/*
 * Checks the loading screen: the pixels of its bar, the text line, the logo and the counters that
 * move the bar while data is loaded. Some tests build a screen directly; others use a manager,
 * which publishes it as the process-wide screen that the increment functions advance. Tests
 * compare single pixels with coordinates computed for a 1024x768 mode, so another mode would
 * invalidate them. Messages on stderr are captured, and a test must end its capture before the
 * next one begins, because the test library allows one at a time.
 */
#include "widgets/loadscreen.hpp"

#include "serialization/loading_hooks.hpp"
#include "support/screenshot.hpp"
#include "support/test_support.hpp"
#include "widget_support.hpp"

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

namespace {

using korvane::test::widget_screen;

// Bar colours in the form at() returns, so pixels can be compared with them directly.
constexpr Uint32 frame = 0xBCB088, filled = 0x153550, empty = 0x151618;

/** A black 1024x768 screen; "misc/none.png" names no picture, so the bar stays at the middle. */
class loadscreen_test : public widget_screen
{
protected:
	void SetUp() override
	{
		widget_screen::SetUp();
		ASSERT_NE(video.set_mode(1024, 768, 32, 0), 0);
	}
	void TearDown() override
	{
		// A manager that outlived its test would keep its screen, and the next test's manager
		// would then not open one of its own.
		ASSERT_EQ(loadscreen::global_loadscreen, nullptr);
		widget_screen::TearDown();
	}
};

// D 4, UH 764, BH 47, BW 510, BX 255, BY 358 on 1024x768.
TEST_F(loadscreen_test, the_bar_at_forty_percent_is_framed_filled_and_empty_where_computed)
{
	testing::internal::CaptureStderr();
	loadscreen screen(video, 0, "misc/none.png");
	screen.clear_screen(false);
	screen.set_progress(40);
	// Left frame, the one-pixel gap, 204 filled columns, 306 empty ones, gap, right frame.
	EXPECT_EQ(at(255, 380), frame);
	EXPECT_EQ(at(256, 380), 0u);
	// The inside is 510 columns wide and starts at 257. Forty percent is 204 columns, so 460 is
	// the last filled one and 461 the first empty one. The rows run from 360 to 406.
	EXPECT_EQ(at(257, 360), filled);
	EXPECT_EQ(at(257 + 203, 406), filled);
	EXPECT_EQ(at(257 + 204, 360), empty);
	EXPECT_EQ(at(257 + 509, 406), empty);
	EXPECT_EQ(at(767, 380), 0u);
	EXPECT_EQ(at(768, 380), frame);
	// Top and bottom frame rows, and nothing past them.
	EXPECT_EQ(at(300, 358), frame);
	EXPECT_EQ(at(300, 359), 0u);
	EXPECT_EQ(at(300, 407), 0u);
	EXPECT_EQ(at(300, 408), frame);
	EXPECT_EQ(at(300, 409), 0u);
	EXPECT_EQ(at(255, 357), 0u);
	const std::string err = testing::internal::GetCapturedStderr();
	EXPECT_NE(err.find("loadscreen: Failed to load the logo: misc/none.png\n"), std::string::npos) << err;
}

TEST_F(loadscreen_test, a_pipe_in_the_logo_s_place_is_refused_at_once_and_the_screen_goes_on)
{
	korvane::test::temp_dir dir;
	std::filesystem::create_directories(dir.path() + "/images/misc");
	const std::string pipe = dir.path() + "/images/misc/pipe.png";
	// Opening a pipe for reading normally blocks until a writer appears, so a loader that did not
	// check the file type first would hang here.
	ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
	testing::internal::CaptureStderr();
	{
		loadscreen screen(video, 0, pipe);
		EXPECT_FALSE(screen.has_logo());
		screen.set_progress(40);
	}
	const std::string err = testing::internal::GetCapturedStderr();
	EXPECT_NE(err.find("The file '" + pipe + "' is not a regular file\n"), std::string::npos) << err;
	EXPECT_EQ(err.find("Failed to load the logo"), std::string::npos) << err;
}

TEST_F(loadscreen_test, percentages_are_clamped_to_the_bar)
{
	struct row
	{
		int asked, stored;
		Uint32 first_column, last_column;
	};
	// Columns 257 and 760: 99 % fills 504 of the 510.
	const row rows[] = {{-5, 0, empty, empty}, {0, 0, empty, empty}, {100, 100, filled, filled},
		{150, 100, filled, filled}, {99, 99, filled, filled}, {98, 98, filled, empty}};
	testing::internal::CaptureStderr();
	loadscreen screen(video, 0, "misc/none.png");
	for(const row& r : rows) {
		SCOPED_TRACE(r.asked);
		screen.set_progress(r.asked);
		EXPECT_EQ(screen.percentage(), r.stored);
		EXPECT_EQ(at(257, 380), r.first_column);
		EXPECT_EQ(at(760, 380), r.last_column);
	}
	// Starts from the 98 left by the last row; the sum of -202 is clamped to 0.
	screen.increment_progress(-300);
	EXPECT_EQ(screen.percentage(), 0);
	testing::internal::GetCapturedStderr();
}

/** Records the rectangles each flip pushes to the screen. */
struct pushed_rects
{
	std::vector<SDL_Rect> rects;
	video_backend backend()
	{
		video_backend b;
		// The callback keeps a pointer to this object, so the object must stay in place and
		// outlive the backend scope; the test declares it first for that reason.
		b.update_rects = [this](SDL_Surface*, int n, SDL_Rect* r) { rects.insert(rects.end(), r, r + n); };
		return b;
	}
	// True if a single pushed rectangle contains the wanted one; several that cover it together do
	// not count.
	bool covers(const SDL_Rect& want) const
	{
		for(const SDL_Rect& r : rects) {
			if(r.x <= want.x && r.y <= want.y && r.x + r.w >= want.x + want.w && r.y + r.h >= want.y + want.h) {
				return true;
			}
		}
		return false;
	}
};

TEST_F(loadscreen_test, text_is_drawn_only_with_commit_and_every_line_reaches_the_screen)
{
	testing::internal::CaptureStderr();
	pushed_rects pushed;
	video_backend_scope backend(pushed.backend());
	loadscreen screen(video, 0, "misc/none.png");
	screen.clear_screen(false);
	// Flushes what clear_screen() left to push and forgets it, so that the rectangles recorded
	// later come from the text alone.
	video.flip();
	pushed.rects.clear();

	// Without commit the text is not drawn: its area stays empty and a pixel below the bar stays
	// black.
	screen.set_progress(10, "Reading the maps.", false);
	EXPECT_EQ(screen.text_area().w, 0);
	EXPECT_EQ(at(512, 430), 0u);

	screen.set_progress(10, "Reading the maps.", true);
	const SDL_Rect first = screen.text_area();
	ASSERT_GT(first.w, 0);
	// The bottom frame row is 408, so the text has to start below the bar.
	EXPECT_GT(first.y, 408);
	bool lit = false;
	for(int x = first.x; x < first.x + first.w && !lit; ++x) {
		for(int y = first.y; y < first.y + first.h && !lit; ++y) {
			lit = at(x, y) != 0;
		}
	}
	EXPECT_TRUE(lit);
	video.flip();
	// The first line: the old area is empty, the new one must still be pushed.
	EXPECT_TRUE(pushed.covers(first));

	// A shorter line replaces it: the longer old one is blacked out and pushed too.
	pushed.rects.clear();
	screen.set_progress(10, "Done.", true);
	const SDL_Rect second = screen.text_area();
	EXPECT_LT(second.w, first.w);
	// A point just inside the old area's left edge must be black again, otherwise remains of the
	// longer line would show beside the new one.
	EXPECT_EQ(at(first.x + 1, first.y + first.h / 2), 0u);
	video.flip();
	EXPECT_TRUE(pushed.covers(first));
	EXPECT_TRUE(pushed.covers(second));
	testing::internal::GetCapturedStderr();
}

TEST_F(loadscreen_test, each_counter_shows_its_text_first_then_moves_the_bar_by_its_share)
{
	struct row
	{
		void (*step)();
		// A pointer to the getter lets one loop check all four counters.
		int (loadscreen::*counter)() const;
		int expected, share;
	};
	const row rows[] = {
		{&increment_filesystem_progress, &loadscreen::filesystem_counter, 112, 20},
		{&increment_binary_kvl_progress, &loadscreen::binary_kvl_counter, 9561, 20},
		{&increment_set_config_progress, &loadscreen::set_config_counter, 306, 30},
		{&increment_parser_progress, &loadscreen::parser_counter, 50448, 20},
	};
	testing::internal::CaptureStderr();
	for(const row& r : rows) {
		SCOPED_TRACE(r.expected);
		// A new manager for each row gives a screen whose counters start at zero.
		loadscreen_manager manager(video);
		loadscreen& screen = *loadscreen::global_loadscreen;
		screen.set_progress(50, "", false);
		r.step();
		EXPECT_EQ((screen.*r.counter)(), 1);
		// One step is worth less than a point, for example 1 * 20 / 112 = 0 in integers, so the
		// text appears while the bar stays at 50.
		EXPECT_EQ(screen.percentage(), 50);
		EXPECT_GT(screen.text_area().w, 0);
		for(int i = 1; i < r.expected; ++i) {
			r.step();
		}
		EXPECT_EQ(screen.percentage(), 50 + r.share);
		// Past the expected count the bar goes on to 100 and stops there.
		for(int i = 0; i < r.expected * 3; ++i) {
			r.step();
		}
		EXPECT_EQ(screen.percentage(), 100);
	}
	testing::internal::GetCapturedStderr();
}

TEST_F(loadscreen_test, set_config_moves_one_point_about_every_ten_steps)
{
	testing::internal::CaptureStderr();
	std::vector<int> seen;
	{
		loadscreen_manager manager(video);
		for(int i = 0; i < 31; ++i) {
			increment_set_config_progress();
			seen.push_back(loadscreen::global_loadscreen->percentage());
		}
	}
	// Index 9 is the state after ten steps: 10 * 30 / 306 is still 0 in integer arithmetic.
	EXPECT_EQ(seen[9], 0);
	EXPECT_EQ(seen[10], 1); // 11 * 30 / 306
	EXPECT_EQ(seen[20], 2); // 21 * 30 / 306
	EXPECT_EQ(seen[30], 3); // 31 * 30 / 306
	testing::internal::GetCapturedStderr();
}

TEST_F(loadscreen_test, without_a_screen_or_off_its_thread_the_counters_do_nothing)
{
	// No screen at all: the hooks are not even installed.
	increment_parser_progress();
	increment_set_config_progress();
	testing::internal::CaptureStderr();
	{
		// A screen that is not the process-wide one is not advanced either.
		loadscreen lone(video, 0, "misc/none.png");
		increment_parser_progress();
		EXPECT_EQ(lone.parser_counter(), 0);
	}
	{
		loadscreen_manager manager(video);
		loadscreen& screen = *loadscreen::global_loadscreen;
		std::thread worker([] {
			for(int i = 0; i < 1000; ++i) {
				increment_binary_kvl_progress();
			}
		});
		// Joining first makes sure the worker's 1000 calls are over before the counter is read, so
		// 0 means they were ignored and not that they are still to come.
		worker.join();
		EXPECT_EQ(screen.binary_kvl_counter(), 0);
		// The same call from the screen's own thread does count, which shows that the hook was
		// installed all along.
		increment_binary_kvl_progress();
		EXPECT_EQ(screen.binary_kvl_counter(), 1);
	}
	testing::internal::GetCapturedStderr();
}

TEST_F(loadscreen_test, a_logo_bigger_than_the_screen_is_reported_once_and_never_drawn)
{
	testing::internal::CaptureStderr();
	{
		loadscreen screen(video, 0, "misc/logo-oversized.png");
		ASSERT_TRUE(screen.has_logo());
		screen.clear_screen(false);
		screen.set_progress(20);
		screen.set_progress(30);
		// A logo that is too big still counts as dealt with, so the second set_progress() does not
		// report it again. The bar keeps its middle position, and the corner stays black.
		EXPECT_TRUE(screen.logo_drawn());
		EXPECT_EQ(screen.bar_offset(), 0);
		EXPECT_EQ(at(10, 10), 0u);
		EXPECT_EQ(at(255, 380), frame);
	}
	const std::string err = testing::internal::GetCapturedStderr();
	const std::string line = "loadscreen: Logo image is too big.\n";
	const std::size_t first = err.find(line);
	ASSERT_NE(first, std::string::npos) << err;
	// The search resumes one character after the first match, so a second copy of the message
	// would be found.
	EXPECT_EQ(err.find(line, first + 1), std::string::npos) << err;
}

TEST_F(loadscreen_test, the_manager_opens_one_screen_and_its_end_writes_the_counters)
{
	testing::internal::CaptureStderr();
	{
		loadscreen_manager outer(video);
		EXPECT_TRUE(outer.owns());
		loadscreen* screen = loadscreen::global_loadscreen;
		ASSERT_NE(screen, nullptr);
		// The placeholder logo is drawn above the bar, which moves down to make room.
		screen->set_progress(10);
		EXPECT_TRUE(screen->has_logo());
		// Integer division gives 83 pixels; 47 is the height of the bar's inside.
		EXPECT_EQ(screen->bar_offset(), (120 + 47) / 2);
		{
			loadscreen_manager inner(video);
			// A nested manager finds a screen already open and takes no ownership, so its end must
			// leave the outer screen in place.
			EXPECT_FALSE(inner.owns());
		}
		EXPECT_EQ(loadscreen::global_loadscreen, screen);
		for(int i = 0; i < 3; ++i) {
			increment_filesystem_progress();
		}
		increment_parser_progress();
	}
	// The counters are written when the owning manager ends, so the captured text is read after
	// the block has closed.
	EXPECT_EQ(loadscreen::global_loadscreen, nullptr);
	const std::string err = testing::internal::GetCapturedStderr();
	EXPECT_NE(err.find("loadscreen: filesystem counter = 3\n"
					   "loadscreen: binarykvl counter = 0\n"
					   "loadscreen: setconfig counter = 0\n"
					   "loadscreen: parser counter = 1\n"),
		std::string::npos)
		<< err;
}

using XvfbLoadscreen = korvane::test::on_x11_only<loadscreen_test>;

TEST_F(XvfbLoadscreen, the_screen_at_sixty_percent_with_logo_and_text)
{
	testing::internal::CaptureStderr();
	{
		loadscreen_manager manager(video);
		loadscreen& screen = *loadscreen::global_loadscreen;
		screen.set_progress(60, "Reading unit files.");
		video.flip();
		// Sixty percent of 510 is 306 columns, so offset 305 is the last filled one and 306 the
		// first empty one. The row is shifted by bar_offset() because the logo moves the bar down.
		EXPECT_EQ(at(257 + 305, 360 + screen.bar_offset()), filled);
		EXPECT_EQ(at(257 + 306, 360 + screen.bar_offset()), empty);
		EXPECT_FALSE(korvane::test::save_screenshot(video.get_surface()).empty());
	}
	testing::internal::GetCapturedStderr();
}

} // namespace
