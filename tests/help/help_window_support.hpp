#pragma once

// What the tests of the help's widgets share: the dialog tests' dummy-driver
// screen with an empty help model, and one script of input steps run one per
// wait, whether the help window waits (on the process clock) or a dialog does
// (on the map screen): a loop still open when the script ends fails the test.

#include "base/log.hpp"
#include "help/help.hpp"
#include "help/help_markup.hpp"
#include "help/help_topic.hpp"
#include "help_support.hpp"
#include "media/font.hpp"
#include "widgets/dialog_support.hpp"

#include <stdexcept>
#include <string>
#include <vector>

namespace korvane::test {

class help_screen : public dialog_screen
{
protected:
	void SetUp() override
	{
		dialog_screen::SetUp();
		// The model's scope closed the fonts the screen opened.
		ASSERT_TRUE(font::load_font_config());
		row = font::get_max_height(help::normal_font_size);
		screen.on_delay = [this] { step_once(); };
	}

	/** Runs the next step; nothing when no script was played (waits outside any loop). */
	void step_once()
	{
		if(steps.empty()) {
			return;
		}
		if(next_step_ >= steps.size()) {
			throw std::runtime_error("a loop is still open");
		}
		steps[next_step_++]();
	}

	/** Plays @a s from its start in the loops that follow. */
	void play(std::vector<step> s)
	{
		input.release_keys();
		steps = std::move(s);
		next_step_ = 0;
	}

	/** @a n passes of nothing. */
	static std::vector<step> idle_for(int n)
	{
		return std::vector<step>(static_cast<std::size_t>(n), [] {});
	}

	/** A topic with @a markup as its text. */
	static help::topic make_topic(const std::string& title, const std::string& id, const std::string& markup)
	{
		return help::topic(title, id, help::topic_text(markup));
	}

	help_test_scope model;
	/** The help's normal line height. */
	int row = 0;
	std::vector<step> steps;
	lg::clock_scope stepping_clock{lg::clock{[this] { return start + screen.elapsed; },
		[this](Uint32 ms) {
			screen.elapsed += ms;
			step_once();
		}}};

private:
	std::size_t next_step_ = 0;
};

} // namespace korvane::test
