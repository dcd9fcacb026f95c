// The title loop as a table: each title screen result and what the loop then
// calls, with the reset of the defines at the end of every pass.

#include "shell/title_loop.hpp"

#include "base/config.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace {

using gui::title_result;

/** Steps that record their calls; the title screen answers from a script, then quits. */
struct recording_steps
{
	// Names in the order the steps ran. has_loaded_game adds none, so asking for a waiting save
	// never shows up in an expected list.
	std::vector<std::string> calls;
	std::deque<title_result> answers;
	// What the steps of the same purpose return; true lets the pass go on to the title screen,
	// false ends the loop.
	bool test_goes_on = true, commandline_goes_on = true;
	bool loaded_game = false;
	// set_up answers for both new_campaign and play_multiplayer, loaded for load_game alone.
	// at_end chooses between launch_game (true) and play_replay (false).
	bool set_up = true, loaded = true, language_changed = true, at_end = true;
	title_loop_steps steps;

	recording_steps()
	{
		auto note = [this](const char* name) { return [this, name] { calls.emplace_back(name); }; };
		// The flag is captured by reference, so a test may change it after construction and the
		// step returns the new value. These closures also hold this, so a copied recording_steps
		// would still record into, and read from, the original.
		auto answer = [this](const char* name, bool& value) {
			return [this, name, &value] {
				calls.emplace_back(name);
				return value;
			};
		};
		steps.start_pass = note("start_pass");
		steps.play_test = answer("play_test", test_goes_on);
		steps.play_multiplayer_commandline = answer("play_multiplayer_commandline", commandline_goes_on);
		steps.clear_replay = note("clear_replay");
		// Gives true once and then clears itself, as a save is waiting only for the first pass. If
		// it stayed true, the next pass would load again instead of reaching the title screen that
		// quits.
		steps.has_loaded_game = [this] {
			const bool has = loaded_game;
			loaded_game = false;
			return has;
		};
		steps.show_title = [this](config& tips) {
			tips["seen"] = "yes";
			// An empty script means quit, which is what ends each run after its listed answers are
			// used up.
			const title_result r = answers.empty() ? title_result::quit : answers.front();
			if(!answers.empty()) {
				answers.pop_front();
			}
			calls.push_back("show_title");
			return r;
		};
		steps.start_tutorial = note("start_tutorial");
		steps.new_campaign = answer("new_campaign", set_up);
		steps.play_multiplayer = answer("play_multiplayer", set_up);
		steps.load_game = answer("load_game", loaded);
		steps.change_language = answer("change_language", language_changed);
		steps.show_preferences = note("show_preferences");
		steps.show_credits = note("show_credits");
		steps.show_help = note("show_help");
		steps.manage_addons = note("manage_addons");
		steps.statistics_consent = note("statistics_consent");
		steps.replay_at_end = answer("replay_at_end", at_end);
		steps.launch_game = [this](bool is_load) { calls.push_back(is_load ? "launch_game(load)" : "launch_game"); };
		steps.play_replay = note("play_replay");
		steps.reset_defines_map = note("reset_defines_map");
	}

	/** The calls of the first pass after the title screen, up to the reset; the second pass must quit. */
	std::vector<std::string> first_pass()
	{
		config tips;
		run_title_loop(steps, tips);
		const std::vector<std::string> head = {"start_pass", "play_test", "play_multiplayer_commandline",
			"clear_replay"};
		// Needs at least four recorded calls, since std::equal reads as many from calls as head
		// holds. Runs that stop before clear_replay must call run_title_loop directly.
		EXPECT_TRUE(std::equal(head.begin(), head.end(), calls.begin())) << ::testing::PrintToString(calls);
		// Drops only those four calls; whatever later passes recorded stays in the result.
		std::vector<std::string> rest(calls.begin() + static_cast<long>(head.size()), calls.end());
		return rest;
	}
};

