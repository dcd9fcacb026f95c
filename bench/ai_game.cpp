// The default AI against itself on the two-player scenario: five 20-turn
// games, each timed whole (target under 10 s in a release build) and per side
// turn (mean and maximum printed; target: no side turn above 1 s). Then the
// village phase of eight units among eight enemy villages on a board, and
// its dispatch alone on the hardest reach of eight units and eight villages
// (every arrangement tried: four units share three villages); targets under
// 50 ms.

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
#include <vector>

namespace {

double village_phase_ms()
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
	player->calculate_possible_moves(moves, srcdst, dstsrc, false);
	player->calculate_possible_moves(enemy_moves, enemy_srcdst, enemy_dstsrc, true);
	const auto t = std::chrono::steady_clock::now();
	player->get_villages(moves, dstsrc, enemy_dstsrc, find_leader(board.units, 1));
	return bench::seconds_since(t) * 1e3;
}

} // namespace

int main()
{
	bench::targets gate;
	double slowest_game = 0, slowest_turn = 0;
	const config river = korvane::test::data_multiplayer_scenario("2p_river_ford.cfg");
	std::printf("default AI against itself on 2p_river_ford, at most 20 turns\n");
	std::printf("%6s %10s %6s %10s %14s %14s\n", "seed", "game ms", "turns", "commands", "side turn mean",
		"side turn max");
	for(unsigned seed = 1; seed <= 5; ++seed) {
		const auto t = std::chrono::steady_clock::now();
		const korvane::test::ai_game_result g = korvane::test::play_ai_game(river, seed, 20);
		const double ms = bench::seconds_since(t) * 1e3;
		const std::vector<double>& turns = g.side_turn_ms;
		const double mean =
			turns.empty() ? 0.0 : std::accumulate(turns.begin(), turns.end(), 0.0) / static_cast<double>(turns.size());
		const double max = turns.empty() ? 0.0 : *std::max_element(turns.begin(), turns.end());
		std::printf("%6u %10.1f %6d %10zu %14.2f %14.2f\n", seed, ms, g.turns,
			g.commands.get_children("command").size(), mean, max);
		slowest_game = std::max(slowest_game, ms);
		slowest_turn = std::max(slowest_turn, max);
	}
	gate.check(slowest_game < 10000, "each game under 10 s");
	gate.check(slowest_turn <= 1000, "no side turn above 1 s");

	double phase = 1e9;
	for(int i = 0; i < 20; ++i) {
		phase = std::min(phase, village_phase_ms());
	}

	village_dispatch::village_reach_map reach;
	for(int u = 0; u < 8; ++u) {
		for(int v = u < 4 ? 0 : 3; v < (u < 4 ? 3 : 8); ++v) {
			reach[map_location(u, 0)].emplace_back(20, v);
		}
	}
	std::size_t dispatched = 0;
	const double t_dispatch = bench::best_of(20, [&] {
		village_dispatch::village_reach_map r = reach;
		village_dispatch::village_dispatch_list list;
		village_dispatch::dispatch_villages(r, list);
		dispatched = list.size();
	});
	std::printf("\nvillages: best of 20, ms\n");
	std::printf("%22s %22s %12s\n", "phase, 8 units/villages", "dispatch, full search", "dispatched");
	std::printf("%22.3f %22.3f %12zu\n", phase, t_dispatch * 1e3, dispatched);
	gate.check(phase < 50, "village phase under 50 ms");
	gate.check(t_dispatch * 1e3 < 50, "dispatch under 50 ms");
	return gate.status();
}
