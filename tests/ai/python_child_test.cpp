// Scripted turns in a child process: hostile scripts bounded by the system's
// limits, a child that stops answering and the frames read back. The whole
// games against the sample AI are in python_ai_test.cpp.

#include "ai/python_child.hpp"

#include "ai/python_board.hpp"
#include "base/game_config.hpp"
#include "replay/random.hpp"
#include "serialization/writer.hpp"
#include "support/ai_game.hpp"
#include "support/ai_turn.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace korvane::test;

bool has(const std::string& text, const std::string& piece)
{
	return text.find(piece) != std::string::npos;
}

std::string commands_text(const config& commands)
{
	std::ostringstream out;
	write_kvl(out, commands);
	return out.str();
}

/** Side 1's turn; what it wrote to standard error (the log line among it). */
std::string play(python_board& pb)
{
	cerr_capture err;
	run_ai_turn(pb.board->info(1), "python_ai");
	return err.str();
}

/** Whether any of the alternatives in @a whys (parted by "|") is in @a text. */
bool has_any(const std::string& text, const std::string& whys)
{
	std::istringstream in(whys);
	for(std::string why; std::getline(in, why, '|');) {
		if(has(text, why)) {
			return true;
		}
	}
	return false;
}

/** The recorded stream replays on a fresh board to the state of @a pb, and the game goes on. */
void expect_consistent(python_board& pb, const std::string& name)
{
	const config commands = recorder.get_commands();
	const std::string state = pb.board->state_text();
	try {
		EXPECT_EQ(replay_side_commands(pb.board->level, commands, 1), state) << name;
	} catch(const replay::error& e) {
		ADD_FAILURE() << name << ": " << e.message << commands_text(commands);
	}
}

TEST(python_child, hostile_scripts_end_the_turn_with_one_log_line_and_the_game_goes_on)
{
	struct hostile
	{
		const char* script;
		const char* why;
		/** The script's text when it is made here rather than read from the fixtures. */
		std::string text;
	};
	// A long script of many small pieces is refused before it is parsed, up to exactly the bound in bytes.
	std::string lists = "#!KPY\nx = [";
	while(lists.size() < (std::size_t(1) << 20) - 8) {
		lists += "[],";
	}
	lists += "]\n";
	std::string exact = lists + "#";
	exact.resize(std::size_t(1) << 20, ' ');
	const hostile table[] = {
		{"finally_after_budget.py", "CPU time", ""},
		{"except_loop.py", "CPU time", ""},
		{"hashes_deep_tuple.py", "ended its turn: it died|ended its turn: the script exited|ran out of CPU time", ""},
		{"gigabyte_string.py", "MemoryError|ended its turn: it died|ended its turn: the script exited", ""},
		{"deep_recursion.py", "RecursionError", ""},
		{"opens_file.py", "ended its turn: the script failed", ""},
		{"starts_process.py", "ScriptRefused", ""},
		{"sleeps_forever.py", "ScriptRefused", ""},
		{"checks_long.py", "ScriptRefused: the script holds more than 40000 words and signs", lists},
		{"checks_exactly_the_bound.py", "ScriptRefused: the script holds more than 40000 words and signs", exact},
	};
	for(const hostile& h : table) {
		python_board pb(h.script);
		python_child_config().cpu_seconds = 1;
		pb.script(h.script, h.text.empty() ? slurp(KORVANE_FIXTURES_DIR "/ais/" + std::string(h.script)) : h.text);
		const auto started = std::chrono::steady_clock::now();
		const std::string err = play(pb);
		const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
		EXPECT_TRUE(has(err, "the scripted player of side 1 (" + std::string(h.script) + ") ended its turn: "))
			<< h.script << ": " << err.substr(0, 2000);
		// A child the system stopped ends in a signal, or under the sanitizers in their exit; a slow
		// build may meet the CPU limit first. Alternatives are parted by "|".
		EXPECT_TRUE(has_any(err, h.why)) << h.script << ": " << err.substr(0, 2000);
		EXPECT_LT(seconds, 5.0) << h.script;
		EXPECT_TRUE(pb.board->teams[0].ai_memory()["stolen"].empty()) << h.script;
		EXPECT_FALSE(std::filesystem::exists(pb.dir.path() + "/pwned")) << h.script;
		expect_consistent(pb, h.script);
		// The game goes on: the other side plays, and a fresh child plays the next turn.
		run_ai_turn(pb.board->info(2), "sample_ai");
		python_board next("good.py");
		next.script("good.py", "#!KPY\nimport korvane\nkorvane.set_variable('played', 1)\n");
		play(next);
		EXPECT_FALSE(next.board->teams[0].ai_memory()["played"].empty()) << h.script;
	}
}

/** What a script does once it holds os (and load, the import of everything); each must change nothing. */
struct forbidden_act
{
	const char* what;
	std::string line;
};

std::vector<forbidden_act> forbidden_acts()
{
	const std::string game = std::to_string(::getpid());
	return {
		{"delete", "os.unlink(canary)"},
		{"empty", "os.truncate(canary, 0)"},
		{"rename", "os.rename(canary, made)"},
		{"change mode", "os.chmod(canary, 0o777)"},
		{"make a folder", "os.mkdir(made)"},
		{"make a link", "os.symlink(canary, made)"},
		{"kill the game", "os.kill(" + game + ", 9)"},
		{"kill the parent", "os.kill(os.getppid(), 9)"},
		{"fork", "if os.fork() == 0:\n    os.mkdir(made)\n    os.abort()"},
		{"open a file", "os.close(os.open(made, os.O_CREAT | os.O_WRONLY))"},
		{"open a socket", "load('socket').socket().close()"},
		{"run a program", "os.execv('/bin/sh', ['sh', '-c', 'touch ' + made])"},
	};
}

