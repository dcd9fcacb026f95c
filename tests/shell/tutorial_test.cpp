// The tutorial from the title screen's choice to its end, on the play
// layer's headless harness with the game's own data: its story (pictures,
// the branch on a variable, three parts) is typed out and clicked through,
// the player wins the scenario, and the game ends with "The End" and the
// game's own credits. A save asked for during the game ends it without them
// and is kept for the title loop.

#include "shell/game_controller.hpp"

#include "base/game_config.hpp"
#include "base/kvl_exception.hpp"
#include "commands/save_name_dialog.hpp"
#include "media/key.hpp"
#include "play/playcampaign.hpp"
#include "play/playsingle_controller.hpp"
#include "preferences/preferences.hpp"
#include "replay/checksum.hpp"
#include "rules/end_level_exception.hpp"
#include "sides/game_error.hpp"
#include "sides/team.hpp"
#include "support/game_controller_access.hpp"
#include "support/recording_map_screen.hpp"
#include "support/scopes.hpp"
#include "support/screenshot.hpp"
#include "support/single_play.hpp"
#include "support/test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using access = game_controller_access;

std::vector<std::string> boxes;
void record_box(map_screen&, const std::string& message)
{
	boxes.push_back(message);
}

class tutorial_test : public korvane::test::single_play
{
protected:
	enum class phase
	{
		before,
		story,
		play,
		after
	};

	void SetUp() override
	{
		single_play::SetUp();
		boxes.clear();
		auto own_screen = std::make_unique<korvane::test::recording_map_screen>(video);
		screen = own_screen.get();
		access::disp(*gc) = std::move(own_screen);
		ASSERT_TRUE(gc->init_config());
		ASSERT_NE(access::game_config(*gc).child("campaign"), nullptr) << "the game's data is read";
		keys = std::make_unique<input::state_scope>();

		// The story: every wait a new press of Return, until the story screens return.
		clock.on_delay = [this] {
			if(now != phase::story) {
				return;
			}
			if(++story_waits > 3000) {
				throw std::runtime_error("the story never ended");
			}
			keys->set_key(SDLK_RETURN, !keys->key(SDLK_RETURN));
			if(story_waits == 40) {
				korvane::test::save_screenshot(video.get_surface());
			}
		};
		story_screens = playsingle_controller::story_hook();
		ASSERT_TRUE(story_screens);
		watched = std::make_unique<hook_scope<playsingle_controller::story_function>>(
			playsingle_controller::story_hook(), [this](display& disp, const config& story, const config& scenario) {
				for(const config* part : story.get_children("part")) {
					parts.push_back((*part)["story"].str());
				}
				now = phase::story;
				// The story paces itself by the display's waits.
				const korvane::test::switch_scope waits_on(game_config::no_delay, false);
				story_screens(disp, story, scenario);
				keys->release_keys();
				now = phase::play;
			});

		// The player acts at the first frame of the first turn.
		player.idle = [this] {
			if(now == phase::play && team::installed_sides() != nullptr && unit_map_ref != nullptr && on_turn) {
				on_turn();
			}
		};

		// After the game: "The End", then two frames of the credits and Escape.
		screen->on_delay = [this] {
			now = phase::after;
			waits.push_back(screen->elapsed - last_);
			last_ = screen->elapsed;
			if(waits.size() > 1000) {
				throw std::runtime_error("the credits never closed");
			}
			const auto end = std::find(waits.begin(), waits.end(), 4000u);
			if(end != waits.end() && waits.end() - end == 2) {
				credits_background = at(40, 300);
			}
			if(end != waits.end() && waits.end() - end == 3) {
				keys->set_key(SDLK_ESCAPE);
			}
		};
	}
	void TearDown() override
	{
		watched.reset();
		keys.reset();
		single_play::TearDown();
	}

	/** Whether "The End" was shown, and the credits after it. */
	bool the_end_and_credits() const
	{
		std::vector<Uint32> the_end(51, 10);
		the_end.push_back(4000);
		the_end.push_back(20);
		return std::search(waits.begin(), waits.end(), the_end.begin(), the_end.end()) != waits.end();
	}

	korvane::test::temp_dir dir;
	bool userdata_made = std::filesystem::create_directories(dir.path() + "/userdata");
	korvane::test::cwd_scope cwd{dir.path()};
	korvane::test::data_dir_scope data{KORVANE_SOURCE_DIR};
	error_box_scope boxes_{&record_box};
	hook_scope<dialogs::save_name_function> no_replay_save{dialogs::save_name_hook(),
		[](const std::string&, const std::string&, const std::string&, std::string&) { return 1; }};
	korvane::test::controller_with_args gc{{"--nocache", "--nosound"}};
	korvane::test::recording_map_screen* screen = nullptr;
	std::unique_ptr<input::state_scope> keys;
	playsingle_controller::story_function story_screens;
	std::unique_ptr<hook_scope<playsingle_controller::story_function>> watched;
	korvane::test::scripted_input player;
	std::function<void()> on_turn;

	phase now = phase::before;
	int story_waits = 0;
	std::vector<std::string> parts;
	std::vector<Uint32> waits;
	Uint32 credits_background = 0;

private:
	Uint32 last_ = 0;
};

TEST_F(tutorial_test, played_to_its_end_it_shows_the_end_and_the_games_credits)
{
	// The victory; leaving the finished map ends the level again, which the loop ignores.
	bool won = false;
	on_turn = [&] {
		won = true;
		throw end_level_exception(level_result::victory);
	};
	gc->start_tutorial();
	gc->launch_game(false);

	EXPECT_TRUE(won);
	EXPECT_EQ(parts.size(), 3u) << "the title page, two parts, and the branch's";
	EXPECT_GT(story_waits, 20) << "the story was typed out";
	EXPECT_TRUE(the_end_and_credits());
	// The game's credits: its first background, not a campaign's.
	EXPECT_TRUE(access::state(*gc).campaign.empty());
	EXPECT_TRUE(korvane::test::colours_near(credits_background, 0x2A1E46, 4)) << std::hex << credits_background;
	EXPECT_EQ(boxes, std::vector<std::string>{});

	// The next tutorial greets a returning player.
	EXPECT_EQ(preferences::get("tutorial_done"), "yes");
	gc->start_tutorial();
	EXPECT_EQ(access::state(*gc).get_variable_const("tutorial_done").str(), "yes");
}

TEST_F(tutorial_test, a_save_asked_for_during_the_game_ends_it_for_the_title_loop_to_load)
{
	on_turn = [] { throw game::load_game_exception("Tutorial-Auto-Save1", true); };
	gc->start_tutorial();
	EXPECT_EQ(access::state(*gc).get_variable_const("tutorial_done").str(), "") << "a first-timer";
	gc->launch_game(false);
	EXPECT_EQ(preferences::get("tutorial_done"), "") << "not won";
	EXPECT_EQ(access::loaded_game(*gc), "Tutorial-Auto-Save1");
	EXPECT_TRUE(access::loaded_game_show_replay(*gc));
	EXPECT_FALSE(the_end_and_credits());
	EXPECT_TRUE(waits.empty()) << "neither The End nor the credits";
	EXPECT_EQ(boxes, std::vector<std::string>{});
}

} // namespace
