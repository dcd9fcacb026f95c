#pragma once

// The one clock every animation reads (unit animations, flags, animated
// terrain, halos). It moves only when sampled, once per frame, so everything
// drawn in a frame sees the same time. Main thread only.

/** Samples the tick source in force (events::get_ticks) and returns the new tick. */
int new_animation_frame();

namespace animation_clock_detail {
/** Milliseconds of the tick source at the last sample. */
extern int current_animation_tick;
} // namespace animation_clock_detail

/** The tick of the last sample; 0 before the first one. Inline: every timeline asks it on every redraw. */
inline int get_current_animation_tick()
{
	return animation_clock_detail::current_animation_tick;
}
