/*
 * Tests the preference setters that act on a display, the manager that publishes one, and the
 * video mode and hotkey windows. The windows block until closed, so input comes from inside their
 * own loop: a test loads a script with run(), opens the window, and the replaced clock performs
 * one step at each wait. The replaced video backend writes its mode checks, mode sets and gamma
 * calls as text into one log, which tests compare in full, order included. The log, the refused
 * sizes, the script and the message box switch are shared fixture state, so a case sets what it
 * depends on before it opens a window or calls a setter.
 */
#include "preferences/display/preferences_display.hpp"

#include "base/binary_paths.hpp"
#include "base/config.hpp"
#include "base/log.hpp"
#include "map/map.hpp"
#include "media/cursor.hpp"
#include "media/events.hpp"
#include "media/floating_label.hpp"
#include "media/hotkeys.hpp"
#include "media/key.hpp"
#include "media/preferences_media.hpp"
#include "media/text_env.hpp"
#include "media/video.hpp"
#include "preferences/general.hpp"
#include "preferences/preferences.hpp"
#include "serialization/parser.hpp"
#include "support/preferences_sandbox.hpp"
#include "support/pushed_input.hpp"
#include "support/screenshot.hpp"
#include "support/terrain_cfg.hpp"
#include "support/terrain_display.hpp"
#include "support/test_support.hpp"
#include "widgets/button.hpp"
#include "widgets/dialog_frame.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using korvane::test::push_click;
using korvane::test::push_key;
using korvane::test::terrain_display;
using korvane::test::terrain_graphics_cfg;
using korvane::test::uniform_map;
using size = std::pair<int, int>;

/**
 * A 1024x768 dummy-driver window with the map display, the display-aware
 * setters installed, a video backend that logs what is asked of it (and
 * refuses the sizes in refused), and a clock whose waits run a script of
 * input steps. Message boxes are answered with Return when auto_dismiss is on.
 */
class prefs_display : public testing::Test
{
protected:
	void SetUp() override
	{
		ASSERT_TRUE(text.loaded);
		// Done before the recording backend is installed, so this first mode can be neither
		// refused nor logged.
		ASSERT_NE(video.set_mode(1024, 768, 32, 0), 0);
		clear_binary_paths_cache();
		image::flush_cache();
		display::reset_frame_state();
		context_ = std::make_unique<events::event_context>();
		labels_ = std::make_unique<font::floating_label_context>();
		backend_ = std::make_unique<video_backend_scope>(recording_backend());
		disp = std::make_unique<terrain_display>(video, map);
		// Drops whatever building the display has logged, so tests start from an empty log.
		calls.clear();
	}
	void TearDown() override
	{
		// Taken down in the reverse order of SetUp: the display goes while the backend, the labels
		// and the event context it was built under still exist.
		disp.reset();
		backend_.reset();
		labels_.reset();
		context_.reset();
		display::reset_frame_state();
		image::set_zoom(image::tile_size);
		image::flush_cache();
		clear_binary_paths_cache();
	}

	// Static because it runs as a member initializer, when most of the fixture is not constructed
	// yet.
	static config data_core()
	{
		config cfg;
		cfg.add_child("binary_path")["path"] = std::string("data/core");
		return cfg;
	}

	/**
	 * What the call sees of the preference @a watched, so the log shows whether
	 * the store came first. A mode set logs two checks: the setter's and the video layer's own.
	 */
	std::string seen() const { return watched.empty() ? "" : " [" + preferences::get(watched) + "]"; }

	// The functions capture this fixture, so the backend must not outlive it; TearDown removes it
	// before the members go.
	video_backend recording_backend()
	{
		video_backend b;
		b.mode_ok = [this](int w, int h, int bpp, Uint32 flags) {
			// A size in refused fails with any flags, while refuse_fullscreen fails any size asked
			// for with the full screen flag.
			const bool ok = refused.count({w, h}) == 0 && !(refuse_fullscreen && (flags & SDL_FULLSCREEN));
			if(log_mode_ok) {
				calls.push_back("ok " + text_of(w, h, bpp, flags) + seen());
			}
			// The answer is the depth granted, with 0 meaning refused. A request for depth 16 gets
			// 16, and one for depth 0 gets 32.
			return ok ? (bpp == 0 ? 32 : bpp) : 0;
		};
		b.set_video_mode = [this](int w, int h, int bpp, Uint32 flags) {
			calls.push_back("set " + text_of(w, h, bpp, flags) + seen());
			// The log line above keeps the full screen flag, but SDL is asked for an ordinary
			// window, so full screen cases run without really switching the screen.
			return SDL_SetVideoMode(w, h, bpp, flags & ~SDL_FULLSCREEN);
		};
		b.set_gamma = [this](float r, float, float) {
			std::ostringstream out;
			// Only the red value is logged; different green or blue values would go unnoticed.
			out << "gamma " << r << seen();
			calls.push_back(out.str());
			return 0;
		};
		b.list_modes = [this](SDL_PixelFormat* format, Uint32 flags) {
			// Kept so that the video mode test can check which pixel format and flags the dialog
			// asked about.
			listed_bpp = format->BitsPerPixel;
			listed_flags = flags;
			return modes;
		};
		return b;
	}
	// Gives "1024x768x16 F" for 1024 by 768 at depth 16 in full screen, and the same without " F"
	// in a window. The expected logs are written in this form.
	static std::string text_of(int w, int h, int bpp, Uint32 flags)
	{
		return std::to_string(w) + "x" + std::to_string(h) + "x" + std::to_string(bpp)
			   + ((flags & SDL_FULLSCREEN) ? " F" : "");
	}

