// Six turns of "2p_shallow_crossing" on the single-player controller: side 1
// by the crossing script at the screen, side 2 by a scripted computer player.
// The run's standard output, its final save, its replay from the start and a
// save from the middle of it loaded and played on all agree.

#include "play/playsingle_controller.hpp"

#include "display/game_display.hpp"
#include "media/video.hpp"
#include "replay/random.hpp"
#include "replay/replay.hpp"
#include "support/crossing_game.hpp"
#include "support/golden.hpp"
#include "support/kvl_text.hpp"
#include "support/single_play.hpp"
#include "support/test_support.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using korvane::test::crossing_state;
using korvane::test::kvl_string;
using korvane::test::six_turn_crossing;
using korvane::test::turn_driver;

/** Fresh numbers from a new seed, from the moment a game is saved on. */
struct reseeded_numbers
{
	std::mt19937 engine{4242};
	std::optional<fresh_random_scope> scope;
	void start()
	{
		scope.emplace([this] { return static_cast<int>(engine() & 0x7fffffff); });
	}
};

/** @a stream without its empty commands. */
config without_empty_commands(const config& stream)
{
	config out;
	for(const config* command : stream.get_children("command")) {
		if(!command->empty()) {
			out.add_child("command", *command);
		}
	}
	return out;
}

/** What a finished run leaves. */
struct run_result
{
	level_result result = level_result::quit;
	std::string output;
	std::string state;
	config stream;
	config final_snapshot;
};

class playsingle_crossing : public korvane::test::single_play
{
protected:
	void SetUp() override
	{
		single_play::SetUp();
		state.seed_random(20261227);
	}

	void TearDown() override
	{
		// The driver's random scopes were installed after the controller's.
		driver.reset();
		single_play::TearDown();
	}

	/** Drives both sides of @a c from the crossing script; @a on_ai runs before each computer turn. */
	void drive(korvane::test::single_controller& c, std::function<void(int turn)> on_ai = nullptr)
	{
		// Scopes end in the reverse order of their start: the old driver goes first.
		driver.reset();
		driver = std::make_unique<turn_driver>(&c.gui().engine_interface(), c.map(),
			korvane::test::core_unit_data().data, c.units(), c.teams(), c.status(), state, 7);
		driver->script = korvane::test::crossing_script;
		c.human = [this](korvane::test::single_controller& sc, unsigned side) {
			// The ford's questions are not drawn: each is answered with its first choice.
			const update_lock no_dialogs(sc.gui().video());
			driver->play_script(static_cast<int>(sc.status().turn()), static_cast<int>(side));
		};
		ai_script = [this, on_ai, &c](korvane::test::scripted_ai& ai) {
			const int turn = static_cast<int>(c.status().turn());
			if(on_ai) {
				on_ai(turn);
			}
			driver->play_script(turn, ai.get_info().team_num);
		};
	}

	run_result finish(korvane::test::single_controller& c, level_result result)
	{
		run_result r;
		r.result = result;
		r.state = crossing_state(c.units(), c.teams(), state);
		r.stream = recorder.get_commands();
		c.menu().write_game_snapshot(r.final_snapshot);
		return r;
	}

	// Numbers drawn before a driver exists (the scenario's start) come from a seed too, not from what ran before.
	std::mt19937 start_engine_{1};
	fresh_random_scope start_numbers_{[this] { return static_cast<int>(start_engine_() & 0x7fffffff); }};
	std::unique_ptr<turn_driver> driver;
	video_hooks::no_video_surface_scope no_video_{nullptr};
};

TEST_F(playsingle_crossing, six_turns_print_their_lines_and_replay_and_resume_to_one_end)
{
	config start_level = six_turn_crossing();

	// The unbroken run, saving when side 2's third turn begins.
	config saved_snapshot;
	config saved_stream;
	run_result unbroken;
	{
		auto& c = start_single(start_level);
		reseeded_numbers fresh;
		drive(c, [&](int turn) {
			if(turn == 3) {
				saved_snapshot.clear();
				c.menu().write_game_snapshot(saved_snapshot);
				saved_stream = recorder.get_commands();
				fresh.start();
			}
		});
		testing::internal::CaptureStdout();
		const level_result result = play();
		unbroken = finish(c, result);
		unbroken.output = testing::internal::GetCapturedStdout();
	}
	// Six turns, then the turn limit.
	EXPECT_EQ(unbroken.result, level_result::defeat);
	EXPECT_EQ(unbroken.output, "Turn 1:\n Player 1: 0 Villages\n Player 2: 0 Villages\n"
							   "Turn 2:\n Player 1: 2 Villages\n Player 2: 2 Villages\n"
							   "Turn 3:\n Player 1: 2 Villages\n Player 2: 2 Villages\n"
							   "Turn 4:\n Player 1: 2 Villages\n Player 2: 2 Villages\n"
							   "Turn 5:\n Player 1: 2 Villages\n Player 2: 2 Villages\n"
							   "Turn 6:\n Player 1: 2 Villages\n Player 2: 2 Villages\n"
							   "time over (draw)\n");
	EXPECT_EQ(single->human_turns.size(), 6u);
	EXPECT_EQ(state.completion, "defeat");

	// The final save, snapshot and commands, as the golden one.
	config save;
	save.add_child("snapshot", unbroken.final_snapshot);
	save.add_child("replay", unbroken.stream);
	korvane::test::expect_golden(kvl_string(save), std::string(KORVANE_FIXTURES_DIR) + "/play/crossing_final_save.cfg");

	// Its commands replayed from the start, skipping: the same game.
	{
		fresh_state();
		state.seed_random(20261227);
		recorder = replay(unbroken.stream);
		recorder.set_skip(true);
		auto& c = start_single(start_level);
		int live_turns = 0;
		c.human = [&](korvane::test::single_controller&, unsigned) { ++live_turns; };
		ai_script = [&](korvane::test::scripted_ai&) { ++live_turns; };
		testing::internal::CaptureStdout();
		const level_result result = play();
		const std::string output = testing::internal::GetCapturedStdout();
		EXPECT_EQ(result, level_result::defeat);
		EXPECT_EQ(live_turns, 0);
		EXPECT_TRUE(recorder.at_end());
		EXPECT_EQ(crossing_state(c.units(), c.teams(), state), unbroken.state);
		EXPECT_EQ(output, unbroken.output);
	}

	// The save from side 2's third turn, loaded: it plays on to the same end.
	{
		fresh_state();
		state.seed_random(std::atoi(saved_snapshot["random_seed"].c_str()),
			static_cast<std::uint32_t>(std::atol(saved_snapshot["random_calls"].c_str())));
		if(const config* vars = saved_snapshot.child("variables")) {
			state.set_variables(*vars);
		}
		recorder = replay(saved_stream);
		recorder.seek_end();
		// The snapshot is the loaded save's level.
		config resumed_level = saved_snapshot;
		resumed_level["playing_team"] = "1";
		auto& c = start_single(resumed_level);
		EXPECT_TRUE(c.resuming_game());
		drive(c);
		reseeded_numbers fresh;
		fresh.start();
		const level_result result = play();
		EXPECT_EQ(result, level_result::defeat);
		EXPECT_EQ(crossing_state(c.units(), c.teams(), state), unbroken.state);
		// Loading opened a random context of its own: an empty command.
		EXPECT_EQ(kvl_string(without_empty_commands(recorder.get_commands())), kvl_string(unbroken.stream));
	}
}

} // namespace
