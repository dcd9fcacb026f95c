#include "ai/ai.hpp"

#include "base/game_config.hpp"
#include "replay/replay.hpp"
#include "replay/replay_interpreter.hpp"
#include "sides/team.hpp"
#include "support/default_ai_board.hpp"
#include "support/scopes.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace korvane::test {
namespace {

/** A default AI whose recruitment only notes where the leader stands and what it has left, then runs @a recruit. */
class recording_ai : public ai
{
public:
	explicit recording_ai(const info& arg, std::function<void(recording_ai&)> recruit = nullptr)
		: ai(arg), recruit_(std::move(recruit))
	{
	}

	void do_recruitment() override
	{
		const auto leader = find_side_leader();
		recruitments.push_back(leader == units_.end() ? std::string("none")
													  : to_text(leader->first) + " moves "
															+ std::to_string(leader->second.movement_left()));
		if(recruit_) {
			recruit_(*this);
		}
	}

	std::vector<std::string> recruitments;

	/** The side's own move maps now. */
	possible_move_map own_moves()
	{
		possible_move_map moves;
		move_map srcdst, dstsrc;
		calculate_possible_moves(moves, srcdst, dstsrc, false);
		return moves;
	}
	move_map enemy_dstsrc()
	{
		possible_move_map moves;
		move_map srcdst, dstsrc;
		calculate_possible_moves(moves, srcdst, dstsrc, true);
		return dstsrc;
	}

