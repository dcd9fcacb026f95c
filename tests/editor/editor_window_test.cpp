// The editor's window on a real X server: the whole program, from its entry,
// with a new map, the mouse over it, saved as a picture for a person to look at.

#include "editor/editor_main.hpp"

#include "base/log.hpp"
#include "media/events.hpp"
#include "media/key.hpp"
#include "media/video.hpp"
#include "support/display_screen.hpp"
#include "support/preferences_sandbox.hpp"
#include "support/screenshot.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

TEST(XvfbEditor, new_map_window)
{
	if(std::string(std::getenv("SDL_VIDEODRIVER") != nullptr ? std::getenv("SDL_VIDEODRIVER") : "") != "x11") {
		GTEST_SKIP() << "runs on a virtual X server (label screen_tests)";
	}
	korvane::test::prefs_sandbox prefs;
	input::state_scope input;
	input.set_mouse(300, 300);
	korvane::test::test_clock clock;
	int passes = 0;
	std::string saved;
	clock.on_delay = [&] {
		if(++passes == 40) {
			saved = korvane::test::save_screenshot(get_video_surface());
			SDL_Event quit{};
			quit.type = SDL_QUIT;
			SDL_PushEvent(&quit);
		}
	};
	lg::clock_scope clock_scope(clock.make());
	std::vector<std::string> args{"korvane_editor", "--datadir", KORVANE_SOURCE_DIR, "-r", "1024x768", "-w"};
	std::vector<char*> argv;
	for(std::string& a : args) {
		argv.push_back(a.data());
	}
	argv.push_back(nullptr);
	EXPECT_EQ(editor_entry(static_cast<int>(args.size()), argv.data()), 0);
	EXPECT_FALSE(saved.empty());
}

} // namespace
