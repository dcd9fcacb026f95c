/*
 * Works out in its constructor which images and flags a set of terrain rules leaves on the hexes
 * of a map, to be read through at() afterwards. The rules run in the set's order and share one
 * grid of tiles, so what an earlier rule placed can decide whether a later one fits. For a rule
 * without a fixed location, run() lists the origins, fits() tests one and place() writes it before
 * the next is tested. The map and the rule set must outlive the object, which keeps a reference to
 * the one and pointers into the other.
 */
#pragma once

// A naive reference of terrain graphics building, for the property test and
// the benchmark: every rule is tried at every origin whose chosen hex lies in
// the indexed area, every constraint tested, no terrain index and no early
// exit. Candidates are taken in the builder's order (the chosen hex's terrain
// code, then column, then row), so flags set by earlier placements count alike.

#include "display/builder.hpp"
#include "map/map.hpp"

#include <algorithm>
#include <climits>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace korvane::test {

struct reference_tile
{
	std::set<std::string> flags;
	// Sorted by image_key(), equal keys in the order they were placed.
	std::vector<std::pair<long long, const terrain_builder::hex_image*>> images;
};

class terrain_reference
{
public:
	terrain_reference(const gamemap& map, const terrain_builder::rule_set& rules)
		: map_(map), w_(map.width()), h_(map.height()), tiles_(static_cast<std::size_t>((w_ + 4) * (h_ + 4)))
	{
		int rule_index = 0;
		for(const auto& entry : rules) {
			const terrain_builder::building_rule& rule = entry.second;
			if(rule.has_location()) {
				// Placed without asking fits(), and without using up a rule_index, so the numbers
				// fed to probability_hash() count only the rules that go through run().
				place(rule, rule.location);
				continue;
			}
			run(rule, rule_index);
			++rule_index;
		}
	}

	// The grid reaches two hexes past the map on each side: for a width of 5, x runs from -2 to 6,
	// which is 9 columns, or w_ + 4. The candidates of run() stop one column and one row earlier,
	// at w_ and h_.
	bool on_map(const map_location& l) const { return l.x >= -2 && l.y >= -2 && l.x <= w_ + 1 && l.y <= h_ + 1; }
	const reference_tile& at(const map_location& l) const
	{
		return tiles_[static_cast<std::size_t>((l.x + 2) + (l.y + 2) * (w_ + 4))];
	}

private:
	reference_tile& at(const map_location& l)
	{
		return tiles_[static_cast<std::size_t>((l.x + 2) + (l.y + 2) * (w_ + 4))];
	}

	static bool accepts(const terrain_builder::hex_constraint& c, const t_translation::terrain_code& code)
	{
		return c.terrain.is_empty || t_translation::terrain_matches(code, c.terrain);
	}

	void run(const terrain_builder::building_rule& rule, int rule_index)
	{
		// The chosen hex: the first with the fewest accepting hexes of the indexed area.
		const terrain_builder::hex_constraint* chosen = nullptr;
		long long best = LLONG_MAX;
		for(const auto& c : rule.constraints) {
			long long count = 0;
			for(int x = -2; x <= w_; ++x) {
				for(int y = -2; y <= h_; ++y) {
					count += accepts(c.second, map_.get_terrain(map_location(x, y))) ? 1 : 0;
				}
			}
			// Strictly less, so a tie keeps the earlier constraint: counts of 7, 3 and 3 choose
			// the second.
			if(count < best) {
				best = count;
				chosen = &c.second;
			}
			if(count == 0) {
				break;
			}
		}
		if(chosen == nullptr || best == 0) {
			return;
		}
		std::vector<std::tuple<t_translation::terrain_code, int, int>> order;
		for(int x = -2; x <= w_; ++x) {
			for(int y = -2; y <= h_; ++y) {
				order.emplace_back(map_.get_terrain(map_location(x, y)), x, y);
			}
		}
		std::stable_sort(order.begin(), order.end(),
			[](const auto& a, const auto& b) { return std::get<0>(a) < std::get<0>(b); });
		for(const auto& cand : order) {
			const map_location origin =
				map_location(std::get<1>(cand), std::get<2>(cand)).vector_difference(chosen->loc);
			// Placed before the next origin is tested, as the flags set here may admit or rule out
			// a later origin of the same rule.
			if(fits(rule, origin, rule_index)) {
				place(rule, origin);
			}
		}
	}

	bool fits(const terrain_builder::building_rule& rule, const map_location& origin, int rule_index) const
	{
		// A probability of -1 skips the draw; otherwise a hash equal to the probability still
		// passes.
		if(rule.probability != -1
			&& terrain_builder::probability_hash(origin.x, origin.y, rule_index)
				   > static_cast<unsigned>(rule.probability)) {
			return false;
		}
		for(const auto& c : rule.constraints) {
			const map_location l = origin.vector_sum(c.first);
			if(!on_map(l) || !accepts(c.second, map_.get_terrain(l))) {
				return false;
			}
			const reference_tile& t = at(l);
			for(const std::string& f : c.second.no_flag) {
				if(t.flags.count(f) != 0) {
					return false;
				}
			}
			for(const std::string& f : c.second.has_flag) {
				if(t.flags.count(f) == 0) {
					return false;
				}
			}
		}
		return true;
	}

	void place(const terrain_builder::building_rule& rule, const map_location& origin)
	{
		for(const auto& c : rule.constraints) {
			const map_location l = origin.vector_sum(c.first);
			if(!on_map(l)) {
				// What the earlier constraints placed stays. Only a rule with a fixed location can
				// end here, since fits() refuses an origin that puts a constraint off the grid.
				return;
			}
			reference_tile& t = at(l);
			for(const terrain_builder::hex_image& img : c.second.images) {
				const long long key = terrain_builder::image_key(img);
				std::size_t i = t.images.size();
				// Searches from the back and stops at an equal key: with keys 1, 3, 3 a new 3 goes
				// last and a 2 goes to index 1.
				while(i > 0 && t.images[i - 1].first > key) {
					--i;
				}
				t.images.insert(t.images.begin() + static_cast<std::ptrdiff_t>(i), {key, &img});
			}
			t.flags.insert(c.second.set_flag.begin(), c.second.set_flag.end());
		}
	}

	const gamemap& map_;
	// The width and height must stay declared before tiles_, whose size is computed from them
	// during construction.
	int w_;
	int h_;
	std::vector<reference_tile> tiles_;
};

} // namespace korvane::test
