// A* against a textbook Dijkstra (binary heap, early exit) on one 100x100 map
// with varied terrain costs: 1,000 random routes each, the same step prices,
// and the number of heap allocations per search once the search is warm.

#include "map/astar.hpp"

#include "allocation_count.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <random>
#include <vector>

using bench::allocations;

namespace {

// Builds one map from a fixed seed and draws routes between passable hexes, then runs both
// searches over every route and exits with 1 at the first difference in cost. That checking pass
// also warms up the searches, since the route, the step list and the Dijkstra object live on into
// the timed repetitions. Times are the lowest of the repetitions, while allocation counts are
// those of the last one. Grids are flat arrays indexed by x + y * W.
const int W = 100, H = 100;
const double impassable = 42424242.0;

class terrain_cost : public cost_calculator
{
public:
	terrain_cost() : costs_(W * H, 1.0) {}
	// Only the hex being entered sets the price. There is no bounds check, so the caller must pass
	// a hex on the map.
	double cost(const map_location&, const map_location& l, const double, const bool) const override
	{
		return costs_[l.x + l.y * W];
	}
	double& at(const map_location& l) { return costs_[l.x + l.y * W]; }
	double at(const map_location& l) const { return costs_[l.x + l.y * W]; }

private:
	std::vector<double> costs_;
};

/** Grassland with blobs of forest, hills, mountains, shallow water and impassable lakes. */
void make_map(terrain_cost& map, std::mt19937& rng)
{
	struct kind
	{
		double cost;
		int blobs;
		int max_radius;
	} kinds[] = {{2, 60, 4}, {2, 35, 3}, {3, 25, 3}, {3, 20, 4}, {impassable, 12, 3}};
	// Kinds are painted in order and later blobs overwrite earlier ones, so the lakes, painted
	// last, are never covered.
	for(const kind& k : kinds) {
		for(int i = 0; i < k.blobs; ++i) {
			const map_location centre(rng() % W, rng() % H);
			std::set<map_location> blob;
			// The radius runs from 1 to max_radius: a remainder of 0 to 3 gives 1 to 4 for forest.
			// A blob near the edge can reach off the map, hence the check below.
			get_tiles_radius(centre, 1 + rng() % k.max_radius, blob);
			for(const map_location& l : blob) {
				if(l.valid(W, H)) {
					map.at(l) = k.cost;
				}
			}
		}
	}
}

/** Single-pair Dijkstra with std::priority_queue semantics over a reused vector. */
class dijkstra
{
public:
	dijkstra() : dist_(W * H), parent_(W * H) {}