TEST(title_loop, each_result_calls_its_member_and_every_pass_resets_the_defines)
{
	// The whole second pass: its script is empty, so show_title quits and no reset follows.
	const std::vector<std::string> second_pass = {"start_pass", "play_test", "play_multiplayer_commandline",
		"clear_replay", "show_title"};
	struct
	{
		title_result result;
		bool set_up; // what new_campaign, play_multiplayer and load_game answer
		// The calls expected between show_title and reset_defines_map.
		std::vector<std::string> calls;
	} cases[] = {
		{title_result::tutorial, true, {"start_tutorial", "replay_at_end", "launch_game"}},
		{title_result::campaign, true, {"new_campaign", "replay_at_end", "launch_game"}},
		{title_result::campaign, false, {"new_campaign"}},
		{title_result::multiplayer, true, {"play_multiplayer", "replay_at_end", "launch_game"}},
		{title_result::multiplayer, false, {"play_multiplayer"}},
		{title_result::load, true, {"load_game", "replay_at_end", "launch_game(load)"}},
		{title_result::load, false, {"load_game"}},
		{title_result::addons, true, {"manage_addons"}},
		{title_result::language, true, {"change_language"}},
		{title_result::preferences, true, {"show_preferences"}},
		{title_result::credits, true, {"show_credits"}},
		{title_result::help, true, {"show_help"}},
		{title_result::statistics_consent, true, {"statistics_consent"}},
	};
	for(const auto& c : cases) {
		SCOPED_TRACE(static_cast<int>(c.result));
		recording_steps r;
		// One column feeds both flags, because a row's result reaches just one of the steps that
		// read them.
		r.set_up = r.loaded = c.set_up;
		r.answers = {c.result};
		// For a campaign that is not set up this builds show_title, new_campaign,
		// reset_defines_map and then the five calls of the second pass: eight in all.
		std::vector<std::string> want = {"show_title"};
		want.insert(want.end(), c.calls.begin(), c.calls.end());
		want.push_back("reset_defines_map");
		want.insert(want.end(), second_pass.begin(), second_pass.end());
		EXPECT_EQ(r.first_pass(), want);
	}
}

TEST(title_loop, quitting_redrawing_replays_and_a_waiting_save)
{
	{
		// Quit ends the loop at once: no reset.
		recording_steps r;
		EXPECT_EQ(r.first_pass(), (std::vector<std::string>{"show_title"}));
	}
	{
		// A changed mode shows the title screen again in the same pass.
		recording_steps r;
		r.answers = {title_result::redraw, title_result::redraw, title_result::quit};
		// Three title screens in a row, with neither start_pass nor reset_defines_map between
		// them, show that a redraw stays inside the pass.
		EXPECT_EQ(r.first_pass(), (std::vector<std::string>{"show_title", "show_title", "show_title"}));
	}
	{
		// A save that still holds commands to show is replayed, not launched.
		recording_steps r;
		r.at_end = false;
		r.answers = {title_result::load};
		const std::vector<std::string> calls = r.first_pass();
		// Compares the first pass only; the calls after the reset belong to the pass that quits.
		EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 5),
			(std::vector<std::string>{"show_title", "load_game", "replay_at_end", "play_replay", "reset_defines_map"}));
	}
	{
		// "--load": the save is loaded before any title screen.
		recording_steps r;
		r.loaded_game = true;
		const std::vector<std::string> calls = r.first_pass();
		// No show_title comes first, and the launch is still marked as a load.
		EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 4),
			(std::vector<std::string>{"load_game", "replay_at_end", "launch_game(load)", "reset_defines_map"}));
	}
}

TEST(title_loop, the_test_game_and_the_command_line_game_end_it_before_any_title_screen)
{
	{
		recording_steps r;
		r.test_goes_on = false;
		config tips;
		run_title_loop(r.steps, tips);
		// Nothing follows play_test, not even the reset.
		EXPECT_EQ(r.calls, (std::vector<std::string>{"start_pass", "play_test"}));
	}
	{
		recording_steps r;
		r.commandline_goes_on = false;
		config tips;
		run_title_loop(r.steps, tips);
		EXPECT_EQ(r.calls, (std::vector<std::string>{"start_pass", "play_test", "play_multiplayer_commandline"}));
	}
}

TEST(title_loop, a_new_language_clears_the_tips_and_an_unchanged_one_keeps_them)
{
	for(const bool changed : {true, false}) {
		recording_steps r;
		r.language_changed = changed;
		r.answers = {title_result::language};
		config tips;
		std::vector<bool> empty_when_shown;
		// Replaces the recording step to look at the tips on entry, before marking them. The mark
		// makes them non-empty, so a second visit finds them empty only if the loop cleared them
		// in between.
		r.steps.show_title = [&](config& t) {
			empty_when_shown.push_back(t.empty());
			t["seen"] = "yes";
			const title_result res = r.answers.empty() ? title_result::quit : r.answers.front();
			if(!r.answers.empty()) {
				r.answers.pop_front();
			}
			return res;
		};
		run_title_loop(r.steps, tips);
		// The first visit sees the fresh, empty config in both rounds; the second sees it empty
		// only when change_language returned true.
		EXPECT_EQ(empty_when_shown, (std::vector<bool>{true, changed})) << changed;
	}
}

} // namespace
