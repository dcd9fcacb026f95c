// The game controller's second pass over the command line, its sound set-up,
// init_video's fallbacks and a preferences file that does not read.

#include "shell/game_controller.hpp"

#include "base/binary_paths.hpp"
#include "base/config.hpp"
#include "base/filesystem.hpp"
#include "base/game_config.hpp"
#include "base/log.hpp"
#include "media/events.hpp"
#include "media/font.hpp"
#include "media/key.hpp"
#include "preferences/display.hpp"
#include "preferences/general.hpp"
#include "preferences/preferences.hpp"
#include "serialization/parser.hpp"
#include "sides/upload_log.hpp"
#include "support/game_controller_access.hpp"
#include "support/http_stand_in.hpp"
#include "support/preferences_sandbox.hpp"
#include "support/scopes.hpp"
#include "support/test_support.hpp"

#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <thread>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using korvane::test::cerr_capture;
using korvane::test::controller_with_args;
using korvane::test::data_dir_scope;
using korvane::test::prefs_sandbox;
using korvane::test::slurp;
using korvane::test::switch_scope;

// Builds real controllers over a sandboxed preferences file and the dummy video driver, then
// checks what they leave in the preferences, in game_config, in the video state and on standard
// error. A test usually sets preferences, writes them out if the controller has to read them, and
// constructs a controller_with_args, whose constructor already handles the arguments and throws on
// bad ones. Private results are read through game_controller_access. Much of this state is shared
// by the whole process, so tests reset what they change, and blocks end a controller early where
// its shut-down matters.
class game_controller_test : public ::testing::Test
{
protected:
	game_controller_test()
	{
		::setenv("SDL_VIDEODRIVER", "dummy", 1);
		// No audio device: the driver named is none SDL knows.
		::setenv("SDL_AUDIODRIVER", "none", 1);
	}
	~game_controller_test() override
	{
		// The body of the destructor runs before the members are destroyed, so these values are
		// set while the sandbox still exists.
		preferences::set_draw_delay(20);
		preferences::set_show_fps(false);
	}

	// Declared first and so destroyed last: the scopes below end before the sandbox goes.
	prefs_sandbox box;
	data_dir_scope data_dir{""};
	switch_scope debug{game_config::debug, false};
	switch_scope checksums{game_config::checksum_debug, false};
	switch_scope no_delay{game_config::no_delay, false};
	// Log lines go elsewhere: standard error holds only the controller's own messages.
	korvane::test::captured_log log_lines;
};

TEST_F(game_controller_test, max_fps_sets_the_frame_period)
{
	// The period is in milliseconds: 1000 / 60 is 16.7 and gives 17, 1000 / 30 is 33.3 and gives
	// 34. Zero and negative rates count as 1 fps, hence 1000. An oversized number ends at the
	// shortest period, 1, and text that is not wholly a number gives 20.
	const struct
	{
		std::vector<std::string> args;
		int period;
	} cases[] = {
		{{"--max-fps", "50"}, 20},
		{{"--max-fps", "60"}, 17},
		{{"--max-fps", "30"}, 34},
		{{"--max-fps", "400"}, 2},
		{{"--max-fps", "700"}, 1},
		{{"--max-fps", "5000"}, 1},
		{{"--max-fps", "0"}, 1000},
		{{"--max-fps", "-3"}, 1000},
		{{"--max-fps", "60fps"}, 20},
		{{"--max-fps", "99999999999999999999"}, 1},
		{{"--fps", "--max-fps"}, 42},
	};
	for(const auto& c : cases) {
		SCOPED_TRACE(c.args.back());
		// No row with a value expects 42, so it shows whether the option wrote anything. The last
		// row, where "--max-fps" has no value, must leave it alone.
		preferences::set_draw_delay(42);
		controller_with_args gc(c.args);
		EXPECT_EQ(preferences::draw_delay(), c.period);
	}
	EXPECT_TRUE(preferences::show_fps());
}

