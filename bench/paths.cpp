// The reachable hexes of a unit on a 100 x 100 map of mixed terrain with 40
// enemies, for 5 and 8 moves and 0 and 2 further turns, beside a best-first
// search that builds the same routes (the same step rule, each hex settled
// once). Prints the hexes found, the depth-first search's replacements, the
// times and their ratio. Then one unit that walks a snake of 12,000 hexes:
// the time and the heap its routes hold, which grow with the square of the
// snake's length when each route copies its steps.

#include "bench_support.hpp"

#include "map/map.hpp"
#include "rules/pathfind.hpp"
#include "sides/team.hpp"
#include "units/unit.hpp"
#include "units/unit_map.hpp"
#include "units/unit_queries.hpp"

#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <map>
#include <queue>
#include <random>
#include <string>
#include <vector>

namespace {

const int W = bench::mixed_board::W, H = bench::mixed_board::H;

/** Best-first over (turns left, moves left): each hex is settled once with its best value. */
paths::route_map reference(const gamemap& map, const unit_map& units, const std::vector<team>& teams, const unit& u,
	const map_location& start, int turns)
{
	const team& own = teams[static_cast<std::size_t>(u.side()) - 1];
	const long long total = u.total_movement();
	std::map<map_location, long long> value;
	std::map<map_location, map_location> parent;
	std::priority_queue<std::pair<long long, map_location>> open;
	value[start] = turns * total + u.movement_left();
	open.push({value[start], start});
	while(!open.empty()) {
		const auto top = open.top();
		open.pop();
		if(value[top.second] != top.first) {
			continue;
		}
		long long t = top.first / total, m = top.first % total;
		if(top.second == start) {
			t = turns;
			m = u.movement_left();
		}
		map_location adj[6];
		hex_neighbours(top.second, adj);
		for(const map_location& c : adj) {
			if(!map.on_board(c) || c == start) {
				continue;
			}
			const long long cost = u.movement_cost(map.get_terrain(c));
			long long nm, nt = t;
			if(cost <= m) {
				nm = m - cost;
			} else if(t >= 1 && cost <= total) {
				nt = t - 1;
				nm = total - cost;
			} else {
				continue;
			}
			const auto other = find_visible_unit(units, c, map, teams, own, false);
			if(other != units.end() && own.is_enemy(other->second.side())) {
				continue;
			}
			if(nm > 0 && enemy_zoc(map, units, teams, c, own, u.side(), false)
				&& !u.has_active_ability("skirmisher", c)) {
				nm = 0;
			}
			const long long v = nt * total + nm;
			const auto it = value.find(c);
			if(it != value.end() && it->second >= v) {
				continue;
			}
			value[c] = v;
			parent[c] = top.second;
			if(v > 0) {
				open.push({v, c});
			}
		}
	}
	paths::route_map routes;
	for(const auto& v : value) {
		paths::route& r = routes[v.first];
		r.move_left = v.first == start ? u.movement_left() : static_cast<int>(v.second);
		for(map_location at = v.first; at != start;) {
			at = parent[at];
			r.steps.push_back(at);
		}
		std::reverse(r.steps.begin(), r.steps.end());
	}
	return routes;
}

} // namespace

/** A snake of grass rows joined at alternate ends, @a rows rows of @a w hexes, walls between. */
std::string snake_map(int w, int rows)
{
	std::string text = "border_size=1\nusage=map\n\n";
	const int h = 2 * rows - 1;
	for(int y = -1; y <= h; ++y) {
		for(int x = -1; x <= w; ++x) {
			const bool wall = y < 0 || y == h || x < 0 || x == w || (y % 2 == 1 && x != (y % 4 == 1 ? w - 1 : 0));
			text += (x > -1 ? ", " : "") + std::string(wall ? "Xx" : "Gg");
		}
		text += "\n";
	}
	return text;
}

void snake()
{
	const int w = 120, rows = 100;
	bench::mixed_board board(snake_map(w, rows), "[side]\nside=1\n[/side]\n");
	unit& u = board.place("Vell Spearhand", 1, map_location(0, 0));
	config far;
	read_kvl_string(far, "[effect]\napply_to=movement\nset=100000\n[/effect]\n");
	u.add_modification("object", far);
	u.set_movement(100000);
	const std::size_t heap_before = mallinfo2().uordblks;
	std::size_t held = 0, hexes = 0, longest = 0;
	const double t = bench::best_of(3, [&] {
		const paths p(board.map, board.units, map_location(0, 0), board.teams, false, false, board.teams[0]);
		held = mallinfo2().uordblks - heap_before;
		hexes = p.routes.size();
		for(const auto& r : p.routes) {
			// Grass costs 1: the moves spent are the steps walked.
			longest = std::max(longest, static_cast<std::size_t>(100000 - r.second.move_left));
		}
	});
	std::printf("\nsnake of %zu hexes, the longest route %zu steps: %.1f ms, routes hold %.1f MiB\n", hexes, longest,
		t * 1e3, static_cast<double>(held) / (1024.0 * 1024.0));
}

int main()
{

	std::mt19937 rng(20261227);
	bench::mixed_board board(rng, "[side]\nside=1\n[/side]\n[side]\nside=2\n[/side]\n", false);
	const gamemap& map = board.map;
	const unit_map& units = board.units;
	const std::vector<team>& teams = board.teams;
	const map_location start(W / 2, H / 2);
	unit& mover = board.place("Vell Spearhand", 1, start);
	for(int placed = 0; placed < 40;) {
		const map_location at(static_cast<int>(rng() % W), static_cast<int>(rng() % H));
		if(hex_distance(at, start) > 2 && units.find(at) == units.end()) {
			board.place("Ysk Hollow", 2, at);
			++placed;
		}
	}

	std::printf("100 x 100 hexes, 40 enemies; best of the runs, ms\n");
	std::printf("%6s %6s %8s %13s %10s %10s %7s %s\n", "moves", "turns", "hexes", "replacements", "paths", "reference",
		"ratio", "same moves left");
	for(int moves : {5, 8}) {
		config more;
		read_kvl_string(more, "[effect]\napply_to=movement\nset=" + std::to_string(moves) + "\n[/effect]\n");
		mover.add_modification("object", more);
		mover.set_movement(moves);
		for(int turns : {0, 2}) {
			const int reps = turns == 0 ? 200 : 10;
			std::size_t hexes = 0, replaced = 0;
			const double t_paths = bench::best_of(reps, [&] {
				const paths p(map, units, start, teams, false, false, teams[0], turns);
				hexes = p.routes.size();
				replaced = p.replacements;
			});
			paths::route_map ref;
			const double t_ref = bench::best_of(reps, [&] { ref = reference(map, units, teams, mover, start, turns); });
			const paths p(map, units, start, teams, false, false, teams[0], turns);
			bool same = p.routes.size() == ref.size();
			for(const auto& r : p.routes) {
				const auto it = ref.find(r.first);
				same = same && it != ref.end() && it->second.move_left == r.second.move_left;
			}
			std::printf("%6d %6d %8zu %13zu %10.3f %10.3f %7.2f %s\n", moves, turns, hexes, replaced, t_paths * 1e3,
				t_ref * 1e3, t_paths / t_ref, same ? "yes" : "NO");
		}
	}
	snake();
	return 0;
}
