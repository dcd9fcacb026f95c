#pragma once

#include <SDL.h>

#include <cstdlib>

namespace korvane::test {

/** SDL's video subsystem on the dummy driver (key names need it), quit again if this scope started it. */
class sdl_video_scope
{
public:
	sdl_video_scope()
	{
		::setenv("SDL_VIDEODRIVER", "dummy", 0);
		if(SDL_WasInit(SDL_INIT_VIDEO) == 0) {
			started_ = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
		}
	}
	~sdl_video_scope()
	{
		if(started_) {
			SDL_QuitSubSystem(SDL_INIT_VIDEO);
		}
	}
	sdl_video_scope(const sdl_video_scope&) = delete;
	sdl_video_scope& operator=(const sdl_video_scope&) = delete;

private:
	bool started_ = false;
};

} // namespace korvane::test