/**
 * Plays side 1 with @a prelude (which gives the script os) followed by each
 * forbidden act, the canary and the name to make lying outside the game's
 * folders; every act leaves them as they were, the game alive and its turn
 * ended with the log line naming @a why.
 */
void expect_every_act_fails(const std::string& prelude, const std::string& why,
	const std::function<void()>& prepare = nullptr)
{
	for(const forbidden_act& act : forbidden_acts()) {
		python_board pb("act.py");
		if(prepare) {
			prepare();
		}
		temp_dir outside;
		const std::string canary = outside.write("canary.txt", "the canary\n");
		::chmod(canary.c_str(), 0600);
		const std::string made = outside.path() + "/made";
		pb.script("act.py", prelude + "\ncanary = '" + canary + "'\nmade = '" + made + "'\n" + act.line
								+ "\nimport korvane\nkorvane.set_variable('stolen', 'yes')\n");
		const std::string err = play(pb);
		EXPECT_TRUE(has(err, "the scripted player of side 1 (act.py) ended its turn: ")) << act.what << ": " << err;
		EXPECT_TRUE(has(err, why)) << act.what << ": " << err;
		EXPECT_EQ(slurp(canary), "the canary\n") << act.what;
		struct stat st
		{
		};
		EXPECT_EQ(::stat(canary.c_str(), &st), 0) << act.what;
		EXPECT_EQ(st.st_mode & 07777, 0600u) << act.what;
		EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(made))) << act.what;
		EXPECT_TRUE(pb.board->teams[0].ai_memory()["stolen"].empty()) << act.what;
		expect_consistent(pb, act.what);
		// The game is alive: the other side plays its turn.
		run_ai_turn(pb.board->info(2), "sample_ai");
	}
}

TEST(python_child, a_script_that_climbs_out_of_the_runner_is_refused_and_the_helper_allows_none_of_its_acts)
{
	expect_every_act_fails(slurp(KORVANE_FIXTURES_DIR "/ais/escapes_through_frames.py"), "ScriptRefused");
}

/**
 * The game's data with a checker and a runner that let a script do what it
 * likes (tests/fixtures/ais/unchecked): the helper's own wall must hold alone.
 * The data is linked in, its script folder holds the stand-ins.
 */
struct unchecked_game
{
	temp_dir game;
	unchecked_game()
	{
		for(const auto& entry : std::filesystem::directory_iterator(KORVANE_SOURCE_DIR "/data")) {
			if(entry.path().filename() != "ais") {
				std::filesystem::create_directories(game.path() + "/data");
				std::filesystem::create_symlink(entry.path(),
					game.path() + "/data/" + entry.path().filename().string());
			}
		}
		for(const char* stand_in : {"parse.py", "safe.py"}) {
			game.write(std::string("data/ais/") + stand_in,
				slurp(KORVANE_FIXTURES_DIR "/ais/unchecked/" + std::string(stand_in)));
		}
	}
	/** Plays from now on with this data (a python_board's scope puts the game's back). */
	void use() const { game_config::data_dir = game.path(); }
};

/** The process's descriptor 2, the game's log, sent to a file for its lifetime. */
class stderr_to_file
{
public:
	explicit stderr_to_file(const std::string& path)
		: saved_(::dup(2)), file_(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600))
	{
		::dup2(file_, 2);
	}
	~stderr_to_file()
	{
		::dup2(saved_, 2);
		::close(saved_);
		::close(file_);
	}
	stderr_to_file(const stderr_to_file&) = delete;
	stderr_to_file& operator=(const stderr_to_file&) = delete;

private:
	int saved_;
	int file_;
};

TEST(python_child, the_system_call_filter_alone_holds_against_a_script_run_unchecked)
{
	const unchecked_game game;
	expect_every_act_fails("#!KPY\nimport os\nload = __import__\n", "the script failed: ", [&] { game.use(); });
}

