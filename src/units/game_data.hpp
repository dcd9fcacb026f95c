#pragma once

// The registry of what the game data says about kinds of units: the shared
// movement types, the races and the unit types, by name or id. Filled in one
// go from the [units] node and emptied before the game data is read again;
// entries never move while it is filled, because types point at races,
// movement types and one another.

#include "units/movement_type.hpp"
#include "units/race.hpp"
#include "units/unit_type.hpp"

class config;

struct game_data
{
	game_data() = default;
	/** An empty registry filled from @a cfg (see set_config). */
	explicit game_data(const config& cfg);
	game_data(const game_data&) = delete;
	game_data& operator=(const game_data&) = delete;

	/**
	 * Adds what the [units] node @a cfg defines, resolving [base_unit] and
	 * [advancefrom]; problems are logged ("config") and the piece left out.
	 * Races refer to their [trait] children in @a cfg, which must outlive them.
	 */
	void set_config(const config& cfg);
	/** Empties the movement types, then the unit types, then the races. */
	void clear();

	movement_type_map movement_types;
	unit_type_map unit_types;
	race_map races;
};
