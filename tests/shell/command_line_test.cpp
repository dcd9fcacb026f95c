// The first pass and the file conversions, through the built game program:
// what a script sees (exit code, standard output, standard error) and which
// files are left.

#include "shell/command_line.hpp"

#include "base/config.hpp"
#include "base/log.hpp"
#include "serialization/parser.hpp"
#include "serialization/writer.hpp"
#include "support/program_run.hpp"
#include "support/test_support.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using korvane::test::slurp;
using korvane::test::temp_dir;

const std::string fixtures = KORVANE_FIXTURES_DIR "/shell/";
// Handed to the program as its own name, which need not match the file that is run.
const char* const program_name = "korvane-as-given";

using korvane::test::run_result;

/**
 * Runs the game in @a dir with @a args; the program name it sees is
 * program_name. With @a file_limit, no file it writes may grow past that many bytes.
 */
run_result run_korvane(const std::string& dir, const std::vector<std::string>& args, long file_limit = -1)
{
	korvane::test::run_options opts;
	opts.program_name = program_name;
	opts.file_limit = file_limit;
	return korvane::test::run_program(KORVANE_BIN_DIR "/korvane", dir, args, opts);
}

/** Standard error after the banner, which every run begins with. */
std::string after_banner(const std::string& err)
{
	// The text stops right after "Started on ", because what follows is the time of the run. Only
	// EXPECT checks can be used here: an ASSERT returns without a value, which does not compile in
	// a function that returns a string.
	const std::string head = "Korvane Chronicles v1.4.1\nStarted on ";
	EXPECT_EQ(err.compare(0, head.size(), head), 0) << err;
	const std::size_t end = err.find("\n\n");
	EXPECT_NE(end, std::string::npos) << "the banner ends with an empty line";
	// The 2 skips both newlines: a banner, an empty line and "unknown option\n" give back just
	// "unknown option\n". Without an empty line the whole text is returned, so the caller's
	// comparison fails with everything in view.
	return end == std::string::npos ? err : err.substr(end + 2);
}

bool exists(const std::string& path)
{
	return std::filesystem::exists(path);
}