	static std::string to_text(const map_location& l)
	{
		return std::to_string(l.x + 1) + "," + std::to_string(l.y + 1);
	}

private:
	std::function<void(recording_ai&)> recruit_;
};

/** The recorded moves, attacks and recruits, 1-based: "move 5,5>3,5 attack ..." */
std::string commands()
{
	std::string out;
	auto hex = [](const config& c) { return c["x"].str() + "," + c["y"].str(); };
	for(const config* c : recorder.get_commands().get_children("command")) {
		for(const char* tag : {"move", "attack"}) {
			if(const config* a = c->child(tag)) {
				out += (out.empty() ? "" : " ") + std::string(tag) + " " + hex(*a->child("source")) + ">"
					   + hex(*a->child("destination"));
			}
		}
		if(c->child("recruit") != nullptr) {
			out += (out.empty() ? "" : " ") + std::string("recruit");
		}
	}
	return out;
}

/**
 * The recorded stream played for side 1, replay errors on, on a fresh board
 * that @a set_up lays as the live one was before the turn; the state afterwards.
 */
std::string replayed_state(const std::function<void(default_ai_board&)>& set_up)
{
	const config stream = recorder.get_commands();
	switch_scope errors_on(game_config::ignore_replay_errors, false);
	default_ai_board replayed;
	set_up(replayed);
	replay source(stream);
	do_replay(&replayed.screen, *replayed.map, replayed.data(), replayed.units, replayed.teams, 1, *replayed.status,
		replayed.state, &source);
	return replayed.state_text();
}

TEST(ai_execute_move, a_leader_detours_to_its_keep_recruits_and_goes_on)
{
	default_ai_board board;
	board.place("Brann Lord", 1, 5, 5, "canrecruit=yes");
	auto player = board.make_ai<recording_ai>(1, [](recording_ai& a) { a.recruit("Brann Pikeman"); });
	auto moves = player->own_moves();
	const map_location end = player->execute_move(map_location(4, 4), map_location(2, 7), moves);

	EXPECT_EQ(end, map_location(2, 7));
	// On the keep it recruits with what the walk there left it: a replay of
	// the stream gives it no more.
	EXPECT_EQ(player->recruitments, std::vector<std::string>({"3,5 moves 3"}));
	EXPECT_EQ(commands(), "move 5,5>3,5 recruit move 3,5>3,8");
	ASSERT_NE(board.at(3, 8), nullptr);
	EXPECT_EQ(board.at(3, 8)->movement_left(), 0);

	EXPECT_EQ(replayed_state([](default_ai_board& b) { b.place("Brann Lord", 1, 5, 5, "canrecruit=yes"); }),
		board.state_text());
}

TEST(ai_execute_move, a_detour_by_the_keep_records_what_a_replay_walks)
{
	// Beside an enemy the search takes the first route it finds: with more
	// movement than the walk to the keep left, a longer one round the keep.
	const struct
	{
		int enemy_x, enemy_y, to_x, to_y;
	} cases[] = {{2, 6, 3, 6}, {2, 3, 3, 3}, {1, 5, 2, 5}};
	for(const auto& c : cases) {
		SCOPED_TRACE(std::to_string(c.to_x) + "," + std::to_string(c.to_y));
		const auto set_up = [&c](default_ai_board& b) {
			b.place("Brann Lord", 1, 5, 5, "canrecruit=yes");
			b.place("Brann Pikeman", 2, c.enemy_x, c.enemy_y);
		};
		default_ai_board board;
		set_up(board);
		auto player = board.make_ai<recording_ai>(1);
		auto moves = player->own_moves();
		EXPECT_EQ(player->execute_move(map_location(4, 4), map_location(c.to_x - 1, c.to_y - 1), moves),
			map_location(c.to_x - 1, c.to_y - 1));
		EXPECT_EQ(player->recruitments, std::vector<std::string>({"3,5 moves 3"}));
		EXPECT_EQ(replayed_state(set_up), board.state_text());
	}
}

TEST(ai_execute_move, a_recruit_on_the_destination_keeps_the_leader_on_its_keep)
{
	default_ai_board board;
	board.place("Brann Lord", 1, 5, 5, "canrecruit=yes");
	auto player = board.make_ai<recording_ai>(1, [](recording_ai& a) { a.recruit("Brann Pikeman", {2, 5}); });
	auto moves = player->own_moves();
	EXPECT_EQ(player->execute_move(map_location(4, 4), map_location(2, 5), moves), map_location(2, 4));
	EXPECT_EQ(board.at(3, 5)->type_id(), "Brann Lord");
	EXPECT_EQ(board.at(3, 6)->type_id(), "Brann Pikeman");
	EXPECT_EQ(commands(), "move 5,5>3,5 recruit");
}

TEST(ai_execute_move, every_leader_move_recruits_and_nobody_moves_onto_a_unit)
{
	default_ai_board board;
	board.place("Brann Lord", 1, 3, 5, "canrecruit=yes");
	board.place("Brann Pikeman", 1, 6, 5);
	board.place("Brann Pikeman", 1, 7, 7);
	auto player = board.make_ai<recording_ai>(1);
	auto moves = player->own_moves();

	// From the keep itself: no detour, recruitment all the same.
	EXPECT_EQ(player->execute_move(map_location(2, 4), map_location(3, 2), moves), map_location(3, 2));
	EXPECT_EQ(player->recruitments, std::vector<std::string>({"3,5 moves 5"}));
	// Onto another unit: nothing moves. A plain unit recruits nothing.
	EXPECT_EQ(player->execute_move(map_location(5, 4), map_location(6, 6), moves), map_location(5, 4));
	EXPECT_EQ(board.at(6, 5)->movement_left(), 5);
	// Onto its own hex: it stays, spends its movement and counts as not moved.
	EXPECT_EQ(player->execute_move(map_location(5, 4), map_location(5, 4), moves), map_location(5, 4));
	EXPECT_EQ(board.at(6, 5)->movement_left(), 0);
	EXPECT_EQ(board.at(6, 5)->get_state("not_moved"), "yes");
	EXPECT_EQ(player->recruitments.size(), 1u);
	EXPECT_EQ(commands(), "move 3,5>4,3");
}

TEST(ai_execute_move, a_move_cut_short_attacks_the_first_enemy_beside_it)
{
	// The route runs along row 9 from 1,9 to 5,9; the zone of control of the
	// sentry at 4,8 (north-east of 3,9) stops it on 3,9. North of that hex
	// stands another enemy, turned to stone or not.
	struct interrupted_case
	{
		const char* name;
		bool north_stoned;
		std::string expected;
	};
	const std::vector<interrupted_case> cases = {
		{"the stoned enemy in the north is passed over", true, "move 1,9>3,9 attack 3,9>4,8"},
		{"the first enemy from the north is attacked", false, "move 1,9>3,9 attack 3,9>3,8"},
	};
	for(const interrupted_case& c : cases) {
		SCOPED_TRACE(c.name);
		default_ai_board board;
		// The leaders keep the scenario going whatever the fight does.
		board.place("Brann Lord", 1, 3, 5, "canrecruit=yes");
		board.place("Brann Lord", 2, 10, 5, "canrecruit=yes");
		board.place("Brann Pikeman", 1, 1, 9);
		auto player = board.make_ai<recording_ai>(1);
		ai::possible_move_map moves;
		paths::route& route = moves[map_location(0, 8)].routes[map_location(4, 8)];
		route.steps = {{0, 8}, {1, 8}, {2, 8}, {3, 8}};
		route.move_left = 1;
		board.place("Brann Sentry", 2, 4, 8);
		board.place("Brann Peasant", 2, 3, 8, c.north_stoned ? "[status]\nstoned=yes\n[/status]\n" : "");

		EXPECT_EQ(player->execute_move(map_location(0, 8), map_location(4, 8), moves), map_location(2, 8));
		EXPECT_EQ(commands(), c.expected);
		EXPECT_TRUE(player->recruitments.empty());
	}
}

TEST(ai_move_leader_to_keep, goes_onto_its_keep_or_as_near_as_is_safe)
{
	{
		default_ai_board board;
		board.place("Brann Lord", 1, 6, 5, "canrecruit=yes");
		auto player = board.make_ai<recording_ai>(1);
		player->move_leader_to_keep({});
		EXPECT_EQ(commands(), "move 6,5>3,5");
		// Recruitment comes before the move: the leader is not there yet.
		EXPECT_EQ(player->recruitments, std::vector<std::string>({"6,5 moves 5"}));
	}
	{
		// Six hexes from both keeps: the nearest hex toward the first that no
		// enemy reaches (3,4 and 4,4 are next to it; an enemy reaches 3,4).
		default_ai_board board;
		board.place("Brann Lord", 1, 7, 1, "canrecruit=yes");
		auto player = board.make_ai<recording_ai>(1);
		const ai::move_map enemy_dstsrc{{{2, 3}, {9, 9}}};
		player->move_leader_to_keep(enemy_dstsrc);
		EXPECT_EQ(commands(), "move 7,1>4,4");
	}
	{
		// No keep with a castle on the map: it stays.
		default_ai_board board(default_ai_board::dusk, {},
			"border_size=1\nusage=map\n\nGg, Gg, Gg, Gg\nGg, Kh, Gg, Gg\nGg, Gg, Gg, Gg\n");
		board.place("Brann Lord", 1, 2, 1, "canrecruit=yes");
		auto player = board.make_ai<recording_ai>(1);
		player->move_leader_to_keep({});
		EXPECT_EQ(commands(), "");
	}
}

TEST(ai_move_leader_after_recruit, defends_a_village_only_while_poor)
{
	// Side 1 owns the village at 5,8, which the pikeman at 10,10 can reach;
	// the leader on its keep is out of that pikeman's reach.
	for(const int gold : {19, 20}) {
		SCOPED_TRACE(gold);
		default_ai_board board;
		board.place("Brann Lord", 1, 3, 5, "canrecruit=yes");
		board.place("Brann Pikeman", 2, 10, 10);
		board.teams[0].get_village(map_location(4, 7));
		board.teams[0].set_gold(gold);
		auto player = board.make_ai<recording_ai>(1);
		player->move_leader_after_recruit({}, {}, player->enemy_dstsrc());
		if(gold == 19) {
			EXPECT_EQ(commands(), "move 3,5>3,7");
		} else {
			EXPECT_EQ(commands(), "");
		}
	}
}

TEST(ai_move_leader_after_recruit, leaves_a_keep_another_leader_wants)
{
	for(const bool other_leader : {true, false}) {
		SCOPED_TRACE(other_leader);
		default_ai_board board;
		board.place("Brann Lord", 1, 3, 5, "canrecruit=yes");
		if(other_leader) {
			board.place("Brann Lord", 3, 3, 9, "canrecruit=yes");
		}
		auto player = board.make_ai<recording_ai>(1);
		player->move_leader_after_recruit({}, {}, {});
		EXPECT_EQ(commands(), other_leader ? "move 3,5>3,4" : "");
	}
}

TEST(ai_move_leader_to_goal, reads_the_goal_and_recruits_before_it)
{
	struct goal_case
	{
		const char* name;
		std::string goal;
		std::string log;
		std::size_t recruitments;
	};
	const std::vector<goal_case> cases = {
		{"no goal", "", "No goal found\n", 0},
		{"no y", "[leader_goal]\nx=8\n[/leader_goal]\n", "Invalid goal\n", 0},
		{"x below 1", "[leader_goal]\nx=0\ny=5\n[/leader_goal]\n", "Invalid goal\n", 0},
		{"a goal", "[leader_goal]\nx=8\ny=5\n[/leader_goal]\n", "Doing recruitment before goals\n", 2},
	};
	for(const goal_case& c : cases) {
		SCOPED_TRACE(c.name);
		default_ai_board board(default_ai_board::dusk, {{1, "[ai]\n" + c.goal + "[/ai]\n"}});
		board.place("Brann Lord", 1, 3, 5, "canrecruit=yes");
		auto player = board.make_ai<recording_ai>(1);
		const severity_scope info_level("ai", 2);
		captured_log log;
		player->move_leader_to_goal({});
		EXPECT_NE(log.str().find(c.log), std::string::npos) << log.str();
		// Once before the route, once more when the move takes the leader.
		EXPECT_EQ(player->recruitments.size(), c.recruitments);
	}
}

TEST(ai_move_leader_to_goal, stops_where_the_enemy_brings_half_its_hit_points)
{
	// A corridor along the top row; the sentry below 6,1 brings 8.0 onto 6,1
	// and nothing onto the other hexes of the row.
	const std::string corridor = "border_size=1\nusage=map\n\n"
								 "Xx, Xx, Xx, Xx, Xx, Xx, Xx, Xx, Xx, Xx, Xx, Xx, Xx, Xx\n"
								 "Xx, Gg, Gg, Gg, Gg, Gg, Gg, Gg, Gg, Gg, Gg, Gg, Gg, Xx\n"
								 "Xx, Xx, Xx, Xx, Xx, Xx, Gg, Xx, Xx, Xx, Xx, Xx, Xx, Xx\n"
								 "Xx, Xx, Xx, Xx, Xx, Xx, Xx, Xx, Xx, Xx, Xx, Xx, Xx, Xx\n";
	struct step_case
	{
		int hitpoints;
		const char* expected;
	};
	for(const step_case& c : std::vector<step_case>{{16, "move 1,1>5,1"}, {17, "move 1,1>5,1"}, {18, "move 1,1>6,1"}}) {
		SCOPED_TRACE(c.hitpoints);
		default_ai_board board(default_ai_board::dusk, {{1, "[ai]\n[leader_goal]\nx=12\ny=1\n[/leader_goal]\n[/ai]\n"}},
			corridor);
		board.place("Brann Lord", 1, 1, 1, "canrecruit=yes").set_hitpoints(c.hitpoints);
		board.place("Brann Sentry", 2, 6, 2);
		auto player = board.make_ai<recording_ai>(1);
		player->move_leader_to_goal(player->enemy_dstsrc());
		EXPECT_EQ(commands(), c.expected);
	}
}

TEST(ai_leader_can_reach_keep, on_it_in_reach_or_not)
{
	struct reach_case
	{
		const char* name;
		int x, y;
		std::string extra;
		bool expected;
	};
	const std::vector<reach_case> cases = {
		{"on its keep", 3, 5, "", true},
		{"in reach", 6, 5, "", true},
		{"too far from both keeps", 7, 1, "", false},
		{"turned to stone", 3, 5, "[status]\nstoned=yes\n[/status]\n", false},
	};
	for(const reach_case& c : cases) {
		SCOPED_TRACE(c.name);
		default_ai_board board;
		board.place("Brann Lord", 1, c.x, c.y, "canrecruit=yes\n" + c.extra);
		EXPECT_EQ(board.make_ai(1)->leader_can_reach_keep(), c.expected);
	}
	default_ai_board board;
	board.place("Brann Pikeman", 1, 3, 5);
	EXPECT_FALSE(board.make_ai(1)->leader_can_reach_keep());
}

} // namespace
} // namespace korvane::test
