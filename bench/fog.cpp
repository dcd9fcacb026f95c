// Clearing fog on a 100 x 100 map of mixed terrain: recalculate_fog for 50
// units of a side, and a 10-hex move under fog (clearing from every hex
// walked), each beside a plain Dijkstra reach over terrain costs that marks
// the same hexes and their neighbours. Prints the times and their ratio.

#include "bench_support.hpp"

#include "map/map.hpp"
#include "rules/actions.hpp"
#include "sides/team.hpp"
#include "units/unit.hpp"
#include "units/unit_map.hpp"

#include <cstdio>
#include <queue>
#include <random>
#include <string>
#include <vector>

namespace {

const int W = bench::mixed_board::W, H = bench::mixed_board::H;

/** Marks into @a seen what a unit at @a start reaches with @a moves, and the neighbours. */
void reference_reach(const gamemap& map, const unit& u, const map_location& start, int moves, std::vector<char>& seen,
	std::vector<int>& best)
{
	std::fill(best.begin(), best.end(), -1);
	auto at = [](const map_location& l) { return static_cast<std::size_t>((l.y + 1) * (W + 2) + l.x + 1); };
	std::priority_queue<std::pair<int, map_location>> open;
	best[at(start)] = moves;
	open.push({moves, start});
	while(!open.empty()) {
		const auto top = open.top();
		open.pop();
		if(best[at(top.second)] != top.first) {
			continue;
		}
		map_location adj[6];
		hex_neighbours(top.second, adj);
		seen[at(top.second)] = 1;
		for(const map_location& c : adj) {
			seen[at(c)] = 1;
			if(!map.on_board(c)) {
				continue;
			}
			const int left = top.first - u.movement_cost(map.get_terrain(c));
			if(left < 0 || best[at(c)] >= left) {
				continue;
			}
			best[at(c)] = left;
			open.push({left, c});
		}
	}
}

} // namespace

int main()
{
	std::mt19937 rng(20261227);
	bench::mixed_board board(rng, "[side]\nside=1\nfog=yes\n[/side]\n[side]\nside=2\n[/side]\n", true);
	const gamemap& map = board.map;
	unit_map& units = board.units;
	std::vector<team>& teams = board.teams;
	const char* types[] = {"Vell Spearhand", "Vell Outrider", "Vell Slinger", "Vell Pikewarden"};
	std::vector<map_location> own;
	for(int placed = 0; placed < 50;) {
		const map_location at(static_cast<int>(rng() % W), static_cast<int>(rng() % H));
		if(at.y != H / 2 && units.find(at) == units.end()) {
			board.place(types[placed % 4], 1, at);
			own.push_back(at);
			++placed;
		}
	}
	for(int placed = 0; placed < 30;) {
		const map_location at(static_cast<int>(rng() % W), static_cast<int>(rng() % H));
		if(at.y != H / 2 && units.find(at) == units.end()) {
			board.place("Ysk Hollow", 2, at);
			++placed;
		}
	}

	std::vector<char> seen(static_cast<std::size_t>((W + 2) * (H + 2)));
	std::vector<int> best(seen.size());
	std::printf("100 x 100 hexes; best of the runs, ms\n");
	std::printf("%-34s %10s %10s %7s\n", "", "rules", "reference", "ratio");

	const double t_fog = bench::best_of(50, [&] { recalculate_fog(map, units, teams, 0); });
	const double t_fog_ref = bench::best_of(50, [&] {
		std::fill(seen.begin(), seen.end(), 0);
		for(const map_location& at : own) {
			const unit& u = units.find(at)->second;
			reference_reach(map, u, at, u.total_movement(), seen, best);
		}
	});
	std::printf("%-34s %10.3f %10.3f %7.2f\n", "recalculate_fog, 50 units", t_fog * 1e3, t_fog_ref * 1e3,
		t_fog / t_fog_ref);

	// A scout with 10 moves walks 10 road hexes under fog, back and forth.
	const map_location a(40, H / 2), b(50, H / 2);
	unit& scout = board.place("Vell Outrider", 1, a);
	config more;
	read_kvl_string(more, "[effect]\napply_to=movement\nset=10\n[/effect]\n");
	scout.add_modification("object", more);
	std::vector<map_location> forth, back;
	for(int x = a.x; x <= b.x; ++x) {
		forth.emplace_back(x, H / 2);
	}
	back.assign(forth.rbegin(), forth.rend());
	bool at_a = true;
	std::size_t walked = 0;
	const double t_move = bench::best_of(50, [&] {
		teams[0].refog();
		const map_location from = at_a ? a : b;
		units.find(from)->second.set_movement(10);
		walked = move_unit(nullptr, map, units, teams, at_a ? forth : back, nullptr, nullptr, nullptr, true, true);
		at_a = !at_a;
	});
	const unit& walker = units.find(at_a ? a : b)->second;
	const double t_move_ref = bench::best_of(50, [&] {
		std::fill(seen.begin(), seen.end(), 0);
		for(std::size_t i = 1; i < forth.size(); ++i) {
			reference_reach(map, walker, forth[i], 10, seen, best);
		}
	});
	std::printf("%-34s %10.3f %10.3f %7.2f  (%zu hexes walked)\n", "10-hex move under fog", t_move * 1e3,
		t_move_ref * 1e3, t_move / t_move_ref, walked);
	return 0;
}