// Code 2 stands for a command line that is refused and code 1 for a start-up step that fails; the
// rows that only print something end with 0. Options are taken from left to right: "--version"
// before "--bogus" still prints the version and ends with 0.
TEST(command_line, first_pass_through_the_program)
{
	struct
	{
		std::vector<std::string> args;
		int code;
		std::string out;
		std::string err; // standard error after the banner; "*" ignores it
	} cases[] = {
		{{"--help"}, 0, slurp(fixtures + "usage.txt"), ""},
		{{"", "-h"}, 0, slurp(fixtures + "usage.txt"), ""},
		{{"--load", "-h"}, 0, slurp(fixtures + "usage.txt"), ""},
		{{"-v"}, 0, "Korvane Chronicles 1.4.1\n", ""},
		{{"--fps", "--version", "--bogus"}, 0, "Korvane Chronicles 1.4.1\n", ""},
		{{"--path"}, 0, "\n", ""},
		{{"/tmp", "--path"}, 0, "\n", ""},
		{{"--logdomains"}, 0, lg::list_log_domains() + "\n", ""},
		{{"--log-error=all", "-v"}, 0, "Korvane Chronicles 1.4.1\n", ""},
		{{"--log-debug", "-v"}, 2, "", "unknown option: --log-debug\n"},
		{{"--log-verbose=all"}, 2, "", "unknown debug level: verbose\n"},
		{{"--log-info=config,nowhere"}, 2, "", "unknown debug domain: nowhere\n"},
		{{"--log-info="}, 2, "", "unknown debug domain: \n"},
		{{"--bogus", "--other"}, 2, "", "unknown option: --bogus\nunknown option\n"},
		{{"--era=default", "--multiplayer"}, 2, "", "unknown option: --era=default\nunknown option\n"},
		{{KORVANE_SOURCE_DIR, "--nogui"}, 2, "", "*"},
		// After "--multiplayer" only its own options: what it does not understand is named, before any start-up.
		{{"--nogui", "--multiplayer", "--controller1=ai", "--controller2=ai", "--turns=10", "/path/to/data"}, 2, "",
			"unrecognized option after --multiplayer: '/path/to/data' (a data directory and the other options go "
			"before --multiplayer)\nunknown option\n"},
		{{"--multiplayer", "--exit-at-end", "--nogui"}, 2, "",
			"unrecognized option after --multiplayer: '--nogui' (a data directory and the other options go before "
			"--multiplayer)\nunknown option\n"},
		{{"no-such-dir"}, 2, "", "*"},
		// The start-up chain stops at the first step that fails: here, without data, the fonts.
		{{"--nosound"}, 1, "", "could not initialize fonts\n"},
	};
	// The rows share this directory and the last one relies on it having no data: with fonts in
	// it, "--nosound" would get past the step it is expected to stop at.
	temp_dir dir;
	for(const auto& c : cases) {
		// Each argument is quoted so that an empty one shows up as '' in a failure report.
		std::string line;
		for(const std::string& a : c.args) {
			line += " '" + a + "'";
		}
		SCOPED_TRACE(line);
		const run_result r = run_korvane(dir.path(), c.args);
		EXPECT_EQ(r.code, c.code);
		EXPECT_EQ(r.out, c.out);
		// Called for the "*" rows too, so the banner is checked on every run even where the rest
		// is ignored.
		const std::string err = after_banner(r.err);
		if(c.err != "*") {
			EXPECT_EQ(err, c.err);
		}
	}

	// The output of the first "*" row is looked at here. Both messages are in one search text, so
	// no other line may come between them, and the leading newline ties the first to the start of
	// a line.
	const run_result nogui = run_korvane(dir.path(), {KORVANE_SOURCE_DIR, "--nogui"});
	EXPECT_NE(nogui.err.find("\n--nogui flag is only valid with --multiplayer flag\ncould not initialize display\n"),
		std::string::npos)
		<< nogui.err;

	// The message holds the full path of the temporary directory, so it is checked in two pieces,
	// one on each side of the varying part.
	const run_result missing = run_korvane(dir.path(), {"no-such-dir"});
	EXPECT_NE(missing.err.find("Setting path using no-such-dir\nCould not find directory '"), std::string::npos);
	EXPECT_NE(missing.err.find("/no-such-dir'\ndirectory not found\n"), std::string::npos);

	// Without a window, sound or saved preferences; the arguments after "--multiplayer" are not the second pass's.
	temp_dir fresh;
	// Needs a directory no earlier run has used, since the checks below ask which files this run
	// creates. The empty argument after "--multiplayer" is accepted, and the unknown scenario ends
	// the run with 1, a failure after the options were understood, not with 2.
	const run_result headless =
		run_korvane(fresh.path(), {KORVANE_SOURCE_DIR, "--nogui", "--multiplayer", "", "--scenario=none"});
	EXPECT_EQ(headless.code, 1) << headless.err;
	EXPECT_NE(after_banner(headless.err).find("\nCould not find scenario 'none'\n"), std::string::npos) << headless.err;
	EXPECT_FALSE(exists(fresh.path() + "/userdata/preferences"));
	EXPECT_TRUE(exists(fresh.path() + "/userdata"));

	// The directory still has no data, so this start fails as well; with the "general" domain at
	// info level the program also reports its exit code.
	const run_result started = run_korvane(dir.path(), {"--log-info=general"});
	EXPECT_NE(started.err.find("exiting with code 1\n"), std::string::npos) << started.err;
}

