#pragma once

// Input pushed on SDL's event queue, as the window system would deliver it:
// the next pump hands it to the widgets.

#include <SDL.h>

namespace korvane::test {

/** A left click at (x, y): the pointer moves there, the button goes down and up. */
inline void push_click(int x, int y)
{
	SDL_Event e[3]{};
	e[0].type = SDL_MOUSEMOTION;
	e[0].motion.x = static_cast<Uint16>(x);
	e[0].motion.y = static_cast<Uint16>(y);
	for(int i : {1, 2}) {
		e[i].type = i == 1 ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
		e[i].button.type = e[i].type;
		e[i].button.button = SDL_BUTTON_LEFT;
		e[i].button.state = i == 1 ? SDL_PRESSED : SDL_RELEASED;
		e[i].button.x = static_cast<Uint16>(x);
		e[i].button.y = static_cast<Uint16>(y);
	}
	for(SDL_Event& one : e) {
		SDL_PushEvent(&one);
	}
}

} // namespace korvane::test