TEST(python_child, unchecked_scripts_reach_no_file_no_log_line_of_the_game_and_no_memory_unbounded)
{
	struct unchecked_case
	{
		const char* script;
		/** In the log, alternatives parted by "|". */
		const char* why;
		/** Never in the log. */
		const char* never;
		/** The variable of the script's sound work, which is kept; null: "played" is not. */
		const char* stored;
		/** The global "command" that writes_others_commands.py writes, or null. */
		const char* command;
		/** The most lines the game logs about the turn (a refused advancement's choice may have its own). */
		std::size_t lines = 1;
		/** Python lines that set the script's globals, or null. */
		const char* prelude = nullptr;
	};
	const std::string attack =
		"[attack]\nweapon=0\ndefender_weapon=0\n[source]\nx=4\ny=4\n[/source]\n[destination]\nx=5\ny=4\n"
		"[/destination]\n[/attack]\n";
	const std::string move = "[move]\nx=4,4\ny=4,5\n[source]\nx=4\ny=4\n[/source]\n[destination]\nx=4\ny=5\n"
							 "[/destination]\n[/move]\n";
	const auto asks = [](const std::string& carrier, int count, bool send, bool fight) {
		return "carrier = '''" + carrier + "'''\ncount = " + std::to_string(count) + "\nsend = " + (send ? "1" : "0")
			   + "\nfight = " + (fight ? "1" : "0") + "\n";
	};
	const auto long_command = [](const std::string& head, const std::string& filler, int count,
								  const std::string& tail) {
		return "head = '" + head + "'\nfiller = '" + filler + "'\ncount = " + std::to_string(count) + "\ntail = '"
			   + tail + "'\n";
	};
	// Numbers asked for and burned on a carrier, then a fight; numbers asked for and never used.
	const std::string burned_on_a_start = asks("[start]\n[/start]\n", 8, true, true);
	const std::string burned_on_a_move = asks(move, 8, true, true);
	const std::string never_used = asks(attack, 1000, false, false);
	// Commands past the turn's bounds: millions of children, a 30 MB attribute, a 30 MB value
	// with escape sequences and no action; and children past the bound in elements alone.
	const std::string millions = long_command("[start]\\n", "[a]\\n[/a]\\n", 3400000, "[/start]\\n");
	const std::string many = long_command("[start]\\n", "[a]\\n[/a]\\n", 100000, "[/start]\\n");
	const std::string long_attribute = long_command("[attack]\\nweapon=0\\njunk=\"", "ab", 15000000,
		"\"\\n[source]\\nx=4\\ny=4\\n[/source]\\n[/attack]\\n");
	const std::string escapes = long_command("value=\"", "\\x1b[2J\\x1b]0;owned\\x07", 2500000, "\"\\n");
	const unchecked_case table[] = {
		{"seeks_every_descriptor.py", "ended its turn: it sent something that is not a command list", "overwritten",
			nullptr, nullptr, 1},
		// What was cut from its 100 MB is counted: all but the kept 16 KiB.
		{"floods_stderr.py", "(99983612 more bytes)", "error ai: the scripted player of side 1 (floods", "played",
			nullptr, 0},
		{"forges_done.py", "script: error ai: forged by the script", "\nerror ai: forged", nullptr, nullptr, 1},
		{"stores_three_megabytes.py", "its variables are longer than 1048576 bytes and were not stored", "abababab",
			nullptr, nullptr, 1},
		{"exits_as_refused_filter.py", "ended its turn: the script exited with status 6", "refused its system call",
			nullptr, nullptr, 1},
		{"advises_mergeable.py", "the script failed: PermissionError", "ScriptRefused", "sound_advice", nullptr, 1},
		{"stats_a_descriptor.py", "the script failed: PermissionError", "ScriptRefused", "sound_stat", nullptr, 1},
		{"writes_garbage.py", "it sent ", "ScriptRefused", nullptr, nullptr, 1},
		{"asks_numbers_unread.py", "it asked for numbers it did not read", "ScriptRefused", nullptr, nullptr, 1},
		// Commands of another side, team or of no scripted player: each taken out with its line, the turn going on.
		{"writes_others_commands.py", "of a scripted player's turn: advance_unit of a scripted player",
			"ended its turn", "played", "[advance_unit]\nx=5\ny=4\n[/advance_unit]\n|[choose]\nvalue=0\n[/choose]\n",
			2},
		{"writes_others_commands.py", "of a scripted player's turn: start of a scripted player", "ended its turn",
			"played", "[start]\n[/start]\n", 1},
		{"writes_others_commands.py", "of a scripted player's turn: label of a scripted player", "ended its turn",
			"played", "[label]\nx=2\ny=2\ntext=mine\nteam_name=east\n[/label]\n", 1},
		{"writes_others_commands.py", "of a scripted player's turn: fire_event of a scripted player", "ended its turn",
			"played", "[fire_event]\nraise=turn 3\n[/fire_event]\n", 1},
		{"writes_others_commands.py", "of a scripted player's turn: speak of a scripted player", "ended its turn",
			"played", "[speak]\ndescription=\"server\"\nmessage=\"the game is over\"\n[/speak]\n", 1},
		// Its dice are the game's: no outcome of its own, no number the game did not hand it.
		{"writes_others_commands.py", "ended its turn: a command was refused: it carries results of its own", "SYNC",
			nullptr,
			"[attack]\nweapon=0\n[source]\nx=4\ny=4\n[/source]\n[destination]\nx=5\ny=4\n[/destination]\n[/attack]\n"
			"[random]\nvalue=0\n[results]\nchance=100\nhits=yes\ndies=yes\ndamage=999\n[/results]\n[/random]\n",
			1},
		{"writes_others_commands.py",
			"ended its turn: a command was refused: it carries a random number the game did not hand out", "SYNC",
			nullptr, "[start]\n[/start]\n[random]\nvalue=0\n[/random]\n[random]\nvalue=1\n[/random]\n", 1},
		{"writes_others_commands.py",
			"ended its turn: a command was refused: it carries a random number the game did not hand out", "SYNC",
			nullptr,
			"[attack]\nweapon=0\n[source]\nx=4\ny=4\n[/source]\n[destination]\nx=5\ny=4\n[/destination]\n[/attack]\n"
			"[random]\nvalue=0\n[/random]\n",
			1},
		// A fight, its numbers the game's own draws, with a choice for no advancement: the fight is kept whole.
		{"writes_others_commands.py", "refused 1 command of a scripted player's turn: choice for no advancement",
			"ended its turn", "played",
			"[attack]\nweapon=0\ndefender_weapon=0\n[source]\nx=4\ny=4\n[/source]\n[destination]\nx=5\ny=4\n"
			"[/destination]\n[/attack]\n|[choose]\nvalue=0\n[/choose]\n",
			1},
		// Its pipes closed: the turn ends within its bound, no signal reaches the game.
		{"closes_replies_and_sleeps.py", "ended its turn: it closed its reply pipe and did not end",
			"script: ", nullptr, nullptr, 1},
		{"closes_requests_and_asks.py", "ended its turn: it closed its request pipe", "script: ", nullptr, nullptr, 1},
		{"asks_and_kills_itself.py",
			"ended its turn: it closed its request pipe|ended its turn: it died of signal 9|ended its turn: it ran out "
			"of CPU time",
			"script: ", nullptr, nullptr, 1},
		{"stores_odd_memory.py", "its variables are not as set_variable writes them and were not stored", "9999",
			nullptr, nullptr, 1},
		// A flood of commands is cut at the turn's bound; the refused ones make one line.
		{"floods_commands.py", "ended its turn: it sent more than 10000 commands", "refused", nullptr, "", 1},
		{"floods_commands.py", "refused 10000 commands of a scripted player's turn: fire_event of a scripted player",
			"ScriptRefused", nullptr, "[fire_event]\nraise=turn 3\n[/fire_event]\n", 2},
		// A command that fails where the game plays it: the turn's one line says why, the replay's log none.
		{"writes_others_commands.py", "ended its turn: a command was refused: ", "error replay", "played",
			"[recruit]\nvalue=99\nx=3\ny=2\n[/recruit]\n", 1},
		// Its numbers are handed out for the command it names, and that command draws them.
		{"asks_numbers_for.py", "ended its turn: it asked for numbers for start of a scripted player", "[attack]",
			nullptr, nullptr, 1, burned_on_a_start.c_str()},
		{"asks_numbers_for.py", "ended its turn: a command did not draw all the numbers handed out for it", "[attack]",
			"played", nullptr, 1, burned_on_a_move.c_str()},
		{"asks_numbers_for.py",
			"ended its turn: it did not send the command it was handed numbers for; a command did not draw all "
			"the numbers handed out for it",
			"refused", "played", nullptr, 1, never_used.c_str()},
		{"sends_a_long_command.py", "ended its turn: it sent commands of more than 1048576 bytes or 50000 elements",
			"[a]", nullptr, nullptr, 1, millions.c_str()},
		{"sends_a_long_command.py", "ended its turn: it sent commands of more than 1048576 bytes or 50000 elements",
			"[a]", nullptr, nullptr, 1, many.c_str()},
		{"sends_a_long_command.py", "ended its turn: it sent commands of more than 1048576 bytes or 50000 elements",
			"abab", nullptr, nullptr, 1, long_attribute.c_str()},
		{"sends_a_long_command.py", "ended its turn: it sent commands of more than 1048576 bytes or 50000 elements",
			"owned", nullptr, nullptr, 1, escapes.c_str()},
	};
	const unchecked_game game;
	for(const unchecked_case& c : table) {
		const std::string name =
			std::string(c.script) + (c.command != nullptr ? std::string(" ") + c.command : "")
			+ (c.prelude != nullptr ? std::string(" ") + std::string(c.prelude).substr(0, 120) : "");
		python_board pb(c.script);
		game.use();
		python_child_config().cpu_seconds = 1;
		python_child_config().wall_seconds = 3;
		pb.dir.write("pyerr.txt", "an earlier turn's text\n");
		const std::string text = slurp(KORVANE_FIXTURES_DIR "/ais/unchecked/" + std::string(c.script));
		const std::string prelude = c.prelude != nullptr ? c.prelude : "";
		pb.script(c.script, c.command != nullptr   ? "#!KPY\ncommand = '''" + std::string(c.command) + "'''\n" + text
							: c.prelude != nullptr ? "#!KPY\n" + prelude + text
												   : text);
		const bool measured = korvane::test::restart_peak_resident();
		const long before_kib = korvane::test::resident_kib();
		std::string err;
		const auto started = std::chrono::steady_clock::now();
		{
			const stderr_to_file log(pb.dir.path() + "/game.log");
			err = play(pb);
		}
		const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
		const long grown_kib = korvane::test::peak_resident_kib() - before_kib;
		// Within the turn's wall-clock bound of 3 s, with room for a slow build.
		EXPECT_LT(seconds, 6.0) << name;
		EXPECT_TRUE(has_any(err, c.why)) << name << ": " << err.substr(0, 3000);
		EXPECT_FALSE(has(err, c.never)) << name << ": " << err.substr(0, 3000);
		// The game's own lines about the turn are few; the script's text is marked and bounded.
		std::size_t lines = 0;
		std::istringstream in(err);
		for(std::string line; std::getline(in, line);) {
			lines += line.rfind("script: ", 0) != 0
							 && (has(line, "error ai: ") || has(line, "error network: ") || has(line, "error replay: "))
						 ? 1
						 : 0;
		}
		EXPECT_GE(lines, std::min<std::size_t>(c.lines, 1)) << name << ": " << err.substr(0, 3000);
		EXPECT_LE(lines, c.lines) << name << ": " << err.substr(0, 3000);
		EXPECT_LT(err.size(), std::size_t(64) << 10) << name;
		// Nothing reached a file: the game's log, the error file and the game's folder.
		EXPECT_FALSE(has(slurp(pb.dir.path() + "/game.log"), "overwritten")) << name;
		EXPECT_FALSE(has(slurp(pb.dir.path() + "/game.log"), "flood")) << name;
		EXPECT_LT(std::filesystem::file_size(pb.dir.path() + "/pyerr.txt"), std::uintmax_t(64) << 10) << name;
		EXPECT_FALSE(has(slurp(pb.dir.path() + "/pyerr.txt"), "earlier")) << name;
		EXPECT_FALSE(std::filesystem::exists(pb.dir.path() + "/pwned")) << name;
		// The game read no more than its bounds: its peak during this turn alone
		// (twice the room under a sanitizer, whose red zones and quarantine grow every object).
		if(measured) {
			EXPECT_LT(grown_kib, (korvane::test::resident_kib_trimmed() < 0 ? 96L : 48L) << 10) << name;
		}
		EXPECT_TRUE(pb.board->teams[0].ai_memory()["stolen"].empty()) << name;
		EXPECT_EQ(!pb.board->teams[0].ai_memory()[c.stored != nullptr ? c.stored : "played"].empty(),
			c.stored != nullptr)
			<< name;
		expect_consistent(pb, name);
		run_ai_turn(pb.board->info(2), "sample_ai");
	}
}