	double search(const cost_calculator& calc, const map_location& src, const map_location& dst, double stop_at,
		std::vector<map_location>& steps)
	{
		// Only the distances need resetting: the walk back reads parents written during this
		// search, so stale ones do no harm.
		std::fill(dist_.begin(), dist_.end(), HUGE_VAL);
		heap_.clear();
		steps.clear();
		const int s = src.x + src.y * W, d = dst.x + dst.y * W;
		dist_[s] = 0;
		parent_[s] = -1;
		heap_.push_back({0, s});
		map_location next[6];
		while(!heap_.empty()) {
			std::pop_heap(heap_.begin(), heap_.end(), std::greater<item>());
			const item top = heap_.back();
			heap_.pop_back();
			// A hex is pushed again when a cheaper way turns up, and its old entry stays in the
			// heap. If it was pushed at 5 and then at 4, the entry of 5 surfaces later and is
			// skipped here.
			if(top.first > dist_[top.second]) {
				continue;
			}
			if(top.second == d) {
				for(int i = d; i != -1; i = parent_[i]) {
					steps.push_back(map_location(i % W, i / W));
				}
				std::reverse(steps.begin(), steps.end());
				return top.first;
			}
			const map_location cur(top.second % W, top.second / W);
			hex_neighbours(cur, next);
			for(const map_location& n : next) {
				if(!n.valid(W, H)) {
					continue;
				}
				const double nd = top.first + calc.cost(cur, n, top.first, n == dst);
				const int j = n.x + n.y * W;
				// With a limit of 10000 this also keeps impassable hexes out, as their cost alone
				// exceeds it.
				if(nd < dist_[j] && nd < stop_at) {
					dist_[j] = nd;
					parent_[j] = top.second;
					heap_.push_back({nd, j});
					std::push_heap(heap_.begin(), heap_.end(), std::greater<item>());
				}
			}
		}
		// The heap ran dry before the target was reached below the limit; steps stays empty.
		return impassable;
	}

private:
	using item = std::pair<double, int>;
	std::vector<double> dist_;
	std::vector<int> parent_;
	std::vector<item> heap_;
};

double seconds_since(std::chrono::steady_clock::time_point t)
{
	return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

} // namespace

int main()
{
	std::mt19937 rng(20261221);
	terrain_cost map;
	make_map(map, rng);

	std::vector<std::pair<map_location, map_location>> routes;
	while(routes.size() < 1000) {
		const map_location a(rng() % W, rng() % H), b(rng() % W, rng() % H);
		if(map.at(a) < impassable && map.at(b) < impassable) {
			routes.emplace_back(a, b);
		}
	}

	// Both searches must agree before their times mean anything.
	dijkstra dj;
	std::vector<map_location> dj_steps;
	paths::route route;
	std::size_t found = 0;
	for(const auto& r : routes) {
		a_star_search(r.first, r.second, 10000, &map, W, H, nullptr, route);
		const double expect = dj.search(map, r.first, r.second, 10000, dj_steps);
		// Terrain costs are whole numbers, so the cast drops no fraction.
		const int want = expect >= impassable ? 42424242 : static_cast<int>(expect);
		if(route.move_left != want) {
			std::fprintf(stderr, "mismatch on a route: A* %d, Dijkstra %d\n", route.move_left, want);
			return 1;
		}
		found += route.steps.empty() ? 0 : 1;
	}

	const int reps = 5;
	double best_astar = HUGE_VAL, best_dijkstra = HUGE_VAL;
	unsigned long astar_allocs = 0, astar_returning_allocs = 0;
	for(int rep = 0; rep < reps; ++rep) {
		unsigned long before = allocations.load();
		auto t = std::chrono::steady_clock::now();
		for(const auto& r : routes) {
			a_star_search(r.first, r.second, 10000, &map, W, H, nullptr, route);
		}
		best_astar = std::min(best_astar, seconds_since(t));
		astar_allocs = allocations.load() - before;

		before = allocations.load();
		for(const auto& r : routes) {
			const paths::route fresh = a_star_search(r.first, r.second, 10000, &map, W, H);
			(void)fresh;
		}
		astar_returning_allocs = allocations.load() - before;

		// The clock restarts here so that the pass returning routes by value counts towards
		// neither time.
		t = std::chrono::steady_clock::now();
		for(const auto& r : routes) {
			dj.search(map, r.first, r.second, 10000, dj_steps);
		}
		best_dijkstra = std::min(best_dijkstra, seconds_since(t));
	}

	std::printf("map %dx%d, %zu routes (%zu with a route), best of %d runs\n", W, H, routes.size(), found, reps);
	std::printf("A*       %8.2f ms  (%6.2f us per route)\n", best_astar * 1e3, best_astar * 1e6 / routes.size());
	std::printf("Dijkstra %8.2f ms  (%6.2f us per route)\n", best_dijkstra * 1e3, best_dijkstra * 1e6 / routes.size());
	std::printf("ratio    %8.2fx faster\n", best_dijkstra / best_astar);
	std::printf("allocations per warm search: %.3f (route storage reused), %.3f (route returned by value)\n",
		static_cast<double>(astar_allocs) / routes.size(), static_cast<double>(astar_returning_allocs) / routes.size());
	return 0;
}
