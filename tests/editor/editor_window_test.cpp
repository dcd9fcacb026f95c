// The editor's window on a real X server: the whole program, from its entry,
// with a new map, the mouse over it, saved as a picture for a person to look at;
// a smaller new map made over it; the editor in German.

#include "editor/editor_main.hpp"

#include "base/language.hpp"
#include "base/log.hpp"
#include "base/preferences_locale.hpp"
#include "editor/editor_dialogs.hpp"
#include "editor/map_manip.hpp"
#include "map/terrain_translation.hpp"
#include "media/events.hpp"
#include "media/key.hpp"
#include "media/video.hpp"
#include "support/display_screen.hpp"
#include "support/game_language.hpp"
#include "support/preferences_sandbox.hpp"
#include "support/screenshot.hpp"

#include <gtest/gtest.h>
#include <libintl.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

bool on_x11()
{
	return std::string(std::getenv("SDL_VIDEODRIVER") != nullptr ? std::getenv("SDL_VIDEODRIVER") : "") == "x11";
}

/** Ctrl and a letter @a key, as the X server sends them: the control character with the key. */
void push_ctrl_key(SDLKey key)
{
	for(const Uint8 type : {Uint8(SDL_KEYDOWN), Uint8(SDL_KEYUP)}) {
		SDL_Event e{};
		e.type = type;
		e.key.keysym.sym = key;
		e.key.keysym.mod = KMOD_LCTRL;
		e.key.keysym.unicode = static_cast<Uint16>(key - SDLK_a + 1);
		SDL_PushEvent(&e);
	}
}

/**
 * Runs the editor at 1024x768 with the mouse at (300, 300), calling @a at_pass
 * with each pass of its loop until it returns true; then it quits. Its code.
 */
int run_editor_window(const std::function<bool(int pass)>& at_pass)
{
	input::state_scope input;
	input.set_mouse(300, 300);
	korvane::test::test_clock clock;
	int passes = 0;
	bool done = false;
	clock.on_delay = [&] {
		if(!done && at_pass(++passes)) {
			done = true;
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
	return editor_entry(static_cast<int>(args.size()), argv.data());
}

Uint32 rgb_at(int x, int y)
{
	const surface s = get_video_surface();
	Uint8 r, g, b;
	SDL_GetRGB(korvane::test::pixel32(s.get(), x, y), s->format, &r, &g, &b);
	return (Uint32(r) << 16) | (Uint32(g) << 8) | b;
}

TEST(XvfbEditor, new_map_window)
{
	if(!on_x11()) {
		GTEST_SKIP() << "runs on a virtual X server (label screen_tests)";
	}
	korvane::test::prefs_sandbox prefs;
	std::string saved;
	EXPECT_EQ(run_editor_window([&](int pass) {
		if(pass < 40) {
			return false;
		}
		saved = korvane::test::save_screenshot(get_video_surface());
		return true;
	}),
		0);
	EXPECT_FALSE(saved.empty());
}

TEST(XvfbEditor, a_smaller_new_map_leaves_nothing_of_the_old_one)
{
	if(!on_x11()) {
		GTEST_SKIP() << "runs on a virtual X server (label screen_tests)";
	}
	korvane::test::prefs_sandbox prefs;
	map_editor::dialog_answers_scope answers(nullptr, nullptr);
	answers.new_map = [] { return map_editor::make_filled_map_text(8, 6, t_translation::SHALLOW_WATER_CODE); };
	answers.question = [](const std::string&) { return 1; };
	std::string saved;
	Uint32 grass = 0;
	int old_pixels = -1;
	// The right of the map area, beyond the new map and its border.
	const auto count_grass = [&grass] {
		int n = 0;
		for(int y = 40; y < 760; y += 2) {
			for(int x = 760; x < 880; x += 2) {
				n += rgb_at(x, y) == grass ? 1 : 0;
			}
		}
		return n;
	};
	EXPECT_EQ(run_editor_window([&](int pass) {
		if(pass == 30) {
			// The grass of the 22x22 start map covers the whole map area.
			grass = rgb_at(800, 300);
			EXPECT_GT(count_grass(), 1000);
			push_ctrl_key(SDLK_n);
		}
		if(pass < 90) {
			return false;
		}
		old_pixels = count_grass();
		saved = korvane::test::save_screenshot(get_video_surface(), "editor_smaller_new_map");
		return true;
	}),
		0);
	EXPECT_FALSE(saved.empty());
	EXPECT_EQ(old_pixels, 0) << "the old map's pixels beyond the new one";
}

TEST(XvfbEditor, in_german)
{
	if(!on_x11()) {
		GTEST_SKIP() << "runs on a virtual X server (label screen_tests)";
	}
	korvane::test::prefs_sandbox prefs;
	const language::catalogue_dir_scope catalogues{KORVANE_BINARY_DIR "/po"};
	const std::string domain = textdomain(nullptr);
	// The editor reads the player's preferences file: the language is chosen there.
	prefs.write_file("locale=\"de_DE\"\n");
	std::string saved, file_menu, none;
	EXPECT_EQ(run_editor_window([&](int pass) {
		if(pass < 40) {
			return false;
		}
		file_menu = dgettext("korvane-editor", "File");
		none = dgettext("korvane-editor", "None");
		saved = korvane::test::save_screenshot(get_video_surface(), "editor_in_german");
		return true;
	}),
		0);
	preferences::set_locale("");
	set_language(korvane::test::game_language_scope::known("en_GB"));
	textdomain(domain.c_str());
	EXPECT_FALSE(saved.empty());
	EXPECT_EQ(file_menu, "Datei");
	EXPECT_EQ(none, "Keiner");
}

} // namespace
