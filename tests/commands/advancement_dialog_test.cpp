/*
 * Puts one unit of side 1 on a small map and has it advance, by dialog, by chooser callback or
 * with the screen locked. The answer has to be arranged before advance() is called, because the
 * question is asked and settled inside that call. Afterwards the tests look at the unit standing
 * at hero and, where the record matters, at the [choose] values added to the shared recorder since
 * a count taken beforehand.
 */
#include "commands/dialogs.hpp"

#include "display/game_display.hpp"
#include "media/video.hpp"
#include "replay/replay.hpp"
#include "rules/advancement.hpp"
#include "support/command_play.hpp"
#include "units/unit.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using korvane::test::command_level;

const map_location hero(4, 4);

class advancement_dialog_test : public korvane::test::command_play
{
protected:
	/** @a type of side 1 at hero, at its maximum experience. */
	korvane::test::headless_controller& ready(const std::string& type)
	{
		auto& c = start_commands(command_level(10, 8, {{type, 1, hero, 10}}));
		return c;
	}
	void advance(bool random = false)
	{
		// Needs ready() to have run, since that is what starts the controller used here.
		auto& c = *controller;
		dialogs::advance_unit(korvane::test::command_unit_data().data, c.map(), c.units(), hero,
			&gui().engine_interface(), random);
	}
	/** The values of the [choose] commands recorded from @a first on. */
	static std::vector<std::string> choices_since(std::size_t first)
	{
		std::vector<std::string> values;
		const config::child_list& all = recorder.command_list();
		for(std::size_t i = first; i < all.size(); ++i) {
			// Commands without a [choose] child yield null and are skipped, so the result holds
			// just the choices, in recorded order.
			if(const config* c = all[i]->child("choose")) {
				values.push_back((*c)["value"].str());
			}
		}
		return values;
	}
};

TEST_F(advancement_dialog_test, two_types_ask_the_player_and_escape_does_not_close_the_question)
{
	ready("Fixture Recruit");
	const std::size_t before = recorder.command_count();
	// Escape first: the dialog stays; then the second row is picked.
	set_script(then(press(SDLK_ESCAPE), then({[] {}, key_event(SDLK_DOWN), [] {}}, press(SDLK_RETURN))));
	advance();
	EXPECT_EQ(unit_at(hero).type_id(), "Fixture Rogue");
	// Rows count from zero: one Down from the first row records 1.
	EXPECT_EQ(choices_since(before), std::vector<std::string>{"1"});
}

TEST_F(advancement_dialog_test, one_type_advances_without_a_dialog_and_records_choice_zero)
{
	ready("Fixture Squire");
	const std::size_t before = recorder.command_count();
	// Any dialog would stay open without input and fail the test.
	set_script({});
	advance();
	EXPECT_EQ(unit_at(hero).type_id(), "Fixture Blade");
	EXPECT_EQ(choices_since(before), std::vector<std::string>{"0"});
}

TEST_F(advancement_dialog_test, advancement_rows_show_the_modified_unit_or_the_modifications_own_image)
{
	ready("Fixture Veteran");
	std::vector<std::string> asked;
	gui().set_advancement_chooser(
		[&](game_display&, const std::vector<std::string>& rows, const std::vector<unit>& samples) {
			asked = rows;
			EXPECT_EQ(samples.size(), rows.size());
			// Answers with the second row, a modification and not a type, so the unit below keeps
			// its type and gains one hit point.
			return 1;
		});
	const int hp = unit_at(hero).max_hitpoints();
	advance();
	ASSERT_EQ(asked.size(), 2u);
	EXPECT_EQ(asked[0].substr(0, std::string("&units/vell/bastion.png").size()), "&units/vell/bastion.png");
	EXPECT_EQ(asked[0].substr(asked[0].size() - std::string("=toughened").size()), "=toughened");
	EXPECT_EQ(asked[1], "&units/vell/outrider.png=banner");
	EXPECT_EQ(unit_at(hero).type_id(), "Fixture Veteran");
	EXPECT_EQ(unit_at(hero).max_hitpoints(), hp + 1);
	EXPECT_EQ(unit_at(hero).experience(), 0);
}

TEST_F(advancement_dialog_test, a_question_no_screen_can_show_records_a_valid_row_that_replays)
{
	ready("Fixture Recruit");
	// Updates locked: the dialog cannot show and answers -1.
	gui().video().lock_updates(true);
	EXPECT_EQ(dialogs::advancement_dialog(gui(), {"&a.png=A", "&b.png=B"}, {}), -1);
	// Copied before advance() changes the unit, so that the twin starts from the same state the
	// recorded choice was made for.
	const unit twin_unit = unit_at(hero);
	const std::size_t before = recorder.command_count();
	advance();
	gui().video().lock_updates(false);
	const std::vector<std::string> choices = choices_since(before);
	// Must hold before choices[0] is read for the twin below.
	ASSERT_EQ(choices.size(), 1u);
	const std::string advanced = unit_at(hero).type_id();
	// Either type may come out here; the twin then proves that the recorded row belongs to the one
	// that did.
	EXPECT_TRUE(advanced == "Fixture Blade" || advanced == "Fixture Rogue");
	// The recorded row, applied as a replay applies it, makes the same unit of a twin.
	auto& c = *controller;
	const map_location twin(6, 6);
	c.units().insert(std::make_unique<unit_pair>(twin, twin_unit));
	ASSERT_TRUE(dialogs::animate_unit_advancement(korvane::test::command_unit_data().data, c.units(), twin,
		&gui().engine_interface(), static_cast<std::size_t>(std::stoi(choices[0]))));
	EXPECT_EQ(unit_at(twin).type_id(), advanced);
}

} // namespace
