// The scripted AI's turn: finding and refusing scripts, the paths out of a
// run, hostile scripts, and whole games of our script against the sample AI.

#include "ai/python_ai.hpp"

#include "ai/python_board.hpp"
#include "ai/python_run.hpp"
#include "ai/python_scripts.hpp"
#include "replay/replay.hpp"
#include "support/ai_game.hpp"
#include "support/ai_turn.hpp"

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using namespace korvane::test;

/** Side 1's turn with its script; what it wrote to standard error. */
std::string play(python_board& pb, int side = 1)
{
	// An exception that ends the level passes through and the captured text is lost with it, so
	// those tests look at the exception and the board instead.
	cerr_capture err;
	run_ai_turn(pb.board->info(side), "python_ai");
	return err.str();
}

bool has(const std::string& text, const std::string& piece)
{
	return text.find(piece) != std::string::npos;
}

TEST(python_ai, names_that_are_no_bare_script_name_play_nothing)
{
	// Covers a wrong ending, an empty name, a missing stem, paths up, down and from the root, a
	// space, a quote and a leading dot. The one that climbs would reach a real script if it were
	// joined to the script folder.
	const char* const names[] = {"warband.txt", "", "py", "../ais/warband.py", "/tmp/x.py", "a b.py", "x\".py",
		".hidden.py", "sub/warband.py"};
	for(const char* name : names) {
		python_board pb(name);
		const std::string before = pb.board->state_text();
		// Compared as a whole, so no other output may come with the refusal.
		EXPECT_EQ(play(pb), "\"" + std::string(name) + "\" is not a valid script name.\n") << name;
		EXPECT_EQ(pb.board->state_text(), before) << name;
		// A run leaves this file behind, as the crash test shows, so its absence means that Python
		// wasn't started for the turn.
		EXPECT_FALSE(std::filesystem::exists(pb.dir.path() + "/pyerr.txt")) << name;
	}
}

TEST(python_ai, a_crash_is_reported_and_the_turn_keeps_what_was_done)
{
	python_board pb("crash.py");
	pb.script("crash.py", "#!KPY\nimport korvane\nkorvane.move_unit(korvane.get_location(3, 3), "
						  "korvane.get_location(3, 4))\nraise ValueError('boom')\n");
	// Stands in for the output of a former turn, which this run has to replace and not append to.
	pb.dir.write("pyerr.txt", "an earlier turn's text\n");
	const std::string err = play(pb);
	EXPECT_TRUE(has(err, "Python version: ")) << err;
	EXPECT_TRUE(has(err, "ValueError: boom")) << err;
	// The script counts hexes from 0 and at from 1, so the move to (3, 4) is seen at 4, 5: it
	// outlasts the crash.
	EXPECT_NE(pb.board->at(4, 5), nullptr);
	// The error stream is this turn's alone.
	EXPECT_FALSE(has(slurp(pb.dir.path() + "/pyerr.txt"), "earlier"));
	EXPECT_TRUE(std::filesystem::exists(pb.dir.path() + "/pyerr.txt"));

	// A missing script crashes the same way.
	python_board missing("absent.py");
	EXPECT_TRUE(has(play(missing), "no script file")) << "absent";
}

TEST(python_ai, a_runtime_error_ends_the_scenario_with_quit)
{
	python_board pb("quit.py");
	pb.script("quit.py", "#!KPY\nraise RuntimeError('enough')\n");
	try {
		play(pb);
		FAIL() << "no end of the scenario";
	} catch(const end_level_exception& e) {
		// Unlike the ValueError above, which is only reported, a RuntimeError leaves the turn as
		// the end of the level.
		EXPECT_EQ(e.result, level_result::quit);
	}
}

