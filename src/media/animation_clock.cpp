#include "media/animation_clock.hpp"

#include "media/events.hpp"

namespace animation_clock_detail {

// Kept as a signed 32-bit value: comparisons between ticks stay plain
// subtractions.
int current_animation_tick = 0;

} // namespace animation_clock_detail

int new_animation_frame()
{
	animation_clock_detail::current_animation_tick = static_cast<int>(events::get_ticks());
	return animation_clock_detail::current_animation_tick;
}