/** Whether @a line is one the headless game writes: "Turn <n>:", " Player <n>: <v> Villages", the result. */
bool is_game_line(const std::string& line)
{
	// The digits from @a at on, and the first position after them (npos when there are none).
	const auto digits = [&line](std::size_t at) {
		// When no digit stands at the position, the search returns the position itself, which is
		// turned into npos. Digits that run to the end of the line give npos too, so "Turn 12"
		// without its colon is refused.
		const std::size_t end = line.find_first_not_of("0123456789", at);
		return end == at ? std::string::npos : end;
	};
	// A failed step hands npos to the next one. It has to be tested before compare(), which throws
	// for a position beyond the end of the line.
	const auto after = [&line](std::size_t at, const std::string& text) {
		return at != std::string::npos && line.compare(at, text.size(), text) == 0 ? at + text.size()
																				   : std::string::npos;
	};
	if(after(0, "Turn ") != std::string::npos) {
		// For "Turn 12:" the digits end at 7 and the colon at 8, the length of the line. With text
		// after the colon the position falls short of the length, and npos never equals it.
		const std::size_t end = after(digits(5), ":");
		return end == line.size();
	}
	if(after(0, " Player ") != std::string::npos) {
		// The 8 is the length of " Player ". In " Player 1: 3 Villages" the positions go 8, 9, 11,
		// 12 and 21, and 21 is the length of the line.
		const std::size_t value = after(digits(8), ": ");
		return after(value == std::string::npos ? value : digits(value), " Villages") == line.size();
	}
	// The size test refuses a "winner: " with nothing after it.
	return (line.compare(0, 8, "winner: ") == 0 && line.size() > 8) || line == "time over (draw)";
}

TEST(command_line, a_game_without_a_window_needs_no_display_nor_terminal_and_keeps_chosen_drivers)
{
	struct
	{
		const char* what;
		std::vector<std::pair<std::string, std::string>> environment;
		int code;
	} cases[] = {
		{"no drivers chosen, no display, no terminal",
			{{"SDL_VIDEODRIVER", ""}, {"SDL_AUDIODRIVER", ""}, {"DISPLAY", ""}, {"TERM", ""}}, 0},
		// A driver SDL does not have: the user's choice is tried, and fails.
		{"the user's video driver", {{"SDL_VIDEODRIVER", "no-such-driver"}, {"TERM", ""}}, 1},
	};
	for(const auto& c : cases) {
		SCOPED_TRACE(c.what);
		temp_dir dir;
		korvane::test::run_options opts;
		opts.environment = c.environment;
		const run_result r = korvane::test::run_program(KORVANE_BIN_DIR "/korvane", dir.path(),
			{KORVANE_SOURCE_DIR, "--nogui", "--multiplayer", "--controller1=ai", "--controller2=ai", "--turns=2",
				"--exit-at-end"},
			opts);
		EXPECT_EQ(r.code, c.code) << r.err;
		// A run that fails at the video driver has no game output to check, so its message is all
		// that is asked for.
		if(c.code != 0) {
			EXPECT_NE(r.err.find("Could not initialize video"), std::string::npos) << r.err;
			continue;
		}
		// Asked for separately because the loop below would also pass on empty output.
		EXPECT_NE(r.out.find("Turn 1:\n"), std::string::npos) << r.out;
		std::istringstream lines(r.out);
		std::string line;
		while(std::getline(lines, line)) {
			// Every line of standard output has to be a game line, so a stray message printed
			// there fails the test.
			EXPECT_TRUE(is_game_line(line)) << "'" << line << "'";
		}
		// The start-up finds every picture it asks for.
		EXPECT_EQ(r.err.find("could not open image"), std::string::npos) << r.err;
	}
}

TEST(command_line, python_api_prints_the_module_documentation_without_a_window)
{
	// As from the repository: the first pass has no data directory, so the scripts are found from here.
	const run_result r = korvane::test::run_program(KORVANE_BIN_DIR "/korvane", KORVANE_SOURCE_DIR, {"--python-api"},
		korvane::test::run_options{});
	EXPECT_EQ(r.code, 0) << r.err;
	// rfind() with position 0 can match only at the very start, so this is a "begins with" test
	// that does not search the rest of the text.
	EXPECT_EQ(r.out.rfind("korvane\n=======\n", 0), 0u) << r.out;
	// The newlines on both sides make each name match a whole line, not a mention inside a longer
	// one.
	for(const char* function : {"\nget_units()\n", "\nmove_unit()\n", "\nattack_unit()\n", "\nrecruit_unit()\n",
			"\nkorvane.location\n", "\nkorvane.unit\n"}) {
		EXPECT_NE(r.out.find(function), std::string::npos) << function;
	}
	EXPECT_EQ(after_banner(r.err), "");
	// This run works in the source tree and not in a temporary directory, so a preferences file
	// must not be there beforehand either.
	EXPECT_FALSE(exists(std::string(KORVANE_SOURCE_DIR) + "/userdata/preferences")) << "the game did not start";
}

