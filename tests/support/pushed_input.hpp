#pragma once

// Input pushed onto SDL's event queue for a modal loop's next pump: clicks at
// the positions widgets report and key presses. Held keys and buttons go
// through the input seam (input::state_scope) instead, which pushed events do not move.

#include <SDL.h>

namespace korvane::test {

/** The pointer moves to (x, y), where the left button (or @a button) goes down and up. */
inline void push_click(int x, int y, Uint8 button = SDL_BUTTON_LEFT)
{
	SDL_Event e[3]{};
	e[0].type = SDL_MOUSEMOTION;
	e[0].motion.x = static_cast<Uint16>(x);
	e[0].motion.y = static_cast<Uint16>(y);
	for(int i : {1, 2}) {
		e[i].type = i == 1 ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
		e[i].button.type = e[i].type;
		e[i].button.button = button;
		e[i].button.state = i == 1 ? SDL_PRESSED : SDL_RELEASED;
		e[i].button.x = static_cast<Uint16>(x);
		e[i].button.y = static_cast<Uint16>(y);
	}
	for(SDL_Event& one : e) {
		SDL_PushEvent(&one);
	}
}

/** A click in the middle of @a r. */
inline void push_click(const SDL_Rect& r)
{
	push_click(r.x + r.w / 2, r.y + r.h / 2);
}

/** A key going down (or up) with its modifiers and typed character. */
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

} // namespace korvane::test
