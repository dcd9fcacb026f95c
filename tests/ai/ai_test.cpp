/*
 * Tests the default AI's turn loop and the helpers its decisions rest on. For the loop,
 * scripted_ai replaces the phases with stubs that log their names and return prepared answers, so
 * the order of calls and the restarts show up as one string. The helper tests build small move
 * maps by hand, as pairs of srcdst (from unit to hex) and dstsrc (from hex to unit) that must
 * mirror each other, and check retreat, terrain, keeps, avoided hexes and attack depth against
 * worked numbers. The last test plays full games and replays them.
 */
#include "ai/ai.hpp"

#include "base/log.hpp"
#include "support/ai_game.hpp"
#include "support/default_ai_board.hpp"
#include "support/scopes.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace korvane::test {
namespace {

/** A default AI whose phases log their calls and answer from a script (false once it runs out). */
class scripted_ai : public ai
{
public:
	// The script is taken by value because answer uses it up; the table row it came from stays
	// intact.
	scripted_ai(const info& arg, std::map<std::string, std::deque<bool>> script) : ai(arg), script_(std::move(script))
	{
	}

	// Phase names in call order, separated by single spaces.
	std::string calls;
	/** For each combat call: whether the side's leader was in the move maps. */
	std::vector<bool> leader_in_maps;