	/** Runs the next step at each wait; a run that outlasts its script by 500 waits has hung. */
	lg::clock make_clock()
	{
		lg::clock c;
		c.ticks = [this] { return now; };
		c.delay = [this](Uint32 ms) {
			// Time moves only by the waits asked for, so guards measured in milliseconds pass
			// without real waiting.
			now += ms;
			if(gui::in_dialog() && auto_dismiss) {
				// Past the message box's 300 ms guard, Return answers it.
				if(++dialog_passes == 40) {
					// Return goes down on the 40th wait and up again on the 43rd, when the count
					// starts over for the next box. The dismissal is counted at the press.
					input.set_key(SDLK_RETURN);
					++dismissals;
				} else if(dialog_passes > 42) {
					input.set_key(SDLK_RETURN, false);
					dialog_passes = 0;
				}
				// This count is not reset by run(), so the limit covers all message boxes of one
				// test together.
				if(++dialog_waits > 5000) {
					throw std::runtime_error("a message box stays open");
				}
				// The script stands still while a box is being answered, so its steps are left for
				// the window underneath.
				return;
			}
			// The Return that answered a box may still be down when the box closes. It is released
			// before the step runs, so a step that presses Return itself still takes effect.
			input.set_key(SDLK_RETURN, false);
			if(next < script.size()) {
				script[next++]();
			} else if(++idle_after_script > 500) {
				// The exception leaves the window's loop, so a window that never closes fails the
				// test instead of blocking it.
				throw std::runtime_error("the window is still open");
			}
		};
		return c;
	}

	using step = std::function<void()>;
	static std::vector<step> idle(int n)
	{
		// Empty steps, each using up one wait, give a window time to take in earlier input before
		// the next step.
		return std::vector<step>(n, [] {});
	}
	// Only loads the script. The steps are performed later, by the waits of whatever window the
	// test opens next, so this has to be called before the window is shown.
	void run(std::vector<step> steps)
	{
		script = std::move(steps);
		next = 0;
		// A key the last window closed on is up again.
		input.release_keys();
		idle_after_script = 0;
	}
	/** Holds Return (or Escape) on the input seam for one step. */
	std::vector<step> press(SDLKey k)
	{
		return {[this, k] { input.set_key(k); }, [this, k] { input.set_key(k, false); }};
	}
	static std::vector<step> join(std::vector<std::vector<step>> parts)
	{
		std::vector<step> out;
		for(auto& p : parts) {
			out.insert(out.end(), p.begin(), p.end());
		}
		return out;
	}

	// Members are built in this order and destroyed in reverse, so the preference sandbox is there
	// before the others and outlasts them.
	korvane::test::prefs_sandbox prefs;
	korvane::test::text_env text;
	binary_paths_manager paths{data_core()};
	CVideo video;
	input::state_scope input;
	Uint32 now = 5000;
	// The clock's functions use the script and counters declared further down, which do not exist
	// yet at this point. Nothing may wait on the clock until the whole fixture is built.
	lg::clock_scope clock_scope{make_clock()};
	const gamemap map{terrain_graphics_cfg(), uniform_map(6, 6)};
	preferences::display_setters_scope setters;
	std::unique_ptr<terrain_display> disp;

	std::vector<std::string> calls;
	std::set<size> refused;
	bool refuse_fullscreen = false;
	bool log_mode_ok = true;
	// While this is empty, log lines carry no preference value at all; a watched key without a
	// value shows as " []".
	std::string watched;
	// SDL's answer for "any size will do" is a pointer of -1, and a null pointer means that no
	// mode is available. Neither may be read as a list.
	SDL_Rect** modes = reinterpret_cast<SDL_Rect**>(-1);
	int listed_bpp = -1;
	Uint32 listed_flags = 0;

