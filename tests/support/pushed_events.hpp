#pragma once

// Input for a modal loop under the dummy driver: events pushed on SDL's
// queue, which the loop's next pump hands to its widgets.

#include <SDL.h>

namespace korvane::test {

/** A key pressed (@a down) or released, with its modifiers and character. */
inline void push_key(SDLKey sym, SDLMod mod, Uint16 unicode, bool down)
{
	SDL_Event e{};
	e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
	e.key.type = e.type;
	e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
	e.key.keysym.sym = sym;
	e.key.keysym.mod = mod;
	e.key.keysym.unicode = unicode;
	SDL_PushEvent(&e);
}

/** The mouse moved to (x, y), then its left button pressed and released there. */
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
