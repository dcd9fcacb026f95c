// Starting play from the title loop: game data that cannot be read for the
// game's defines is shown, and the title screen's data comes back whole
// without playing; the tutorial's defines. Each kind of game as a table: the
// defines it is read with, whether the data is read again, and "The End"
// with the credits after a won game; the test scenario played once; the
// story and credits hooks the controller installs.

#include "shell/game_controller.hpp"

#include "base/config.hpp"
#include "data_cache_sandbox.hpp"
#include "dialog_controller.hpp"
#include "help/help.hpp"
#include "media/key.hpp"
#include "play/playsingle_controller.hpp"
#include "shell/about.hpp"
#include "shell_controller.hpp"
#include "support/game_controller_access.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using access = game_controller_access;
using korvane::test::data_cache_sandbox;
using korvane::test::shell_controller;
using strings = std::vector<std::string>;

TEST(launch_game, data_that_fails_for_the_games_defines_is_shown_and_the_base_data_comes_back)
{
	struct
	{
		const char* why;
		const char* main_cfg;
	} rows[] = {
		{"a preprocessor error",
			"#define TWO A B\n{A}{B}\n#enddef\n#ifdef TUTORIAL\n{TWO}\n#endif\n[units]\n[/units]\n"},
		{"a parser error", "#ifdef TUTORIAL\n[units]\n#endif\n[units]\n[/units]\n"},
	};
	for(const auto& r : rows) {
		SCOPED_TRACE(r.why);
		data_cache_sandbox box(false);
		box.write("data/_main.cfg", r.main_cfg);
		shell_controller gc({"--nosound"});
		ASSERT_TRUE(gc->init_config());
		ASSERT_TRUE(box.boxes().empty());
		const config base = access::game_config(*gc);

		gc->start_tutorial();
		EXPECT_EQ(access::state(*gc).campaign_type, "tutorial");
		EXPECT_EQ(access::defines(*gc).count("TUTORIAL"), 1u);
		EXPECT_EQ(access::defines(*gc).count("NORMAL"), 0u);
		gc->launch_game(false);
		ASSERT_EQ(box.boxes().size(), 1u);
		EXPECT_EQ(box.boxes()[0].rfind("Error loading game configuration files: '", 0), 0u) << box.boxes()[0];
		// Read again with the title screen's defines.
		EXPECT_EQ(access::old_defines(*gc).count("NORMAL"), 1u);
		EXPECT_EQ(access::old_defines(*gc).count("TUTORIAL"), 0u);
		EXPECT_TRUE(access::game_config(*gc) == base) << "the whole tree, not what the failed read left";
	}
}

/** The controller's waits outside dialogs: "The End" is 51 waits of 10 ms and one of 4 s; then the credits. */
class launch_table : public korvane::test::dialog_controller
{
protected:
	explicit launch_table(std::vector<std::string> args = {}) : dialog_controller(std::move(args)) {}

	void SetUp() override
	{
		dialog_controller::SetUp();
		// After the dialogs' answers, so that these keys are the ones in force.
		keys = std::make_unique<input::state_scope>();
		outside_dialog = [this] {
			waits.push_back(screen->elapsed - last_);
			last_ = screen->elapsed;
			if(waits.size() > 2000) {
				throw std::runtime_error("the game never came back");
			}
			// Two frames of the credits, then Escape.
			const auto end = std::find(waits.begin(), waits.end(), 4000u);
			if(end != waits.end() && waits.end() - end == 3) {
				keys->set_key(SDLK_ESCAPE);
			}
		};
	}

	/** Whether "The End" was shown, and the credits after it. */
	bool the_end_and_credits() const
	{
		std::vector<Uint32> the_end(51, 10);
		the_end.push_back(4000);
		the_end.push_back(20);
		return std::search(waits.begin(), waits.end(), the_end.begin(), the_end.end()) != waits.end();
	}

	void launch(bool is_load)
	{
		waits.clear();
		last_ = screen->elapsed;
		keys->release_keys();
		gc->launch_game(is_load);
	}

	void TearDown() override { keys.reset(); }

	std::vector<Uint32> waits;
	std::unique_ptr<input::state_scope> keys;

private:
	Uint32 last_ = 0;
};

