// The status table, the statistics and the unit list on a real X server
// (label screen_tests): each is shown with the fixture game, saved as a PNG
// for a person to look at, and found drawn inside its frame.

#include "commands/menu_handler.hpp"

#include "display/game_display.hpp"
#include "media/video.hpp"
#include "sides/statistics.hpp"
#include "support/command_play.hpp"
#include "support/pixel_support.hpp"
#include "support/screenshot.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

using korvane::test::command_level;

class XvfbCommandsInfo : public korvane::test::command_play
{
protected:
	void SetUp() override
	{
		const char* driver = std::getenv("SDL_VIDEODRIVER");
		if(driver == nullptr || std::string(driver) != "x11" || std::getenv("DISPLAY") == nullptr) {
			GTEST_SKIP() << "needs the x11 driver under Xvfb (label screen_tests)";
		}
		command_play::SetUp();
		config lvl = command_level(10, 8,
			{{"Fixture Veteran", 1, map_location(3, 3)}, {"Fixture Recruit", 1, map_location(2, 5), 5},
				{"Fixture Blade", 2, map_location(6, 6)}});
		start_commands(lvl);
		controller->set_player_number(1);
		gui().set_team(0);
		gui().draw(true, true);
	}

	std::function<void()> capture()
	{
		return [this] { shot = make_neutral_surface(video.get_surface()); };
	}
	/** How many pixels differ between the shot and the map as drawn before the dialog. */
	std::size_t changed_pixels() const
	{
		const std::vector<Uint32> now = korvane::test::argb_of(shot);
		std::size_t n = 0;
		for(std::size_t i = 0; i < now.size() && i < before.size(); ++i) {
			n += now[i] != before[i] ? 1 : 0;
		}
		return n;
	}
	void show_and_keep(const std::function<void()>& open)
	{
		before = korvane::test::argb_of(make_neutral_surface(video.get_surface()));
		set_script(then({[] {}, [] {}, [] {}, capture()}, press(SDLK_ESCAPE)));
		open();
		ASSERT_FALSE(shot.null());
		EXPECT_FALSE(korvane::test::save_screenshot(shot).empty());
		// A dialog of some size stands over the map.
		EXPECT_GT(changed_pixels(), static_cast<std::size_t>(200 * 100));
	}

	surface shot;
	std::vector<Uint32> before;
};

TEST_F(XvfbCommandsInfo, StatusTable)
{
	show_and_keep([this] { controller->menu().status_table(0); });
}

TEST_F(XvfbCommandsInfo, Statistics)
{
	const statistics_scenario_scope scenario("fixture");
	statistics_recruit_unit("Fixture Recruit", 1, 10);
	{
		attack_statistics fight(unit_at(map_location(3, 3)), unit_at(map_location(6, 6)), 60, 40);
		fight.attack_result(strike_hit, 7);
		fight.defend_result(strike_miss, 4);
	}
	show_and_keep([this] { controller->menu().show_statistics(1); });
}

TEST_F(XvfbCommandsInfo, UnitList)
{
	gui().select_hex(map_location(3, 3));
	show_and_keep([this] { controller->menu().unit_list(); });
}

} // namespace
