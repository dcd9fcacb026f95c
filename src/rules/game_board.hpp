#pragma once

// The game a rule works on, handed around as one small view instead of six
// parameters. It owns nothing: every member refers to the caller's objects,
// which must outlive it.

#include "sides/team.hpp"

#include <cstddef>
#include <vector>

class game_state;
class gamemap;
class gamestatus;
class unit_map;
struct game_data;

struct game_board
{
	const gamemap& map;
	unit_map& units;
	std::vector<team>& teams;
	/** The turn clock. */
	const gamestatus& status;
	const game_data& data;
	game_state& state;

	/** The side numbered @a side (1-based), or null for a number outside the sides. */
	team* side(int side) const
	{
		return side >= 1 && static_cast<std::size_t>(side) <= teams.size() ? &teams[static_cast<std::size_t>(side - 1)]
																		   : nullptr;
	}
};