TEST_F(launch_table, each_game_is_read_with_its_defines_and_a_won_one_ends_with_the_credits)
{
	// The chain ends before its first scenario ("null"): the campaign loop returns a victory at once.
	const auto campaign = [this](const std::string& difficulty) {
		state() = game_state();
		state().campaign_type = "scenario";
		state().campaign = "marsh";
		state().scenario = "null";
		state().difficulty = difficulty;
		state().campaign_define = "CAMPAIGN_MARSH";
		state().campaign_extra_defines = {"MARSH_TIDES"};
		if(difficulty != "NORMAL") {
			gc->clear_defines();
			defines()[difficulty] = preproc_define();
		}
	};
	const struct
	{
		const char* why;
		std::function<void()> set_up;
		bool is_load;
		strings defines;
		bool the_end;
	} rows[] = {
		{"a campaign at NORMAL, which adds MEDIUM", [&] { campaign("NORMAL"); }, false,
			{"CAMPAIGN_MARSH", "MARSH_TIDES", "MEDIUM", "NORMAL", "PYTHON"}, true},
		{"a campaign at HARD", [&] { campaign("HARD"); }, false, {"CAMPAIGN_MARSH", "HARD", "MARSH_TIDES", "PYTHON"},
			true},
		{"the tutorial",
			[&] {
				gc->start_tutorial();
				state().scenario = "null";
			},
			false, {"PYTHON", "TUTORIAL"}, true},
		{"a game of no kind",
			[&] {
				state() = game_state();
				state().scenario = "null";
			},
			false, {"MEDIUM", "NORMAL", "PYTHON"}, true},
		{"a multiplayer game, won or not",
			[&] {
				state() = game_state();
				state().campaign_type = "multiplayer";
				state().scenario = "null";
			},
			false, {"MEDIUM", "NORMAL", "PYTHON"}, false},
		// Loaded: its defines as the load left them, nothing added, nothing read again.
		{"a loaded game",
			[&] {
				state() = game_state();
				state().campaign_type = "scenario";
				state().campaign_define = "CAMPAIGN_MARSH";
				state().scenario = "null";
				gc->clear_defines();
				defines()["EASY"] = preproc_define();
			},
			true, {"EASY", "PYTHON"}, true},
	};
	for(const auto& r : rows) {
		SCOPED_TRACE(r.why);
		gc->reset_defines_map();
		r.set_up();
		const std::vector<std::string> read_before = [&] {
			std::vector<std::string> names;
			for(const auto& d : access::old_defines(*gc)) {
				names.push_back(d.first);
			}
			return names;
		}();
		launch(r.is_load);
		EXPECT_EQ(define_names(), r.defines);
		std::vector<std::string> read_with;
		for(const auto& d : access::old_defines(*gc)) {
			read_with.push_back(d.first);
		}
		EXPECT_EQ(read_with, r.is_load ? read_before : r.defines) << "the data read again for the game's defines";
		EXPECT_EQ(the_end_and_credits(), r.the_end);
		for(const std::string& b : box.boxes()) {
			ADD_FAILURE() << b;
		}
		box.boxes().clear();
	}
}

class test_scenario : public launch_table
{
protected:
	test_scenario() : launch_table({"--test"}) {}
};

TEST_F(test_scenario, is_played_once_per_run)
{
	EXPECT_FALSE(gc->play_test());
	EXPECT_EQ(state().campaign_type, "test");
	EXPECT_EQ(state().scenario, "test");
	EXPECT_FALSE(the_end_and_credits()) << "the test game ends without them";

	// A second call returns at once, test mode or not.
	state().campaign_type.clear();
	EXPECT_FALSE(gc->play_test());
	EXPECT_TRUE(state().campaign_type.empty());
}

TEST(game_controller_hooks, the_story_screens_and_the_credits_are_installed_while_it_lives)
{
	data_cache_sandbox box(false);
	ASSERT_FALSE(playsingle_controller::story_hook());
	{
		shell_controller gc({"--nosound"});
		EXPECT_TRUE(playsingle_controller::story_hook());
		const help::credits_hook installed = help::set_credits_hook(nullptr);
		EXPECT_EQ(installed, &about::get_text);
		help::set_credits_hook(installed);
	}
	EXPECT_FALSE(playsingle_controller::story_hook());
	EXPECT_EQ(help::set_credits_hook(nullptr), nullptr);
}

} // namespace
