// The simple AIs on the actions board, and whole headless games of the
// game's two-player scenario between them.

#include "ai/sample_ai.hpp"

#include "map/map.hpp"
#include "rules/actions.hpp"
#include "serialization/parser.hpp"
#include "support/ai_game.hpp"
#include "support/ai_units_kvl.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace korvane::test;

/** Counts the "ai turn" events in the variable "ai_turns". */
const std::string count_ai_turns = "[event]\nname=ai turn\nfirst_time_only=no\n[set_variable]\nname=ai_turns\n"
								   "add=1\n[/set_variable]\n[/event]\n";

// Builds a level from the actions.cfg fixture plus the unit and event tags in kvl; tags of other
// kinds in kvl are ignored. The recruit list of the first side is always overwritten, so a caller
// who wants that side to recruit nothing passes "" and not the default.
config board_level(const std::string& kvl, const std::string& recruits = "Vell Drover,Vell Spearhand")
{
	config level = ai_fixture("actions.cfg");
	config more;
	read_kvl_string(more, kvl);
	for(const config* u : more.get_children("unit")) {
		level.add_child("unit", *u);
	}
	for(const config* e : more.get_children("event")) {
		level.add_child("event", *e);
	}
	(*level.get_children("side")[0])["recruit"] = recruits;
	return level;
}

// Reads the shared recorder, not a board, so a count belongs to the board of the current block
// only while the recorder starts empty with each new board. A command that holds the tag more than
// once still counts once.
int count_commands(const std::string& tag)
{
	int n = 0;
	for(const config* c : recorder.command_list()) {
		n += c->child(tag) != nullptr ? 1 : 0;
	}
	return n;
}

TEST(sample_ai, attacks)
{
	{
		SCOPED_TRACE("no enemy within reach");
		ai_board board(board_level(unit_kvl("Vell Spearhand", 1, 1, 3)));
		sample_ai(board.info(1)).do_attacks();
		EXPECT_EQ(recorder.command_count(), 0u);
	}
	{
		SCOPED_TRACE("next to an enemy: attacks from where it stands");
		const config level = board_level(unit_kvl("Vell Spearhand", 1, 4, 4) + unit_kvl("Ysk Hollow", 2, 4, 5));
		// Seeding before the board is built fixes the std::rand sequence for setup and fight
		// alike, so the result is the same on each run.
		std::srand(5);
		ai_board board(level);
		sample_ai(board.info(1)).do_attacks();
		// The spearhand on 4,4 already borders the enemy on 4,5, so a move command here would be a
		// needless step.
		EXPECT_EQ(count_commands("move"), 0);
		EXPECT_EQ(count_commands("attack"), 1);
		EXPECT_EQ(board.at(4, 4)->movement_left(), 0);
		// The replay starts from the untouched level and has only the recorded commands. It
		// reaches the same state text only if the AI changed nothing without recording it.
		EXPECT_EQ(replay_side_commands(level, recorder.get_commands(), 1), board.state_text());
	}
	{
		SCOPED_TRACE("from the neighbour of least chance to be hit");
		// From 2,5 to 4,5 is a distance of two hexes, so the attack needs one move first.
		const config level = board_level(unit_kvl("Vell Spearhand", 1, 2, 5) + unit_kvl("Ysk Hollow", 2, 4, 5));
		std::srand(5);
		ai_board board(level);
		sample_ai(board.info(1)).do_attacks();
		EXPECT_EQ(count_commands("move"), 1);
		EXPECT_EQ(count_commands("attack"), 1);
		// The move has to be the first command recorded. One without a destination falls back to
		// null_location, which gives a failed expectation.
		EXPECT_TRUE(hexes_adjacent(
			recorder.command_list().front()->child("move")->child("destination") != nullptr
				? map_location::from_config(*recorder.command_list().front()->child("move")->child("destination"))
				: map_location::null_location,
			hex(4, 5)));
		EXPECT_EQ(replay_side_commands(level, recorder.get_commands(), 1), board.state_text());
	}
}

TEST(sample_ai, villages)
{
	const config level = board_level(unit_kvl("Vell Outrider", 1, 7, 4) + unit_kvl("Vell Drover", 1, 3, 6));
	ai_board board(level);
	sample_ai(board.info(1)).get_villages();
	// Teams are indexed from 0 while info() takes the side number, so teams[0] is side 1. Which of
	// the two units takes which village is left open.
	EXPECT_TRUE(board.teams[0].owns_village(hex(3, 3)));
	EXPECT_TRUE(board.teams[0].owns_village(hex(6, 5)));
	EXPECT_EQ(board.at(3, 3)->movement_left(), 0);
	EXPECT_EQ(board.at(6, 5)->movement_left(), 0);
	EXPECT_EQ(replay_side_commands(level, recorder.get_commands(), 1), board.state_text());
}

