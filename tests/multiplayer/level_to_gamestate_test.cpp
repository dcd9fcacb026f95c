// A network game's level becoming the game state both ends play from.

#include "multiplayer/multiplayer_ui.hpp"

#include "base/config.hpp"
#include "replay/replay.hpp"
#include "sides/game_state.hpp"
#include "support/kvl_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using korvane::test::kvl_string;
using korvane::test::parse;

/** Puts the global recorder back after a test replaced it. */
class level_to_gamestate_test : public ::testing::Test
{
protected:
	void TearDown() override { recorder = saved_; }
	replay saved_ = recorder;
};

TEST_F(level_to_gamestate_test, a_new_game_gets_its_own_starting_position_and_a_multiplayer_campaign)
{
	config level = parse("campaign_type=scenario\nversion=1.4.2\nrandom_seed=42\nrandom_calls=3\n"
						 "[side]\nside=1\n[/side]\n[variables]\nx=1\n[/variables]\n"
						 "[menu_item]\nid=m1\n[/menu_item]\n");
	const config before = level;
	recorder = replay(parse("[command]\n[start]\n[/start]\n[/command]\n"));
	game_state state;
	mp::level_to_gamestate(level, state, false);

	// Without [replay] the recorder is left alone.
	EXPECT_EQ(1u, recorder.command_count());
	// The starting position is the level as it came, its campaign type included.
	ASSERT_NE(nullptr, level.child("replay_start"));
	EXPECT_EQ(kvl_string(before), kvl_string(*level.child("replay_start")));
	EXPECT_EQ(kvl_string(before), kvl_string(state.starting_pos));
	EXPECT_EQ("multiplayer", level["campaign_type"].str());
	EXPECT_EQ("multiplayer", state.campaign_type);
	EXPECT_EQ("1.4.2", state.version);
	EXPECT_EQ(42, state.get_random_seed());
	EXPECT_EQ(3u, state.get_random_calls());
	EXPECT_EQ("1", state.get_variables()["x"].str());
	EXPECT_EQ(1u, state.menu_items.count("m1"));
}

TEST_F(level_to_gamestate_test, a_recorded_replay_continues_from_its_end_an_empty_one_does_not_move)
{
	struct row
	{
		const char* replay;
		std::size_t commands;
		unsigned position;
	};
	const row rows[] = {
		{"[replay]\n[command]\n[start]\n[/start]\n[/command]\n[command]\n[end_turn]\n[/end_turn]\n[/command]\n"
		 "[/replay]\n",
			2, 2},
		{"[replay]\n[/replay]\n", 0, 0},
	};
	for(const row& r : rows) {
		SCOPED_TRACE(r.replay);
		recorder = replay(parse("[command]\n[start]\n[/start]\n[/command]\n"));
		recorder.set_skip(true);
		config level = parse(std::string(r.replay) + "[replay_start]\nid=start\n[/replay_start]\n");
		game_state state;
		mp::level_to_gamestate(level, state, false);
		EXPECT_EQ(kvl_string(*level.child("replay")), kvl_string(state.replay_data));
		EXPECT_EQ(r.commands, recorder.command_count());
		EXPECT_EQ(r.position, recorder.get_position());
		EXPECT_FALSE(recorder.is_skipping());
		// A level with its own starting position keeps it.
		EXPECT_EQ("start", state.starting_pos["id"].str());
	}
}

TEST_F(level_to_gamestate_test, seeds_and_their_failures)
{
	game_state fresh;
	struct row
	{
		const char* keys;
		int seed;
		unsigned calls;
	};
	const row rows[] = {
		{"random_seed=-7\nrandom_calls=5\n", -7, 5},
		{"random_seed=9\nrandom_calls=many\n", 9, 0},
		// No seed: the generator stays as it was.
		{"random_calls=4\n", fresh.get_random_seed(), fresh.get_random_calls()},
	};
	for(const row& r : rows) {
		SCOPED_TRACE(r.keys);
		config level = parse(r.keys);
		game_state state = fresh;
		mp::level_to_gamestate(level, state, false);
		EXPECT_EQ(r.seed, state.get_random_seed());
		EXPECT_EQ(r.calls, state.get_random_calls());
	}

	// A damaged seed is a configuration error naming the key, not a crash.
	config level = parse("random_seed=x4\n");
	game_state state;
	try {
		mp::level_to_gamestate(level, state, false);
		FAIL() << "no error";
	} catch(const config::error& e) {
		EXPECT_NE(std::string::npos, e.message.find("random_seed")) << e.message;
		EXPECT_NE(std::string::npos, e.message.find("x4")) << e.message;
	}
}

TEST_F(level_to_gamestate_test, a_continued_game_takes_the_snapshot_and_its_new_players)
{
	const std::string text =
		"random_seed=1\n[variables]\nfrom=level\n[/variables]\n"
		"[menu_item]\nid=level_item\n[/menu_item]\n"
		"[side]\nside=1\ncurrent_player=ann\ndescription=ann\nsave_id=ann\ncontroller=network\n[/side]\n"
		"[side]\nside=2\ncurrent_player=bob\ndescription=bob\nsave_id=bob\ncontroller=human\n[/side]\n"
		"[side]\nside=2\ncurrent_player=cid\ndescription=cid\nsave_id=cid\ncontroller=ai\n[/side]\n"
		"[side]\nside=4\ncurrent_player=dan\n[/side]\n"
		"[snapshot]\n[variables]\nfrom=snapshot\n[/variables]\n"
		"[menu_item]\nid=snap_item\n[/menu_item]\n"
		"[side]\nside=1\ncurrent_player=ann\ndescription=old\nsave_id=old\ncontroller=human\n[/side]\n"
		"[side]\nside=2\ncurrent_player=eve\ndescription=eve\nsave_id=eve\ncontroller=network\n[/side]\n"
		"[side]\nside=3\ncurrent_player=fay\n[/side]\n"
		"[/snapshot]\n";
	config level = parse(text);
	game_state state;
	mp::level_to_gamestate(level, state, true);

	EXPECT_EQ("snapshot", state.get_variables()["from"].str());
	EXPECT_EQ(1u, state.menu_items.count("snap_item"));
	EXPECT_EQ(0u, state.menu_items.count("level_item"));
	const auto& sides = state.snapshot.get_children("side");
	ASSERT_EQ(3u, sides.size());
	// The same player: left as saved.
	EXPECT_EQ("old", (*sides[0])["save_id"].str());
	EXPECT_EQ("human", (*sides[0])["controller"].str());
	// A new player: the first level side of that number wins.
	EXPECT_EQ("bob", (*sides[1])["current_player"].str());
	EXPECT_EQ("bob", (*sides[1])["description"].str());
	EXPECT_EQ("bob", (*sides[1])["save_id"].str());
	EXPECT_EQ("human", (*sides[1])["controller"].str());
	// No level side of that number.
	EXPECT_EQ("fay", (*sides[2])["current_player"].str());

	// Not continued: the snapshot is not read.
	config new_level = parse(text);
	game_state fresh;
	mp::level_to_gamestate(new_level, fresh, false);
	EXPECT_EQ("level", fresh.get_variables()["from"].str());
	EXPECT_TRUE(fresh.snapshot.empty());

	// Continued without a snapshot: it continues from an empty one.
	config bare = parse("random_seed=1\n");
	game_state bare_state;
	mp::level_to_gamestate(bare, bare_state, true);
	EXPECT_TRUE(bare_state.snapshot.empty());
}

} // namespace
