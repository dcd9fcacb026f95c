// The game controller's members in their order, watched through the marks
// between them: built in order, a failure taking down what was built before
// it, and shut down so that the preferences are written after the upload log
// went and before fonts and video close, and detached threads are waited for
// last.

#include "shell/game_controller.hpp"

#include "base/game_config.hpp"
#include "network/thread.hpp"
#include "preferences/preferences.hpp"
#include "support/game_controller_access.hpp"
#include "support/preferences_sandbox.hpp"
#include "support/scopes.hpp"
#include "support/test_support.hpp"

#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_ttf.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace {

using korvane::test::controller_with_args;
using korvane::test::prefs_sandbox;

/** A detached thread that ends once released (or after a bound, marked as not released). */
struct waiting_thread
{
	std::mutex mutex;
	std::condition_variable cv;
	bool released = false;
	std::atomic<bool> ended{false};
	std::atomic<bool> ended_released{false};

	static int run(void* data)
	{
		auto* self = static_cast<waiting_thread*>(data);
		std::unique_lock<std::mutex> lock(self->mutex);
		const bool ok = self->cv.wait_for(lock, std::chrono::seconds(5), [self] { return self->released; });
		self->ended_released = ok;
		self->ended = true;
		return 0;
	}
	void release()
	{
		{
			const std::lock_guard<std::mutex> lock(mutex);
			released = true;
		}
		cv.notify_all();
	}
};

class member_order_test : public ::testing::Test
{
protected:
	member_order_test()
	{
		::setenv("SDL_VIDEODRIVER", "dummy", 1);
		::setenv("SDL_AUDIODRIVER", "none", 1);
	}
	~member_order_test() override
	{
		member_mark::set_trace(std::move(previous_));
		::setenv("SDL_VIDEODRIVER", "dummy", 1);
	}

	/** Records every mark's event, followed by what @a state says at that moment. Once per test. */
	void record(std::function<std::string(const std::string& event)> state)
	{
		previous_ = member_mark::set_trace(
			[this, state](const std::string& event) { events.push_back(state ? event + " " + state(event) : event); });
	}

	prefs_sandbox box;
	korvane::test::data_dir_scope data_dir{""};
	korvane::test::captured_log log_lines;
	std::vector<std::string> events;

private:
	member_mark::trace_function previous_;
};

TEST_F(member_order_test, shut_down_writes_preferences_between_upload_log_and_fonts)
{
	waiting_thread waiter;
	const auto state = [&]() -> std::string {
		const std::string file = box.file();
		const bool written =
			std::filesystem::exists(file) && korvane::test::slurp(file).find("this run") != std::string::npos;
		return std::string("prefs=") + (written ? "written" : "unwritten") + " fonts=" + (TTF_WasInit() ? "up" : "down")
			   + " video=" + (SDL_WasInit(SDL_INIT_VIDEO) != 0 ? "up" : "down")
			   + " thread=" + (waiter.ended ? (waiter.ended_released ? "ended" : "timed out") : "waiting");
	};
	record([&](const std::string& event) {
		// Released once video is down: the thread manager, gone last, must still wait for it.
		const std::string now = state();
		if(event == "-video") {
			waiter.release();
		}
		return now;
	});
	{
		controller_with_args gc({});
		threading::thread t(&waiting_thread::run, &waiter);
		t.detach();
		preferences::set("order_probe", "this run");
	}
	const std::vector<std::string> expected = {
		"+threads prefs=unwritten fonts=down video=down thread=waiting",
		"+video prefs=unwritten fonts=down video=down thread=waiting",
		"+fonts prefs=unwritten fonts=down video=up thread=waiting",
		"+preferences prefs=unwritten fonts=up video=up thread=waiting",
		"+upload log prefs=unwritten fonts=up video=up thread=waiting",
		"-upload log prefs=unwritten fonts=up video=up thread=waiting",
		"-preferences prefs=written fonts=up video=up thread=waiting",
		"-fonts prefs=written fonts=down video=up thread=waiting",
		"-video prefs=written fonts=down video=down thread=waiting",
		"-threads prefs=written fonts=down video=down thread=ended",
	};
	EXPECT_EQ(events, expected);
}

TEST_F(member_order_test, a_failure_takes_down_what_was_built_before_it)
{
	const struct
	{
		const char* video_driver;
		std::vector<std::string> args;
		std::vector<std::string> events;
	} cases[] = {
		// No video: the thread manager alone was built.
		{"no_such_driver", {}, {"+threads", "+video", "-video", "-threads"}},
		// The second pass fails after every member was built.
		{"dummy", {"--no-such-option"},
			{"+threads", "+video", "+fonts", "+preferences", "+upload log", "-upload log", "-preferences", "-fonts",
				"-video", "-threads"}},
	};
	record(nullptr);
	for(const auto& c : cases) {
		SCOPED_TRACE(c.video_driver);
		::setenv("SDL_VIDEODRIVER", c.video_driver, 1);
		events.clear();
		const korvane::test::cerr_capture err;
		bool threw = false;
		try {
			controller_with_args gc(c.args);
		} catch(const CVideo::error&) {
			threw = true;
		} catch(const command_line_error&) {
			threw = true;
		}
		EXPECT_TRUE(threw);
		EXPECT_EQ(events, c.events);
		EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
		EXPECT_EQ(TTF_WasInit(), 0);
	}
}

} // namespace