TEST(sample_ai, toward_the_first_enemy_leader_in_map_order)
{
	// The second enemy leader stands first in map order; the first is nearer.
	const config level =
		board_level(unit_kvl("Vell Outrider", 1, 7, 4) + unit_kvl("Ysk Gravewright", 2, 2, 8, "canrecruit=yes\n"));
	ai_board board(level);
	sample_ai(board.info(1)).move_to_enemy_leader();
	const map_location far_leader = hex(2, 8);
	// Gathered over the whole loop: one outrider beside 2,8 is enough, whereas the movement check
	// applies to each unit of side 1.
	bool next_to_it = false;
	for(auto it = board.units.begin(); it != board.units.end(); ++it) {
		if(it->second.side() == 1) {
			EXPECT_EQ(it->second.movement_left(), 0) << it->first;
			next_to_it =
				next_to_it || (it->second.type_id() == "Vell Outrider" && hexes_adjacent(it->first, far_leader));
		}
	}
	EXPECT_TRUE(next_to_it);
	EXPECT_EQ(replay_side_commands(level, recorder.get_commands(), 1), board.state_text());
}

// Much of this test is that play_ai_turns returns at all: a loop that kept choosing the same stuck
// unit would hang here.
TEST(sample_ai, a_unit_that_cannot_move_is_picked_once)
{
	const std::string immobile = "[modifications]\n[object]\n[effect]\napply_to=movement\nset=0\n[/effect]\n"
								 "[/object]\n[/modifications]\n";
	config level = board_level(unit_kvl("Vell Spearhand", 1, 3, 3, immobile)
								   + unit_kvl("Ysk Hollow", 2, 3, 4, "[status]\nstoned=yes\n[/status]\n"),
		"");
	// Children are indexed from 0, so this gives the village on 3,3, under the spearhand, to side
	// 2.
	config& v = (*level.get_children("side")[1]).add_child("village");
	v["x"] = "3";
	v["y"] = "3";
	ai_board board(level);
	// On an enemy's village, next to an enemy it cannot attack, nearest the
	// enemy leader where it stands: each loop would pick it for ever.
	play_ai_turns(board, 1, 1, {"sample_ai", "ai2", "ai2"});
	EXPECT_FALSE(board.teams[0].owns_village(hex(3, 3)));
	EXPECT_EQ(count_commands("recruit"), 0) << "an empty recruit list recruits nothing";
}

TEST(sample_ai, turns_announced)
{
	struct case_
	{
		const char* algorithm;
		// The expected text of the variable ai_turns; it is empty when the event never fired,
		// because the variable was then never set.
		const char* turns;
	};
	for(const case_& c : {case_{"ai2", ""}, case_{"idle_ai", "1"}, case_{"sample_ai", "1"}}) {
		SCOPED_TRACE(c.algorithm);
		const config level = board_level(count_ai_turns);
		ai_board board(level);
		const std::string before = board.state_text();
		play_ai_turns(board, 1, 1, {c.algorithm, "ai2", "ai2"});
		EXPECT_EQ(board.state.get_variable("ai_turns").str(), c.turns);
		// sample_ai plays for real, so only the other two must leave the board unchanged. For
		// idle_ai the counter has gone to 1 and the texts must still match, so this comparison
		// does not cover the variable.
		if(std::string(c.algorithm) != "sample_ai") {
			EXPECT_EQ(board.state_text(), before);
			EXPECT_EQ(recorder.command_count(), 3u) << "the ends of the three sides' turns";
		}
	}
}

struct game_case
{
	const char* name;
	// One entry per side, in side order.
	std::vector<std::string> algorithms;
};

TEST(sample_ai, headless_games_replay)
{
	const config level = data_multiplayer_scenario("2p_river_ford.cfg");
	const game_case games[] = {
		{"sample_ai against itself", {"sample_ai", "sample_ai"}},
		{"sample_ai against idle_ai", {"sample_ai", "idle_ai"}},
	};
	for(const game_case& g : games) {
		for(unsigned seed = 1; seed <= 5; ++seed) {
			SCOPED_TRACE(std::string(g.name) + ", seed " + std::to_string(seed));
			const ai_game_result live = play_ai_game(level, seed, 20, g.algorithms);
			// Guards against a game in which hardly anything happens, since an almost empty
			// command list would replay correctly without proving much.
			EXPECT_GT(live.commands.get_children("command").size(), 20u);
			EXPECT_EQ(replay_ai_game(level, live.commands, live.turns), live.state);
			// Only seed 1 is played twice, so each pairing costs six live games and five replays.
			// The second run shows that the seed alone decides the game.
			if(seed == 1) {
				const ai_game_result again = play_ai_game(level, seed, 20, g.algorithms);
				EXPECT_EQ(again.stream, live.stream);
				EXPECT_EQ(again.state, live.state);
			}
		}
	}
}

} // namespace
