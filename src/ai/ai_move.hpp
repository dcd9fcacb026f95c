#pragma once

// The default AI's step costs for routes toward its targets.

#include "ai/ai_interface.hpp"
#include "map/location.hpp"
#include "map/pathfind.hpp"

#include <cstddef>
#include <vector>

class gamemap;
class unit;
class unit_map;
struct game_data;

/**
 * A unit's terrain costs, raised where the route would be awkward: a scout
 * pays once more for every enemy that can reach a hex, and a hex holding any
 * unit costs four times as much. Built for one unit's searches while the
 * units stand still: it keeps, per hex, what it needs of the unit map and the
 * enemies' reach, and each hex's cost once asked for.
 */
class move_cost_calculator : public cost_calculator
{
public:
	/** @a data, @a loc and @a dstsrc are the unit's world as the searches see it; the costs do not read them. */
	move_cost_calculator(const unit& u, const gamemap& map, const game_data& data, const unit_map& units,
		const map_location& loc, const ai_interface::move_map& dstsrc, const ai_interface::move_map& enemy_dstsrc);

	/** Throws tkvl_exception for a terrain that costs 0 or less. */
	double cost(const map_location& src, const map_location& loc, const double so_far,
		const bool is_dst) const override;

private:
	std::size_t index(const map_location& loc) const
	{
		return static_cast<std::size_t>(loc.x) * static_cast<std::size_t>(height_) + static_cast<std::size_t>(loc.y);
	}

	const unit& unit_;
	const gamemap& map_;
	const unit_map& units_;
	const bool avoid_enemies_;
	const int width_;
	const int height_;
	/** Per hex: the number of enemy moves that end there, for a scout. */
	std::vector<unsigned> enemies_;
	/** Per hex: whether a unit stands there. */
	std::vector<bool> occupied_;
	/** Per hex: the cost once computed, negative before. */
	mutable std::vector<double> costs_;
};
