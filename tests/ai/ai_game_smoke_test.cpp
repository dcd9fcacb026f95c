/*
 * Plays sample_ai against idle_ai once and checks that replaying the recorded commands ends in the
 * state of the live game.
 */
#include "support/ai_game.hpp"

#include <gtest/gtest.h>

namespace {

using namespace korvane::test;

TEST(ai_game_smoke, sample_against_idle_replays)
{
	const config level = data_multiplayer_scenario("2p_river_ford.cfg");
	const ai_game_result live = play_ai_game(level, 7, 5, {"sample_ai", "idle_ai"});
	std::cerr << live.state << "\n" << live.stream.size() << "\n";
	EXPECT_EQ(replay_ai_game(level, live.commands), live.state);
}

} // namespace