	std::vector<step> script;
	std::size_t next = 0;
	int idle_after_script = 0;
	bool auto_dismiss = true;
	int dismissals = 0; // message boxes answered
	int dialog_passes = 0;
	int dialog_waits = 0;

private:
	// Held by pointer so that SetUp can create them after the video mode is set and TearDown can
	// choose when each one ends.
	std::unique_ptr<events::event_context> context_;
	std::unique_ptr<font::floating_label_context> labels_;
	std::unique_ptr<video_backend_scope> backend_;
};

// The setters

TEST_F(prefs_display, setters_store_then_apply_to_the_published_display)
{
	struct row
	{
		const char* what;
		// Whether a display manager exists during the call. Without one, the setter should store
		// its value and leave the display alone.
		bool published;
		std::vector<std::pair<const char*, const char*>> before; // preferences set first
		std::function<void()> call;
		const char* watched;                                     // the key the video calls report
		std::vector<std::pair<const char*, const char*>> stored; // afterwards
		std::function<bool(terrain_display&)> flags;             // the display afterwards
		std::vector<std::string> calls;
		int messages;
	};
	// For rows whose effect shows in the store or the log and not in the display.
	const auto any = [](terrain_display&) { return true; };
	const std::vector<row> rows = {
		{"grid", true, {}, [] { preferences::set_grid(true); }, "", {{"grid", "true"}},
			[](terrain_display& d) { return d.grid(); }, {}, 0},
		{"grid, no display", false, {}, [] { preferences::set_grid(true); }, "", {{"grid", "true"}},
			[](terrain_display& d) { return !d.grid(); }, {}, 0},
		{"turbo", true, {}, [] { preferences::set_turbo(true); }, "", {{"turbo", "true"}},
			[](terrain_display& d) { return d.turbo(); }, {}, 0},
		{"turbo, no display", false, {}, [] { preferences::set_turbo(true); }, "", {{"turbo", "true"}},
			[](terrain_display& d) { return !d.turbo(); }, {}, 0},
		{"turbo speed", true, {{"turbo", "true"}}, [] { preferences::set_turbo_speed(4.0); }, "",
			{{"turbo_speed", "4"}}, [](terrain_display& d) { return d.turbo_speed() == 4.0; }, {}, 0},
		{"idle animation", true, {}, [] { preferences::set_idle_anim(false); }, "", {{"idle_anim", "no"}},
			[](terrain_display& d) { return !d.idle_anim(); }, {}, 0},
		{"idle animation rate", true, {}, [] { preferences::set_idle_anim_rate(10); }, "", {{"idle_anim_rate", "10"}},
			[](terrain_display& d) { return d.idle_anim_rate() == 0.5; }, {}, 0},
		{"idle animation rate, no display", false, {}, [] { preferences::set_idle_anim_rate(10); }, "",
			{{"idle_anim_rate", "10"}}, [](terrain_display& d) { return d.idle_anim_rate() == 1.0; }, {}, 0},
		{"gamma while adjusting", true, {{"adjust_gamma", "yes"}}, [] { preferences::set_gamma(150); }, "gamma",
			{{"gamma", "150"}}, any, {"gamma 1.5 [150]"}, 0},
		{"gamma out of range is applied clamped", true, {{"adjust_gamma", "yes"}},
			[] {
				// The store keeps the raw number, while the video gets a hundredth of it held
				// between 0.5 and 2: 5000 would be 50 and is applied as 2, and 0 is applied as
				// 0.5. The 150 of the row above passes through as 1.5.
				preferences::set_gamma(5000);
				preferences::set_gamma(0);
			},
			"gamma", {{"gamma", "0"}}, any, {"gamma 2 [5000]", "gamma 0.5 [0]"}, 0},
		{"gamma, adjustment off", true, {}, [] { preferences::set_gamma(150); }, "", {{"gamma", "150"}}, any, {}, 0},
		{"gamma, no display", false, {{"adjust_gamma", "yes"}}, [] { preferences::set_gamma(150); }, "",
			{{"gamma", "150"}}, any, {}, 0},
		{"adjustment off resets, then stores", true, {{"adjust_gamma", "yes"}},
			[] { preferences::set_adjust_gamma(false); }, "adjust_gamma", {{"adjust_gamma", "no"}}, any,
			{"gamma 1 [yes]"}, 0},
		{"adjustment on waits for set_gamma", true, {{"gamma", "150"}}, [] { preferences::set_adjust_gamma(true); }, "",
			{{"adjust_gamma", "yes"}}, any, {}, 0},
		{"resolution: video first, then the store", true, {},
			[] {
				preferences::set_resolution({1280, 1024});
			},
			"xwindowsize", {{"xwindowsize", "1280"}, {"ywindowsize", "1024"}},
			[](terrain_display& d) { return d.video().width() == 1280; },
			{"ok 1280x1024x16 []", "ok 1280x1024x16 []", "set 1280x1024x16 []"}, 0},
		{"resolution, no display", false, {},
			[] {
				// With no display to ask, the fullscreen preference decides which pair of keys is
				// written. It is unset here, so the size goes to the window keys.
				preferences::set_resolution({1280, 1024});
			},
			"", {{"xwindowsize", "1280"}, {"ywindowsize", "1024"}, {"xresolution", ""}},
			[](terrain_display& d) { return d.video().width() == 1024; }, {}, 0},
		{"resolution, no display, full screen", false, {{"fullscreen", "true"}},
			[] {
				// The same call with fullscreen stored as true fills the full screen keys and
				// leaves the window keys empty.
				preferences::set_resolution({1280, 1024});
			},
			"", {{"xresolution", "1280"}, {"xwindowsize", ""}}, any, {}, 0},
		{"a refused resolution: one message, nothing stored", true, {{"xwindowsize", "900"}},
			[] {
				// The log holds a single check because the setter stops at its own; the video
				// layer, which would check again, is not reached.
				preferences::set_resolution({1111, 999});
			},
			"", {{"xwindowsize", "900"}, {"ywindowsize", ""}},
			[](terrain_display& d) { return d.video().width() == 1024; }, {"ok 1111x999x16"}, 1},
		{"full screen as the video already is: store only", true, {}, [] { preferences::set_fullscreen(false); }, "",
			{{"fullscreen", "false"}}, any, {}, 0},
		{"full screen, its size refused, 1024x768 possible", true, {{"xresolution", "1600"}, {"yresolution", "1200"}},
			[] { preferences::set_fullscreen(true); }, "fullscreen",
			{{"fullscreen", "true"}, {"xresolution", "1024"}, {"yresolution", "768"}, {"xwindowsize", ""}}, any,
			{"ok 1600x1200x16 F [true]", "ok 1024x768x16 F [true]", "ok 1024x768x16 F [true]",
				"ok 1024x768x16 F [true]", "set 1024x768x16 F [true]"},
			0},
		{"full screen refused: message, the preference kept", true, {}, [] { preferences::set_fullscreen(true); }, "",
			{{"fullscreen", "true"}}, any, {"ok 1024x768x16 F", "ok 1024x768x16 F"}, 1},
		{"full screen, no display", false, {}, [] { preferences::set_fullscreen(true); }, "", {{"fullscreen", "true"}},
			any, {}, 0},
	};
	for(const row& r : rows) {
		SCOPED_TRACE(r.what);
		for(const char* key : {"grid", "turbo", "turbo_speed", "idle_anim", "idle_anim_rate", "gamma", "adjust_gamma",
				"fullscreen", "xwindowsize", "ywindowsize", "xresolution", "yresolution"}) {
			// Rows run one after another in the same sandbox, so values stored by one row are
			// removed before the next.
			preferences::clear(key);
		}
		for(const auto& [key, value] : r.before) {
			preferences::set(key, value);
		}
		// An earlier row may have left another size behind, and the expected logs and widths
		// assume a start at 1024x768 in a window.
		ASSERT_EQ(video.set_mode(1024, 768, 32, 0), 32);
		// A new display begins with its default flags, so a grid or turbo switched on by one row
		// cannot make a later one pass.
		disp = std::make_unique<terrain_display>(video, map);
		refused = {{1600, 1200}, {1111, 999}};
		// The row's label drives this: full screen is refused only where the text contains
		// "refused:" with the colon directly after the word. "Its size refused, 1024x768 possible"
		// and "a refused resolution:" do not match, so rewording a label can change what its row
		// tests.
		refuse_fullscreen = std::string(r.what).find("refused:") != std::string::npos;
		watched = r.watched;
		dismissals = 0;
		run({});
		{
			// Limits the manager to the one call; the store, the display and the log are checked
			// after it is gone.
			std::unique_ptr<preferences::display_manager> manager;
			if(r.published) {
				manager = std::make_unique<preferences::display_manager>(disp.get());
			}
			// The manager applies stored preferences when it is made, gamma among them. Clearing
			// after that leaves the log to the setter under test.
			calls.clear();
			r.call();
		}
		for(const auto& [key, value] : r.stored) {
			EXPECT_EQ(preferences::get(key), value) << key;
		}
		EXPECT_TRUE(r.flags(*disp));
		EXPECT_EQ(calls, r.calls);
		EXPECT_EQ(dismissals, r.messages);
	}
}

