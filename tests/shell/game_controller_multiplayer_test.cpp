// The multiplayer menu: its choices, the login it stores, the defines it
// reads the game data with, and what each failure of the visit becomes. The
// ways in are recorded instead of run; the dialogs are answered with keys.

#include "shell/game_controller.hpp"

#include "base/game_config.hpp"
#include "base/kvl_exception.hpp"
#include "base/log.hpp"
#include "data_cache_sandbox.hpp"
#include "map/map.hpp"
#include "media/font.hpp"
#include "network/network.hpp"
#include "preferences/general.hpp"
#include "preferences/preferences.hpp"
#include "shell_controller.hpp"
#include "sides/game_error.hpp"
#include "support/dialog_answers.hpp"
#include "support/game_controller_access.hpp"
#include "support/recording_map_screen.hpp"

#include <gtest/gtest.h>

#include <SDL.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using access = game_controller_access;
using strings = std::vector<std::string>;

class multiplayer_menu_test : public ::testing::Test
{
protected:
	void SetUp() override
	{
		box.add_fonts_and_pictures(pictures);
		ASSERT_NE(access::video(*gc).set_mode(1024, 768, 32, 0), 0);
		auto screen = std::make_unique<korvane::test::recording_map_screen>(access::video(*gc));
		answers = std::make_unique<korvane::test::dialog_answers>(*screen);
		access::disp(*gc) = std::move(screen);
		ASSERT_TRUE(gc->init_config());
		if(game_config::server_list.empty()) {
			game_config::server_list.push_back({"Official", "official.invalid"});
		}
		preferences::set_login("me");
	}

	/** Runs the menu answered by @a keys, which must all be used; the entries record into calls. */
	void run(const std::vector<SDLKey>& keys)
	{
		answers->answer_with(keys);
		EXPECT_FALSE(gc->play_multiplayer());
		EXPECT_TRUE(answers->done()) << "steps taken: " << answers->steps_taken();
	}

	multiplayer_entries recording()
	{
		multiplayer_entries e;
		e.start_client = [this](map_screen&, const config&, game_data&, const std::string& host) {
			calls.push_back("client " + host);
			if(failure) {
				failure();
			}
		};
		e.start_server = [this](map_screen&, const config&, game_data&, int controller) {
			calls.push_back("server " + std::to_string(controller));
		};
		return e;
	}

	strings define_names()
	{
		strings names;
		for(const auto& [name, body] : access::defines(*gc)) {
			names.push_back(name);
		}
		return names;
	}

	korvane::test::data_cache_sandbox box{false};
	font::manager fonts;
	binary_paths_manager pictures;
	korvane::test::shell_controller gc{{}};
	std::unique_ptr<korvane::test::dialog_answers> answers;
	strings calls;
	std::function<void()> failure;
	multiplayer_entries_scope entries{recording()};
};

TEST_F(multiplayer_menu_test, each_row_starts_its_way_in_with_the_login_stored)
{
	const std::string official = preferences::server_list().front().address;
	const struct
	{
		std::vector<SDLKey> keys;
		std::string call;
	} cases[] = {
		{{SDLK_RETURN}, "client " + official},
		{{SDLK_DOWN, SDLK_RETURN}, "client "},
		{{SDLK_DOWN, SDLK_DOWN, SDLK_RETURN}, "server 1"},
	};
	for(const auto& c : cases) {
		calls.clear();
		preferences::set_login("me");
		// The login box is cleared: the empty login is stored as given.
		std::vector<SDLKey> keys{SDLK_BACKSPACE, SDLK_BACKSPACE};
		keys.insert(keys.end(), c.keys.begin(), c.keys.end());
		run(keys);
		EXPECT_EQ(calls, strings{c.call});
		EXPECT_EQ(preferences::get("login"), "");
		EXPECT_EQ(define_names(), (strings{"MULTIPLAYER", "PYTHON"}));
		EXPECT_EQ(access::state(*gc).campaign_type, "multiplayer");
		EXPECT_EQ(access::state(*gc).campaign_define, "MULTIPLAYER");
	}
	EXPECT_TRUE(box.boxes().empty()) << box.boxes().front();
}

TEST_F(multiplayer_menu_test, cancel_changes_nothing)
{
	const strings defines = define_names();
	run({SDLK_BACKSPACE, SDLK_ESCAPE});
	EXPECT_TRUE(calls.empty());
	EXPECT_EQ(preferences::get("login"), "me");
	EXPECT_EQ(define_names(), defines);
	EXPECT_TRUE(access::loaded_game(*gc).empty());
}

TEST_F(multiplayer_menu_test, every_failure_of_the_visit_becomes_a_message)
{
	std::ostringstream log;
	const lg::output_scope capture(log);
	const std::string kvl_text = tkvl_exception("broken", "dev").message();
	const struct
	{
		std::function<void()> raise;
		std::vector<SDLKey> keys;
		std::string box;
		std::string log;
	} cases[] = {
		// Shown as the title screen's load shows a refused save.
		{[] { throw game::load_game_failed("bad save"); }, {}, "The file you have tried to load is corrupt: 'bad save'",
			""},
		{[] { throw game::game_error("side 9"); }, {}, "Error while playing the game: game_error: side 9", ""},
		{[] { throw gamemap::incorrect_format_exception("no map"); }, {}, "The game map could not be loaded: no map",
			""},
		{[] { throw tkvl_exception("broken", "dev"); }, {}, kvl_text, ""},
		// A message dialog, answered with Return; an empty message only writes the log line.
		{[] { throw network::error("Server-side redirect loop"); }, {SDLK_RETURN}, "",
			"caught network::error: Server-side redirect loop\n"},
		{[] { throw network::error(""); }, {}, "", "caught network::error\n"},
		{[] { throw config::error("no era"); }, {SDLK_RETURN}, "", "caught config::error: no era\n"},
		{[] { throw config::error(""); }, {}, "", "caught config::error\n"},
	};
	for(const auto& c : cases) {
		box.boxes().clear();
		log.str("");
		failure = c.raise;
		std::vector<SDLKey> keys{SDLK_RETURN};
		keys.insert(keys.end(), c.keys.begin(), c.keys.end());
		run(keys);
		EXPECT_EQ(box.boxes(), c.box.empty() ? strings{} : strings{c.box}) << c.log;
		if(!c.log.empty()) {
			EXPECT_NE(log.str().find(c.log), std::string::npos) << log.str();
		}
		// The login was stored before the visit; the defines stay for the title loop to reset.
		EXPECT_EQ(preferences::get("login"), "me");
		EXPECT_EQ(define_names(), (strings{"MULTIPLAYER", "PYTHON"}));
	}

	// A save chosen inside the visit is left for the title loop.
	failure = [] { throw game::load_game_exception("Duel-Auto-Save3", true); };
	run({SDLK_RETURN});
	EXPECT_EQ(access::loaded_game(*gc), "Duel-Auto-Save3");

	// Anything else passes through.
	failure = [] { throw CVideo::quit(); };
	answers->answer_with({SDLK_RETURN});
	EXPECT_THROW(gc->play_multiplayer(), CVideo::quit);
}

} // namespace