TEST(python_ai, an_attack_that_ends_the_level_ends_it_after_the_script)
{
	python_board pb("finish.py");
	// Fixes the random numbers, so the fights come out the same on each run.
	std::srand(5);
	// The enemy leader alone in the open, nearly dead, among six of side 1's units.
	pb.board->units.erase(map_location(4, 3));
	pb.board->units.erase(map_location(7, 0));
	config leader;
	leader["type"] = "Ysk Hollow";
	leader["side"] = "2";
	leader["canrecruit"] = "yes";
	pb.board->place(leader, map_location(5, 3)).set_hitpoints(1);
	config spear;
	spear["type"] = "Vell Spearhand";
	spear["side"] = "1";
	map_location around[6];
	hex_neighbours(map_location(5, 3), around);
	for(const map_location& at : around) {
		pb.board->place(spear, at);
	}
	// Attacks from one neighbour after another, as a single attack may miss. The RuntimeError
	// raised when the level ends is caught only to leave a mark in the side's memory and is then
	// raised again.
	pb.script("finish.py", "#!KPY\nimport korvane\nL = korvane.get_location\n"
						   "for near in korvane.get_adjacent_tiles(L(5, 3)):\n"
						   "\ttry:\n\t\tkorvane.attack_unit(near, L(5, 3))\n"
						   "\texcept RuntimeError:\n\t\tkorvane.set_variable('ended', 1)\n\t\traise\n");
	try {
		const std::string err = play(pb);
		FAIL() << "no end of the scenario " << err << pb.board->state_text();
	} catch(const end_level_exception& e) {
		// The outcome of the fight must win over the RuntimeError the script lets out, which by
		// itself would mean quit.
		EXPECT_NE(e.result, level_result::quit);
	}
	// Only the except branch writes this variable, so it shows that the script saw the end and
	// that its memory was kept.
	EXPECT_EQ(pb.board->teams[0].ai_memory()["ended"].str(), "690100000000000000");
	EXPECT_EQ(pb.board->at(6, 4), nullptr);
}

TEST(python_ai, paths_with_quotes_reach_python_as_text)
{
	python_board pb;
	// The quotes, the bracket and the line break would end a string literal and start a new
	// statement if the path were pasted into Python source.
	const std::string odd = pb.dir.path() + "/it's \"odd\")\nimport os";
	std::filesystem::create_directories(odd);
	// The folder must exist before it becomes the working directory, and the script is written
	// below it.
	cwd_scope inside(odd);
	config level = ai_fixture("python_board.cfg");
	(**level.child_range("side").first).add_child("ai")["python_script"] = "mark.py";
	ai_board board(level);
	std::filesystem::create_directories(odd + "/userdata/data/ais");
	{
		std::ofstream out(odd + "/userdata/data/ais/mark.py");
		out << "#!KPY\nimport korvane\nkorvane.set_variable('ran', True)\n";
	}
	cerr_capture err;
	run_ai_turn(board.info(1), "python_ai");
	EXPECT_EQ(board.teams[0].ai_memory()["ran"].str(), "54") << err.str();
}

/** Whether @a path was opened while @a f ran. */
template<typename F>
bool opened_while(const std::string& path, F f)
{
	// Non-blocking, so that the read below returns at once when nothing was opened instead of
	// waiting for an event.
	const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
	// The watch is on the file itself, so it must exist by now. Events are queued by the kernel
	// and include those caused by other processes, such as a child running the script.
	if(fd < 0 || inotify_add_watch(fd, path.c_str(), IN_OPEN | IN_ACCESS) < 0) {
		ADD_FAILURE() << "no inotify";
		// Reports an opening, so a caller that expects none doesn't pass without a watch.
		return true;
	}
	f();
	char buf[4096];
	const bool any = ::read(fd, buf, sizeof buf) > 0;
	::close(fd);
	return any;
}

TEST(python_ai, hostile_scripts_are_refused_or_stopped_and_play_goes_on)
{
	const char* const scripts[] = {"reads_canary.py", "imports_os.py", "climbs_class.py", "formats_attributes.py",
		"walks_frames.py", "names_builtins.py", "loops_forever.py"};
	for(const char* name : scripts) {
		python_board pb(name);
		pb.script(name, slurp(KORVANE_FIXTURES_DIR "/ais/" + std::string(name)));
		// Written before the watch starts, since the writing would count as an opening.
		pb.dir.write("canary.txt", "the secret\n");
		std::string err;
		const bool opened = opened_while(pb.dir.path() + "/canary.txt", [&] { err = play(pb); });
		EXPECT_FALSE(opened) << name;
		// The budget of steps stops a loop, unless the CPU limit comes first (a slow build).
		const bool out_of_time = has(err, "it ran out of CPU time");
		EXPECT_TRUE(out_of_time || has(err, "Python version: ")) << name << ": " << err;
		// Names the reason, so a script that fails through a plain error of its own doesn't count
		// as stopped.
		const bool stopped = has(err, "ScriptRefused") || has(err, "ScriptBudgetExceeded") || out_of_time;
		EXPECT_TRUE(stopped) << name << ": " << err;
		EXPECT_FALSE(has(err, "the secret")) << name;
		EXPECT_FALSE(std::filesystem::exists(pb.dir.path() + "/pwned")) << name;
		EXPECT_TRUE(pb.board->teams[0].ai_memory()["stolen"].empty()) << name;
		// The game goes on: the other side plays, and a sound script plays next.
		run_ai_turn(pb.board->info(2), "sample_ai");
		// A fresh board in the same process, so damage a stopped script did to the interpreter
		// would show here.
		python_board next("good.py");
		next.script("good.py", "#!KPY\nimport korvane\nkorvane.set_variable('played', 1)\n");
		play(next);
		EXPECT_FALSE(next.board->teams[0].ai_memory()["played"].empty()) << name;
	}
}

