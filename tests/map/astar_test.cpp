#include "map/astar.hpp"

#include "base/config.hpp"
#include "map/map.hpp"
#include "map/xy_pred.hpp"
#include "serialization/parser.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <queue>
#include <random>
#include <stdexcept>
#include <vector>

namespace {

using loc = map_location;
const double no_path = 42424242.0;

/** Every step costs what the entered hex costs. */
class grid_cost : public cost_calculator
{
public:
	grid_cost(int w, int h, double fill = 1.0) : w_(w), h_(h), costs_(w * h, fill) {}

	double cost(const loc&, const loc& l, const double, const bool) const override
	{
		++calls;
		if(throw_after >= 0 && calls > throw_after) {
			throw std::runtime_error("calculator failed");
		}
		return costs_[l.x + l.y * w_];
	}

	double& at(int x, int y) { return costs_[x + y * w_]; }
	double at(const loc& l) const { return costs_[l.x + l.y * w_]; }
	int width() const { return w_; }
	int height() const { return h_; }

	mutable int calls = 0;
	int throw_after = -1;

private:
	int w_, h_;
	std::vector<double> costs_;
};

/** Textbook Dijkstra on the same neighbours and step prices; routes at or above stop_at do not count. */
double dijkstra(const grid_cost& g, const loc& src, const loc& dst, double stop_at, const std::set<loc>* teleports)
{
	if(g.at(dst) >= stop_at) {
		return no_path; // the search refuses a destination it cannot enter
	}
	std::vector<double> dist(g.width() * g.height(), HUGE_VAL);
	using item = std::pair<double, int>;
	std::priority_queue<item, std::vector<item>, std::greater<item>> heap;
	dist[src.x + src.y * g.width()] = 0;
	heap.push({0, src.x + src.y * g.width()});
	while(!heap.empty()) {
		const auto [d, i] = heap.top();
		heap.pop();
		if(d > dist[i]) {
			continue;
		}
		const loc cur(i % g.width(), i / g.width());
		if(cur == dst) {
			return d;
		}
		std::vector<loc> next(6);
		hex_neighbours(cur, next.data());
		if(teleports != nullptr && teleports->count(cur) != 0) {
			next.insert(next.end(), teleports->begin(), teleports->end());
		}
		for(const loc& n : next) {
			if(!n.valid(g.width(), g.height())) {
				continue;
			}
			const double nd = d + g.at(n);
			const int j = n.x + n.y * g.width();
			if(nd < dist[j] && nd < stop_at) {
				dist[j] = nd;
				heap.push({nd, j});
			}
		}
	}
	return no_path;
}

/** The route is a chain of steps from src to dst (teleport jumps allowed) and costs what it says. */
double check_route(const grid_cost& g, const paths::route& r, const loc& src, const loc& dst,
	const std::set<loc>* teleports)
{
	EXPECT_FALSE(r.steps.empty());
	if(r.steps.empty()) {
		return -1;
	}
	EXPECT_EQ(r.steps.front(), src);
	EXPECT_EQ(r.steps.back(), dst);
	double total = 0;
	for(std::size_t i = 1; i < r.steps.size(); ++i) {
		const loc& a = r.steps[i - 1];
		const loc& b = r.steps[i];
		const bool jump = teleports != nullptr && teleports->count(a) != 0 && teleports->count(b) != 0;
		EXPECT_TRUE(hexes_adjacent(a, b) || jump) << a << " -> " << b;
		EXPECT_TRUE(b.valid(g.width(), g.height()));
		total += g.at(b);
	}
	return total;
}

void random_costs(grid_cost& g, std::mt19937& rng)
{
	// Quarter steps add up exactly in binary, so route totals compare exactly.
	std::uniform_int_distribution<int> quarters(4, 20);
	std::uniform_int_distribution<int> percent(0, 99);
	for(int x = 0; x < g.width(); ++x) {
		for(int y = 0; y < g.height(); ++y) {
			g.at(x, y) = percent(rng) < 12 ? no_path : quarters(rng) / 4.0;
		}
	}
}

TEST(astar, cost_equals_dijkstra_on_random_maps)
{
	for(unsigned seed = 1; seed <= 40; ++seed) {
		std::mt19937 rng(seed);
		std::uniform_int_distribution<int> size(1, 24);
		grid_cost g(size(rng), size(rng));
		random_costs(g, rng);
		std::set<loc> teleports;
		if(seed % 3 == 0) {
			for(int i = 0; i < 4; ++i) {
				teleports.insert(loc(rng() % g.width(), rng() % g.height()));
			}
		}
		const std::set<loc>* tele = teleports.empty() ? nullptr : &teleports;
		const double stops[] = {10000, 12, 5};
		for(int trial = 0; trial < 30; ++trial) {
			const loc src(rng() % g.width(), rng() % g.height());
			const loc dst(rng() % g.width(), rng() % g.height());
			const double stop_at = stops[trial % 3];
			const double expect = dijkstra(g, src, dst, stop_at, tele);
			const paths::route r = a_star_search(src, dst, stop_at, &g, g.width(), g.height(), tele);
			SCOPED_TRACE(testing::Message() << "seed " << seed << " " << src << " -> " << dst << " stop " << stop_at);
			if(expect >= no_path) {
				EXPECT_TRUE(r.steps.empty());
				EXPECT_EQ(r.move_left, 42424242);
			} else {
				EXPECT_EQ(check_route(g, r, src, dst, tele), expect);
				EXPECT_EQ(r.move_left, static_cast<int>(expect));
			}
		}
	}
}

TEST(astar, results_are_deterministic)
{
	std::mt19937 rng(7);
	grid_cost g(30, 30);
	random_costs(g, rng);
	const loc src(2, 3), dst(27, 25);
	const paths::route first = a_star_search(src, dst, 10000, &g, 30, 30);
	ASSERT_FALSE(first.steps.empty());
	// Other searches in between leave nothing behind that changes the answer.
	a_star_search(loc(0, 0), loc(29, 29), 10000, &g, 30, 30);
	a_star_search(loc(1, 1), loc(1, 2), 10000, &g, 5, 5);
	const paths::route again = a_star_search(src, dst, 10000, &g, 30, 30);
	EXPECT_EQ(again.steps, first.steps);
	EXPECT_EQ(again.move_left, first.move_left);
}

TEST(astar, ties_follow_the_heap_order)
{
	// On a uniform grid many routes cost the same; the one returned must not change.
	grid_cost g(6, 6);
	const paths::route r = a_star_search(loc(0, 0), loc(4, 3), 10000, &g, 6, 6);
	const std::vector<loc> expect = {{0, 0}, {1, 0}, {2, 1}, {2, 2}, {3, 2}, {4, 3}};
	EXPECT_EQ(r.steps, expect);
	EXPECT_EQ(r.move_left, 5);
}

TEST(astar, edge_cases)
{
	grid_cost g(5, 5);
	// Start is the destination.
	paths::route r = a_star_search(loc(2, 2), loc(2, 2), 10000, &g, 5, 5);
	EXPECT_EQ(r.steps, std::vector<loc>{loc(2, 2)});
	EXPECT_EQ(r.move_left, 0);

	// Fractional totals are truncated.
	g.at(1, 0) = 1.25;
	g.at(2, 0) = 1.5;
	r = a_star_search(loc(0, 0), loc(2, 0), 10000, &g, 5, 5);
	EXPECT_EQ(r.steps.size(), 3u);
	EXPECT_EQ(r.move_left, 2);

	// Refused destination.
	g.at(4, 4) = no_path;
	r = a_star_search(loc(0, 0), loc(4, 4), 10000, &g, 5, 5);
	EXPECT_TRUE(r.steps.empty());
	EXPECT_EQ(r.move_left, 42424242);

	// Walled off destination.
	grid_cost walled(5, 5);
	for(int y = 0; y < 5; ++y) {
		walled.at(2, y) = no_path;
	}
	r = a_star_search(loc(0, 0), loc(4, 4), 10000, &walled, 5, 5);
	EXPECT_TRUE(r.steps.empty());
	EXPECT_EQ(r.move_left, 42424242);
}

TEST(astar, start_or_destination_off_the_grid_is_no_route)
{
	grid_cost g(5, 5);
	const loc outside[] = {loc(), loc(-1, 0), loc(5, 0), loc(0, 5), loc(0, -1)};
	for(const loc& l : outside) {
		paths::route r = a_star_search(l, loc(1, 1), 10000, &g, 5, 5);
		EXPECT_TRUE(r.steps.empty());
		EXPECT_EQ(r.move_left, 42424242);
		r = a_star_search(loc(1, 1), l, 10000, &g, 5, 5);
		EXPECT_TRUE(r.steps.empty());
		EXPECT_EQ(r.move_left, 42424242);
	}
	EXPECT_EQ(g.calls, 0);
	EXPECT_EQ(a_star_search(loc(0, 0), loc(0, 0), 10000, &g, 0, 0).move_left, 42424242);
}

TEST(astar, bad_arguments_are_errors)
{
	grid_cost g(5, 5);
	EXPECT_THROW(a_star_search(loc(0, 0), loc(1, 1), 10000, nullptr, 5, 5), std::invalid_argument);
	EXPECT_THROW(a_star_search(loc(0, 0), loc(1, 1), 5e7, &g, 5, 5), std::invalid_argument);
	EXPECT_THROW(a_star_search(loc(0, 0), loc(1, 1), std::nan(""), &g, 5, 5), std::invalid_argument);
	EXPECT_THROW(a_star_search(loc(0, 0), loc(1, 1), 10000, &g, SIZE_MAX / 2, 3), std::invalid_argument);
}

TEST(astar, throwing_calculator_leaves_the_table_clean)
{
	grid_cost g(40, 40);
	const paths::route expect = a_star_search(loc(0, 0), loc(39, 39), 10000, &g, 40, 40);
	ASSERT_FALSE(expect.steps.empty());
	// Fail at the first call (before any node exists), early, and deep into a search that has grown the pool.
	for(int after : {0, 1, 10, 900}) {
		g.calls = 0;
		g.throw_after = after;
		EXPECT_THROW(a_star_search(loc(0, 0), loc(39, 39), 10000, &g, 40, 40), std::runtime_error) << after;
		g.throw_after = -1;
		const paths::route r = a_star_search(loc(0, 0), loc(39, 39), 10000, &g, 40, 40);
		EXPECT_EQ(r.steps, expect.steps) << after;
		EXPECT_EQ(r.move_left, expect.move_left);
	}
}

/** Starts a search of its own from inside a step: refused, without harm to the outer one. */
class reentrant_cost : public cost_calculator
{
public:
	double cost(const loc&, const loc&, const double, const bool is_dst) const override
	{
		if(!is_dst) {
			grid_cost inner(3, 3);
			a_star_search(loc(0, 0), loc(2, 2), 10000, &inner, 3, 3);
		}
		return 1;
	}
};

TEST(astar, search_from_inside_a_search_is_refused)
{
	reentrant_cost c;
	EXPECT_THROW(a_star_search(loc(0, 0), loc(3, 3), 10000, &c, 5, 5), std::logic_error);
	grid_cost g(5, 5);
	EXPECT_EQ(a_star_search(loc(0, 0), loc(0, 3), 10000, &g, 5, 5).move_left, 3);
}

TEST(astar, teleports)
{
	grid_cost g(30, 3, 3.0);
	const std::set<loc> tele = {loc(1, 1), loc(28, 1)};
	// Without teleports the far side is 29 steps of 3.
	EXPECT_EQ(a_star_search(loc(0, 1), loc(29, 1), 10000, &g, 30, 3).move_left, 87);
	// With them: step on, jump, step off.
	const paths::route r = a_star_search(loc(0, 1), loc(29, 1), 10000, &g, 30, 3, &tele);
	const std::vector<loc> expect = {{0, 1}, {1, 1}, {28, 1}, {29, 1}};
	EXPECT_EQ(r.steps, expect);
	EXPECT_EQ(r.move_left, 9);
	// An empty set changes nothing.
	const std::set<loc> none;
	EXPECT_EQ(a_star_search(loc(0, 1), loc(29, 1), 10000, &g, 30, 3, &none).move_left, 87);
}

TEST(astar, result_storage_is_reused)
{
	grid_cost g(10, 10);
	paths::route r;
	r.turn_waypoints[loc(1, 1)].turns = 3;
	a_star_search(loc(0, 0), loc(9, 9), 10000, &g, 10, 10, nullptr, r);
	EXPECT_EQ(r.steps.front(), loc(0, 0));
	EXPECT_TRUE(r.turn_waypoints.empty());
	a_star_search(loc(0, 0), loc(-1, 9), 10000, &g, 10, 10, nullptr, r);
	EXPECT_TRUE(r.steps.empty());
	EXPECT_EQ(r.move_left, 42424242);
}

TEST(tiles_radius, single_centre)
{
	for(const loc centre : {loc(0, 0), loc(3, 4), loc(-1, 2)}) {
		for(std::size_t radius = 0; radius <= 4; ++radius) {
			std::set<loc> res;
			get_tiles_radius(centre, radius, res);
			EXPECT_EQ(res.size(), 1 + 3 * radius * (radius + 1));
			for(const loc& l : res) {
				EXPECT_LE(hex_distance(centre, l), radius);
			}
			EXPECT_EQ(res.count(centre), 1u);
		}
	}
	std::set<loc> res;
	get_tiles_radius(loc(0, 0), 1, res);
	loc n[6];
	hex_neighbours(loc(0, 0), n);
	for(const loc& l : n) {
		EXPECT_EQ(res.count(l), 1u) << l;
	}
}

/** Refuses one column, and counts how often it is asked. */
class not_column : public xy_pred
{
public:
	explicit not_column(int x) : x_(x) {}
	bool operator()(const loc& l) const override
	{
		++asked;
		return l.x != x_;
	}
	mutable int asked = 0;

private:
	int x_;
};

TEST(tiles_radius, set_of_centres_on_a_map)
{
	config terrain;
	read_kvl_string(terrain, "[terrain]\nstring=Gg\n[/terrain]\n");
	std::string text = "border_size=1\nusage=map\n\n";
	for(int y = 0; y < 12; ++y) {
		for(int x = 0; x < 12; ++x) {
			text += x == 0 ? "Gg" : ", Gg";
		}
		text += "\n";
	}
	const gamemap m(terrain, text); // a 10x10 board

	std::set<loc> res;
	get_tiles_radius(m, {loc(5, 5)}, 0, res);
	EXPECT_EQ(res, std::set<loc>{loc(5, 5)});

	res.clear();
	get_tiles_radius(m, {loc(5, 5)}, 1, res);
	EXPECT_EQ(res.size(), 7u);

	// The board clips: a corner has three neighbours; an off-map start is kept itself.
	res.clear();
	get_tiles_radius(m, {loc(0, 0), loc(-3, -3)}, 1, res);
	EXPECT_EQ(res, (std::set<loc>{loc(-3, -3), loc(0, 0), loc(0, 1), loc(1, 0)}));

	// A refused column is a wall: beyond it only what the radius reaches around it.
	not_column wall(6);
	res.clear();
	get_tiles_radius(m, {loc(5, 5)}, 2, res, &wall);
	for(const loc& l : res) {
		EXPECT_NE(l.x, 6);
		EXPECT_LE(hex_distance(loc(5, 5), l), 2u);
		EXPECT_LE(l.x, 5);
	}
	EXPECT_EQ(res.count(loc(4, 5)), 1u);

	// With radius 0 the predicate is still asked about the neighbours.
	not_column none(-1);
	res.clear();
	get_tiles_radius(m, {loc(5, 5)}, 0, res, &none);
	EXPECT_EQ(none.asked, 6);
	EXPECT_EQ(res.size(), 1u);

	// Several centres grow together and never leave the board.
	res.clear();
	get_tiles_radius(m, {loc(1, 1), loc(8, 8)}, 3, res);
	for(const loc& l : res) {
		EXPECT_TRUE(m.on_board(l));
		EXPECT_TRUE(hex_distance(loc(1, 1), l) <= 3 || hex_distance(loc(8, 8), l) <= 3);
	}
	std::set<loc> one, two;
	get_tiles_radius(loc(1, 1), 3, one);
	get_tiles_radius(loc(8, 8), 3, two);
	std::size_t on_board = 0;
	one.insert(two.begin(), two.end());
	for(const loc& l : one) {
		on_board += m.on_board(l) ? 1 : 0;
	}
	EXPECT_EQ(res.size(), on_board);
}

} // namespace
