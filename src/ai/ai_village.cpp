#include "ai/ai.hpp"

// Village dispatch is not built yet: the phase sends nobody to a village.

bool ai::get_villages(possible_move_map& /*moves*/, const move_map& /*dstsrc*/, const move_map& /*enemy_dstsrc*/,
	unit_map::iterator /*leader*/)
{
	return false;
}