TEST_F(prefs_display, colour_cursors_re_apply_the_cursor_with_or_without_a_display)
{
	int applied = 0;
	// Counts how often the preference is asked for and answers false whatever is stored. The
	// checks below are lower bounds because they count questions, not cursor changes.
	const cursor::colour_preference_scope counting(cursor::colour_preference{[&applied] {
																				 ++applied;
																				 return false;
																			 },
		preferences::set_colour_cursors});
	preferences::set_colour_cursors(true);
	EXPECT_EQ(preferences::get("colour_cursors"), "yes");
	EXPECT_GE(applied, 1);
	applied = 0;
	{
		const preferences::display_manager manager(disp.get());
		preferences::set_colour_cursors(false);
	}
	EXPECT_EQ(preferences::get("colour_cursors"), "no");
	EXPECT_GE(applied, 2); // once by the manager, once by the setter
}

TEST_F(prefs_display, resizes_and_hotkeys_reach_the_display_aware_setters)
{
	const preferences::display_manager manager(disp.get());
	calls.clear();
	resize_monitor monitor;
	events::pump_info info;
	info.resize_dimensions = {1280, 960};
	// The monitor gets a filled pump_info directly, with no event queue involved. The new size
	// should show up as the setter's check, the video layer's check and one mode set, and then in
	// the store.
	monitor.process(info);
	EXPECT_EQ(calls, (std::vector<std::string>{"ok 1280x960x16", "ok 1280x960x16", "set 1280x960x16"}));
	EXPECT_EQ(preferences::get("xwindowsize"), "1280");
	EXPECT_EQ(video.width(), 1280);
	// The command layer's turbo setter reaches the display.
	preferences::set_turbo(true);
	EXPECT_TRUE(disp->turbo());
}

