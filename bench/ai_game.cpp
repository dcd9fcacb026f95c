// The default AI against itself on the two-player scenario: five 20-turn
// games, twice each, every game beside its commands replayed on a fresh board
// (the same moves without the thinking, timed nine times to last about as
// long): at most 13 times its replay (8.7 to 9.0 measured, so games twice as
// dear miss; the former 10 s a game and 1 s a side turn let a fortyfold and
// a fiftyfold slowdown pass, and no need was given for them). Each side
// turn's mean and maximum are printed. Then the village phase of eight units
// among eight enemy villages on a board beside both sides' move maps on it
// (what the phase is given): at most 3.2 times (2.0 to 2.2 measured); and its
// dispatch alone on the hardest reach of eight units and eight villages
// (every arrangement tried: four units share three villages) beside the same
// call on eight units that reach a village each: at most 6500 times (4390 to
// 4490 measured). The former 50 ms for both let a hundredfold and a
// sixteenfold slowdown pass.

#include "bench_support.hpp"

#include "ai/ai.hpp"
#include "ai/ai_village.hpp"
#include "rules/actions.hpp"
#include "support/ai_game.hpp"
#include "support/default_ai_board.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

namespace {

/**
 * The village phase of eight units among eight enemy villages on a fresh
 * board, and beside it both sides' move maps made @a maps times on that board
 * (what the phase is given), in seconds.
 */
std::pair<double, double> village_phase(int maps)
{
	std::string map_text = "border_size=1\nusage=map\n\n";
	for(int y = 0; y < 12; ++y) {
		for(int x = 0; x < 14; ++x) {
			map_text += x == 0 ? "" : ", ";
			map_text += y == 3 && x >= 2 && x <= 9 ? "Gg^Vh" : "Gg";
		}
		map_text += "\n";
	}
	korvane::test::default_ai_board board(korvane::test::default_ai_board::dusk, {}, map_text);
	for(int x = 2; x <= 9; ++x) {
		board.place(x % 2 == 0 ? "Brann Runner" : "Brann Pikeman", 1, x, 7);
		board.teams[1].get_village(map_location(x - 1, 2));
	}
	auto player = board.make_ai(1);
	ai::possible_move_map moves, enemy_moves;
	ai::move_map srcdst, dstsrc, enemy_srcdst, enemy_dstsrc;
	const auto mapped = std::chrono::steady_clock::now();
	for(int m = 0; m < maps; ++m) {
		moves.clear();
		enemy_moves.clear();
		srcdst.clear();
		dstsrc.clear();
		enemy_srcdst.clear();
		enemy_dstsrc.clear();
		player->calculate_possible_moves(moves, srcdst, dstsrc, false);
		player->calculate_possible_moves(enemy_moves, enemy_srcdst, enemy_dstsrc, true);
	}
	const double mapping = bench::seconds_since(mapped);
	const auto t = std::chrono::steady_clock::now();
	player->get_villages(moves, dstsrc, enemy_dstsrc, find_leader(board.units, 1));
	return {bench::seconds_since(t), mapping};
}

} // namespace

int main()
{
	bench::targets gate;
	const config river = korvane::test::data_multiplayer_scenario("2p_river_ford.cfg");
	std::printf("default AI against itself on 2p_river_ford, at most 20 turns, beside its replay\n");
	std::printf("%6s %10s %6s %10s %14s %14s %10s\n", "seed", "game ms", "turns", "commands", "side turn mean",
		"side turn max", "replay ms");
	// Each round plays a game and replays its commands nine times, about as long.
	const int replays = 9;
	bench::comparison games;
	for(unsigned seed = 1; seed <= 10; ++seed) {
		korvane::test::ai_game_result g;
		games.a.push_back(bench::best_of(1, [&] { g = korvane::test::play_ai_game(river, (seed - 1) % 5 + 1, 20); }));
		games.b.push_back(bench::best_of(1, [&] {
			for(int r = 0; r < replays; ++r) {
				korvane::test::replay_ai_game(river, g.commands, g.turns);
			}
		}) / replays);
		const std::vector<double>& turns = g.side_turn_ms;
		const double mean =
			turns.empty() ? 0.0 : std::accumulate(turns.begin(), turns.end(), 0.0) / static_cast<double>(turns.size());
		const double max = turns.empty() ? 0.0 : *std::max_element(turns.begin(), turns.end());
		std::printf("%6u %10.1f %6d %10zu %14.2f %14.2f %10.1f\n", (seed - 1) % 5 + 1, games.a.back() * 1e3, g.turns,
			g.commands.get_children("command").size(), mean, max, games.b.back() * 1e3);
	}
	// 8.7 to 9.0 measured: games twice as dear miss.
	const double max_game_ratio = 13;
	std::printf("game / replay %.2f (median of rounds), target at most %.1f\n", games.ratio(), max_game_ratio);
	gate.check(games.ratio() <= max_game_ratio, "each game against its replay");

	// The phase against the move maps made twice on its board.
	const int maps = 2;
	bench::comparison phase;
	for(int i = 0; i < 21; ++i) {
		const std::pair<double, double> t = village_phase(maps);
		phase.a.push_back(t.first);
		phase.b.push_back(t.second / maps);
	}

	// The full search against the same call on eight units that reach a village each.
	village_dispatch::village_reach_map reach, easy;
	for(int u = 0; u < 8; ++u) {
		for(int v = u < 4 ? 0 : 3; v < (u < 4 ? 3 : 8); ++v) {
			reach[map_location(u, 0)].emplace_back(20, v);
		}
		easy[map_location(u, 0)].emplace_back(20, u);
	}
	std::size_t dispatched = 0;
	const auto dispatch = [&dispatched](const village_dispatch::village_reach_map& from) {
		village_dispatch::village_reach_map r = from;
		village_dispatch::village_dispatch_list list;
		village_dispatch::dispatch_villages(r, list);
		dispatched = list.size();
	};
	const int easy_calls = 4000;
	const bench::comparison dispatching = bench::alternate(
		21, [&] { dispatch(reach); },
		[&] {
			for(int i = 0; i < easy_calls; ++i) {
				dispatch(easy);
			}
		});
	dispatch(reach);
	const double phase_ratio = phase.ratio(), dispatch_ratio = dispatching.ratio() * easy_calls;
	// 2.0 to 2.2 and 4390 to 4490 measured: twice the work misses.
	const double max_phase_ratio = 3.2, max_dispatch_ratio = 6500;
	std::printf("\nvillages: best of 21, ms\n");
	std::printf("%22s %22s %12s\n", "phase, 8 units/villages", "dispatch, full search", "dispatched");
	std::printf("%22.3f %22.3f %12zu\n", phase.best_a() * 1e3, dispatching.best_a() * 1e3, dispatched);
	std::printf("%22.3f %22.3f %12s\n", phase.best_b() * 1e3, dispatching.best_b() / easy_calls * 1e3,
		"(move maps; one village each)");
	std::printf("phase / move maps %.2f (target at most %.1f); full / one village each %.1f (target at most %.0f)\n",
		phase_ratio, max_phase_ratio, dispatch_ratio, max_dispatch_ratio);
	gate.check(phase_ratio <= max_phase_ratio, "village phase against the move maps");
	gate.check(dispatch_ratio <= max_dispatch_ratio, "dispatch against one village each");
	return gate.status();
}