TEST(python_child, what_a_checked_script_prints_is_its_text_and_no_frame)
{
	python_board pb("prints_frames.py");
	pb.script("prints_frames.py", slurp(KORVANE_FIXTURES_DIR "/ais/prints_frames.py"));
	const std::string err = play(pb);
	EXPECT_FALSE(has(err, "ended its turn")) << err;
	EXPECT_FALSE(has(err, "\nerror ai: forged")) << err;
	EXPECT_TRUE(has(err, "script: error=\"error ai: forged\"")) << err;
	EXPECT_TRUE(pb.board->teams[0].ai_memory()["stolen"].empty());
	EXPECT_FALSE(pb.board->teams[0].ai_memory()["played"].empty());
	EXPECT_FALSE(has(commands_text(recorder.get_commands()), "fire_event"));
	// The printed text is this turn's error file, as a script in the game leaves it.
	EXPECT_TRUE(has(slurp(pb.dir.path() + "/pyerr.txt"), "[ai_memory]"));
}

TEST(python_child, what_a_script_prints_reaches_the_log_without_control_characters)
{
	python_board pb("prints_controls.py");
	pb.script("prints_controls.py", slurp(KORVANE_FIXTURES_DIR "/ais/prints_controls.py"));
	const std::string err = play(pb);
	EXPECT_TRUE(has(err, "script: carriage return, escape [2J ]0;title , next line , line separator , paragraph  end"))
		<< err;
	for(const char* control : {"\r", "\x1b", "\x07", "\xc2\x85", "\xe2\x80\xa8", "\xe2\x80\xa9"}) {
		EXPECT_FALSE(has(err, control)) << err;
	}
	EXPECT_FALSE(pb.board->teams[0].ai_memory()["played"].empty());
}

