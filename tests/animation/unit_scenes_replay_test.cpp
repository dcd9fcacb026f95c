// The replay tests' four-turn game played back on a game display with the
// real unit scenes: it ends with the same units and command stream as the
// live game played headless, and a skipping replay shows no scene.

#include "animation/unit_animator.hpp"
#include "display/game_display.hpp"
#include "replay/replay.hpp"
#include "support/display_screen.hpp"
#include "support/four_turns.hpp"
#include "support/kvl_text.hpp"
#include "support/terrain_display.hpp"
#include "support/turn_driver.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>

namespace {

/**
 * @a snapshot without the units' facings: the scenes turn the units they
 * show (a walker to its last step, fighters to each other), the rules do not.
 */
std::string without_facings(const std::string& snapshot)
{
	std::istringstream in(snapshot);
	std::string out;
	for(std::string line; std::getline(in, line);) {
		if(line.find("\tfacing=") != 0) {
			out += line + "\n";
		}
	}
	return out;
}

class unit_scenes_replay : public korvane::test::display_screen
{
protected:
	void SetUp() override
	{
		display_screen::SetUp();
		clock.step = 0;
	}
};

TEST_F(unit_scenes_replay, FourTurnsOnTheScreenEndAsTheHeadlessGame)
{
	recorder.reset();
	const auto [live, stream] = korvane::test::play_live(4);
	const std::string recorded = korvane::test::kvl_string(stream);

	for(const bool skip : {false, true}) {
		SCOPED_TRACE(skip);
		std::set<std::string> played;
		const unit_animator::observer_scope seen(
			[&played](const unit_animator::request& r) { played.insert(r.event); });
		recorder = replay(stream);
		recorder.set_skip(skip);
		// Before the board: its units copy their types' lists when they are read.
		unit_animation_hooks hooks;
		korvane::test::replay_board board(nullptr, korvane::test::game_events_kvl);
		korvane::test::set_up_game(board);
		game_display disp(board.units, video, *board.map, *board.status, board.teams,
			korvane::test::default_theme_cfg(), korvane::test::terrain_graphics_cfg(), board.scenario);
		disp.set_team(0);
		// The scenario's events report to the screen.
		board.events.reset();
		board.events = std::make_unique<game_events::manager>(board.scenario, &disp.engine_interface(), board.map.get(),
			&board.units, &board.teams, &board.state, board.status.get(), &board.data());
		// As the play controller does, a skipping replay is played with updates locked.
		if(skip) {
			video.lock_updates(true);
		}
		{
			korvane::test::turn_driver driver(board, &disp.engine_interface(), 99);
			EXPECT_EQ(driver.play(4), std::nullopt);
		}
		if(skip) {
			video.lock_updates(false);
		}
		EXPECT_TRUE(recorder.at_end());
		EXPECT_TRUE(without_facings(korvane::test::game_snapshot(board)) == without_facings(live));
		EXPECT_EQ(korvane::test::kvl_string(recorder.get_commands()), recorded);
		if(skip) {
			EXPECT_TRUE(played.empty());
		} else {
			for(const char* event : {"movement", "attack", "defend"}) {
				EXPECT_EQ(played.count(event), 1u) << event;
			}
		}
	}
	recorder.reset();
}

} // namespace