TEST(command_line, start_up_failures_and_a_save_to_load)
{
	// Fonts, but no languages: the chain stops at the language.
	temp_dir dir;
	std::filesystem::create_directories(dir.path() + "/data/hardwired");
	std::filesystem::copy_file(std::string(KORVANE_SOURCE_DIR) + "/data/hardwired/fonts.cfg",
		dir.path() + "/data/hardwired/fonts.cfg");
	std::filesystem::create_directory_symlink(std::string(KORVANE_SOURCE_DIR) + "/fonts", dir.path() + "/fonts");
	// No data directory is given, so the program uses the working directory, where only the font
	// list and the fonts were put.
	const run_result r = run_korvane(dir.path(), {});
	EXPECT_EQ(r.code, 1);
	EXPECT_NE(r.err.find("\ncould not initialize the language\n"), std::string::npos) << r.err;
	EXPECT_EQ(r.err.find("game config"), std::string::npos) << "nothing after the failed step";

	// "--load" goes to the save before any title screen: one that is not there is shown in the error box.
	temp_dir fresh;
	korvane::test::run_options opts;
	// The error box would wait for a user, so the run is ended once this text has appeared. The
	// expected exit code is still 0.
	opts.terminate_after = "The file you have tried to load is corrupt: '";
	const run_result load = korvane::test::run_program(KORVANE_BIN_DIR "/korvane", fresh.path(),
		{KORVANE_SOURCE_DIR, "--nosound", "--load", "a save"}, opts);
	EXPECT_EQ(load.code, 0) << load.err;
	EXPECT_NE(load.err.find("The file you have tried to load is corrupt: '"), std::string::npos) << load.err;
}

TEST(command_line, usage_text_lays_out_the_option_field)
{
	const std::string text = command_line::usage_text("prog");
	EXPECT_EQ(text.rfind("usage: prog [OPTIONS] [DATA-DIRECTORY]\n  --bpp number", 0), 0u);
	std::istringstream lines(text);
	std::string line;
	// Drops the "usage:" line, which is not laid out in columns.
	std::getline(lines, line);
	while(std::getline(lines, line)) {
		SCOPED_TRACE(line);
		// Must stop the test when it fails: the checks below read the characters at 30 and 31.
		ASSERT_GT(line.size(), 31u);
		EXPECT_EQ(line.compare(0, 2, "  "), 0);
		// The option field is 29 wide; only the log option overflows it, alone on its line.
		if(line[2] != ' ' && line.size() > 31 && line[30] != ' ') {
			// Two blanks and a field of 29 put the description at column 31. This option is so
			// long that its text covers column 30, which is blank on all other lines.
			EXPECT_EQ(line, "  --log-<level>=<domain1>,<domain2>,...");
		} else {
			// Column 30 is the gap and column 31 the first character of the description. Lines
			// that only continue a description, with a blank at column 2, are held to the same
			// layout.
			EXPECT_EQ(line[30], ' ');
			EXPECT_NE(line[31], ' ');
		}
	}
}

// The framework builds a new object for each test, so each starts in an empty directory. The
// program runs inside it: arguments are bare names, while the checks need path().
class conversions : public ::testing::Test
{
protected:
	temp_dir dir;
	std::string path(const std::string& name) const { return dir.path() + "/" + name; }
	void copy_fixture(const std::string& name) const
	{
		std::filesystem::copy_file(fixtures + name, path(name), std::filesystem::copy_options::overwrite_existing);
	}
};

TEST_F(conversions, text_to_binary_to_text_is_the_writer_s_text)
{
	copy_fixture("tree.cfg");
	run_result r = run_korvane(dir.path(), {"--compress", "tree.cfg", "tree.bin"});
	EXPECT_EQ(r.code, 0) << r.err;
	// Compared byte for byte, so a change in the binary format needs a new fixture.
	EXPECT_EQ(slurp(path("tree.bin")), slurp(fixtures + "tree.bin"));
	EXPECT_TRUE(exists(path("tree.cfg"))) << "the KVL conversions keep their input";

	r = run_korvane(dir.path(), {"--decompress", "tree.bin", "back.cfg"});
	EXPECT_EQ(r.code, 0) << r.err;
	config tree;
	read_kvl_string(tree, slurp(fixtures + "tree.cfg"));
	std::ostringstream written;
	write_kvl(written, tree);
	// Compared with what the writer makes of the parsed fixture, not with tree.cfg itself, whose
	// layout need not be the writer's.
	EXPECT_EQ(slurp(path("back.cfg")), written.str());
}

