#pragma once

// What the display benchmarks share: SDL started on the dummy drivers with the
// source tree's pictures and fonts, and a 1024x768 screen with an event context.

#include "bench_support.hpp"

#include "base/game_config.hpp"
#include "base/log.hpp"
#include "media/events.hpp"
#include "media/font.hpp"
#include "media/video.hpp"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <ostream>

namespace bench {

/** Starts SDL's video for its lifetime; first, so that it outlives the screen. */
struct sdl_video
{
	sdl_video() { SDL_Init(SDL_INIT_VIDEO); }
	~sdl_video() { SDL_Quit(); }
	sdl_video(const sdl_video&) = delete;
	sdl_video& operator=(const sdl_video&) = delete;
};

/** A 1024x768 screen; the program ends when the driver gives none. */
struct screen_1024
{
	screen_1024()
	{
		font::load_font_config();
		if(video.set_mode(1024, 768, 32, 0) == 0) {
			std::fprintf(stderr, "no 1024x768 screen\n");
			std::exit(1);
		}
	}

	std::unique_ptr<binary_paths_manager> paths = headless_data_paths();
	sdl_video sdl;
	font::manager fonts;
	CVideo video;
	events::event_context context;
};

/** What the play benchmarks time is the work alone: no waits, no animation delays, no log lines. */
struct quiet_play
{
	quiet_play() : clock(waits_nothing()), quiet(nullptr), log(quiet) { game_config::no_delay = true; }

	static lg::clock waits_nothing()
	{
		lg::clock c;
		c.delay = [](Uint32) {};
		return c;
	}

	lg::clock_scope clock;
	std::ostream quiet;
	lg::output_scope log;
};

} // namespace bench
