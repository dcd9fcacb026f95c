#include "rules/side_turn.hpp"

#include "rules/end_level_exception.hpp"
#include "sides/gamestatus.hpp"
#include "support/event_fixture.hpp"
#include "support/recording_display.hpp"
#include "support/replay_board.hpp"
#include "units/unit_queries.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using korvane::test::logging_event;

TEST(side_turn, the_steps_run_in_turn_order_and_pay_from_the_second_turn_on)
{
	korvane::test::recording_display display;
	korvane::test::replay_board b(&display, logging_event("turn 1", "t1") + logging_event("turn 2", "t2")
												+ logging_event("new turn", "nt", "first_time_only=no\n")
												+ logging_event("side turn", "st", "first_time_only=no\n")
												+ logging_event("turn refresh", "tr", "first_time_only=no\n"));
	const game_board board{*b.map, b.units, b.teams, *b.status, b.data(), b.state};
	auto log = [&b] { return b.state.get_variable_const("log").str(); };

	// The first turn: its own events, nothing paid.
	const int gold = b.teams[0].gold();
	start_side_turn(&display, board, 1, true, false);
	EXPECT_EQ(log(), "|t1|nt|st|tr");
	EXPECT_EQ(b.state.get_variable_const("side_number").str(), "1");
	EXPECT_EQ(b.teams[0].gold(), gold);
	b.units.find(map_location(3, 3))->second.set_movement(0);
	end_side_turn(&display, board, 1);

	// The second: income, and the upkeep the villages do not carry.
	ASSERT_TRUE(b.status->next_turn());
	start_turn(board);
	EXPECT_EQ(b.state.get_variable_const("turn_number").str(), "2");
	const int upkeep = std::max(0, side_upkeep(b.units, 1) - static_cast<int>(b.teams[0].villages().size()));
	const int income = b.teams[0].income();
	start_side_turn(&display, board, 1, false, false);
	EXPECT_EQ(log(), "|t1|nt|st|tr|t2|nt|st|tr");
	EXPECT_EQ(b.teams[0].gold(), gold + income - upkeep);
	EXPECT_EQ(b.units.find(map_location(3, 3))->second.movement_left(),
		b.units.find(map_location(3, 3))->second.total_movement());
}

TEST(side_turn, the_end_of_a_side_turn_checks_for_victory)
{
	korvane::test::recording_display display;
	korvane::test::replay_board b(&display);
	const game_board board{*b.map, b.units, b.teams, *b.status, b.data(), b.state};
	// Side 2 loses its only unit: side 1's turn ends in victory.
	b.units.erase(map_location(6, 7));
	EXPECT_THROW(end_side_turn(&display, board, 1), end_level_exception);
}

TEST(side_turn, at_the_end_of_a_side_turn_its_fog_is_what_its_units_see)
{
	// What a walk cleared on its way is fogged again at the turn's end, on
	// every machine and in every replay alike: allies sharing the side's
	// view see by it until its next turn. Any unit sees the whole of this
	// small board, so the side keeps none: the corner cleared is a trail.
	korvane::test::recording_display display;
	korvane::test::replay_board b(&display);
	const game_board board{*b.map, b.units, b.teams, *b.status, b.data(), b.state};
	team& t = b.teams[0];
	t.set_fog(true);
	std::vector<map_location> own;
	for(auto it = b.units.begin(); it != b.units.end(); ++it) {
		if(it->second.side() == 1) {
			own.push_back(it->first);
		}
	}
	for(const map_location& loc : own) {
		b.units.erase(loc);
	}
	t.refog();
	const map_location trail(0, 0);
	t.clear_fog(trail);
	ASSERT_FALSE(t.fogged(trail));
	end_side_units(&display, board, 1);
	EXPECT_TRUE(t.fogged(trail));
	// A side without fog has none at its end either.
	end_side_units(&display, board, 2);
	EXPECT_FALSE(b.teams[1].fogged(trail));
}

} // namespace