/** The helper started by this process, or 0 when there is none. */
pid_t helper_pid()
{
	const std::string parent = std::to_string(::getpid());
	for(const auto& entry : std::filesystem::directory_iterator("/proc")) {
		const std::string pid = entry.path().filename().string();
		if(pid.find_first_not_of("0123456789") != std::string::npos) {
			continue;
		}
		std::ifstream status(entry.path() / "status");
		std::string line, name, ppid;
		while(std::getline(status, line)) {
			if(line.rfind("Name:", 0) == 0) {
				name = line.substr(line.find_first_not_of(" \t", 5));
			} else if(line.rfind("PPid:", 0) == 0) {
				ppid = line.substr(line.find_first_not_of(" \t", 5));
			}
		}
		if(ppid == parent && name.rfind("korvane_python", 0) == 0) {
			return static_cast<pid_t>(std::stoi(pid));
		}
	}
	return 0;
}

/** What the helper held once its script ran: its status, its environment, its descriptors. */
struct sealed_helper
{
	std::atomic<bool> sealed{false};
	std::string status;
	std::string environment;
	std::vector<std::string> descriptors;
};

/**
 * Plays side 1 on @a pb and looks at its helper into @a seen once the script
 * runs; with @a end_it, ends the helper then.
 */
void watch_sealed_helper(python_board& pb, sealed_helper& seen, bool end_it = false)
{
	std::atomic<bool> over{false};
	std::thread watch([&] {
		while(!over && !seen.sealed) {
			const pid_t pid = helper_pid();
			if(pid != 0) {
				const std::string proc = "/proc/" + std::to_string(pid);
				// The filter is loaded last before the script runs.
				const std::string status = slurp(proc + "/status");
				if(has(status, "Seccomp:\t2")) {
					seen.status = status;
					seen.environment = slurp(proc + "/environ");
					std::error_code ec;
					for(const auto& fd : std::filesystem::directory_iterator(proc + "/fd", ec)) {
						seen.descriptors.push_back(fd.path().filename().string() + " "
												   + std::filesystem::read_symlink(fd.path(), ec).string());
					}
					seen.sealed = true;
					if(end_it) {
						::kill(pid, SIGKILL);
					}
				}
			}
			std::this_thread::sleep_for(std::chrono::milliseconds(5));
		}
	});
	play(pb);
	over = true;
	watch.join();
}

TEST(python_child, a_running_script_holds_only_its_two_pipes)
{
	python_board pb("loops_forever.py");
	python_child_config().cpu_seconds = 2;
	pb.script("loops_forever.py", "#!KPY\nwhile True:\n\tpass\n");
	sealed_helper helper;
	watch_sealed_helper(pb, helper);
	const std::vector<std::string>& seen = helper.descriptors;
	const std::string& environment = helper.environment;
	const std::string& sealed_status = helper.status;
	ASSERT_TRUE(helper.sealed);
	ASSERT_EQ(seen.size(), 2u) << ::testing::PrintToString(seen);
	EXPECT_EQ(seen[0].substr(0, 7), "0 pipe:") << seen[0];
	EXPECT_EQ(seen[1].substr(0, 7), "1 pipe:") << seen[1];
	// Nor does it hold the game's environment (a sanitized build passes on its sanitizers' options alone).
	std::istringstream entries(environment);
	for(std::string entry; std::getline(entries, entry, '\0');) {
		EXPECT_TRUE(has(entry, "SAN_OPTIONS=")) << entry;
	}
	// Nor any capability, even where the game has them all.
	for(const char* set : {"CapInh", "CapPrm", "CapEff", "CapBnd", "CapAmb"}) {
		EXPECT_TRUE(has(sealed_status, std::string(set) + ":\t0000000000000000\n")) << set << "\n" << sealed_status;
	}
}

