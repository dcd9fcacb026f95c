// The reachable hexes of a unit on a 100 x 100 map of mixed terrain with 40
// enemies, for 5 and 8 moves and 0 and 2 further turns, beside a best-first
// search that builds the same routes (the same step rule, each hex settled
// once). Prints the hexes found, the depth-first search's replacements, the
// times and their ratio.

#include "bench_support.hpp"

#include "map/map.hpp"
#include "rules/pathfind.hpp"
#include "sides/team.hpp"
#include "units/unit.hpp"
#include "units/unit_map.hpp"
#include "units/unit_queries.hpp"

#include <algorithm>
#include <cstdio>
#include <map>
#include <queue>
#include <random>
#include <string>
#include <vector>

namespace {

const int W = bench::mixed_board::W, H = bench::mixed_board::H;

/** Best-first over (turns left, moves left): each hex is settled once with its best value. */
std::map<map_location, paths::route> reference(const gamemap& map, const unit_map& units,
	const std::vector<team>& teams, const unit& u, const map_location& start, int turns)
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
	std::map<map_location, paths::route> routes;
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
			std::map<map_location, paths::route> ref;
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
	return 0;
}