// The display manager

TEST_F(prefs_display, a_manager_applies_the_stored_preferences)
{
	std::istringstream in(korvane::test::slurp(KORVANE_SOURCE_DIR "/tests/fixtures/hotkeys/bindings.cfg"));
	config bindings;
	read_kvl(bindings, in);
	{
		// The bindings are loaded and saved under a manager of their own, which ends before the
		// next one starts. The Ctrl+S found later is thus meant to come from the preferences, not
		// from this load.
		const hotkey::manager stored;
		hotkey::load_hotkeys(bindings);
		preferences::save_hotkeys();
	}
	const hotkey::manager keys;
	// Written straight into the store, past the setters, so the display learns of these values
	// only when the manager below is made.
	preferences::set("grid", "true");
	preferences::set("turbo", "true");
	preferences::set("turbo_speed", "3");
	preferences::set("gamma", "150");
	watched = "gamma";
	{
		const preferences::display_manager manager(disp.get());
		EXPECT_EQ(preferences::published_display(), disp.get());
		EXPECT_TRUE(disp->grid());
		EXPECT_TRUE(disp->turbo());
		EXPECT_EQ(disp->turbo_speed(), 3.0);
		EXPECT_TRUE(hotkey::get_hotkey_by_command("save").get_ctrl());
		// Adjustment is off: gamma answers 100, which is stored; the video is left alone.
		EXPECT_EQ(preferences::get("gamma"), "100");
		EXPECT_EQ(calls, std::vector<std::string>{});
	}
	EXPECT_EQ(preferences::published_display(), nullptr);

	// With adjustment on, a hand-edited gamma reaches the video clamped.
	preferences::set("adjust_gamma", "yes");
	preferences::set("gamma", "5000");
	const preferences::display_manager outer(disp.get());
	EXPECT_EQ(calls, std::vector<std::string>{"gamma 2 [5000]"});
	{
		const preferences::display_manager inner(disp.get());
	}
	// Managers do not stack: the end of the inner one withdraws the display although the outer one
	// still lives. The set_grid call below therefore only stores its value, and the grid that the
	// outer manager switched on stays on.
	EXPECT_EQ(preferences::published_display(), nullptr);
	calls.clear();
	preferences::set_grid(false);
	EXPECT_TRUE(disp->grid()); // stored only
	EXPECT_EQ(preferences::get("grid"), "false");
}

// The video mode dialog

