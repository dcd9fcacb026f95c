// The default AI's power projection on every hex of a 40 x 40 map with 30
// enemies in reach beside the lookups it makes there (the units of the move
// map on the six neighbours found on the board), in alternating rounds of a
// band of eight rows each: at most 4 times (2.62 to 2.87 in ten runs at load
// 36, so a projection twice as dear misses: 4.78 to 4.88; the former 5 us a
// call let a fourfold slowdown pass), and one whole turn of the default AI
// with 20 units and its leader against them beside both sides' move maps, in
// alternating rounds, each on a board of its own. The turn's need is 50 ms,
// met alone and missed under load (63 ms beside seven builds): the target is
// a ratio instead, at most 32 times the move maps (23.4 to 26.7 in the same
// runs, the move maps made 16 times a round, as long as the turn), which
// misses a turn twice today's cost whatever the load (46.9 to 48.4). The
// board is the AI tests' with a bigger map.

#include "bench_support.hpp"

#include "ai/ai.hpp"
#include "support/default_ai_board.hpp"

#include <cstdio>
#include <functional>
#include <random>
#include <set>
#include <sstream>
#include <string>

namespace {

/** 40 x 40: grass with hills, forest and villages strewn over it, a keep with castle for each side. */
std::string big_map()
{
	const int w = 40, h = 40;
	std::mt19937 gen(11);
	std::ostringstream out;
	out << "border_size=1\nusage=map\n\n";
	for(int y = -1; y <= h; ++y) {
		for(int x = -1; x <= w; ++x) {
			std::string t = "Gg";
			const unsigned r = gen() % 20;
			if(x == 3 && y == 19) {
				t = "1 Kh";
			} else if(x == 36 && y == 19) {
				t = "2 Kh";
			} else if((x == 3 || x == 36) && (y == 18 || y == 20)) {
				t = "Ch";
			} else if(r == 0) {
				t = "Gg^Vh";
			} else if(r < 3) {
				t = "Hh";
			} else if(r < 5) {
				t = "Gg^Ff";
			}
			out << (x > -1 ? ", " : "") << t;
		}
		out << "\n";
	}
	return out.str();
}

volatile double keep_result;

/** The leaders, @a own units of side 1 in the west and 30 of side 2 spread over the middle. */
void populate(korvane::test::default_ai_board& board, int own)
{
	board.place("Brann Lord", 1, 4, 20, "canrecruit=yes");
	board.place("Brann Lord", 2, 37, 20, "canrecruit=yes");
	std::mt19937 gen(3);
	const char* const types[] = {"Brann Pikeman", "Brann Nightstalker", "Brann Runner"};
	auto put = [&](int side, int x0, int x1, int count) {
		while(count > 0) {
			const int x = x0 + static_cast<int>(gen() % static_cast<unsigned>(x1 - x0));
			const int y = 1 + static_cast<int>(gen() % 40);
			if(board.at(x, y) == nullptr) {
				board.place(types[gen() % 3], side, x, y);
				--count;
			}
		}
	};
	put(1, 2, 14, own);
	put(2, 10, 34, 30);
}

} // namespace

int main()
{
	bench::targets gate;
	const std::string map_text = big_map();
	std::printf("%-40s %12s %10s\n", "measure", "value", "target");
	{
		korvane::test::default_ai_board board(korvane::test::default_ai_board::dusk, {}, map_text);
		populate(board, 20);
		auto player = board.make_ai(1);
		ai::possible_move_map moves;
		ai::move_map srcdst, dstsrc;
		player->calculate_possible_moves(moves, srcdst, dstsrc, true);
		double sum = 0.0;
		// A band of eight rows a pass (320 hexes, about 0.3 ms), the next band each round;
		// the lookups walk it 3 times to last about as long.
		const int band = 8, walks = 3;
		int projected_band = 0, walked_band = 0;
		const bench::comparison c = bench::alternate(
			41,
			[&] {
				const int y0 = band * (projected_band++ % (40 / band));
				for(int y = y0; y < y0 + band; ++y) {
					for(int x = 0; x < 40; ++x) {
						sum += player->power_projection(map_location(x, y), dstsrc);
					}
				}
			},
			[&] {
				const int y0 = band * (walked_band++ % (40 / band));
				for(int w = 0; w < walks; ++w) {
					for(int y = y0; y < y0 + band; ++y) {
						for(int x = 0; x < 40; ++x) {
							map_location adjacent[6];
							hex_neighbours(map_location(x, y), adjacent);
							for(const map_location& hex : adjacent) {
								if(!board.map->on_board(hex)) {
									continue;
								}
								const auto range = dstsrc.equal_range(hex);
								for(auto it = range.first; it != range.second; ++it) {
									const auto u = board.units.find(it->second);
									sum += u != board.units.end() ? u->second.hitpoints() : 0;
								}
							}
						}
					}
				}
			});
		keep_result = sum;
		const double per_call = c.best_a() / (band * 40) * 1e6, per_walk = c.best_b() / (walks * band * 40) * 1e6;
		const double ratio = c.ratio() * walks;
		// 2.6 to 2.9 measured: a projection twice as dear misses.
		const double max_ratio = 4;
		std::printf("%-40s %9.2f us %10s\n", "power_projection, 30 enemies, per hex", per_call, "-");
		std::printf("%-40s %9.2f us %10s\n", "its lookups, per hex", per_walk, "-");
		std::printf("%-40s %9.2f x %8.1f x\n", "projection / lookups (median)", ratio, max_ratio);
		gate.check(ratio <= max_ratio, "power_projection against its lookups");
	}
	{
		// The turn and both sides' move maps in alternating rounds, each on a board of its own set up untimed.
		// 23 to 26 measured: a turn twice today's cost misses the 32.
		const double max_turn_ratio = 32;
		const int maps = 16;
		std::size_t outcome = 0;
		const bench::comparison timed = bench::alternate(
			9,
			[&] {
				korvane::test::default_ai_board board(korvane::test::default_ai_board::dusk, {}, map_text);
				populate(board, 20);
				auto player = board.make_ai(1);
				const double s = bench::best_of(1, [&] { player->play_turn(); });
				outcome = std::hash<std::string>()(board.state_text());
				return s;
			},
			[&] {
				korvane::test::default_ai_board mapped(korvane::test::default_ai_board::dusk, {}, map_text);
				populate(mapped, 20);
				auto mapper = mapped.make_ai(1);
				// The move maps 16 times, about as long as the turn; the ratio is per time.
				return bench::best_of(1, [&] {
					for(int m = 0; m < maps; ++m) {
						ai::possible_move_map moves, enemy_moves;
						ai::move_map srcdst, dstsrc, enemy_srcdst, enemy_dstsrc;
						mapper->calculate_possible_moves(moves, srcdst, dstsrc, false);
						mapper->calculate_possible_moves(enemy_moves, enemy_srcdst, enemy_dstsrc, true);
					}
				});
			});
		bench::comparison c = timed;
		for(double& b : c.b) {
			b /= maps;
		}
		std::printf("%-40s %9.2f ms %10s\n", "one turn, 20 units and a leader", c.best_a() * 1e3, "-");
		std::printf("%-40s %9.2f ms %10s\n", "both sides' move maps", c.best_b() * 1e3, "-");
		std::printf("%-40s %9.2f x %8.0f x\n", "turn / move maps (median)", c.ratio(), max_turn_ratio);
		gate.check(c.ratio() <= max_turn_ratio, "one turn against the move maps");
		// The same moves give the same board: a speed-up must leave this alone.
		std::printf("%-40s %16zx\n", "board after the turn, hashed", outcome);
	}
	return gate.status();
}
