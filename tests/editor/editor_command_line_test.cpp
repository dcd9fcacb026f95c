// The editor's command line through the built program, as a script sees it:
// exit code, standard output, standard error, the preferences left behind and
// the map opened (the "editing a map" line of --log-info=general). A run that
// opens the editor is ended by SIGTERM, which SDL turns into a closed window.
// The video fallbacks run in-process under a backend that refuses modes.

#include "editor/editor_command_line.hpp"
#include "editor/editor_main.hpp"

#include "base/game_config.hpp"
#include "base/log.hpp"
#include "media/cursor.hpp"
#include "media/events.hpp"
#include "media/video.hpp"
#include "support/display_screen.hpp"
#include "support/preferences_sandbox.hpp"
#include "support/program_run.hpp"
#include "support/scopes.hpp"
#include "support/test_support.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

using korvane::test::run_result;
using korvane::test::slurp;
using korvane::test::temp_dir;

const std::string source = KORVANE_SOURCE_DIR;
const std::string grass_map = "usage=map\nborder_size=1\n\nGg, Gg, Gg, Gg, Gg\nGg, Gg, Gg, Gg, Gg\n"
							  "Gg, Gg, Gg, Gg, Gg\nGg, Gg, Gg, Gg, Gg\n";
const std::string rejected_map = "usage=map\nborder_size=1\n\nGg, Gg, Gg\nGg\n";

run_result run_editor(const std::string& dir, const std::vector<std::string>& args)
{
	korvane::test::run_options opts;
	opts.program_name = "korvane_editor";
	opts.terminate_after = "creating map...";
	return korvane::test::run_program(KORVANE_BIN_DIR "/korvane_editor", dir, args, opts);
}

/** Standard error after the banner, which every run begins with. */
std::string after_banner(const std::string& err)
{
	const std::string head = "Korvane Chronicles Map Editor v1.4.1\nStarted on ";
	EXPECT_EQ(err.compare(0, head.size(), head), 0) << err;
	const std::size_t end = err.find("\n\n");
	return end == std::string::npos ? err : err.substr(end + 2);
}

TEST(editor_command_line, through_the_program)
{
	struct
	{
		std::vector<std::string> args;
		int code;
		std::string out;   // "*" ignores it
		std::string err;   // a text standard error must hold after the banner; "" for none, "*" for anything
		std::string map;   // the "editing a map" line, when the editor opened
		std::string prefs; // a text the preferences file must hold; "" for none
	} cases[] = {
		{{"-h", "--bogus"}, 0, editor_command_line::usage_text("korvane_editor"), "", "", ""},
		{{"--version"}, 0, "Korvane Chronicles 1.4.1\n", "", "", ""},
		{{"--path", "--datadir", source}, 0, "\n", "", "", ""},
		{{"--bogus", "-h"}, 0, "*", "", "", ""},
		{{"--datadir", source, "-f", "--bogus"}, 2, "", "unknown option: --bogus\n", "", "fullscreen=\"true\""},
		{{"--datadir", source, "--bpp"}, 2, "", "unknown option: --bpp\n", "", ""},
		{{"--log-verbose=all"}, 2, "", "unknown debug level: verbose\n", "", ""},
		{{"--log-info=general,nowhere"}, 2, "", "unknown debug domain: nowhere\n", "", ""},
		{{"--log-info"}, 2, "", "unknown option: --log-info\n", "", ""},
		{{"--datadir", "no-such-dir"}, 2, "", "/no-such-dir'\n", "", ""},
		{{"--datadir", source, "missing.map"}, 1, "", "Could not read the map file, sorry.\n", "", ""},
		// A device or a pipe is no map file: refused at once, never read for ever nor waited on.
		{{"--datadir", source, "zero.map"}, 1, "", "Could not read the map file, sorry.\n", "", ""},
		{{"--datadir", source, "pipe.map"}, 1, "", "Could not read the map file, sorry.\n", "", ""},
		{{"--datadir", source, "grass.map", "rejected.map"}, 1, "", "The map is not in a correct format, sorry.\n", "",
			""},
		// Game data with grass and the pictures but neither a layout nor terrain groups: no palette.
		{{"--datadir", "bare"}, 1, "",
			"Editor theme could not be loaded.\nentering while...\ncreating map...\nThe game data has no "
			"[editor_group] "
			"with the id \"all\": the terrain palette cannot be built.\n",
			"", ""},
		// Opened: a new map, the last of two, a relative data directory.
		{{"--datadir", source, "--log-info=general"}, 0, "", "*", "editing a map of 20x20 hexes from ''", ""},
		{{"--log-info=general", "--datadir", source, "rejected.map", "grass.map"}, 0, "", "*",
			"editing a map of 3x2 hexes from 'grass.map'", ""},
		{{"--datadir", "data-link", "--log-info=general"}, 0, "", "*", "editing a map of 20x20 hexes", ""},
		{{"--datadir", source, "-r", "800"}, 0, "", "setting mode to 1024x768\n", "", ""},
		{{"--datadir", source, "-r", "800x600", "-w"}, 0, "", "setting mode to 800x600\n", "", "xwindowsize=\"800\""},
		{{"--datadir", source, "-r"}, 0, "", "setting mode to 1024x768\n", "", ""},
	};
	for(const auto& c : cases) {
		std::string line;
		for(const std::string& a : c.args) {
			line += " '" + a + "'";
		}
		SCOPED_TRACE(line);
		temp_dir dir;
		dir.write("grass.map", grass_map);
		dir.write("rejected.map", rejected_map);
		dir.write("bare/data/_main.cfg", "[binary_path]\n    path=" + source
											 + "/data/core\n[/binary_path]\n"
											   "[terrain]\n    id=grassland\n    string=\"Gg\"\n[/terrain]\n");
		std::filesystem::create_directory_symlink(source, dir.path() + "/data-link");
		std::filesystem::create_symlink("/dev/zero", dir.path() + "/zero.map");
		ASSERT_EQ(::mkfifo((dir.path() + "/pipe.map").c_str(), 0600), 0);
		const run_result r = run_editor(dir.path(), c.args);
		EXPECT_EQ(r.code, c.code) << r.err;
		if(c.out != "*") {
			EXPECT_EQ(r.out, c.out);
		}
		const std::string err = after_banner(r.err);
		if(c.err.empty()) {
			EXPECT_EQ(err, "");
		} else if(c.err != "*") {
			EXPECT_NE(err.find(c.err), std::string::npos) << err;
		}
		EXPECT_EQ(err.find("editing a map") != std::string::npos, !c.map.empty()) << err;
		if(!c.map.empty()) {
			EXPECT_NE(err.find(c.map), std::string::npos) << err;
		}
		if(!c.prefs.empty()) {
			EXPECT_NE(slurp(dir.path() + "/userdata/preferences").find(c.prefs), std::string::npos);
		}
	}
}