TEST_F(prefs_display, video_modes_offered)
{
	SDL_Rect r640{0, 0, 640, 480}, r1024x576{0, 0, 1024, 576}, r1280{0, 0, 1280, 1024}, r800{0, 0, 800, 600};
	// Deliberately unsorted and ended by a null pointer, as SDL lists are. The expected offer
	// leaves out 640x480 and 1024x576, and includes 700x500 only because the window has that size.
	SDL_Rect* listed[] = {&r1280, &r640, &r1024x576, &r800, nullptr};
	struct row
	{
		const char* what;
		SDL_Rect** modes;
		size window;
		std::vector<size> offered; // smallest first; the window's size preselected
		// Without a list the dialog is replaced by one message box and the call returns false.
		bool has_list;
	};
	const preferences::display_manager manager(disp.get());
	// The dialog's query and the mode it sets are expected at this depth, although the windows
	// below are opened with 32.
	video.set_bpp(16);
	const std::vector<row> rows = {
		{"any mode", reinterpret_cast<SDL_Rect**>(-1), {1024, 768},
			{{800, 600}, {1024, 768}, {1280, 960}, {1280, 1024}}, true},
		{"any mode, a window of its own size", reinterpret_cast<SDL_Rect**>(-1), {1100, 800},
			{{800, 600}, {1024, 768}, {1100, 800}, {1280, 960}, {1280, 1024}}, true},
		{"a list, a small window", listed, {700, 500}, {{700, 500}, {800, 600}, {1280, 1024}}, true},
		{"none", nullptr, {1024, 768}, {}, false},
	};
	for(const row& r : rows) {
		SCOPED_TRACE(r.what);
		modes = r.modes;
		ASSERT_NE(video.set_mode(r.window.first, r.window.second, 32, 0), 0);
		// Index of the preselected line. For the row that offers nothing both iterators are equal
		// and this is 0.
		const auto current = std::find(r.offered.begin(), r.offered.end(), r.window) - r.offered.begin();
		// Walk down the list from the preselected line to each line in turn and choose it.
		const int lines = static_cast<int>(r.offered.size());
		// A row without any lines still runs once, to see its message box.
		for(int pick = 0; pick < std::max(lines, 1); ++pick) {
			SCOPED_TRACE(pick);
			calls.clear();
			dismissals = 0;
			// The mode dialog must be left to the script. With the switch on, the clock would
			// answer it as if it were a message box and the steps would not run.
			auto_dismiss = !r.has_list;
			std::vector<step> steps = idle(2);
			// Signed distance from the preselected line. With 1024x768 second in the list, the
			// first line takes one Up (-1) and the fourth takes two Downs (+2).
			const int moves = pick - static_cast<int>(current);
			for(int i = 0; i < std::abs(moves); ++i) {
				steps.push_back([moves] { push_key(moves > 0 ? SDLK_DOWN : SDLK_UP, KMOD_NONE, 0, true); });
				steps.push_back([moves] { push_key(moves > 0 ? SDLK_DOWN : SDLK_UP, KMOD_NONE, 0, false); });
			}
			// The idle waits let the virtual clock run on before Return is held, so the choice is
			// not made in the dialog's first moments.
			steps = join({steps, idle(35), press(SDLK_RETURN)});
			run(r.has_list ? steps : std::vector<step>{});
			const bool changed = preferences::show_video_mode_dialog(*disp);
			EXPECT_EQ(dismissals, r.has_list ? 0 : 1);
			EXPECT_EQ(listed_flags, Uint32(SDL_FULLSCREEN));
			EXPECT_EQ(listed_bpp, 16);
			if(!r.has_list) {
				EXPECT_FALSE(changed);
				break;
			}
			const size chosen = r.offered[pick];
			// Choosing the line of the current size counts as no change: the call returns false
			// and the video is not asked for anything.
			EXPECT_EQ(changed, chosen != r.window);
			if(chosen != r.window) {
				ASSERT_FALSE(calls.empty());
				EXPECT_EQ(calls.back(),
					"set " + std::to_string(chosen.first) + "x" + std::to_string(chosen.second) + "x16");
				// Puts the window back so that the next pick starts from the same preselected
				// line; the log is emptied at the top of the loop.
				ASSERT_NE(video.set_mode(r.window.first, r.window.second, 32, 0), 0);
			} else {
				EXPECT_EQ(calls, std::vector<std::string>{});
			}
		}
	}
}

TEST_F(prefs_display, video_mode_cancel_and_a_refused_mode)
{
	const preferences::display_manager manager(disp.get());
	// Cancel: nothing changes.
	auto_dismiss = false;
	// The selection is moved before Escape, so a dialog that applied the highlighted line on
	// cancel would be caught.
	run(join({idle(2), {[] { push_key(SDLK_DOWN, KMOD_NONE, 0, true); }}, idle(35), press(SDLK_ESCAPE)}));
	EXPECT_FALSE(preferences::show_video_mode_dialog(*disp));
	EXPECT_EQ(preferences::get("xwindowsize"), "");
	// A mode the video refuses: its own message, nothing stored, and still true.
	refused = {{1280, 960}};
	// One Down from 1024x768 lands on 1280x960, the size just refused. The last step hands over to
	// the clock, which then answers the message box; switched on any earlier, it would take the
	// mode dialog away from the script.
	run(join({idle(2), {[] { push_key(SDLK_DOWN, KMOD_NONE, 0, true); }}, idle(35), press(SDLK_RETURN),
		{[this] { auto_dismiss = true; }}}));
	dismissals = 0;
	calls.clear();
	// True says that another size was chosen, not that it was set: the log ends at the refused
	// check, and both the store and the window keep their old values.
	EXPECT_TRUE(preferences::show_video_mode_dialog(*disp));
	EXPECT_EQ(dismissals, 1);
	EXPECT_EQ(calls, std::vector<std::string>{"ok 1280x960x16"});
	EXPECT_EQ(preferences::get("xwindowsize"), "");
	EXPECT_EQ(video.width(), 1024);
}