TEST_F(game_controller_test, resolution_is_stored_for_the_mode_in_force)
{
	// Options act in the order given. In the first row "-r" comes while the run is still windowed,
	// so the size goes to "xwindowsize" although "-f" follows; in the third it goes to
	// "xresolution" although the run ends windowed. Spaces around the 'x' are accepted, while a
	// missing, zero or extra dimension stores nothing.
	const struct
	{
		std::vector<std::string> args;
		const char* windowed; // "xwindowsize" after the run, "" for none
		const char* full;     // "xresolution"
		bool fullscreen;
	} cases[] = {
		{{"-r", "800x600", "-f"}, "800", "", true},
		{{"-f", "--resolution", "800x600"}, "", "800", true},
		{{"-f", "-r", "800 x 600", "-w"}, "", "800", false},
		{{"-r", "800x"}, "", "", false},
		{{"-r", "x600"}, "", "", false},
		{{"-r", "0x600"}, "", "", false},
		{{"-r", "axb"}, "", "", false},
		{{"-r", "8x6x4"}, "", "", false},
		{{"-r"}, "", "", false},
	};
	for(const auto& c : cases) {
		SCOPED_TRACE(c.args.back());
		// Sizes stored by the previous row would otherwise show up in this one.
		preferences::clear("xwindowsize");
		preferences::clear("xresolution");
		preferences::set_fullscreen(false);
		write_preferences(); // the controller reads the file
		controller_with_args gc(c.args);
		EXPECT_EQ(preferences::get("xwindowsize"), c.windowed);
		EXPECT_EQ(preferences::get("xresolution"), c.full);
		EXPECT_EQ(preferences::fullscreen(), c.fullscreen);
	}
	preferences::set_fullscreen(false);
}

TEST_F(game_controller_test, second_pass_options)
{
	std::filesystem::create_directory("data2");
	const std::string cwd = get_cwd();
	{
		controller_with_args gc(
			{"--bpp", "16", "--load", "a save", "-t", "-d", "--no-delay", "--log-info=all", "data2"});
		EXPECT_EQ(game_controller_access::force_bpp(*gc), 16);
		EXPECT_EQ(game_controller_access::loaded_game(*gc), "a save");
		EXPECT_TRUE(game_controller_access::test_mode(*gc));
		EXPECT_TRUE(game_config::debug);
		EXPECT_TRUE(game_config::checksum_debug);
		EXPECT_TRUE(game_config::no_delay);
		EXPECT_EQ(game_config::data_dir, cwd + "/data2");
		// Index 0 is the program's name and nine arguments follow, so 10 is one past the last: all
		// were consumed.
		EXPECT_EQ(game_controller_access::arg(*gc), 10);
	}
	{
		// A depth that is no number leaves -1, and "--load" as the last argument has no name to
		// take.
		controller_with_args gc({"--bpp", "deep", cwd, "--load"});
		EXPECT_EQ(game_controller_access::force_bpp(*gc), -1);
		EXPECT_EQ(game_config::data_dir, cwd) << "a leading '/' is absolute";
		EXPECT_EQ(game_controller_access::loaded_game(*gc), "");
	}
	{
		// What follows "--multiplayer" is the multiplayer game's.
		controller_with_args gc({"--validcache", "--multiplayer", "--era=default", "--exit-at-end"});
		EXPECT_TRUE(game_controller_access::multiplayer_mode(*gc));
		// The index stays on "--multiplayer" itself, so the options after it are still there to be
		// read.
		EXPECT_EQ(game_controller_access::arg(*gc), 2);
		EXPECT_EQ(game_config::data_dir, cwd);
	}

	// Only the first bad argument is reported, as "--other" shows. In the last row the first
	// directory is taken before the second one fails, so both "Setting path" lines appear.
	const struct
	{
		std::vector<std::string> args;
		std::string err;
		std::string message;
	} failures[] = {
		{{"--bogus", "--other"}, "unknown option: --bogus\n", "unknown option"},
		{{"--era=default", "--multiplayer"}, "unknown option: --era=default\n", "unknown option"},
		// ... and only its own options: a second-pass option or a data directory there would do nothing.
		{{"--validcache", "--multiplayer", "--era=default", "--nogui", "missing"},
			"unrecognized option after --multiplayer: '--nogui' (a data directory and the other options go before "
			"--multiplayer)\n",
			"unknown option"},
		{{"data2", "missing"},
			"Setting path using data2\nSetting path using missing\nCould not find directory '" + cwd + "/missing'\n",
			"directory not found"},
	};
	for(const auto& f : failures) {
		SCOPED_TRACE(f.args[0]);
		// Has to exist before the controller, because the messages are written during
		// construction.
		cerr_capture err;
		try {
			controller_with_args gc(f.args);
			ADD_FAILURE() << "no error";
		} catch(const command_line_error& e) {
			EXPECT_EQ(e.message, f.message);
		}
		EXPECT_EQ(err.str(), f.err);
	}
}

TEST_F(game_controller_test, sound_switches)
{
	preferences::set("sound", "yes");
	preferences::set("music", "no");
	write_preferences();
	{
		// The device cannot open: all four are stored off.
		controller_with_args gc({});
		// "turn_bell" and "UI_sound" were never set here, so "no" must have been stored by the
		// controller.
		for(const char* key : {"sound", "music", "turn_bell", "UI_sound"}) {
			EXPECT_EQ(preferences::get(key), "no") << key;
		}
	}
	// Read only after the controller is gone, since its shut-down writes the file.
	config written;
	read_kvl_string(written, slurp(box.file()));
	EXPECT_EQ(written["sound"].str(), "no");
	EXPECT_EQ(written["UI_sound"].str(), "no");
}

