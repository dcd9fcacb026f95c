#pragma once

// A game controller in the data cache sandbox whose title display is a
// recording screen on its own video layer at 1024x768, with the game's
// fonts and interface pictures: its dialogs are answered by key presses,
// and every wait outside a dialog can be watched.

#include "data_cache_sandbox.hpp"
#include "media/font.hpp"
#include "shell/game_controller.hpp"
#include "shell_controller.hpp"
#include "support/dialog_answers.hpp"
#include "support/game_controller_access.hpp"
#include "support/recording_map_screen.hpp"
#include "widgets/dialog_frame.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace korvane::test {

class dialog_controller : public ::testing::Test
{
protected:
	explicit dialog_controller(std::vector<std::string> args = {}) : gc(std::move(args)) {}

	void SetUp() override
	{
		box.add_fonts_and_pictures(pictures);
		ASSERT_TRUE(font::load_font_config());
		ASSERT_NE(game_controller_access::video(*gc).set_mode(1024, 768, 32, 0), 0);
		auto s = std::make_unique<recording_map_screen>(game_controller_access::video(*gc));
		screen = s.get();
		answers = std::make_unique<dialog_answers>(*screen);
		// In a dialog, the answers; outside, what the test watches.
		const std::function<void()> in_dialog = screen->on_delay;
		screen->on_delay = [this, in_dialog] {
			if(gui::in_dialog()) {
				in_dialog();
			} else if(outside_dialog) {
				outside_dialog();
			}
		};
		game_controller_access::disp(*gc) = std::move(s);
		ASSERT_TRUE(gc->init_config());
		for(const std::string& b : box.boxes()) {
			ADD_FAILURE() << b;
		}
		box.boxes().clear();
	}

	/** Runs @a call with its dialogs answered by @a keys; every key must have been used. */
	template<typename Call>
	auto answered(const std::vector<SDLKey>& keys, Call call)
	{
		answers->answer_with(keys);
		auto res = call();
		EXPECT_TRUE(answers->done()) << "steps taken: " << answers->steps_taken();
		return res;
	}

	game_state& state() { return game_controller_access::state(*gc); }
	preproc_map& defines() { return game_controller_access::defines(*gc); }
	/** The names of the defines in force. */
	std::vector<std::string> define_names()
	{
		std::vector<std::string> names;
		for(const auto& d : defines()) {
			names.push_back(d.first);
		}
		return names;
	}

	data_cache_sandbox box{false};
	font::manager fonts;
	binary_paths_manager pictures;
	shell_controller gc;
	recording_map_screen* screen = nullptr;
	std::unique_ptr<dialog_answers> answers;
	/** Runs at each wait outside a dialog. */
	std::function<void()> outside_dialog;
};

} // namespace korvane::test