TEST_F(conversions, refusals_write_nothing)
{
	copy_fixture("tree.cfg");
	copy_fixture("tree.bin");
	copy_fixture("broken.cfg");
	// A wrong number of arguments, or a name that is not something followed by ".gz", ends with 2;
	// a file that cannot be converted ends with 1. The name ".gz" alone is refused because nothing
	// would be left for the output.
	struct
	{
		std::vector<std::string> args;
		int code;
		std::string err;
	} cases[] = {
		{{"--compress", "tree.bin", "out"}, 1, "tree.bin is already compressed\n"},
		{{"--decompress", "tree.cfg", "out"}, 1, "tree.cfg is already decompressed\n"},
		{{"--compress", "tree.cfg"}, 2, "format of --compress command: --compress <input file> <output file>\n"},
		{{"--compress", "tree.cfg", "out", "more"}, 2,
			"format of --compress command: --compress <input file> <output file>\n"},
		{{"--decompress"}, 2, "format of --decompress command: --decompress <input file> <output file>\n"},
		{{"--compress", "missing.cfg", "out"}, 1, "could not read file 'missing.cfg'\n"},
		{{"--compress", "broken.cfg", "out"}, 1, "*"},
		{{"--compress", "tree.cfg", "no-dir/out"}, 1, "*"},
		{{"--gzip"}, 2, "format of --gzip command: --gzip <input file>\n"},
		{{"--gzip", "tree.cfg", "tree.bin"}, 2, "format of --gzip command: --gzip <input file>\n"},
		{{"--gunzip", "tree.cfg"}, 2, "file 'tree.cfg'isn't a .gz file\n"},
		{{"--gunzip", ".gz"}, 2, "file '.gz'isn't a .gz file\n"},
		{{"--gzip", "missing"}, 1, "*"},
	};
	// The rows share one set of files. This works because each must leave the directory as it was,
	// which is checked after every run.
	for(const auto& c : cases) {
		SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
		const run_result r = run_korvane(dir.path(), c.args);
		EXPECT_EQ(r.code, c.code);
		EXPECT_EQ(r.out, "");
		const std::string err = after_banner(r.err);
		if(c.err != "*") {
			EXPECT_EQ(err, c.err);
		}
		EXPECT_FALSE(exists(path("out")));
		EXPECT_FALSE(exists(path("tree.cfg.gz")));
	}
	// These "*" rows go on with details of the parser or the system, so only the fixed beginning
	// of the message is checked.
	EXPECT_EQ(after_banner(run_korvane(dir.path(), {"--compress", "broken.cfg", "out"}).err)
				  .rfind("broken.cfg is not a valid Korvane file: ", 0),
		0u);
	EXPECT_NE(run_korvane(dir.path(), {"--compress", "tree.cfg", "no-dir/out"}).err.find("\nIO error: "),
		std::string::npos);
	// A gzip that succeeds removes its input, so a refused one must be shown to have left it
	// whole.
	for(const char* kept : {"tree.cfg", "tree.bin", "broken.cfg"}) {
		EXPECT_EQ(slurp(path(kept)), slurp(fixtures + kept)) << kept;
	}
}