// The hotkey settings window

/** The window over the fixture's bindings: "Save Game" on Ctrl+S, the hidden "editquit" on Ctrl+Q. */
class prefs_hotkeys : public prefs_display
{
protected:
	// The base part comes first because it sets the video mode and creates the event context and
	// display that the window needs.
	void SetUp() override
	{
		prefs_display::SetUp();
		hotkey::load_descriptions();
		std::istringstream in(korvane::test::slurp(KORVANE_SOURCE_DIR "/tests/fixtures/hotkeys/bindings.cfg"));
		config bindings;
		read_kvl(bindings, in);
		hotkey::load_hotkeys(bindings);
		// Message boxes about taken keys are answered by the clock, while the settings window
		// itself goes on following the script.
		auto_dismiss = true;
	}

	/** The item of the first line: the visible command whose description sorts first. */
	static hotkey::hotkey_item& first_line()
	{
		// On equal descriptions the earlier item wins. At least one visible command must be
		// loaded, since the result is dereferenced without a check, and the reference points into
		// the shared hotkey list.
		hotkey::hotkey_item* first = nullptr;
		for(hotkey::hotkey_item& item : hotkey::get_hotkeys()) {
			if(!item.hidden() && (first == nullptr || item.get_description() < first->get_description())) {
				first = &item;
			}
		}
		return *first;
	}
	/** Presses "Change Hotkey", right in the 700x500 window centred on the screen. */
	step click_change()
	{
		return [this] {
			// A button with the same label and style is made only to learn its width, which
			// depends on the text. The real one ends at x = 512 - 350 + 670 = 832 and starts at y
			// = 384 - 250 + 30 = 164, so a width of 120 puts the click at x = 772.
			gui::button probe(video, "Change Hotkey", gui::button::PRESS, "", gui::button::FIT_IMAGE, false);
			const int x = 1024 / 2 - 350 + 670 - static_cast<int>(probe.width()), y = 768 / 2 - 250 + 30;
			korvane::test::push_click(x + static_cast<int>(probe.width()) / 2,
				y + static_cast<int>(probe.height()) / 2);
		};
	}
	// All keys go down within one step and only the last comes up again. The list must not be
	// empty, because its last entry is read.
	static step keys(std::vector<std::pair<SDLKey, Uint16>> downs, SDLMod mod)
	{
		return [downs, mod] {
			for(const auto& [sym, unicode] : downs) {
				push_key(sym, mod, unicode, true);
			}
			push_key(downs.back().first, mod, downs.back().second, false);
		};
	}
	// Pushes a key event, unlike press(), which changes the held state of a key. It serves both as
	// a key to capture and as the way to close the settings window.
	static step escape()
	{
		return [] { push_key(SDLK_ESCAPE, KMOD_NONE, 27, true); };
	}

	// Constructed before SetUp runs, so a manager is in place when the descriptions and bindings
	// are loaded, and destroyed before the preference sandbox of the base class.
	hotkey::manager manager_;
};