	// Besides logging, this records whether the leader could still be used by combat. It looks in
	// both maps, since a leader removed from just one of them would still be found through the
	// other. Without a leader it records false.
	bool do_combat(possible_move_map&, const move_map& srcdst, const move_map& dstsrc, const move_map&,
		const move_map&) override
	{
		const auto leader = find_side_leader();
		bool in = false;
		if(leader != units_.end()) {
			in = srcdst.count(leader->first) != 0;
			// This map is keyed by destination, so the leader can only be found by walking through
			// the values.
			for(const auto& d : dstsrc) {
				in = in || d.second == leader->first;
			}
		}
		leader_in_maps.push_back(in);
		return answer("combat");
	}
	// Phases that return nothing can only be logged: they have no answer with which to start
	// another pass.
	void move_leader_to_goal(const move_map&) override { log("goal"); }
	bool get_villages(possible_move_map&, const move_map&, const move_map&, unit_map::iterator) override
	{
		return answer("villages");
	}
	bool healing_phase(possible_move_map&, const move_map&, const move_map&) override { return answer("healing"); }
	bool retreat_phase(possible_move_map&, const move_map&, const move_map&, const move_map&,
		unit_map::const_iterator) override
	{
		return answer("retreat");
	}
	bool move_to_targets(possible_move_map&, move_map&, move_map&, const move_map&, unit_map::const_iterator) override
	{
		return answer("targets");
	}
	void move_leader_to_keep(const move_map&) override { log("to_keep"); }
	void do_recruitment() override { log("recruit"); }
	void move_leader_after_recruit(const move_map&, const move_map&, const move_map&) override { log("after_recruit"); }

private:
	void log(const char* phase)
	{
		calls += calls.empty() ? "" : " ";
		calls += phase;
	}
	// Logs the phase, then uses up one scripted answer. A script of {true, true} for combat yields
	// true, true and then false for good.
	bool answer(const char* phase)
	{
		log(phase);
		// A phase without a script gets an empty queue here, which reads as false.
		std::deque<bool>& q = script_[phase];
		if(q.empty()) {
			return false;
		}
		const bool b = q.front();
		q.pop_front();
		return b;
	}
	std::map<std::string, std::deque<bool>> script_;
};

// One pass in which nothing moves, without combat: the first pass of a turn has "combat" in front,
// and passes after combat has once answered false do not.
const char* const quiet_pass = "goal villages healing retreat targets to_keep recruit after_recruit";

TEST(ai_phase_loop, runs_the_phases_in_order_until_a_pass_moves_nothing)
{
	struct loop_case
	{
		const char* name;
		std::map<std::string, std::deque<bool>> script;
		std::string calls;
		int passes;
	};
	const std::string quiet = quiet_pass;
	// The last row in steps: pass 1 runs up to healing, which answers true; pass 2 skips combat,
	// gets false from healing and true from retreat; pass 3 finds both scripts used up and runs to
	// the end. That makes three passes.
	const std::vector<loop_case> cases = {
		{"nothing moves: one pass", {}, "combat " + quiet, 1},
		{"combat moves twice, then the loop goes on", {{"combat", {true, true}}}, "combat combat combat " + quiet, 3},
		{"after combat's first false no later pass fights", {{"villages", {true}}}, "combat goal villages " + quiet, 2},
		{"a move toward targets starts a pass from the top", {{"targets", {true}}},
			"combat goal villages healing retreat targets " + quiet, 2},
		{"healing and retreat each start a new pass", {{"healing", {true}}, {"retreat", {true}}},
			"combat goal villages healing goal villages healing retreat " + quiet, 3},
	};
	for(const loop_case& c : cases) {
		SCOPED_TRACE(c.name);
		default_ai_board board;
		// The leader is needed for the last three names: with no leader on the board, to_keep,
		// recruit and after_recruit are not called.
		board.place("Brann Lord", 1, 3, 5, "canrecruit=yes");
		auto player = board.make_ai<scripted_ai>(1, c.script);
		player->play_turn();
		EXPECT_EQ(player->calls, c.calls);
		// Every restart counts as a pass, even one that got no further than combat.
		EXPECT_EQ(player->passes(), c.passes);
	}
}

TEST(ai_phase_loop, a_passive_leader_leaves_the_move_maps_but_recruits)
{
	default_ai_board board(default_ai_board::dusk, {{1, "[ai]\npassive_leader=yes\n[/ai]\n"}});
	board.place("Brann Lord", 1, 3, 5, "canrecruit=yes");
	board.place("Brann Pikeman", 1, 4, 4);
	// Combat answers true once, so the maps are looked at in two passes and the leader must be
	// missing from both.
	auto player = board.make_ai<scripted_ai>(1, std::map<std::string, std::deque<bool>>{{"combat", {true}}});
	player->play_turn();
	// The phases that walk the leader, to_keep and after_recruit, are gone, while recruit still
	// runs.
	EXPECT_EQ(player->calls, "combat combat goal villages healing retreat targets recruit");
	EXPECT_EQ(player->leader_in_maps, std::vector<bool>({false, false}));
}

TEST(ai_phase_loop, an_active_leader_stays_in_the_maps_and_no_leader_recruits_nothing)
{
	{
		default_ai_board board;
		board.place("Brann Lord", 1, 3, 5, "canrecruit=yes");
		auto player = board.make_ai<scripted_ai>(1, std::map<std::string, std::deque<bool>>());
		player->play_turn();
		EXPECT_EQ(player->leader_in_maps, std::vector<bool>({true}));
	}
	// Without a leader the turn stops after targets. The goal phase is called all the same.
	default_ai_board board;
	board.place("Brann Pikeman", 1, 3, 5);
	auto player = board.make_ai<scripted_ai>(1, std::map<std::string, std::deque<bool>>());
	player->play_turn();
	EXPECT_EQ(player->calls, "combat goal villages healing retreat targets");
}

TEST(ai_phase_loop, goto_orders_are_cleared_at_their_goal_and_walked_toward_it)
{
	default_ai_board board;
	// At its goal (any side): cleared. Side 1 with a goal on the map: moved to
	// the reachable hex nearest it. Side 2's order is not the AI's to follow.
	board.place("Brann Pikeman", 2, 12, 10, "goto_x=12\ngoto_y=10\n");
	board.place("Brann Pikeman", 1, 1, 10, "goto_x=1\ngoto_y=10\n");
	board.place("Brann Pikeman", 1, 2, 8, "goto_x=12\ngoto_y=8\n");
	board.place("Brann Pikeman", 2, 12, 1, "goto_x=1\ngoto_y=1\n");
	auto player = board.make_ai<scripted_ai>(1, std::map<std::string, std::deque<bool>>());
	player->play_turn();
	// A default map_location is the null location, which stands for having no order.
	EXPECT_EQ(board.at(12, 10)->get_goto(), map_location());
	EXPECT_EQ(board.at(1, 10)->get_goto(), map_location());
	// 7,7 lies 5 from the goal; 7,6, as near and first in order, lies too far behind the hill.
	ASSERT_EQ(board.at(2, 8), nullptr);
	ASSERT_NE(board.at(7, 7), nullptr);
	// Still short of its goal, the unit keeps the order. The KVL goal 12,8 is stored as 11,7,
	// counted from zero.
	EXPECT_EQ(board.at(7, 7)->get_goto(), map_location(11, 7));
	EXPECT_EQ(board.at(7, 7)->movement_left(), 0);
	ASSERT_NE(board.at(12, 1), nullptr);
	EXPECT_EQ(board.at(12, 1)->get_goto(), map_location(0, 0));
	// Walking along a goto order does not by itself start another pass.
	EXPECT_EQ(player->passes(), 1);
}

TEST(ai_phase_loop, memory_running_out_ends_the_turn_with_a_notice)
{
	// Throws from the middle of a pass, so that both the phases before it and the missing ones
	// after it can be checked. It does not log, hence the call string ends with villages.
	class greedy_ai : public scripted_ai
	{
	public:
		using scripted_ai::scripted_ai;
		bool healing_phase(possible_move_map&, const move_map&, const move_map&) override { throw std::bad_alloc(); }
	};
	default_ai_board board;
	// The problem stream is shared by the whole program. It is emptied first so that the
	// comparison sees this test's text alone, and again at the end so that later tests do not find
	// it.
	lg::data_problem_stream().str("");
	auto player = board.make_ai<greedy_ai>(1, std::map<std::string, std::deque<bool>>());
	EXPECT_NO_THROW(player->play_turn());
	EXPECT_EQ(player->calls, "combat goal villages");
	EXPECT_EQ(lg::data_problem_stream().str(),
		"Memory exhausted - a unit has either a lot of hitpoints or a negative amount.\n");
	lg::data_problem_stream().str("");
}

TEST(ai_should_retreat, weighs_the_enemy_against_support_and_terrain)
{
	// The unit stands at 6,4 on grass (hit 60 %); the castle at 3,4 (out of
	// the way, hit 40 %) is where it would be safest when it can go there.
	const map_location at(5, 3), castle(2, 3), village(5, 2), north_east(6, 3), south(5, 4);
	struct retreat_case
	{
		const char* name;
		double caution;
		bool castle_reachable;
		int supporter_hp; ///< of an own pikeman in the village; 0: none
		bool expected;
	};
	// The unit retreats when caution x enemy power x terrain factor exceeds its support. Alone,
	// the support is 0, so 0.5 x 7.2 = 3.6 is enough. With support 7.9164, the factor 1.0 gives
	// 7.2 and the unit stays, while 1.2 gives 8.64 and it goes. A caution of zero or less rules
	// out a retreat even with no support.
	const std::vector<retreat_case> cases = {
		// Enemy 7.2 (a pikeman on grass next to it).
		{"no caution: never", 0.0, true, 0, false},
		{"negative caution: never", -1.0, false, 0, false},
		{"on its best hex, alone", 0.5, false, 0, true},
		// Own support 10.8 at full health: 0.5 x 7.2 x 1.0 = 3.6 is less.
		{"on its best hex, supported", 0.5, false, 30, false},
		// Support 7.9164 at 22 hit points: 7.2 x 1.0 is less, 7.2 x 1.2 is more.
		{"on its best hex the terrain factor is 1", 1.0, false, 22, false},
		{"a better hex in reach raises the danger", 1.0, true, 22, true},
	};
	for(const retreat_case& c : cases) {
		SCOPED_TRACE(c.name);
		default_ai_board board;
		board.place("Brann Pikeman", 1, at.x + 1, at.y + 1);
		board.place("Brann Pikeman", 2, 9, 9);
		ai::move_map srcdst, dstsrc, enemy_dstsrc;
		// The unit may stay where it is. This entry alone makes its own hex the best it can get,
		// which sets the terrain factor to 1.
		srcdst.emplace(at, at);
		dstsrc.emplace(at, at);
		if(c.castle_reachable) {
			// Both maps get the move, so the castle counts as a place the unit can really go to.
			srcdst.emplace(at, castle);
			dstsrc.emplace(castle, at);
		}
		if(c.supporter_hp > 0) {
			// The supporter stands far off at 9,2. It counts through the map entry that lets it
			// reach the village beside the unit, and its power falls with its hit points.
			board.place("Brann Pikeman", 1, 9, 2).set_hitpoints(c.supporter_hp);
			dstsrc.emplace(village, map_location(8, 1));
		}
		// Two hexes beside the unit, but one and the same enemy behind both: the 7.2 used in the
		// table is the power of a single pikeman.
		enemy_dstsrc.emplace(north_east, map_location(8, 8));
		enemy_dstsrc.emplace(south, map_location(8, 8));
		auto player = board.make_ai(1);
		EXPECT_EQ(player->should_retreat(at, board.units.find(at), srcdst, dstsrc, enemy_dstsrc, c.caution),
			c.expected);
	}
}

TEST(ai_rate_terrain, counts_defence_healing_and_the_village_owner)
{
	struct terrain_case
	{
		const char* name;
		const char* type;
		map_location at;
		int owner; ///< side number of the village's owner; 0: none
		int expected;
	};
	// Plain ground rates 100 minus the chance to be hit, so grass at 60 % gives 40. The village
	// hex also starts from 40 for a pikeman: 15 more if it is the side's own, 20 if free and 25 if
	// an enemy's. An ally's village rates like an enemy's.
	const std::vector<terrain_case> cases = {
		{"grass", "Brann Pikeman", {0, 0}, 0, 40},
		{"forest", "Brann Pikeman", {6, 4}, 0, 50},
		{"castle", "Brann Pikeman", {2, 3}, 0, 60},
		{"own village", "Brann Pikeman", {5, 2}, 1, 55},
		{"enemy village: 25 more than the ground", "Brann Pikeman", {5, 2}, 2, 65},
		{"allied village", "Brann Pikeman", {5, 2}, 3, 65},
		{"free village", "Brann Pikeman", {5, 2}, 0, 60},
		{"free village for a unit that regrows", "Brann Mossback", {5, 2}, 0, 50},
	};
	for(const terrain_case& c : cases) {
		SCOPED_TRACE(c.name);
		default_ai_board board;
		if(c.owner > 0) {
			board.teams[static_cast<std::size_t>(c.owner - 1)].get_village(c.at);
		}
		// The unit stands elsewhere, at 1,10. The hex to rate is passed separately, so the unit
		// need not be on it or able to reach it.
		const unit& u = board.place(c.type, 1, 1, 10);
		auto player = board.make_ai(1);
		EXPECT_EQ(player->rate_terrain(u, c.at), c.expected);
	}
}

TEST(ai_best_defensive_position, takes_the_hex_hit_least_then_the_safer_and_caches_it)
{
	const map_location keep(2, 4), castle_n(2, 3), castle_s(2, 5), grass(1, 4);
	default_ai_board board;
	board.place("Brann Pikeman", 1, keep.x + 1, keep.y + 1);
	board.place("Brann Pikeman", 2, 9, 9);
	auto player = board.make_ai(1);

	// No unit can move from 0,0 in these empty maps, so the answer is the null location with all
	// figures at zero.
	const ai::defensive_position& none = player->best_defensive_position(map_location(0, 0), {}, {}, {});
	EXPECT_EQ(none.loc, map_location());
	EXPECT_EQ(none.chance_to_hit, 0);
	EXPECT_EQ(none.vulnerability, 0.0);
	EXPECT_EQ(none.support, 0.0);

	// Both castle hexes are hit 40 %; the northern one lies in the enemy's reach.
	ai::move_map srcdst, dstsrc, enemy_dstsrc;
	// The grass hex is offered too and must lose because it is hit more often, before danger is
	// compared at all.
	for(const map_location& d : {grass, castle_n, castle_s}) {
		srcdst.emplace(keep, d);
		dstsrc.emplace(d, keep);
	}
	// The hex 2,2 touches the northern castle at 2,3 but not the southern one at 2,5, so only the
	// northern castle is exposed.
	enemy_dstsrc.emplace(map_location(2, 2), map_location(8, 8));
	// The argument order is dstsrc before srcdst, the reverse of should_retreat. Both have the
	// same type, so a swap would still compile.
	const ai::defensive_position& best = player->best_defensive_position(keep, dstsrc, srcdst, enemy_dstsrc);
	EXPECT_EQ(best.loc, castle_s);
	EXPECT_EQ(best.chance_to_hit, 40);
	EXPECT_EQ(best.vulnerability, 0.0);

	// Cached for the pass: other maps give the same answer.
	const ai::defensive_position& again = player->best_defensive_position(keep, {}, {}, {});
	// Computed afresh from empty maps the answer would be the null location, so a castle here can
	// only come from the cache.
	EXPECT_EQ(again.loc, castle_s);

	// Equal on both counts: the first in the map's order stays.
	default_ai_board other;
	// No enemy stands on this board, which makes both castles equal in danger as well as in
	// defence. A new player is needed because the first one has its answer for this hex cached.
	other.place("Brann Pikeman", 1, keep.x + 1, keep.y + 1);
	auto fresh = other.make_ai(1);
	const ai::move_map castles_srcdst{{keep, castle_n}, {keep, castle_s}};
	const ai::move_map castles_dstsrc{{castle_n, keep}, {castle_s, keep}};
	EXPECT_EQ(fresh->best_defensive_position(keep, castles_dstsrc, castles_srcdst, {}).loc, castle_n);
}

TEST(ai_keeps, finds_the_keeps_with_a_castle_and_the_nearest)
{
	default_ai_board board;
	auto player = board.make_ai(1);
	// The keep at 7,9 has no castle beside it.
	EXPECT_EQ(player->keeps(), std::set<map_location>({map_location(2, 4), map_location(9, 4)}));
	struct nearest_case
	{
		map_location from, expected;
	};
	// Locations count from zero here. From 6,8 the keep at 6,8 itself would be nearest, but
	// without a castle it does not count, so the answer is 9,4.
	const std::vector<nearest_case> cases = {
		{{0, 0}, {2, 4}},
		{{11, 9}, {9, 4}},
		{{6, 8}, {9, 4}},
		{{5, 6}, {2, 4}}, // 4 from both: the first in location order
		{{2, 4}, {2, 4}},
	};
	for(const nearest_case& c : cases) {
		EXPECT_EQ(player->nearest_keep(c.from), c.expected) << c.from;
	}

	// The border takes the outer ring of this 3 x 3 text and leaves one playable hex, a keep
	// without a castle. The set of keeps is then empty and the nearest keep is the null location.
	default_ai_board flat(default_ai_board::dusk, {},
		"border_size=1\nusage=map\n\nGg, Gg, Gg\nGg, Kh, Gg\nGg, Gg, Gg\n");
	auto lost = flat.make_ai(1);
	EXPECT_TRUE(lost->keeps().empty());
	EXPECT_EQ(lost->nearest_keep(map_location(0, 0)), map_location());
}

TEST(ai_avoided_locations, collects_the_avoid_ranges_clipped_to_the_map)
{
	struct avoid_case
	{
		const char* name;
		std::string ai_kvl;
		std::set<map_location> expected;
	};
	// The KVL ranges count from 1 and the results from 0, on a map 12 wide and 10 high:
	// x=11-2000000000 keeps columns 10 and 11. Lists are paired by position, so x=3,4 with y=5,6
	// gives two hexes and not four. The result is never empty in these rows: where no hex is
	// avoided, it holds the null location.
	const std::vector<avoid_case> cases = {
		{"none: only the null location", "", {map_location()}},
		{"one hex", "[avoid]\nx=2\ny=3\n[/avoid]\n", {{1, 2}}},
		{"a block", "[avoid]\nx=1-2\ny=1-2\n[/avoid]\n", {{0, 0}, {0, 1}, {1, 0}, {1, 1}}},
		{"a column without y", "[avoid]\nx=12\n[/avoid]\n",
			{{11, 0}, {11, 1}, {11, 2}, {11, 3}, {11, 4}, {11, 5}, {11, 6}, {11, 7}, {11, 8}, {11, 9}}},
		{"a huge range is clipped", "[avoid]\nx=11-2000000000\ny=10-2000000000\n[/avoid]\n", {{10, 9}, {11, 9}}},
		{"off the map: nothing, so the null location", "[avoid]\nx=20-30\ny=1\n[/avoid]\n", {map_location()}},
		{"two children add up", "[avoid]\nx=1\ny=1\n[/avoid]\n[avoid]\nx=3,4\ny=5,6\n[/avoid]\n",
			{{0, 0}, {2, 4}, {3, 5}}},
	};
	for(const avoid_case& c : cases) {
		SCOPED_TRACE(c.name);
		default_ai_board board(default_ai_board::dusk, {{1, "[ai]\n" + c.ai_kvl + "[/ai]\n"}});
		auto player = board.make_ai(1);
		EXPECT_EQ(player->avoided_locations(), c.expected);
	}
}

TEST(ai_attack_depth, reads_the_parameter_once_with_its_floor)
{
	struct depth_case
	{
		std::string value;
		int expected;
	};
	// Zero and negative numbers are raised to 1. An empty value or text that is no number gives
	// the default 5 instead of the floor. Each value needs its own board because the parameter is
	// part of the side's configuration.
	for(const depth_case& c : std::vector<depth_case>{{"", 5}, {"3", 3}, {"1", 1}, {"0", 1}, {"-4", 1}, {"deep", 5}}) {
		default_ai_board board(default_ai_board::dusk, {{1, "[ai]\nattack_depth=" + c.value + "\n[/ai]\n"}});
		auto player = board.make_ai(1);
		EXPECT_EQ(player->attack_depth(), c.expected) << c.value;
	}
}

TEST(ai_move_maps, accessible_hexes_and_taking_a_unit_out)
{
	default_ai_board board;
	auto player = board.make_ai(1);
	// The units stand on a and b; far is a hex that only b can reach.
	const map_location a(3, 3), b(4, 4), far(9, 9);
	ai::move_map dstsrc{{b, a}, {far, b}, {a, a}};
	EXPECT_TRUE(player->is_accessible(map_location(4, 5), dstsrc)); // b is its neighbour
	EXPECT_TRUE(player->is_accessible(far, dstsrc));
	// Neither 0,9 nor any hex next to it is a destination in the map.
	EXPECT_FALSE(player->is_accessible(map_location(0, 9), dstsrc));

	// Lists the same three moves as dstsrc, keyed the other way round.
	ai::move_map srcdst{{a, b}, {a, a}, {b, far}};
	// Taking out a drops its moves from both maps, by key in srcdst and by value in dstsrc. The
	// move of b to far has to survive in each.
	player->remove_unit_from_moves(a, srcdst, dstsrc);
	EXPECT_EQ(srcdst, ai::move_map({{b, far}}));
	EXPECT_EQ(dstsrc, ai::move_map({{far, b}}));
}

TEST(ai_game, plays_the_river_ford_against_the_sample_ai_and_every_stream_replays)
{
	const config level = data_multiplayer_scenario("2p_river_ford.cfg");
	for(const unsigned seed : {1u, 2u, 3u}) {
		SCOPED_TRACE(seed);
		const ai_game_result live = play_ai_game(level, seed, 15, {"", "sample_ai"});
		// The same level, seed and players must give the same game down to the last command, or a
		// failure seen with one seed could not be repeated.
		const ai_game_result again = play_ai_game(level, seed, 15, {"", "sample_ai"});
		EXPECT_EQ(again.stream, live.stream);
		EXPECT_EQ(again.state, live.state);
		// The default AI recruited and moved.
		EXPECT_NE(live.stream.find("[recruit]"), std::string::npos);
		EXPECT_NE(live.stream.find("[move]"), std::string::npos);
		// The replay receives no seed and no player names. Reaching the same state shows that the
		// recorded commands hold all that the game depended on.
		EXPECT_EQ(replay_ai_game(level, live.commands, live.turns), live.state);
	}
}

} // namespace
} // namespace korvane::test