// Puts a hook in front of SDL's mode check, so that a test can refuse chosen sizes and see the
// order in which they were asked for. The hook reads the refused list at each call, so a test may
// fill it after the fixture is built. Both lists are declared before the backend and therefore
// outlive it.
class init_video_test : public game_controller_test
{
protected:
	/** Modes that mode_possible refuses, as "WxH". */
	std::vector<std::string> refused;
	std::vector<std::string> checked;
	video_backend_scope backend{[this] {
		video_backend b;
		b.mode_ok = [this](int w, int h, int bpp, Uint32 flags) {
			const std::string mode = std::to_string(w) + "x" + std::to_string(h);
			checked.push_back(mode);
			for(const std::string& r : refused) {
				if(r == mode) {
					// Zero is SDL's own answer for a mode that is not available.
					return 0;
				}
			}
			return SDL_VideoModeOK(w, h, bpp, flags);
		};
		return b;
	}()};
	// The expected messages contain the display's depth, which depends on the machine. It is read
	// once a controller has started video but before init_video, because setting a mode changes
	// what SDL reports.
	static std::string depth()
	{
		const SDL_VideoInfo* info = SDL_GetVideoInfo();
		return std::to_string(info != nullptr && info->vfmt != nullptr ? info->vfmt->BitsPerPixel : 24);
	}
};

TEST_F(init_video_test, falls_back_to_smaller_modes)
{
	refused = {"1024x768", "1280x1024"};
	controller_with_args gc({"-r", "1280x1024", "--bpp", "16"});
	const std::string d = depth();
	cerr_capture err;
	ASSERT_TRUE(gc->init_video());
	EXPECT_EQ(err.str(), "Checking video mode: 1280x1024x" + d + "...\nVideo mode 1280x1024x" + d
							 + " is not supported - attempting 1024x768x" + d + "...\n1024x768x" + d
							 + " not available - attempting 800x600x" + d + "...\nsetting mode to 800x600x16\n")
		<< "--bpp changes only the final depth";
	// Checked before the resize, which would otherwise pad a shorter list with empty strings.
	ASSERT_GE(checked.size(), 3u);
	checked.resize(3); // setting the mode checks it again
	EXPECT_EQ(checked, (std::vector<std::string>{"1280x1024", "1024x768", "800x600"}));
	EXPECT_EQ(game_controller_access::video(*gc).get_bpp(), 16);
	EXPECT_EQ(game_controller_access::video(*gc).width(), 800);
}

TEST_F(init_video_test, no_mode_at_all)
{
	refused = {"1024x768", "800x600"};
	controller_with_args video_up({});
	const std::string d = depth();
	// Without "-r" the first mode asked for is 1024x768, which is also the first fallback, so it
	// is tried twice before 800x600.
	const std::string tried = "Checking video mode: 1024x768x" + d + "...\nVideo mode 1024x768x" + d
							  + " is not supported - attempting 1024x768x" + d + "...\n1024x768x" + d
							  + " not available - attempting 800x600x" + d + "...\nThe required video mode, 800x600x"
							  + d + " is not supported\n";
	{
		// The refusals are the same for both runs; only the closing hint depends on the mode, each
		// pointing to the other one.
		controller_with_args gc({"-w"});
		cerr_capture err;
		EXPECT_FALSE(gc->init_video());
		EXPECT_EQ(err.str(), tried + "Try running with the --fullscreen option\n");
	}
	{
		controller_with_args gc({"-f"});
		cerr_capture err;
		EXPECT_FALSE(gc->init_video());
		EXPECT_EQ(err.str(),
			tried + "Try running the program with the --windowed option using a " + d + "bpp X windows setting\n");
	}
	preferences::set_fullscreen(false);
}

TEST_F(init_video_test, the_title_display_needs_a_surface)
{
	controller_with_args gc({});
	// Emptied so that disp() has to build a display, which needs a video mode.
	game_controller_access::disp(*gc).reset();
	EXPECT_THROW(gc->disp(), CVideo::error) << "no mode set yet";
	ASSERT_TRUE(gc->init_video());
	map_screen& first = gc->disp();
	EXPECT_EQ(&gc->disp(), &first);
	// The preferences window opens over it with the pictures and fonts of the data folder;
	// Escape, held after its first pass, closes it.
	const data_dir_scope source(KORVANE_SOURCE_DIR);
	config core;
	core.add_child("binary_path")["path"] = std::string("data/core");
	const binary_paths_manager paths(core);
	ASSERT_TRUE(font::load_font_config());
	input::state_scope keys;
	int waits = 0;
	lg::clock clock;
	// Stands in for the real wait. The first call leaves Escape up, as 1 > 1 is false, and the
	// second presses it. The bound of 500 turns a window that never closes into a failure instead
	// of a hang.
	clock.delay = [&keys, &waits](Uint32) {
		keys.set_key(SDLK_ESCAPE, ++waits > 1);
		if(waits > 500) {
			throw std::runtime_error("the preferences window stays open");
		}
	};
	const lg::clock_scope quick(clock);
	gc->show_preferences();
	EXPECT_GE(waits, 2);
}

