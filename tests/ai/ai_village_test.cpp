/*
 * Checks the AI's village assignment at two levels: the dispatch functions alone, on reach maps
 * read from a fixture or drawn from a seeded generator, and the whole get_villages phase on a
 * small board. A reach map goes from a unit's hex to the villages it can reach, and the dispatch
 * answers with a list of village and unit pairs. The dispatch takes the leader's hex and its step
 * toward the keep from state shared by the whole module, so a state_scope has to be alive around a
 * direct call. Random results are judged by rules or by a separately computed matching, not by
 * stored answers.
 */
#include "ai/ai_village.hpp"

#include "ai/ai.hpp"
#include "base/config.hpp"
#include "serialization/parser.hpp"
#include "serialization/string_utils.hpp"
#include "support/default_ai_board.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace korvane::test {
namespace {

using village_dispatch::village_dispatch_list;
using village_dispatch::village_reach_map;

// Text counts hexes from 1 and map_location from 0, so "3,5" becomes (2, 4). A text without a
// second number throws from at(1), which fails the test instead of yielding a wrong hex.
map_location hex(const std::string& text)
{
	const std::vector<std::string> xy = utils::split(text);
	return map_location(std::stoi(xy.at(0)) - 1, std::stoi(xy.at(1)) - 1);
}

// The inverse of hex: (2, 4) prints as "3,5", so results can be compared with fixture text as it
// is written.
std::string hex_text(const map_location& loc)
{
	return std::to_string(loc.x + 1) + "," + std::to_string(loc.y + 1);
}

// Keeps the order of the list, so a comparison of two texts checks the order of dispatch as well
// as the pairs. Two pairs read like "5,2<-3,4 6,6<-1,1", and an empty list gives an empty text.
std::string dispatch_text(const village_dispatch_list& list)
{
	std::string out;
	for(const auto& [village, unit] : list) {
		out += (out.empty() ? "" : " ") + hex_text(village) + "<-" + hex_text(unit);
	}
	return out;
}

/** Sets the module state for a dispatch outside get_villages and puts it back after. */
struct state_scope
{
	// The member initializer copies the old state before the body overwrites it. The body starts
	// from a fresh dispatch_state, so nothing left by an earlier dispatch remains, and the default
	// arguments stand for no leader and no step.
	explicit state_scope(const map_location& leader = map_location(), const map_location& step = map_location())
		: saved(village_dispatch::state())
	{
		village_dispatch::state() = village_dispatch::dispatch_state();
		village_dispatch::state().leader_location = leader;
		village_dispatch::state().leader_step_toward_keep = step;
	}
	// Runs also when a failed ASSERT returns early from a test, so the next test doesn't inherit
	// this one's leader.
	~state_scope() { village_dispatch::state() = saved; }
	village_dispatch::dispatch_state saved;
};

TEST(ai_village_dispatch, the_fixture_situations_of_each_stage)
{
	std::ifstream in(KORVANE_SOURCE_DIR "/tests/fixtures/ai/villages/cases.cfg");
	config cases;
	read_kvl(cases, in);
	// Without this, a fixture that yields no cases would let the loop pass without checking
	// anything.
	ASSERT_FALSE(cases.get_children("case").empty());
	for(const config* c : cases.get_children("case")) {
		SCOPED_TRACE((*c)["name"].str());
		const state_scope st((*c)["leader"].empty() ? map_location() : hex((*c)["leader"].str()),
			(*c)["step"].empty() ? map_location() : hex((*c)["step"].str()));
		village_reach_map reach;
		for(const config* u : c->get_children("unit")) {
			// operator[] creates the entry before any village is read, and two units written with
			// the same hex would add to one list.
			std::vector<map_location>& list = reach[hex((*u)["at"].str())];
			for(const std::string& v : utils::split((*u)["reach"].str(), ' ')) {
				list.push_back(hex(v));
			}
			// Sorted as in random_reach, so the order in which a case writes its villages can't
			// change the result.
			std::sort(list.begin(), list.end());
		}
		village_dispatch_list dispatched;
		village_dispatch::dispatch_villages(reach, dispatched);
		EXPECT_EQ(dispatch_text(dispatched), (*c)["expected"].str());
	}
}

/** The size of a maximum matching of @a reach, by augmenting paths. */
std::size_t maximum_matching(const village_reach_map& reach)
{
	// Maps a village to the unit that holds it for now; a later unit may take it over if the
	// holder finds another.
	std::map<map_location, map_location> owner;
	for(const auto& entry : reach) {
		std::set<map_location> seen;
		// A std::function, because the lambda calls itself by name. With A reaching villages 1 and
		// 2 and B only 1, A first takes 1; B then finds 1 held, the inner call moves A to 2, and B
		// gets 1, for a size of 2.
		const std::function<bool(const map_location&)> augment = [&](const map_location& unit) {
			for(const map_location& v : reach.at(unit)) {
				// A village is tried once per starting unit; without this, two units wanting the
				// same village would push each other around without end.
				if(!seen.insert(v).second) {
					continue;
				}
				const auto o = owner.find(v);
				if(o == owner.end() || augment(o->second)) {
					owner[v] = unit;
					return true;
				}
			}
			return false;
		};
		augment(entry.first);
	}
	return owner.size();
}

/** A random reach map: up to @a max_units units and @a max_villages villages. */
village_reach_map random_reach(std::mt19937& rng, int max_units, int max_villages, int min_reach = 1)
{
	std::uniform_int_distribution<int> units(1, max_units);
	std::uniform_int_distribution<int> villages(1, max_villages);
	const int u_count = units(rng);
	// Raised to min_reach because the distribution below needs its lower bound no higher than its
	// upper one: a draw of 2 with min_reach 3 gives 3 villages.
	const int v_count = std::max(villages(rng), min_reach);
	std::uniform_int_distribution<int> reach_len(min_reach, v_count);
	village_reach_map reach;
	for(int u = 0; u < u_count; ++u) {
		std::vector<map_location> all;
		for(int v = 0; v < v_count; ++v) {
			// Villages start at column 20 and units at column 0, so with the counts used here no
			// unit stands on a village.
			all.emplace_back(20 + v, 3 * v % 7);
		}
		// Shuffling and then cutting gives a random choice of villages without repeats.
		std::shuffle(all.begin(), all.end(), rng);
		all.resize(static_cast<std::size_t>(reach_len(rng)));
		std::sort(all.begin(), all.end());
		reach[map_location(u, u % 3)] = all;
	}
	return reach;
}

TEST(ai_village_dispatch, random_reach_maps_give_reach_pairs_and_no_unit_twice)
{
	std::mt19937 rng(49);
	for(int round = 0; round < 3000; ++round) {
		const village_reach_map original = random_reach(rng, 10, 10);
		const map_location leader = original.begin()->first;
		// No generated village lies here, so a pair naming this hex can only be the leader's step.
		const map_location step(0, 30);
		// Odd rounds pass a step but no leader, and the check below then accepts no step pair.
		const state_scope st(round % 2 == 0 ? leader : map_location(), step);
		village_reach_map reach = original;
		village_dispatch_list dispatched;
		ASSERT_NO_THROW(village_dispatch::dispatch_villages(reach, dispatched)) << round;
		std::set<map_location> units;
		for(const auto& [village, unit] : dispatched) {
			ASSERT_TRUE(units.insert(unit).second) << round << ": " << dispatch_text(dispatched);
			const std::vector<map_location>& list = original.at(unit);
			const bool reach_pair = std::find(list.begin(), list.end(), village) != list.end();
			ASSERT_TRUE(reach_pair || (unit == leader && village == step && round % 2 == 0))
				<< round << ": " << dispatch_text(dispatched);
		}
	}
}

TEST(ai_village_dispatch, the_arrangement_search_over_as_many_units_as_villages_finds_a_maximum_matching)
{
	// Every unit reaches three or more villages (no squares), every village
	// at least two units: the search itself decides.
	std::mt19937 rng(7);
	int searched = 0;
	for(int round = 0; round < 400; ++round) {
		village_reach_map reach = random_reach(rng, 7, 7, 3);
		std::set<map_location> villages;
		std::map<map_location, int> reached;
		for(const auto& entry : reach) {
			for(const map_location& v : entry.second) {
				villages.insert(v);
				++reached[v];
			}
		}
		// The generator doesn't promise these properties, so rounds that lack them are skipped.
		const bool invariants =
			reach.size() >= 3 && villages.size() == reach.size()
			&& std::all_of(reached.begin(), reached.end(), [](const auto& r) { return r.second >= 2; });
		if(!invariants) {
			continue;
		}
		++searched;
		// Computed before the dispatch, which gets the map in a form it may change.
		const std::size_t best = maximum_matching(reach);
		const state_scope st;
		village_dispatch_list dispatched;
		village_dispatch::dispatch_contested(reach, dispatched, villages.size());
		EXPECT_EQ(dispatched.size(), best) << dispatch_text(dispatched);
	}
	// Keeps the test from passing on a handful of rounds if the generator or the filter changes.
	EXPECT_GT(searched, 50);
}

TEST(ai_village_dispatch, eight_units_and_villages_search_the_first_eight_then_dispatch_the_rest_simply)
{
	// Nine units each reaching the same nine villages but one: no square,
	// too many for one search.
	village_reach_map reach;
	for(int u = 0; u < 9; ++u) {
		for(int v = 0; v < 9; ++v) {
			// Unit 0 gets rows 1 to 8, unit 1 gets row 0 and rows 2 to 8, and so on; each village
			// is left with eight units that reach it.
			if(v != u) {
				reach[map_location(u, 0)].emplace_back(20, v);
			}
		}
	}
	const village_reach_map original = reach;
	const state_scope st;
	village_dispatch_list dispatched;
	village_dispatch::dispatch_villages(reach, dispatched);
	std::set<map_location> units;
	for(const auto& [village, unit] : dispatched) {
		EXPECT_TRUE(units.insert(unit).second);
		const std::vector<map_location>& list = original.at(unit);
		EXPECT_NE(std::find(list.begin(), list.end(), village), list.end());
	}
	EXPECT_EQ(units.size(), 9u);
}

/** A default AI with the move maps of a pass, to run its village phase alone. */
struct village_phase
{
	// The move maps are computed here, so units and village owners must be set on the board before
	// the phase is built. The enemy's source map is only there to complete the call and is
	// dropped.
	explicit village_phase(default_ai_board& board, int side = 1) : player(board.make_ai(side))
	{
		player->calculate_possible_moves(moves, srcdst, dstsrc, false);
		ai::move_map enemy_srcdst;
		player->calculate_possible_moves(enemy_moves, enemy_srcdst, enemy_dstsrc, true);
	}
	bool run(default_ai_board& board, int side = 1)
	{
		return player->get_villages(moves, dstsrc, enemy_dstsrc, find_leader(board.units, side));
	}
	std::unique_ptr<ai> player;
	ai::possible_move_map moves, enemy_moves;
	ai::move_map srcdst, dstsrc, enemy_dstsrc;
};

TEST(ai_get_villages, takes_free_and_enemy_villages_but_not_its_own_and_none_without_a_leader)
{
	for(const bool leader : {true, false}) {
		SCOPED_TRACE(leader);
		default_ai_board board;
		if(leader) {
			board.place("Brann Lord", 1, 3, 5, "canrecruit=yes");
		}
		board.place("Brann Runner", 1, 4, 4);
		// The side's own village and an enemy one; no enemy unit threatens them.
		board.teams[0].get_village(map_location(1, 1));
		board.teams[1].get_village(map_location(5, 2));
		village_phase phase(board);
		EXPECT_FALSE(phase.run(board));
		const unit* own = board.at(2, 2);
		// at counts from 1, so this is the side's own village placed at (1, 1) above. The leader
		// may end there, the runner may not.
		EXPECT_TRUE(own == nullptr || own->can_recruit());
		if(leader) {
			// The runner and the leader each went for a free village.
			EXPECT_GE(board.teams[0].villages().size(), 3u);
		} else {
			// Only the enemy's village is wanted without a leader.
			const unit* runner = board.at(6, 3);
			ASSERT_NE(runner, nullptr);
			EXPECT_EQ(runner->type_id(), "Brann Runner");
		}
	}
}

TEST(ai_get_villages, a_threatened_village_becomes_a_support_target)
{
	default_ai_board board;
	board.place("Brann Lord", 1, 3, 5, "canrecruit=yes");
	board.place("Brann Runner", 1, 4, 8);
	board.place("Brann Lord", 2, 10, 5, "canrecruit=yes");
	board.place("Brann Pikeman", 2, 8, 8);
	// The using declarations make the target list readable from the test and inherit the
	// constructors, which lets make_ai build this type.
	struct exposing_ai : ai
	{
		using ai::additional_targets;
		using ai::ai;
	};
	auto player = board.make_ai<exposing_ai>(1);
	ai::possible_move_map moves, enemy_moves;
	ai::move_map srcdst, dstsrc, enemy_srcdst, enemy_dstsrc;
	player->calculate_possible_moves(moves, srcdst, dstsrc, false);
	player->calculate_possible_moves(enemy_moves, enemy_srcdst, enemy_dstsrc, true);
	EXPECT_FALSE(player->get_villages(moves, dstsrc, enemy_dstsrc, find_leader(board.units, 1)));
	bool support = false;
	for(const ai::target& t : player->additional_targets) {
		// One support target is enough, but it must carry the value 1.0 and lie on a hex where a
		// unit stands after the phase has moved.
		support = support || (t.type == ai::target::support && t.value == 1.0 && board.units.count(t.loc) != 0);
	}
	EXPECT_TRUE(support);
}

} // namespace
} // namespace korvane::test