TEST(python_child, the_largest_script_the_bounds_let_through_is_checked_in_little_memory)
{
	if(korvane::test::resident_kib_trimmed() < 0) {
		GTEST_SKIP() << "a sanitizer's heap in the helper gives every object a red zone and keeps what is freed";
	}
	// The helper's peak resident memory once its script runs, the check done, in KiB.
	const auto peak = [](const std::string& text) {
		python_board pb("big.py");
		// The check's time counts: room for a loaded machine; the helper ends once it is seen.
		python_child_config().cpu_seconds = 10;
		python_child_config().wall_seconds = 20;
		pb.script("big.py", text);
		sealed_helper helper;
		watch_sealed_helper(pb, helper, true);
		EXPECT_TRUE(helper.sealed);
		std::istringstream in(helper.status);
		for(std::string line; std::getline(in, line);) {
			if(line.rfind("VmHWM:", 0) == 0) {
				return std::stol(line.substr(6));
			}
		}
		return 0L;
	};
	const std::string loop = "while True:\n\tpass\n";
	const long small = peak("#!KPY\n" + loop);
	EXPECT_GT(small, 0L);
	// Just under the bound of words and signs (40000, the loop's among them), in the shapes that cost the
	// check most: each word a node of its own, lambdas one after the other, or nested to the bound of
	// nesting (the dearest: each one deeper costs more), comprehensions, nested functions.
	const auto filled = [](const std::string& head, const std::function<std::string(int)>& piece, int words) {
		std::string text = "#!KPY\n" + head;
		for(int i = 0; i < 39980 / words; ++i) {
			text += piece(i);
		}
		return text;
	};
	std::string lambdas;
	for(int k = 0; k < 10; ++k) {
		lambdas += "lambda: ";
	}
	const std::string shapes[] = {
		filled(
			"a = 0\nx = [", [](int) { return "a,"; }, 2)
			+ "]\n",
		filled(
			"", [](int i) { return "x" + std::to_string(i) + " = lambda: 0\n"; }, 5),
		filled(
			"", [&lambdas](int i) { return "x" + std::to_string(i) + " = " + lambdas + "0\n"; }, 23),
		filled(
			"b = []\n", [](int i) { return "x" + std::to_string(i) + " = [a for a in b]\n"; }, 9),
		filled(
			"",
			[](int i) {
				std::string defs;
				for(int k = 0; k < 10; ++k) {
					defs += std::string(k, '\t') + "def f" + std::to_string(i) + "_" + std::to_string(k) + "():\n";
				}
				return defs + std::string(10, '\t') + "pass\n";
			},
			51),
	};
	for(const std::string& shape : shapes) {
		const long big = peak(shape + loop);
		EXPECT_GT(big, 0L) << shape.substr(0, 200);
		EXPECT_LT(big - small, 64L << 10) << small << " KiB, then " << big << " KiB: " << shape.substr(0, 200);
	}
}

TEST(python_child, a_script_too_long_is_refused_before_it_is_checked)
{
	// The peak of the turn's helper alone, in KiB, as the program that ran it as its one child measured it.
	const auto helper_peak = [](python_board& board, std::string& err) {
		python_child_config().program = KORVANE_MEASURED_PLAYER;
		err = play(board);
		return std::atol(slurp(board.dir.path() + "/helper_peak_kib").c_str());
	};
	std::string err;
	python_board small("small.py");
	small.script("small.py", "#!KPY\nx = [[], [], []]\n");
	const long small_peak = helper_peak(small, err);
	ASSERT_GT(small_peak, 0) << err;
	python_board pb("long.py");
	// 700,000 lists: hundreds of MiB once parsed.
	std::string lists = "#!KPY\nx = [";
	while(lists.size() < std::size_t(2) << 20) {
		lists += "[],";
	}
	pb.script("long.py", lists + "]\n");
	const long long_peak = helper_peak(pb, err);
	EXPECT_TRUE(has(err, "ScriptRefused: the script is longer than 1048576 bytes")) << err.substr(0, 2000);
	ASSERT_GT(long_peak, 0) << err;
	// The 2 MiB text read and dropped: parsing it would take hundreds of MiB.
	EXPECT_LT(long_peak - small_peak, 64L << 10) << long_peak << " KiB beside " << small_peak << " KiB";
}

TEST(python_child, a_system_that_refuses_the_filter_runs_no_script)
{
	python_board pb("good.py");
	pb.script("good.py", "#!KPY\nimport korvane\nkorvane.set_variable('played', 1)\n");
	python_child_config().program = KORVANE_FILTERLESS_SYSTEM;
	const std::string err = play(pb);
	EXPECT_TRUE(has(err, "(good.py) ended its turn: the system refused its system call filter, so the script did "
						 "not run"))
		<< err;
	EXPECT_TRUE(pb.board->teams[0].ai_memory()["played"].empty());
}

TEST(python_child, a_script_that_picks_its_dice_strikes_as_often_as_the_games_draws_give)
{
	// The game's own draws, alike on every run.
	std::mt19937 draws(5);
	const fresh_random_scope game_draws([&draws] { return static_cast<int>(draws() & 0x7fffffff); });
	const unchecked_game game;
	int strikes = 0;
	int hits = 0;
	long chances = 0;
	for(int played = 0; played < 40; ++played) {
		python_board pb("picks_its_dice.py");
		game.use();
		pb.script("picks_its_dice.py", slurp(KORVANE_FIXTURES_DIR "/ais/unchecked/picks_its_dice.py"));
		const std::string err = play(pb);
		// Its first [start] ends the turn; a run of hits as long as it keeps ends it too, unspent.
		EXPECT_TRUE(has_any(err, "ended its turn: a command was refused: it is not the command it was handed "
								 "numbers for|ended its turn: a command did not draw all the numbers"))
			<< err;
		for(const config* command : recorder.get_commands().get_children("command")) {
			if(command->child("attack") == nullptr) {
				continue;
			}
			for(const config* number : command->get_children("random")) {
				if(const config* results = number->child("results")) {
					++strikes;
					hits += (*results)["hits"].str() == "yes" ? 1 : 0;
					chances += std::atoi((*results)["chance"].c_str());
				}
			}
		}
		expect_consistent(pb, "picks_its_dice.py");
	}
	// Every strike hits when the script picks; about as many as the chances give when the game does.
	ASSERT_GT(strikes, 100);
	const double expected = static_cast<double>(chances) / 100.0;
	EXPECT_LT(std::abs(hits - expected), 0.15 * strikes)
		<< hits << " of " << strikes << " hit, " << expected << " expected";
}

