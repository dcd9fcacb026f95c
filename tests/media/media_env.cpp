#include <cstdlib>

namespace {

// The media tests run headless on SDL's dummy drivers unless a run chose
// another (the window tests set the x11 driver under a virtual X server).
struct dummy_drivers
{
	dummy_drivers()
	{
		setenv("SDL_VIDEODRIVER", "dummy", 0);
		setenv("SDL_AUDIODRIVER", "dummy", 0);
	}
} const drivers;

} // namespace
