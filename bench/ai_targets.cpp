// The default AI's target phase on a 40 x 40 map: move_to_targets for 20
// units and 30 targets beside one unlimited A* search per unit and target,
// the work its shrinking search limits save, in alternating rounds; and one
// choose_move. The board is the AI tests' with a bigger map.
// The need is 50 ms a call within a turn's budget, met on a quiet machine and
// missed under load (58 ms at -j4): the target is a ratio instead, at most
// 1.2 times the unlimited searches (0.83 measured), which misses a
// move_to_targets twice today's cost whatever the load.

#include "bench_support.hpp"

#include "ai/ai.hpp"
#include "ai/ai_move.hpp"
#include "map/astar.hpp"
#include "support/default_ai_board.hpp"

#include <cstdio>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

/** 40 x 40 grass with hills and forest, no villages: the targets are units. */
std::string big_map()
{
	const int w = 40, h = 40;
	std::mt19937 gen(5);
	std::ostringstream out;
	out << "border_size=1\nusage=map\n\n";
	for(int y = -1; y <= h; ++y) {
		for(int x = -1; x <= w; ++x) {
			const unsigned r = gen() % 20;
			out << (x > -1 ? ", " : "") << (r < 3 ? "Hh" : r < 5 ? "Gg^Ff" : "Gg");
		}
		out << "\n";
	}
	return out.str();
}

/** Side 1: 20 units in the west; side 2: a leader and 29 units in the east, every one a target. */
void populate(korvane::test::default_ai_board& board)
{
	board.place("Brann Lord", 1, 2, 2, "canrecruit=yes");
	board.place("Brann Lord", 2, 38, 20, "canrecruit=yes");
	std::mt19937 gen(7);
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
	put(1, 3, 14, 20);
	put(2, 26, 40, 29);
}

const std::map<int, std::string> side_kvl{
	{1, "village_value=0\n[target]\nside=2\ncanrecruit=no\nvalue=2\n[/target]\n"}};

/** The populated board at side 1's turn, with its AI and both sides' move maps. */
struct side_one_turn
{
	explicit side_one_turn(const std::string& map_text)
		: board(korvane::test::default_ai_board::dusk, side_kvl, map_text)
	{
		populate(board);
		board.teams[0].set_time_of_day(1, board.status->get_time_of_day().id);
		player = board.make_ai(1);
		player->calculate_possible_moves(moves, srcdst, dstsrc, false);
		player->calculate_possible_moves(enemy_moves, enemy_srcdst, enemy_dstsrc, true);
	}

	korvane::test::default_ai_board board;
	decltype(board.make_ai(1)) player;
	ai::possible_move_map moves, enemy_moves;
	ai::move_map srcdst, dstsrc, enemy_srcdst, enemy_dstsrc;
};

/** One A* search without a limit per unit of side 1 and target: what the shrinking limits save. */
double unlimited_searches(side_one_turn& turn, const std::vector<ai::target>& found)
{
	auto& board = turn.board;
	return bench::best_of(1, [&] {
		for(auto u = board.units.begin(); u != board.units.end(); ++u) {
			if(u->second.side() != 1 || u->second.can_recruit()) {
				continue;
			}
			const move_cost_calculator calc(u->second, *board.map, board.data(), board.units, u->first, turn.dstsrc,
				turn.enemy_dstsrc);
			for(const ai::target& t : found) {
				a_star_search(u->first, t.loc, calc.getNoPathValue(), &calc, 40, 40);
			}
		}
	});
}

} // namespace

int main()
{
	bench::targets gate;
	const std::string map_text = big_map();
	std::printf("%-44s %12s %10s\n", "measure", "value", "target");
	{
		// Each round times move_to_targets on a fresh board beside the unlimited searches on another.
		const double max_ratio = 1.2;
		bench::comparison c;
		std::size_t targets = 0;
		std::size_t outcome = 0;
		for(int rep = 0; rep < 7; ++rep) {
			side_one_turn turn(map_text);
			side_one_turn searched(map_text);
			const std::vector<ai::target> found =
				searched.player->find_targets(searched.board.units.end(), searched.enemy_dstsrc);
			auto& board = turn.board;
			auto& player = turn.player;
			const auto leader = board.units.find(map_location(1, 1));
			targets = player->find_targets(leader, turn.enemy_dstsrc).size();
			player->remove_unit_from_moves(leader->first, turn.srcdst, turn.dstsrc);
			const auto moved = [&] {
				return bench::best_of(1,
					[&] { player->move_to_targets(turn.moves, turn.srcdst, turn.dstsrc, turn.enemy_dstsrc, leader); });
			};
			if(rep % 2 == 0) {
				c.a.push_back(moved());
				c.b.push_back(unlimited_searches(searched, found));
			} else {
				c.b.push_back(unlimited_searches(searched, found));
				c.a.push_back(moved());
			}
			outcome = std::hash<std::string>()(board.state_text());
		}
		std::printf("%-44s %9.2f ms %10s\n",
			("move_to_targets, 20 units, " + std::to_string(targets) + " targets").c_str(), c.best_a() * 1e3, "-");
		std::printf("%-44s %9.2f ms %10s\n", "unlimited A* per unit and target", c.best_b() * 1e3, "-");
		std::printf("%-44s %9.2f x %8.1f x\n", "move_to_targets / unlimited A* (median)", c.ratio(), max_ratio);
		gate.check(c.ratio() <= max_ratio, "move_to_targets against the unlimited searches");
		// The same moves give the same board: a speed-up must leave this alone.
		std::printf("%-44s %16zx\n", "board after the moves, hashed", outcome);
	}
	{
		side_one_turn turn(map_text);
		auto& board = turn.board;
		auto& player = turn.player;
		const std::vector<ai::target> found = player->find_targets(board.units.end(), turn.enemy_dstsrc);
		const double choose = bench::best_of(5, [&] {
			std::vector<ai::target> list = found;
			player->choose_move(list, turn.srcdst, turn.dstsrc, turn.enemy_dstsrc);
		});
		std::printf("%-44s %9.2f ms %10s\n", "choose_move, 20 units, 30 targets", choose * 1e3, "-");
	}
	return gate.status();
}
