/*
 * Plays AI games on one map and replays each recorded command stream, which must end in the state
 * the live game reached. The default AI first plays itself on five seeds, and actions_by_side
 * splits each stream into what the two sides did. It then meets sample_ai on ten seeds, where the
 * score is printed but not asserted.
 */
#include "ai/ai.hpp"

#include "base/config.hpp"
#include "support/ai_game.hpp"

#include <gtest/gtest.h>

#include <array>
#include <iostream>
#include <string>

namespace korvane::test {
namespace {

/** What each side did in a recorded game: its recruits, moves and attacks. */
struct side_actions
{
	int recruits = 0;
	int moves = 0;
	int attacks = 0;
};

/** The actions of the sides of a two-side game, read from the stream (sides take turns, ending each with [end_turn]).
 */
std::array<side_actions, 2> actions_by_side(const config& commands)
{
	std::array<side_actions, 2> out;
	std::size_t side = 0;
	for(const config* c : commands.get_children("command")) {
		if(c->child("end_turn") != nullptr) {
			// Flips the index between 0 and 1, so it stays inside the array: recruit, move,
			// end_turn, attack gives the first side a recruit and a move, the second an attack.
			side = 1 - side;
		}
		out[side].recruits += c->child("recruit") != nullptr ? 1 : 0;
		out[side].moves += c->child("move") != nullptr ? 1 : 0;
		out[side].attacks += c->child("attack") != nullptr ? 1 : 0;
	}
	return out;
}

TEST(ai_game, the_default_ai_against_itself_recruits_takes_villages_fights_and_replays)
{
	const config level = data_multiplayer_scenario("2p_river_ford.cfg");
	int changed_hands = 0;
	for(const unsigned seed : {1u, 2u, 3u, 4u, 5u}) {
		SCOPED_TRACE(seed);
		const ai_game_result live = play_ai_game(level, seed, 20);
		const std::array<side_actions, 2> acts = actions_by_side(live.commands);
		for(const side_actions& a : acts) {
			EXPECT_GT(a.recruits, 0);
			EXPECT_GT(a.moves, 0);
		}
		// Summed over both sides, so a game where one side does all the attacking passes.
		EXPECT_GT(acts[0].attacks + acts[1].attacks, 0);
		changed_hands += live.villages_changed_hands;
		EXPECT_EQ(replay_ai_game(level, live.commands, live.turns), live.state);
		// One seed is played twice: equal seeds must give the same stream and full state.
		if(seed == 1) {
			const ai_game_result again = play_ai_game(level, seed, 20);
			EXPECT_EQ(again.stream, live.stream);
			EXPECT_EQ(again.full_state, live.full_state);
		}
		std::cout << "seed " << seed << ": " << live.turns << " turns" << (live.ended ? ", won by side " : "")
				  << (live.ended && !live.leaders_left.empty() ? std::to_string(live.leaders_left.front()) : "")
				  << ", villages changed hands " << live.villages_changed_hands << " times\n";
	}
	// Summed over the five games, so a single game without a change of hands does not fail.
	EXPECT_GT(changed_hands, 0);
}

TEST(ai_game, the_default_ai_against_the_sample_ai_on_ten_seeds)
{
	const config level = data_multiplayer_scenario("2p_river_ford.cfg");
	int default_wins = 0;
	int sample_wins = 0;
	for(unsigned seed = 1; seed <= 10; ++seed) {
		SCOPED_TRACE(seed);
		// The default AI plays the west bank on odd seeds and the east on even ones.
		const bool default_first = seed % 2 == 1;
		const ai_game_result live = play_ai_game(level, seed, 20,
			default_first ? std::vector<std::string>{"", "sample_ai"} : std::vector<std::string>{"sample_ai", ""});
		EXPECT_EQ(replay_ai_game(level, live.commands, live.turns), live.state);
		if(live.ended && live.leaders_left.size() == 1) {
			// On seed 2 the default AI is side 2: if leader 2 is left, false == false makes it the
			// winner.
			const bool default_won = (live.leaders_left.front() == 1) == default_first;
			++(default_won ? default_wins : sample_wins);
		}
	}
	std::cout << "default AI against sample_ai over 10 games: " << default_wins << " won, " << sample_wins << " lost, "
			  << (10 - default_wins - sample_wins) << " undecided\n";
}

} // namespace
} // namespace korvane::test
