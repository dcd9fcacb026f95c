#pragma once

// The default AI's step costs for routes toward its targets.

#include "ai/ai_interface.hpp"
#include "map/location.hpp"
#include "map/pathfind.hpp"

class gamemap;
class unit;
class unit_map;
struct game_data;

/**
 * A unit's terrain costs, raised where the route would be awkward: a scout
 * pays once more for every enemy that can reach a hex, and a hex holding any
 * unit costs four times as much. Built for one search; owns copies of the move
 * maps it was given.
 */
class move_cost_calculator : public cost_calculator
{
public:
	move_cost_calculator(const unit& u, const gamemap& map, const game_data& data, const unit_map& units,
		const map_location& loc, const ai_interface::move_map& dstsrc, const ai_interface::move_map& enemy_dstsrc);

	/** Throws tkvl_exception for a terrain that costs 0 or less. */
	double cost(const map_location& src, const map_location& loc, const double so_far,
		const bool is_dst) const override;

private:
	const unit& unit_;
	const gamemap& map_;
	const game_data& data_;
	const unit_map& units_;
	const map_location loc_;
	const ai_interface::move_map dstsrc_;
	const ai_interface::move_map enemy_dstsrc_;
	const bool avoid_enemies_;
};
