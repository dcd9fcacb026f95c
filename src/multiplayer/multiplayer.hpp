#pragma once

// The glue that runs the multiplayer screens one at a time. Connecting, the
// lobby, create and wait modes come with the screens they run.

class display;

namespace mp {

class ui;

/**
 * Runs @a screen until its result is no longer CONTINUE: each 20 ms pass
 * places it over the whole window (first pass and after a mode change), lets
 * the event context process and draw, pumps events, takes one network step and
 * flips the display. What the screen's network step throws leaves the loop.
 */
void run_lobby_loop(display& disp, ui& screen);

} // namespace mp
