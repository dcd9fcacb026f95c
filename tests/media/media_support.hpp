#pragma once

// What the media tests share: a recording video backend, a hand-wound clock,
// and event helpers.

#include "base/log.hpp"
#include "media/animation_clock.hpp"
#include "media/events.hpp"
#include "media/video.hpp"

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace korvane::test {

/** What the video layer asked of SDL; passes the calls on unless told to refuse. */
struct video_record
{
	std::vector<Uint32> mode_ok_flags;
	std::vector<Uint32> set_mode_flags;
	std::vector<int> set_mode_bpp;
	int flips = 0;
	std::vector<std::vector<SDL_Rect>> updates;
	bool refuse_modes = false;  ///< mode_ok answers 0
	bool fail_set_mode = false; ///< set_video_mode answers null after the check passed

	video_backend backend()
	{
		video_backend b;
		b.mode_ok = [this](int w, int h, int bpp, Uint32 flags) {
			mode_ok_flags.push_back(flags);
			return refuse_modes ? 0 : SDL_VideoModeOK(w, h, bpp, flags);
		};
		b.set_video_mode = [this](int w, int h, int bpp, Uint32 flags) -> SDL_Surface* {
			set_mode_flags.push_back(flags);
			set_mode_bpp.push_back(bpp);
			return fail_set_mode ? nullptr : SDL_SetVideoMode(w, h, bpp, flags);
		};
		b.flip = [this](SDL_Surface* s) {
			++flips;
			return SDL_Flip(s);
		};
		b.update_rects = [this](SDL_Surface* s, int n, SDL_Rect* rects) {
			updates.emplace_back(rects, rects + n);
			SDL_UpdateRects(s, n, rects);
		};
		return b;
	}
};

/** A clock that moves only when told; records the waits asked for. */
struct manual_clock
{
	Uint32 now = 100000;
	std::vector<Uint32> delays;

	lg::clock get()
	{
		lg::clock c;
		c.ticks = [this] { return now; };
		c.delay = [this](Uint32 ms) { delays.push_back(ms); };
		return c;
	}
};

/** The animation clock on a hand-wound tick source: at() moves the tick and samples it. */
struct animation_ticks
{
	manual_clock time;
	lg::clock_scope scope{time.get()};

	int at(Uint32 tick)
	{
		time.now = tick;
		return new_animation_frame();
	}
};

/** Empties SDL's queue (mode sets may leave events behind). */
inline void drain_events()
{
	SDL_PumpEvents();
	SDL_Event e;
	while(SDL_PollEvent(&e) == 1) {
	}
}

inline SDL_Event user_event(int type, int code = 0)
{
	SDL_Event e{};
	e.type = static_cast<Uint8>(type);
	e.user.code = code;
	return e;
}

inline SDL_Event key_down(SDLKey key = SDLK_a)
{
	SDL_Event e{};
	e.type = SDL_KEYDOWN;
	e.key.state = SDL_PRESSED;
	e.key.keysym.sym = key;
	return e;
}

inline SDL_Event activation(bool gain, Uint8 state = SDL_APPINPUTFOCUS)
{
	SDL_Event e{};
	e.type = SDL_ACTIVEEVENT;
	e.active.gain = gain ? 1 : 0;
	e.active.state = state;
	return e;
}

inline SDL_Event button_down(int x, int y, Uint8 button = SDL_BUTTON_LEFT)
{
	SDL_Event e{};
	e.type = SDL_MOUSEBUTTONDOWN;
	e.button.button = button;
	e.button.state = SDL_PRESSED;
	e.button.x = static_cast<Uint16>(x);
	e.button.y = static_cast<Uint16>(y);
	return e;
}

inline SDL_Event resize_event(int w, int h)
{
	SDL_Event e{};
	e.type = SDL_VIDEORESIZE;
	e.resize.w = w;
	e.resize.h = h;
	return e;
}

inline void push(SDL_Event e)
{
	SDL_PushEvent(&e);
}

inline bool same_rect(const SDL_Rect& a, const SDL_Rect& b)
{
	return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

inline SDL_Rect rect(int x, int y, int w, int h)
{
	return SDL_Rect{static_cast<Sint16>(x), static_cast<Sint16>(y), static_cast<Uint16>(w), static_cast<Uint16>(h)};
}

} // namespace korvane::test