TEST_F(prefs_hotkeys, captured_keys_bind_the_selected_line)
{
	hotkey::hotkey_item& first = first_line();
	// If the first line were also the first stored command, a window that bound keys by position
	// in the unsorted list would pass unnoticed.
	ASSERT_NE(first.get_command(), hotkey::get_hotkeys().front().get_command()); // sorting moved it
	struct row
	{
		const char* what;
		std::vector<std::pair<SDLKey, Uint16>> downs;
		SDLMod mod;
		std::string name; // the first line's binding afterwards; "=": as before
		int messages;
	};
	// The order of the rows matters, since each starts from the binding the previous one left:
	// "the same key again" needs the b before it, and clearing needs something bound. The codes 19
	// and 17 are what Ctrl+S and Ctrl+Q type, s and q being the 19th and 17th letters.
	const std::vector<row> rows = {
		{"a plain key", {{SDLK_k, 'k'}}, KMOD_NONE, "k", 0},
		{"the last key down counts", {{SDLK_a, 'a'}, {SDLK_b, 'b'}}, KMOD_NONE, "b", 0},
		{"the same key again", {{SDLK_b, 'b'}}, KMOD_NONE, "b", 0},
		{"right Meta is not cmd", {{SDLK_k, 'k'}}, KMOD_RMETA, "k", 0},
		{"left Meta is cmd", {{SDLK_k, 'k'}}, KMOD_LMETA, "cmd+k", 0},
		{"Ctrl+S is Save Game's", {{SDLK_s, 19}}, KMOD_LCTRL, "=", 1},
		{"Ctrl+Q is a hidden command's", {{SDLK_q, 17}}, KMOD_RCTRL, "=", 1},
		{"Escape with Num Lock on binds Escape", {{SDLK_ESCAPE, 27}}, KMOD_NUM, "escape", 0},
		{"Escape alone clears", {{SDLK_ESCAPE, 27}}, KMOD_NONE, "", 0},
	};
	for(const row& r : rows) {
		SCOPED_TRACE(r.what);
		const std::string before = first.get_name();
		dismissals = 0;
		// Click the button, send the keys, then close with Escape. When a key is already taken,
		// the message box opens before that Escape and holds the script until it is answered.
		run(join({idle(2), {click_change()}, idle(2), {keys(r.downs, r.mod)}, idle(3), {escape()}}));
		preferences::show_hotkeys_dialog(*disp);
		EXPECT_EQ(first.get_name(), r.name == "=" ? before : r.name);
		EXPECT_EQ(dismissals, r.messages);
		// Checked after every row, so a conflict must leave both owners, the visible one and the
		// hidden one, with their keys.
		EXPECT_EQ(hotkey::get_hotkey_by_command("save").get_name(), "ctrl+s");
		EXPECT_EQ(hotkey::get_hotkey_by_command("editquit").get_name(), "ctrl+q");
	}
	EXPECT_EQ(hotkey::get_hotkey_by_command("load").get_name(), "l");
}

TEST_F(prefs_hotkeys, escape_closes_and_the_bindings_are_written)
{
	// Into the preferences.
	run({escape()});
	preferences::show_hotkeys_dialog(*disp);
	std::vector<std::string> commands;
	for(const config* h : preferences::get_prefs().get_children("hotkey")) {
		commands.push_back((*h)["command"].str());
	}
	EXPECT_NE(std::find(commands.begin(), commands.end(), "save"), commands.end());

	// Into the caller's configuration, the preferences untouched.
	preferences::clear("hotkey");
	// The count is taken after clearing, so entries written by the first half cannot hide a new
	// write, and the comparison at the end does not depend on the number itself.
	const std::size_t stored = preferences::get_prefs().get_children("hotkey").size();
	run(join({idle(2), {click_change()}, idle(2), {keys({{SDLK_m, 'm'}}, KMOD_NONE)}, idle(3), {escape()}}));
	config editor;
	preferences::show_hotkeys_dialog(*disp, &editor);
	EXPECT_EQ(first_line().get_name(), "m");
	bool written = false;
	for(const config* h : editor.get_children("hotkey")) {
		// Command and key have to match within the same entry; the two found in separate entries
		// would not count.
		written = written || ((*h)["command"].str() == first_line().get_command() && (*h)["key"].str() == "m");
	}
	EXPECT_TRUE(written);
	EXPECT_EQ(preferences::get_prefs().get_children("hotkey").size(), stored);
}

/** Both windows on a real X server at 1024x768, saved for a person to look at. Runs under screen_tests only. */
class PrefsWindowsXvfb : public prefs_hotkeys
{
};

TEST_F(PrefsWindowsXvfb, VideoModesAndHotkeys)
{
	const char* driver = std::getenv("SDL_VIDEODRIVER");
	// The null test comes first because a std::string must not be built from a null pointer. The
	// fixture has already been set up by now, whichever driver is in use.
	if(driver == nullptr || std::string(driver) != "x11" || std::getenv("DISPLAY") == nullptr) {
		GTEST_SKIP() << "needs the x11 driver under Xvfb (label screen_tests)";
	}
	// Draws the map first, so that the windows are pictured over it.
	disp->draw(true, true);
	auto_dismiss = false;
	std::string modes_png, hotkeys_png;
	// The picture is taken by a step, while the dialog is still open; after the call returns it
	// would be too late. The path is captured by reference, so the string must outlive the run.
	run(join({idle(3), {[this, &modes_png] {
				  modes_png = korvane::test::save_screenshot(video.get_surface(), "PrefsWindowsXvfb.VideoModes");
			  }},
		press(SDLK_ESCAPE)}));
	EXPECT_FALSE(preferences::show_video_mode_dialog(*disp));
	run(join({idle(3), {[this, &hotkeys_png] {
				  hotkeys_png = korvane::test::save_screenshot(video.get_surface(), "PrefsWindowsXvfb.Hotkeys");
			  }},
		{escape()}}));
	preferences::show_hotkeys_dialog(*disp);
	// Confirms only that both pictures were saved; how they look is not compared.
	EXPECT_FALSE(modes_png.empty());
	EXPECT_FALSE(hotkeys_png.empty());
}

} // namespace
