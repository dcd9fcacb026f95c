// Scripted turns in a child process: hostile scripts bounded by the system's
// limits, a child that stops answering and the frames read back. The whole
// games against the sample AI are in python_ai_test.cpp.

#include "ai/python_child.hpp"

#include "ai/python_board.hpp"
#include "base/game_config.hpp"
#include "serialization/writer.hpp"
#include "support/ai_game.hpp"
#include "support/ai_turn.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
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
	};
	const hostile table[] = {
		{"finally_after_budget.py", "CPU time"},
		{"except_loop.py", "CPU time"},
		{"hashes_deep_tuple.py", "ended its turn: it died|ended its turn: it exited|ran out of CPU time"},
		{"gigabyte_string.py", "MemoryError|ended its turn: it "},
		{"deep_recursion.py", "RecursionError"},
		{"opens_file.py", "ended its turn: the script failed"},
		{"starts_process.py", "ScriptRefused"},
		{"prints_garbage.py", "it sent "},
		{"sleeps_forever.py", "ScriptRefused"},
		{"asks_numbers_unread.py", "it asked for numbers it did not read"},
	};
	for(const hostile& h : table) {
		python_board pb(h.script);
		python_child_config().cpu_seconds = 1;
		pb.script(h.script, slurp(KORVANE_FIXTURES_DIR "/ais/" + std::string(h.script)));
		const auto started = std::chrono::steady_clock::now();
		const std::string err = play(pb);
		const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
		EXPECT_TRUE(has(err, "the scripted player of side 1 (" + std::string(h.script) + ") ended its turn: "))
			<< h.script << ": " << err.substr(0, 2000);
		// A child the system stopped ends in a signal, or under the sanitizers in their exit; a slow
		// build may meet the CPU limit first. Alternatives are parted by "|".
		bool named = false;
		std::istringstream whys(h.why);
		for(std::string why; std::getline(whys, why, '|');) {
			named = named || has(err, why);
		}
		EXPECT_TRUE(named) << h.script << ": " << err.substr(0, 2000);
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

TEST(python_child, the_system_call_filter_alone_holds_against_a_script_run_unchecked)
{
	// The checker and the runner are stand-ins that let the script do what it likes: the helper's own
	// wall must hold alone. The game's data is linked in, its script folder holds the stand-ins.
	temp_dir game;
	for(const auto& entry : std::filesystem::directory_iterator(KORVANE_SOURCE_DIR "/data")) {
		if(entry.path().filename() != "ais") {
			std::filesystem::create_directories(game.path() + "/data");
			std::filesystem::create_symlink(entry.path(), game.path() + "/data/" + entry.path().filename().string());
		}
	}
	for(const char* stand_in : {"parse.py", "safe.py"}) {
		game.write(std::string("data/ais/") + stand_in,
			slurp(KORVANE_FIXTURES_DIR "/ais/unchecked/" + std::string(stand_in)));
	}
	expect_every_act_fails("#!KPY\nimport os\nload = __import__\n",
		"the script failed: ", [&] { game_config::data_dir = game.path(); });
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

TEST(python_child, what_was_done_before_the_garbage_is_kept)
{
	python_board pb("prints_garbage.py");
	pb.script("prints_garbage.py", slurp(KORVANE_FIXTURES_DIR "/ais/prints_garbage.py"));
	play(pb);
	EXPECT_NE(pb.board->at(4, 5), nullptr);
	EXPECT_EQ(pb.board->at(4, 4), nullptr);
	EXPECT_TRUE(has(commands_text(recorder.get_commands()), "[move]"));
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
	EXPECT_TRUE(has(err, "a command was refused")) << err;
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
	// The request for a fresh number, as tests/fixtures/ais/asks_numbers_unread.py forges it.
	config fresh;
	fresh.add_child("fresh");
	EXPECT_EQ(python_child_frame(fresh), "17\n[fresh]\n[/fresh]\n");
}

} // namespace