TEST(python_ai, discovery_lists_marked_scripts_once_user_folder_first)
{
	python_board pb;
	pb.script("zeta.py", "#!KPY\n");
	pb.script("alpha.py", "#!KPY\r\nx = 1\n");
	pb.script("warband.py", "#!KPY\n# a user's own warband\n");
	// The space after the mark keeps this script out of the list, while the carriage return in
	// alpha.py doesn't.
	pb.script("spaced.py", "#!KPY \n");
	pb.script("unmarked.py", "import korvane\n");
	pb.script("notes.txt", "#!KPY\n");
	pb.script("bad name.py", "#!KPY\n");
	// A pipe would keep the listing waiting for a writer.
	ASSERT_EQ(mkfifo((pb.dir.path() + "/userdata/data/ais/pipe.py").c_str(), 0600), 0);
	const std::vector<std::string> want = {"alpha.py", "warband.py", "zeta.py"};
	// The names come sorted, and warband.py appears once although both folders hold it.
	EXPECT_EQ(get_available_python_scripts(), want);
	const std::vector<std::string> ais = {"default", "sample_ai", "tolmer_ai", "alpha.py", "warband.py", "zeta.py"};
	EXPECT_EQ(get_available_ais(), ais);
	// The user's copy is the one found.
	EXPECT_EQ(find_python_script("warband.py"), pb.dir.path() + "/userdata/data/ais/warband.py");
	// Found by name although the listing above leaves it out.
	EXPECT_EQ(find_python_script("safe.py"), std::string(KORVANE_SOURCE_DIR) + "/data/ais/safe.py");
	EXPECT_EQ(find_python_script("../ais/safe.py"), "");
	EXPECT_EQ(find_python_script("nothing.py"), "");
	// Something other than a regular file isn't a script, even with a fitting name.
	EXPECT_EQ(find_python_script("pipe.py"), "");
}

TEST(python_ai, invoke_imports_a_module_of_the_script_folders)
{
	python_board pb;
	python_ai::invoke("documentation.py");
	// Works only because invoke and run_python use the same interpreter, whose table of modules is
	// asked here.
	EXPECT_EQ(run_python("import sys\nresult = 'documentation' in sys.modules"), "True");
}

TEST(python_ai, our_script_against_the_sample_ai_is_deterministic_the_same_in_a_child_and_replays)
{
	python_board pb;
	config level = data_multiplayer_scenario("2p_river_ford.cfg");
	(**level.child_range("side").first).add_child("ai")["python_script"] = "warband.py";
	for(const unsigned seed : {1u, 2u, 3u}) {
		const ai_game_result live = play_ai_game(level, seed, 15, {"python_ai", "sample_ai"});
		// The same game with the script in this process's own interpreter, under no system call filter.
		python_child_scope in_process(false);
		// The scope above lasts to the end of the loop body, so the next seed's first game runs in
		// a child again.
		const ai_game_result again = play_ai_game(level, seed, 15, {"python_ai", "sample_ai"});
		EXPECT_EQ(live.stream, again.stream) << seed;
		EXPECT_EQ(live.full_state, again.full_state) << seed;
		// Two games in which the script does nothing would be equal too, so recruits, moves and
		// attacks must occur.
		EXPECT_TRUE(has(live.stream, "[recruit]")) << seed;
		EXPECT_TRUE(has(live.stream, "[move]")) << seed;
		EXPECT_TRUE(has(live.stream, "[attack]")) << seed;
		// Plays the recorded commands without naming an AI and must reach the same state, so the
		// script may change the game only through commands that are recorded.
		EXPECT_EQ(replay_ai_game(level, live.commands, live.turns), live.state) << seed;
	}
}

} // namespace