std::vector<std::string>& boxes()
{
	// A static, because record_box is passed as a plain function and cannot capture a test's
	// variables. Its contents last between tests, so a test clears it first.
	static std::vector<std::string> shown;
	return shown;
}

void record_box(map_screen&, const std::string& message)
{
	boxes().push_back(message);
}

TEST_F(game_controller_test, a_broken_preferences_file_is_set_aside)
{
	const std::string broken = slurp(KORVANE_FIXTURES_DIR "/shell/bad_preferences");
	box.write_file(broken);
	boxes().clear();
	const error_box_scope recording(&record_box);
	{
		cerr_capture err;
		controller_with_args gc({"-f"});
		EXPECT_NE(err.str().find("It was renamed to '" + box.file() + ".bad'"), std::string::npos) << err.str();
		EXPECT_EQ(slurp(box.file() + ".bad"), broken);
		EXPECT_FALSE(std::filesystem::exists(box.file())) << "the run starts on defaults";
		ASSERT_TRUE(gc->init_video());
		// The message box needs a display to open over, so it waits for the first disp() call;
		// until then only standard error has the news.
		EXPECT_TRUE(boxes().empty());
		gc->disp();
		ASSERT_EQ(boxes().size(), 1u);
		EXPECT_NE(boxes()[0].find("The preferences file could not be read"), std::string::npos);
	}
	// The controller has shut down and written a fresh file, which must parse, while the set-aside
	// copy stays as it was.
	config written;
	ASSERT_NO_THROW(read_kvl_string(written, slurp(box.file())));
	EXPECT_EQ(written["fullscreen"].str(), "true") << "this run's settings";
	EXPECT_EQ(slurp(box.file() + ".bad"), broken);
	preferences::set_fullscreen(false);
}

/** Waits up to ten seconds for @a done. */
template<typename F>
bool eventually(F done)
{
	// The steady clock keeps the limit unaffected by changes to the system time.
	const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
	while(!done()) {
		if(std::chrono::steady_clock::now() > end) {
			return false;
		}
		std::this_thread::sleep_for(std::chrono::milliseconds(2));
	}
	return true;
}

TEST_F(game_controller_test, summaries_are_uploaded_with_consent)
{
	using korvane::test::http_stand_in;
	// The first connection gets a good answer, and later ones get none.
	http_stand_in peer({http_stand_in::answer::ok_200}, http_stand_in::answer::silence);
	const std::string old_host = game_config::upload_host;
	const int old_port = game_config::upload_port;
	game_config::upload_host = "127.0.0.1";
	game_config::upload_port = peer.port();
	preferences::set_upload_log(true);
	write_preferences();
	box.dir().write("userdata/upload/00000001", "[game]\n[/game]\n");
	// Held in an optional so that the test can destroy it at a chosen moment and time the
	// shut-down.
	std::optional<controller_with_args> gc(std::in_place, std::vector<std::string>{});
	{
		{
			// A new game's log starts a pass over the summaries before it.
			upload_log log(true);
		}
		// The upload runs beside the test, so its effects are polled for rather than checked at
		// once.
		EXPECT_TRUE(eventually([&] { return peer.connections() == 1; }));
		EXPECT_TRUE(eventually([&] {
			return !std::filesystem::exists(box.dir().path() + "/userdata/upload/00000001");
		})) << "a posted summary is deleted";
		ASSERT_EQ(peer.requests().size(), 1u);
		EXPECT_NE(peer.requests()[0].find("[game]"), std::string::npos);

		// The next pass meets a server that never answers; shut-down ends it.
		box.dir().write("userdata/upload/00000005", "[game]\n[/game]\n");
		{
			upload_log log(true);
		}
		EXPECT_TRUE(eventually([&] { return peer.connections() == 2; }));
	}
	// Measures the shut-down alone, with an upload still waiting for its answer; 6500 ms is the 5
	// s wait plus 1.5 s of slack.
	const auto start = std::chrono::steady_clock::now();
	gc.reset();
	EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(6500))
		<< "within one wait's bound, 5 s";
	game_config::upload_host = old_host;
	game_config::upload_port = old_port;
}

} // namespace
