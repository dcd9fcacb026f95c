// The computer players' move maps of 40 units on a 100 x 100 map of mixed
// terrain among 40 enemies, beside the reachable hexes of each of those units
// alone (the maps should cost little more: at most 1.3 times, the median of
// the rounds' ratios); and a headless 20-turn game of the two-player scenario
// between two sample AIs (under 1 s).
// Prints the times and the ratio.

#include "bench_support.hpp"

#include "ai/sample_ai.hpp"
#include "map/map.hpp"
#include "rules/pathfind.hpp"
#include "sides/team.hpp"
#include "support/ai_game.hpp"

#include <cstdio>
#include <random>
#include <set>
#include <sstream>
#include <string>

namespace {

const int W = 100, H = 100;

config large_level(std::mt19937& rng)
{
	const char* terrain[] = {"Gg", "Gg", "Gg", "Gg", "Rr", "Gg^Ff", "Gg^Ff", "Hh", "Hh", "Mm", "Ww", "Ss", "Gg^Vh"};
	std::ostringstream map;
	map << "border_size=1\nusage=map\n\n";
	for(int y = 0; y < H + 2; ++y) {
		for(int x = 0; x < W + 2; ++x) {
			map << (x > 0 ? ", " : "") << terrain[rng() % (sizeof(terrain) / sizeof(*terrain))];
		}
		map << "\n";
	}
	config level;
	level["map_data"] = map.str();
	level["turns"] = "-1";
	for(int side = 1; side <= 2; ++side) {
		config& s = level.add_child("side");
		s["side"] = std::to_string(side);
		s["controller"] = "ai";
	}
	std::set<map_location> taken;
	for(int side = 1; side <= 2; ++side) {
		for(int placed = 0; placed < 40;) {
			const map_location at(static_cast<int>(rng() % W), static_cast<int>(rng() % H));
			if(!taken.insert(at).second) {
				continue;
			}
			config& u = level.add_child("unit");
			u["type"] = side == 1 ? "Vell Spearhand" : "Ysk Hollow";
			u["side"] = std::to_string(side);
			at.write(u);
			++placed;
		}
	}
	return level;
}

} // namespace

int main()
{
	std::mt19937 rng(20261227);
	const config level = large_level(rng);
	korvane::test::ai_board board(level);
	ai2 ai(board.info(1));

	std::size_t hexes = 0;
	std::size_t pairs = 0;
	// Alternating rounds: load on a shared machine falls on both sides alike.
	const bench::comparison c = bench::alternate(
		50,
		[&] {
			ai_interface::possible_moves moves;
			ai_interface::move_map srcdst, dstsrc;
			ai.calculate_possible_moves(moves, srcdst, dstsrc, false);
			pairs = srcdst.size();
		},
		[&] {
			hexes = 0;
			for(auto it = board.units.begin(); it != board.units.end(); ++it) {
				if(it->second.side() == 1) {
					const paths p(*board.map, board.units, it->first, board.teams, false, false, board.teams[0]);
					hexes += p.routes.size();
				}
			}
		});
	std::printf("100 x 100 hexes, 40 units among 40 enemies; best of 50 alternating rounds, ms\n");
	std::printf("%10s %10s %10s %10s %7s\n", "move maps", "pairs", "paths", "hexes", "ratio");
	std::printf("%10.3f %10zu %10.3f %10zu %7.2f%s\n", c.best_a() * 1e3, pairs, c.best_b() * 1e3, hexes, c.ratio(),
		c.ratio() > 1.3 ? " MISSED (at most 1.30)" : "");
	bench::targets gate;
	gate.check(c.ratio() <= 1.3, "move maps at most 1.3x the paths");

	const config river = korvane::test::data_multiplayer_scenario("2p_river_ford.cfg");
	std::size_t commands = 0;
	int turns = 0;
	const double t_game = bench::best_of(5, [&] {
		const korvane::test::ai_game_result g = korvane::test::play_ai_game(river, 1, 20, {"sample_ai", "sample_ai"});
		commands = g.commands.get_children("command").size();
		turns = g.turns;
	});
	std::printf("\nsample_ai against itself on 2p_river_ford, at most 20 turns; best of 5, ms\n");
	std::printf("%10s %10s %10s\n", "game", "turns", "commands");
	std::printf("%10.3f %10d %10zu\n", t_game * 1e3, turns, commands);
	return gate.status();
}