TEST(editor_command_line, unparsable_preferences_are_set_aside)
{
	temp_dir dir;
	dir.write("userdata/preferences", "[unclosed\n");
	const run_result r = run_editor(dir.path(), {"--datadir", source, "-r", "1024x768"});
	EXPECT_EQ(r.code, 0) << r.err;
	EXPECT_NE(r.err.find("It was renamed to '"), std::string::npos) << r.err;
	EXPECT_NE(r.err.find("the editor starts with default settings"), std::string::npos) << r.err;
	EXPECT_EQ(slurp(dir.path() + "/userdata/preferences.bad"), "[unclosed\n");
	// The run's own settings went to a new file.
	EXPECT_NE(slurp(dir.path() + "/userdata/preferences").find("xwindowsize=\"1024\""), std::string::npos);
	// The editor's own preferences are written too, in their folder.
	EXPECT_TRUE(std::filesystem::is_regular_file(dir.path() + "/userdata/editor/preferences"));
}

/** editor_entry in-process with @a args; a pushed window close ends it after its first passes. */
class editor_entry_run : public testing::Test
{
protected:
	int run(std::vector<std::string> args)
	{
		::setenv("SDL_VIDEODRIVER", "dummy", 0);
		clock.on_delay = [this] {
			editor_switches_seen = game_config::is_editor && cursor::force_hardware;
			if(++passes == 5) {
				SDL_Event quit{};
				quit.type = SDL_QUIT;
				SDL_PushEvent(&quit);
			}
		};
		lg::clock_scope scope(clock.make());
		args.insert(args.begin(), "korvane_editor");
		std::vector<char*> argv;
		for(std::string& a : args) {
			argv.push_back(a.data());
		}
		argv.push_back(nullptr);
		korvane::test::cerr_capture capture;
		const int code = editor_entry(static_cast<int>(args.size()), argv.data());
		err = capture.str();
		return code;
	}

	korvane::test::prefs_sandbox prefs;
	korvane::test::test_clock clock;
	int passes = 0;
	bool editor_switches_seen = false;
	std::string err;
};

TEST_F(editor_entry_run, falls_back_to_smaller_modes_and_fails_without_one)
{
	struct
	{
		int allowed_width; // modes of this width are possible; 0 none
		int code;
		std::string err;
	} cases[] = {
		{1024, 0, "The video mode, 900x700x24is not supported\nAttempting 1024x768x24...\n"},
		{800, 0, "1024x768x24 is not possible.\nAttempting 800x600x24...\n"},
		{0, 1, "The required video mode, 800x600x24is not supported\n"},
	};
	for(const auto& c : cases) {
		SCOPED_TRACE(c.allowed_width);
		video_backend refusing;
		refusing.mode_ok = [w = c.allowed_width](int x, int y, int bpp, Uint32 flags) {
			return x == w ? SDL_VideoModeOK(x, y, bpp, flags) : 0;
		};
		video_backend_scope backend(refusing);
		passes = 0;
		EXPECT_EQ(run({"--datadir", source, "-r", "900x700", "-w"}), c.code);
		EXPECT_NE(err.find(c.err), std::string::npos) << err;
		EXPECT_EQ(err.find("creating map...") != std::string::npos, c.code == 0) << err;
	}
	// The editor's flag and the hardware cursors held for the run only.
	EXPECT_TRUE(editor_switches_seen);
	EXPECT_FALSE(game_config::is_editor);
	EXPECT_FALSE(cursor::force_hardware);
}

} // namespace
