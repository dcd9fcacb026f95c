#include "media/animation_clock.hpp"

#include "media/events.hpp"

namespace {

// Milliseconds of the tick source at the last sample, kept as a signed
// 32-bit value: comparisons between ticks stay plain subtractions.
int current_animation_tick = 0;

} // namespace

int new_animation_frame()
{
	current_animation_tick = static_cast<int>(events::get_ticks());
	return current_animation_tick;
}

int get_current_animation_tick()
{
	return current_animation_tick;
}
