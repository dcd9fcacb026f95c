#pragma once

// The one clock every animation reads (unit animations, flags, animated
// terrain, halos). It moves only when sampled, once per frame, so everything
// drawn in a frame sees the same time. Main thread only.

/** Samples the tick source in force (events::get_ticks) and returns the new tick. */
int new_animation_frame();

/** The tick of the last sample; 0 before the first one. */
int get_current_animation_tick();