TEST_F(conversions, a_pipe_or_a_huge_file_to_gzip_is_refused_at_once_and_kept)
{
	// Nobody writes to these pipes. Opening one for reading in the usual way would block, so the
	// file's kind has to be found out before that.
	ASSERT_EQ(::mkfifo(path("pipe.cfg").c_str(), 0600), 0);
	ASSERT_EQ(::mkfifo(path("pipe.cfg.gz").c_str(), 0600), 0);
	std::ofstream(path("huge.cfg")).close();
	// 2LL << 30 is 2147483648 bytes, 32 times the limit of 67108864 in the message. The LL is
	// needed because the value does not fit an int.
	std::filesystem::resize_file(path("huge.cfg"), 2LL << 30); // sparse: no disk is used
	const struct
	{
		std::vector<std::string> args;
		std::string err;
	} cases[] = {
		{{"--gzip", "pipe.cfg"}, "IO error: The file 'pipe.cfg' is not a regular file\n"},
		{{"--gunzip", "pipe.cfg.gz"}, "IO error: The file 'pipe.cfg.gz' is not a regular file\n"},
		{{"--gzip", "huge.cfg"}, "IO error: The file 'huge.cfg' is larger than 67108864 bytes\n"},
	};
	for(const auto& c : cases) {
		const run_result r = run_korvane(dir.path(), c.args);
		EXPECT_EQ(r.code, 1) << c.args[1];
		EXPECT_NE(after_banner(r.err).find(c.err), std::string::npos) << r.err;
		EXPECT_TRUE(exists(path(c.args[1]))) << c.args[1];
	}
	EXPECT_EQ(std::filesystem::file_size(path("huge.cfg")), 2ULL << 30);
	EXPECT_FALSE(exists(path("huge.cfg.gz")));
}

TEST_F(conversions, gzip_and_gunzip_replace_their_input)
{
	const std::string text = slurp(fixtures + "tree.cfg");
	dir.write("save.cfg", text);
	run_result r = run_korvane(dir.path(), {"--gzip", "save.cfg"});
	EXPECT_EQ(r.code, 0) << r.err;
	EXPECT_FALSE(exists(path("save.cfg")));
	const std::string packed = slurp(path("save.cfg.gz"));
	// The two bytes every gzip file begins with.
	EXPECT_EQ(packed.compare(0, 2, "\x1f\x8b"), 0);

	// The standard tool reads it back.
	std::filesystem::copy_file(path("save.cfg.gz"), path("copy.cfg.gz"));
	// Works on a copy because "gzip -d" deletes its input, and save.cfg.gz is still needed below.
	// The tool has to be installed where the tests run.
	ASSERT_EQ(std::system(("gzip -d '" + path("copy.cfg.gz") + "'").c_str()), 0);
	EXPECT_EQ(slurp(path("copy.cfg")), text);

	r = run_korvane(dir.path(), {"--gunzip", "save.cfg.gz"});
	EXPECT_EQ(r.code, 0) << r.err;
	EXPECT_FALSE(exists(path("save.cfg.gz")));
	EXPECT_EQ(slurp(path("save.cfg")), text);
}

TEST_F(conversions, a_failed_gzip_keeps_the_input_and_an_earlier_output)
{
	copy_fixture("damaged.gz");
	run_result r = run_korvane(dir.path(), {"--gunzip", "damaged.gz"});
	EXPECT_EQ(r.code, 1);
	EXPECT_EQ(after_banner(r.err), "IO error: 'damaged.gz' is not a complete gzip file\n");
	EXPECT_EQ(slurp(path("damaged.gz")), slurp(fixtures + "damaged.gz"));
	// The output must not appear even in part: the damage may show only after some of the data has
	// been unpacked.
	EXPECT_FALSE(exists(path("damaged")));

	// A disk that fills up mid-write: the earlier compressed file stays whole.
	std::string big;
	// Gives 0, 7919, 15838 and so on, wrapping at 100003. The numbers do not repeat within this
	// length, so the text compresses too poorly to fit the 4096 bytes allowed below.
	for(int i = 0; big.size() < 200000; ++i) {
		big += std::to_string(i * 7919 % 100003) + " ";
	}
	dir.write("big.cfg", big);
	dir.write("big.cfg.gz", "earlier");
	// The limit applies to files the program writes; big.cfg is far larger but is only read.
	r = run_korvane(dir.path(), {"--gzip", "big.cfg"}, 4096);
	EXPECT_EQ(r.code, 1);
	EXPECT_EQ(after_banner(r.err).rfind("IO error: ", 0), 0u) << r.err;
	EXPECT_EQ(slurp(path("big.cfg")), big);
	EXPECT_EQ(slurp(path("big.cfg.gz")), "earlier");
	std::size_t files = 0;
	for([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) {
		++files;
	}
	// The three are damaged.gz, big.cfg and big.cfg.gz, so the failed gunzip above must not have
	// left anything either.
	EXPECT_EQ(files, 3u) << "no temporary is left behind";
}

} // namespace