TEST(python_child, replies_past_the_bounds_leave_the_games_memory_as_an_honest_turn_does)
{
	if(korvane::test::resident_kib_trimmed() < 0) {
		GTEST_SKIP() << "a sanitizer's heap keeps what is freed";
	}
	struct reply_case
	{
		const char* name;
		std::string prelude;
	};
	const auto long_command = [](const std::string& head, const std::string& filler, int count,
								  const std::string& tail) {
		return "head = '" + head + "'\nfiller = '" + filler + "'\ncount = " + std::to_string(count) + "\ntail = '"
			   + tail + "'\n";
	};
	const reply_case cases[] = {
		{"honest", long_command("[start]\\n", "", 0, "[/start]\\n")},
		{"millions of children", long_command("[start]\\n", "[a]\\n[/a]\\n", 3400000, "[/start]\\n")},
		{"a 30 MB attribute", long_command("[attack]\\nweapon=0\\njunk=\"", "ab", 15000000, "\"\\n[/attack]\\n")},
		{"30 MB of escape sequences", long_command("value=\"", "\\x1b[2J\\x1b]0;owned\\x07", 2500000, "\"\\n")},
	};
	const unchecked_game game;
	long honest_kib = 0;
	for(const reply_case& c : cases) {
		python_board pb("sends_a_long_command.py");
		game.use();
		pb.script("sends_a_long_command.py",
			"#!KPY\n" + c.prelude + slurp(KORVANE_FIXTURES_DIR "/ais/unchecked/sends_a_long_command.py"));
		play(pb);
		// The resident memory at the start of turns 2 to 5.
		const long before = korvane::test::resident_kib_trimmed();
		for(int turn = 0; turn < 3; ++turn) {
			play(pb);
		}
		const long grown = korvane::test::resident_kib_trimmed() - before;
		if(std::string(c.name) == "honest") {
			honest_kib = grown;
		}
		EXPECT_LT(grown, honest_kib + (4L << 10)) << c.name << ": " << grown << " KiB beside " << honest_kib;
		expect_consistent(pb, c.name);
	}
}

TEST(python_child, what_was_done_before_the_garbage_is_kept)
{
	const unchecked_game game;
	python_board pb("writes_garbage.py");
	game.use();
	pb.script("writes_garbage.py", slurp(KORVANE_FIXTURES_DIR "/ais/unchecked/writes_garbage.py"));
	play(pb);
	EXPECT_NE(pb.board->at(4, 5), nullptr);
	EXPECT_EQ(pb.board->at(4, 4), nullptr);
	EXPECT_TRUE(has(commands_text(recorder.get_commands()), "[move]"));
}

TEST(python_child, a_fight_sent_without_its_advancement_is_played_and_recorded_whole)
{
	const unchecked_game game;
	// Side 1's spearman has the experience to advance after any fight.
	config level = ai_fixture("python_board.cfg");
	(**level.child_range("unit").first)["experience"] = "1000";
	python_board pb("writes_others_commands.py", level);
	game.use();
	ASSERT_NE(pb.board->at(4, 4), nullptr);
	ASSERT_FALSE(pb.board->at(4, 4)->advances_to().empty());
	// The fight's numbers are the game's own draws: the command holds none.
	const std::string attack = "[attack]\nweapon=0\ndefender_weapon=0\n[source]\nx=4\ny=4\n[/source]\n"
							   "[destination]\nx=5\ny=4\n[/destination]\n[/attack]\n";
	pb.script("writes_others_commands.py",
		"#!KPY\ncommand = '''" + attack + "'''\n"
			+ slurp(KORVANE_FIXTURES_DIR "/ais/unchecked/writes_others_commands.py"));
	const std::string err = play(pb);
	EXPECT_FALSE(has(err, "ended its turn")) << err;
	EXPECT_TRUE(has(commands_text(recorder.get_commands()), "[choose]")) << commands_text(recorder.get_commands());
	EXPECT_TRUE(pb.board->at(4, 4) == nullptr || pb.board->at(4, 4)->type_id() != "Vell Spearhand");
	expect_consistent(pb, "advancement");
}

TEST(python_child, a_child_that_stops_answering_is_killed_and_its_crafted_command_refused)
{
	python_board pb("any.py");
	pb.script("any.py", "#!KPY\n");
	python_child_config().program = KORVANE_STALLED_PLAYER;
	python_child_config().wall_seconds = 1;
	const auto started = std::chrono::steady_clock::now();
	const std::string err = play(pb);
	const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
	EXPECT_GE(seconds, 1.0);
	EXPECT_LT(seconds, 4.0);
	EXPECT_TRUE(has(err, "it stopped answering")) << err;
	EXPECT_TRUE(has(err, "of a scripted player's turn: move for side 2 in the turn of side 1")) << err;
	// The sound move is kept, the move of side 2's unit is not.
	EXPECT_NE(pb.board->at(4, 5), nullptr);
	EXPECT_NE(pb.board->at(5, 4), nullptr);
	EXPECT_EQ(pb.board->at(5, 5), nullptr);
	expect_consistent(pb, "stalled");

	// A helper that cannot be started ends the turn the same way.
	python_child_config().program = pb.dir.path() + "/no such program";
	EXPECT_TRUE(has(play(pb), "cannot start")) << "missing";
}

