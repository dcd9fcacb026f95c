// Real window events: these run on SDL's x11 driver under a virtual X server
// (the screen_tests label) and skip themselves elsewhere.

#include "media/cursor.hpp"
#include "media/events.hpp"
#include "media/video.hpp"
#include "media_support.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#ifdef KORVANE_HAVE_X11
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#endif

namespace {

// Opens a real SDL window on an X server and checks that resizes, input focus changes and drawing
// work through the media code. The fixture makes the window, an event context, a recording handler
// and a resize monitor; the resize and focus tests then act on the window through Xlib and pump
// events until the handler has recorded the result or time runs out. The fixture runs only with
// SDL_VIDEODRIVER set to exactly "x11" and DISPLAY set, and skips otherwise. Without
// KORVANE_HAVE_X11 a single skipped test stands in.
bool on_x11()
{
	const char* driver = std::getenv("SDL_VIDEODRIVER");
	return driver != nullptr && std::string(driver) == "x11" && std::getenv("DISPLAY") != nullptr;
}

#ifdef KORVANE_HAVE_X11

/** Counts the window's resize events and keeps its activations. */
class window_events : public events::handler
{
public:
	void handle_event(const SDL_Event& e) override
	{
		if(e.type == SDL_VIDEORESIZE) {
			resizes.emplace_back(e.resize.w, e.resize.h);
		} else if(e.type == SDL_ACTIVEEVENT) {
			gains.push_back(e.active.gain);
		}
	}
	std::vector<std::pair<int, int>> resizes;
	std::vector<int> gains;
};

/** A resizable 1024x768 window on the X server, the resize monitor and a recording preferences hook. */
class XvfbWindow : public testing::Test
{
protected:
	// A skip returns from here with the pointers still null, and TearDown runs all the same;
	// resetting a null unique_ptr does nothing.
	void SetUp() override
	{
		if(!on_x11()) {
			GTEST_SKIP() << "needs SDL's x11 driver and an X server: run `ctest -L screen_tests`";
		}
		video = std::make_unique<CVideo>();
		ASSERT_NE(video->set_mode(1024, 768, 0, 0), 0);
		SDL_VERSION(&wm.version);
		ASSERT_EQ(SDL_GetWMInfo(&wm), 1);
		level = std::make_unique<events::event_context>();
		seen_events = std::make_unique<window_events>();
		monitor = std::make_unique<resize_monitor>();
		pump_until([] { return false; }, 200); // let the window settle
		// The pump above runs its full 200 ms because its condition never holds. Sizes reported
		// while the window opened are dropped here, so they don't count as a test's own resizes.
		seen_events->resizes.clear();
	}

	void TearDown() override
	{
		monitor.reset();
		seen_events.reset();
		level.reset();
		video.reset();
	}

	/** Pumps until @a done or until @a ms have passed; the X server answers in its own time. */
	bool pump_until(const std::function<bool()>& done, Uint32 ms = 3000)
	{
		const Uint32 end = SDL_GetTicks() + ms;
		while(SDL_GetTicks() < end) {
			events::pump();
			if(done()) {
				return true;
			}
			SDL_Delay(5);
		}
		return done();
	}

	void resize_window(int w, int h)
	{
		// SDL shares this display connection, so Xlib calls go between its lock and unlock. XSync
		// flushes the request, and False leaves the queued events for SDL to read.
		wm.info.x11.lock_func();
		XResizeWindow(wm.info.x11.display, wm.info.x11.wmwindow, static_cast<unsigned>(w), static_cast<unsigned>(h));
		XSync(wm.info.x11.display, False);
		wm.info.x11.unlock_func();
	}

	/** Resizes the window and waits until its resize event has gone through the pump. */
	void resize_and_wait(int w, int h)
	{
		// Taken before the request, so an earlier resize cannot satisfy the wait.
		const std::size_t before = seen_events->resizes.size();
		resize_window(w, h);
		ASSERT_TRUE(pump_until([&] { return seen_events->resizes.size() > before; }))
			<< "no resize event for " << w << "x" << h;
		EXPECT_EQ(seen_events->resizes.back(), std::make_pair(w, h));
	}

	std::vector<std::pair<int, int>> stored;
	preferences::resolution_hook_scope hook{[this](const std::pair<int, int>& r) { stored.push_back(r); }};
	std::unique_ptr<CVideo> video;
	SDL_SysWMinfo wm{};
	std::unique_ptr<events::event_context> level;
	std::unique_ptr<window_events> seen_events;
	std::unique_ptr<resize_monitor> monitor;
};

TEST_F(XvfbWindow, ResizesOfAtLeast800x600ReachTheResolutionSetterUnlessLocked)
{
	// 799x600 and 800x599 each miss one minimum by a single pixel; 800x600 meets both exactly.
	resize_and_wait(799, 600);
	EXPECT_TRUE(stored.empty());
	resize_and_wait(800, 599);
	EXPECT_TRUE(stored.empty());

	resize_and_wait(800, 600);
	EXPECT_EQ(stored, (std::vector<std::pair<int, int>>{{800, 600}}));

	{
		resize_lock lock;
		// The wait still succeeds under the lock, because the handler records the event; only the
		// setter must stay uncalled, leaving one stored size.
		resize_and_wait(900, 700);
	}
	EXPECT_EQ(stored.size(), 1u);

	resize_and_wait(1000, 700);
	EXPECT_EQ(stored.back(), std::make_pair(1000, 700));
}

TEST_F(XvfbWindow, InputFocusReachesTheCursor)
{
	Display* d = wm.info.x11.display;
	auto focus = [&](Window w) {
		wm.info.x11.lock_func();
		XSetInputFocus(d, w, RevertToNone, CurrentTime);
		XSync(d, False);
		wm.info.x11.unlock_func();
	};
	focus(wm.info.x11.window);
	ASSERT_TRUE(pump_until([&] { return !seen_events->gains.empty() && seen_events->gains.back() == 1; }));
	EXPECT_TRUE(cursor::has_focus());

	focus(None);
	ASSERT_TRUE(pump_until([&] { return !seen_events->gains.empty() && seen_events->gains.back() == 0; }));
	EXPECT_FALSE(cursor::has_focus());

	focus(wm.info.x11.window);
	// The last recorded gain is 0 here, so only a new activation ends the wait, and the vector
	// cannot be empty.
	ASSERT_TRUE(pump_until([&] { return seen_events->gains.back() == 1; }));
	EXPECT_TRUE(cursor::has_focus());
}

TEST_F(XvfbWindow, TheWindowIsDrawnThroughTheUpdateQueue)
{
	surface screen = video->get_surface();
	ASSERT_FALSE(screen.null());
	SDL_FillRect(screen.get(), nullptr, SDL_MapRGB(screen->format, 0, 0, 64));
	SDL_Rect box = korvane::test::rect(100, 100, 200, 150);
	SDL_FillRect(screen.get(), &box, SDL_MapRGB(screen->format, 200, 40, 40));
	update_whole_screen();
	video->flip();
	update_rect(box);
	video->flip();
	EXPECT_FALSE(CVideo::no_video_surface());
	EXPECT_EQ(video->width(), 1024);
	if(const char* dir = std::getenv("KORVANE_SCREENSHOT_DIR")) {
		SDL_SaveBMP(screen.get(), (std::string(dir) + "/xvfb_window.bmp").c_str());
	}
}

#else

TEST(XvfbWindow, Skipped)
{
	GTEST_SKIP() << "built without the X11 headers: the window tests need them";
}

#endif

} // namespace
