// The game's own "2p_shallow_crossing" played to the end its "three villages"
// event gives it: the side that takes the third village wins, and the
// questions of the ford go to the side that wades in.

#include "replay/replay.hpp"
#include "rules/end_level_exception.hpp"
#include "support/crossing_board.hpp"
#include "support/crossing_game.hpp"
#include "support/turn_driver.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using korvane::test::crossing_board;
using korvane::test::crossing_display;
using korvane::test::turn_driver;

/** The recorder's commands that carry a @a tag child. */
std::size_t commands_with(const char* tag)
{
	std::size_t n = 0;
	for(const config* c : recorder.command_list()) {
		n += c->child(tag) != nullptr ? 1 : 0;
	}
	return n;
}

struct crossing_end
{
	std::optional<level_result> result;
	/** The dialogs opened during each side's turns. */
	std::vector<std::size_t> dialogs_of_side = {0, 0};
	int last_turn = 0;
};

/**
 * Side @a taker walks two units to the villages of its own bank and then one
 * over the ford to the nearer village of the far bank; the other side takes
 * the village next to its keep and waits.
 */
crossing_end play_to_three_villages(int taker)
{
	recorder.reset();
	crossing_display display;
	crossing_board board(&display);
	turn_driver driver(board, &display, 7);
	crossing_end end;
	driver.script = [&](turn_driver& d, int turn, int side) {
		const std::size_t before = display.message_dialogs.size();
		end.last_turn = turn;
		// Keeps at (2,5) and (11,5); villages (4,2), (5,9) west and (9,2), (10,9) east; the ford at (7,5).
		const bool west = side == 1;
		const int keep_x = west ? 2 : 11;
		const int near_x = west ? 4 : 9;
		if(side != taker) {
			if(turn == 1) {
				d.recruit(west ? "Vell Spearhand" : "Ysk Husk", keep_x, 4);
			} else if(turn == 2) {
				d.move(keep_x, 4, near_x, 2);
			}
		} else if(turn == 1) {
			d.recruit(west ? "Vell Drover" : "Ysk Flicker", keep_x, 4);
			d.recruit(west ? "Vell Drover" : "Ysk Flicker", keep_x, 6);
		} else if(turn == 2) {
			d.move(keep_x, 4, near_x, 2);
			d.move(keep_x, 6, west ? 5 : 10, 9);
		} else if(d.units().count(map_location(6, 4)) != 0) {
			// From the ford to the far bank's village that the other side left free.
			d.move(7, 5, west ? 10 : 5, 9);
		} else {
			d.move(near_x, 2, 7, 5);
		}
		end.dialogs_of_side[static_cast<std::size_t>(side - 1)] += display.message_dialogs.size() - before;
	};
	end.result = driver.play(12);
	return end;
}

TEST(shallow_crossing, the_side_that_takes_three_villages_wins_and_the_computer_asks_itself)
{
	// Side 1 plays at this screen, side 2 is the computer.
	struct row
	{
		const char* what;
		int taker;
		level_result result;
		std::vector<std::size_t> dialogs_of_side;
	};
	const std::vector<row> rows = {
		{"the computer takes them: the player at the screen loses, and is asked nothing in its turns", 2,
			level_result::defeat, {0, 0}},
		{"the player takes them and wins; the ford's two questions are the player's", 1, level_result::victory, {2, 0}},
	};
	for(const row& r : rows) {
		SCOPED_TRACE(r.what);
		const crossing_end end = play_to_three_villages(r.taker);
		ASSERT_TRUE(end.result.has_value());
		EXPECT_EQ(*end.result, r.result);
		EXPECT_LT(end.last_turn, 12);
		EXPECT_EQ(end.dialogs_of_side, r.dialogs_of_side);
		// Whoever waded in, the answers are in the stream for the peers and the replay.
		EXPECT_EQ(commands_with("choose"), 1u);
		EXPECT_EQ(commands_with("input"), 1u);
	}
	recorder.reset();
}

} // namespace