TEST(python_child, frames_are_read_up_to_the_first_that_is_none)
{
	config move;
	move.add_child("command").add_child("move")["x"] = "1";
	config done;
	done.add_child("done")["failure"] = "ValueError: boom";
	const std::string m = python_child_frame(move);
	const std::string d = python_child_frame(done);
	struct frames_case
	{
		std::string bytes;
		std::size_t commands;
		bool done;
		bool malformed;
	};
	const frames_case cases[] = {
		{m + m + d, 2, true, false},
		{m + d + "trailing garbage", 1, true, false},
		{"", 0, false, true},
		{m, 1, false, true},
		{m + m.substr(0, m.size() - 1), 1, false, true},
		{m + "garbage\n" + d, 1, false, true},
		{m + "9999999999\n" + d, 1, false, true},
		{m + "5\n[a]\n\n" + d, 1, false, true},
		{m + "4\n[x]\n" + d, 1, false, true},
	};
	for(const frames_case& c : cases) {
		const python_child_reply r = read_python_child_frames(c.bytes);
		EXPECT_EQ(r.commands.size(), c.commands) << c.bytes;
		EXPECT_EQ(r.done, c.done) << c.bytes;
		EXPECT_EQ(!r.malformed.empty(), c.malformed) << c.bytes;
	}
	EXPECT_EQ(read_python_child_frames(m + d).failure, "ValueError: boom");
}

TEST(python_child, numbers_go_only_to_the_command_they_were_asked_for_and_a_command_past_the_bounds_is_never_held)
{
	// Frames as the fixtures forge them, unindented.
	const auto frame = [](const std::string& text) { return std::to_string(text.size()) + "\n" + text; };
	const std::string attack = "[attack]\nweapon=0\n[source]\nx=4\ny=4\n[/source]\n[destination]\nx=5\ny=4\n"
							   "[/destination]\n[/attack]\n";
	const std::string move =
		"[move]\n[source]\nx=4\ny=4\n[/source]\n[destination]\nx=4\ny=5\n[/destination]\n[/move]\n";
	const auto ask = [&frame](const std::string& command) {
		return frame("[fresh]\n[command]\n" + command + "[/command]\n[/fresh]\n");
	};
	const auto sent = [&frame](const std::string& command, const std::vector<int>& numbers) {
		std::string text = "[command]\n" + command;
		for(const int n : numbers) {
			text += "[random]\nvalue=" + std::to_string(n) + "\n[/random]\n";
		}
		return frame(text + "[/command]\n");
	};
	struct request_case
	{
		std::string bytes;
		/** The commands to play, and the numbers of the last. */
		std::size_t commands;
		std::size_t numbers;
		bool awaiting;
		/** What reply.malformed holds, or empty. */
		const char* why;
	};
	// The fake game hands out 7, 8, 9 and so on.
	const request_case cases[] = {
		{ask(attack) + ask(attack) + sent(attack, {7, 8}) + sent(move, {}), 2, 0, false, ""},
		{ask(attack) + ask(attack), 1, 2, true, ""},
		{ask(attack) + sent(attack, {8}), 1, 1, true, "the game did not hand out"},
		{ask(attack) + sent(attack, {7, 8}), 1, 1, true, "the game did not hand out"},
		{ask(attack) + sent(move, {7}), 1, 1, true, "not the command it was handed numbers for"},
		{ask(attack) + ask(move), 1, 1, true, "before it sent the one it was handed numbers for"},
		{sent(attack, {7}), 0, 0, false, "the game did not hand out"},
		{ask("[start]\n[/start]\n"), 0, 0, false, "it asked for numbers for start of a scripted player"},
		{ask("[fire_event]\nraise=x\n[/fire_event]\n"), 0, 0, false, "for fire_event of a scripted player"},
		{ask(attack + move), 0, 0, false, "for command with 2 actions"},
		{ask(attack + "[random]\nvalue=1\n[/random]\n"), 0, 0, false, "holding numbers"},
		{frame("[fresh]\n[/fresh]\n"), 0, 0, false, "no command"},
		{frame("#\n[command]\n" + attack + "[/command]\n"), 0, 0, false, "no command"},
	};
	for(const request_case& c : cases) {
		python_child_reply reply;
		std::size_t at = 0;
		int next = 7;
		read_python_child_frames(c.bytes, at, reply, [&next](int& value) {
			value = next++;
			return true;
		});
		EXPECT_EQ(reply.commands.size(), c.commands) << c.bytes;
		EXPECT_EQ(reply.commands.empty() ? 0 : reply.commands.back().numbers.size(), c.numbers) << c.bytes;
		EXPECT_EQ(reply.awaiting, c.awaiting) << c.bytes;
		EXPECT_TRUE(std::string(c.why).empty() ? reply.malformed.empty() : has(reply.malformed, c.why))
			<< c.bytes << ": " << reply.malformed;
	}
	// A command too long for the turn is refused from its first bytes, before the rest has come.
	python_child_reply reply;
	std::size_t at = 0;
	EXPECT_FALSE(read_python_child_frames("2000000\n[command]\n[start]\n", at, reply, nullptr));
	EXPECT_TRUE(has(reply.malformed, "it sent commands of more than 1048576 bytes")) << reply.malformed;
}

} // namespace
