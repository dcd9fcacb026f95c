/*
 * Runs the AI's healing and retreat phases on small boards and checks where the units end up.
 * phase_maps computes the reach of both sides, the tests then alter the enemy's reach by hand, and
 * the phase is called directly with the result. Its return value tells whether it acted, and the
 * board shows what it did. The last test plays a whole turn instead, to prove that a unit healing
 * in place does not keep the turn going forever.
 */
#include "ai/ai.hpp"

#include "map/map.hpp"
#include "support/default_ai_board.hpp"
#include "support/scopes.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace korvane::test {
namespace {

map_location hex(int x, int y)
{
	return map_location(x - 1, y - 1);
}

struct phase_maps
{
	ai::possible_move_map moves;
	ai::move_map srcdst, dstsrc, enemy_srcdst, enemy_dstsrc;

	explicit phase_maps(ai& player)
	{
		player.calculate_possible_moves(moves, srcdst, dstsrc, false, false, &player.avoided_locations());
		// Local, because the phases take the player's own possible moves but only the reach maps
		// of the enemy.
		ai::possible_move_map enemy_moves;
		player.calculate_possible_moves(enemy_moves, enemy_srcdst, enemy_dstsrc, true);
	}
};

/** Five enemy titans on row 10 whose reach (hand-made) covers every hex from column @a x0 on. */
void titans_reaching_from(default_ai_board& board, ai::move_map& enemy_dstsrc, int x0)
{
	// The computed reach is thrown away, so the danger is exactly the columns from x0 on. The
	// titans are still placed, so that each source hex in the map has a unit on it.
	enemy_dstsrc.clear();
	for(int t = 8; t <= 12; ++t) {
		board.place("Brann Titan", 2, t, 10);
		for(int x = x0; x <= 12; ++x) {
			for(int y = 1; y <= 10; ++y) {
				enemy_dstsrc.emplace(hex(x, y), hex(t, 10));
			}
		}
	}
}

TEST(ai_healing_phase, sends_one_wounded_unit_to_the_safest_healing_hex)
{
	// The first two rows enclose the threshold: 4 missing hit points send the pikeman off, 3 do
	// not. In the last row 2,1, 7,2 and 6,4 border the villages 2,2, 8,2 and 6,3, which leaves 5,8
	// as the one without a hand-made threat beside it.
	struct healing_case
	{
		const char* name;
		const char* type;
		int missing;
		/** Enemy reach (hex, enemy hex) added by hand. */
		std::vector<std::pair<map_location, map_location>> reach;
		bool occupy_villages; ///< a friend stands on 5,8 and 6,3
		bool moves;
		map_location ends; ///< where the unit ends (its own hex when it does not move)
	};
	// The pikeman at 5,5 reaches the villages 6,3 and 5,8 (and 2,2, 8,2).
	const std::vector<healing_case> cases = {
		{"missing 4 at poison 8: it heals", "Brann Pikeman", 4, {}, false, true, hex(2, 2)},
		{"missing 3: it does not", "Brann Pikeman", 3, {}, false, false, hex(5, 5)},
		{"regenerating units never do", "Brann Mossback", 20, {}, false, false, hex(5, 5)},
		{"the village fewer enemies reach wins", "Brann Pikeman", 10,
			{{hex(2, 1), hex(12, 10)}, {hex(7, 2), hex(12, 10)}, {hex(6, 4), hex(12, 10)}}, false, true, hex(5, 8)},
	};
	for(const healing_case& c : cases) {
		SCOPED_TRACE(c.name);
		default_ai_board board;
		unit& u = board.place(c.type, 1, 5, 5);
		u.set_hitpoints(u.max_hitpoints() - c.missing);
		// Source of the hand-made reach: the pairs name 12,10 as the enemy's hex, so a unit has to
		// stand there.
		board.place("Brann Pikeman", 2, 12, 10);
		auto player = board.make_ai(1);
		phase_maps m(*player);
		// Added to the computed reach here, not put in its place as in the retreat test.
		m.enemy_dstsrc.insert(c.reach.begin(), c.reach.end());
		EXPECT_EQ(player->healing_phase(m.moves, m.srcdst, m.enemy_dstsrc), c.moves);
		ASSERT_NE(board.units.find(c.ends), board.units.end());
		EXPECT_EQ(board.units.find(c.ends)->second.side(), 1);
	}

	// Every reachable healing hex held by someone else: nowhere to go.
	default_ai_board board;
	board.place("Brann Pikeman", 1, 5, 5).set_hitpoints(10);
	// Side 3 takes the villages, so they are blocked without any of the player's own units being
	// involved.
	for(const map_location& v : board.map->villages()) {
		board.place("Brann Peasant", 3, v.x + 1, v.y + 1);
	}
	auto player = board.make_ai(1);
	phase_maps m(*player);
	EXPECT_FALSE(player->healing_phase(m.moves, m.srcdst, m.enemy_dstsrc));
	EXPECT_NE(board.at(5, 5), nullptr);
}

/** The default AI whose desperate attack is only counted. */
class counting_ai : public ai
{
public:
	using ai::ai;
	int desperate = 0;
	// Counts the call and still carries out the real attack, so a check can also look for the
	// attack it used up.
	bool desperate_attack(const location& loc) override
	{
		++desperate;
		return ai::desperate_attack(loc);
	}
};

TEST(ai_retreat_phase, pulls_back_a_threatened_unit_that_has_not_moved)
{
	// One row of the retreat table. The result is true both for a retreat and for a desperate
	// attack; the desperate count tells the two apart.
	struct retreat_case
	{
		const char* name;
		/** Sets the board up; the unit looked at is the pikeman placed here. */
		std::function<void(default_ai_board&)> setup;
		/** Enemies reach every hex from this column on. */
		int danger_from;
		bool result;
		/** Checks where the unit is. */
		std::function<void(default_ai_board&)> check;
		int desperate;
	};
	const std::vector<retreat_case> cases = {
		{"to the hex its friends cover best", [](default_ai_board& b) { b.place("Brann Pikeman", 1, 8, 5); }, 7, true,
			[](default_ai_board& b) {
				EXPECT_EQ(b.at(8, 5), nullptr);
				int west = 0;
				for(auto u = b.units.begin(); u != b.units.end(); ++u) {
					// Reach starts at column 7 and column 6 borders it, so the unit must have gone
					// back to column 5 or further west. The pikeman is the side's only unit, hence
					// a count of exactly 1.
					west += u->second.side() == 1 && u->first.x + 1 <= 5;
				}
				EXPECT_EQ(west, 1);
			},
			0},
		{"a unit that moved stays", [](default_ai_board& b) { b.place("Brann Pikeman", 1, 8, 5).set_movement(4); }, 7,
			false, [](default_ai_board& b) { EXPECT_NE(b.at(8, 5), nullptr); }, 0},
		{"one that can stand beside its leader stays",
			[](default_ai_board& b) {
				b.place("Brann Lord", 1, 3, 5, "canrecruit=yes");
				b.place("Brann Pikeman", 1, 8, 5);
			},
			7, false, [](default_ai_board& b) { EXPECT_NE(b.at(8, 5), nullptr); }, 0},
		{"nowhere rated above 0: the hex it is hit least on",
			[](default_ai_board& b) { b.place("Brann Pikeman", 1, 7, 5); }, 1, true,
			[](default_ai_board& b) {
				for(auto u = b.units.begin(); u != b.units.end(); ++u) {
					if(u->second.side() == 1) {
						// The modifier is the chance to be hit, so lower is better: 40 here
						// against 60 on grass. With danger from column 1 on, terrain is what
						// decides.
						EXPECT_EQ(u->second.defense_modifier(b.map->get_terrain(u->first)), 40) << u->first;
					}
				}
			},
			0},
		{"nothing better than its mountain: a desperate attack",
			[](default_ai_board& b) {
				b.place("Brann Pikeman", 1, 12, 1);
				b.place("Brann Peasant", 2, 11, 1);
				// Leaders on both sides keep the game going after the kill.
				b.place("Brann Lord", 1, 1, 1, "canrecruit=yes").set_movement(0);
				b.place("Brann Lord", 2, 1, 10, "canrecruit=yes");
			},
			1, true, [](default_ai_board& b) { EXPECT_EQ(b.at(12, 1)->attacks_left(), 0); }, 1},
		{"and without attacks left: the phase ends",
			[](default_ai_board& b) {
				// Same corner and same neighbour as in the row above, but with no attack left the
				// fallback is not even called and the phase reports false.
				b.place("Brann Pikeman", 1, 12, 1).set_attacks(0);
				b.place("Brann Peasant", 2, 11, 1);
			},
			1, false, [](default_ai_board& b) { EXPECT_NE(b.at(12, 1), nullptr); }, 0},
	};
	for(const retreat_case& c : cases) {
		SCOPED_TRACE(c.name);
		default_ai_board board;
		c.setup(board);
		auto player = board.make_ai<counting_ai>(1);
		phase_maps m(*player);
		// Must follow phase_maps: the player's own moves are computed before the titans stand on
		// row 10, and the computed enemy reach is there to be replaced.
		titans_reaching_from(board, m.enemy_dstsrc, c.danger_from);
		// Only the row with a lord on 3,5 finds a leader; the other rows pass end(), including the
		// one whose lord stands on 1,1.
		const auto leader = board.units.find(hex(3, 5));
		EXPECT_EQ(player->retreat_phase(m.moves, m.srcdst, m.dstsrc, m.enemy_dstsrc, leader), c.result);
		c.check(board);
		EXPECT_EQ(player->desperate, c.desperate);
	}
}

TEST(ai_healing_phase, a_wounded_unit_already_on_a_village_stays_once_and_the_turn_ends)
{
	/** Fails the test instead of hanging when the turn never ends. */
	class capped : public ai
	{
	public:
		using ai::ai;
		int count = 0;
		bool do_move() override
		{
			// The 51st call throws, far above the fewer than 10 calls expected below, so an
			// endless turn ends as a failed test.
			if(++count > 50) {
				throw std::runtime_error("the turn does not end");
			}
			return ai::do_move();
		}
	};
	default_ai_board board;
	board.place("Brann Pikeman", 1, 2, 2).set_hitpoints(10);
	board.place("Brann Lord", 1, 3, 5, "canrecruit=yes");
	board.place("Brann Lord", 2, 10, 5, "canrecruit=yes");
	auto player = board.make_ai<capped>(1);
	player->play_turn();
	EXPECT_LT(player->count, 10);
	ASSERT_NE(board.at(2, 2), nullptr);
	// Staying has to use up the movement. If some were left, the same wounded unit could be chosen
	// to stay again and again.
	EXPECT_EQ(board.at(2, 2)->movement_left(), 0);
}

} // namespace
} // namespace korvane::test
