/*
 * Answers which keys and mouse buttons are held, from the innermost state_scope while one lives,
 * otherwise from SDL. CKey checks its own range and enabled flag, then asks key_held, so a scope
 * overrides it too.
 */
#include "media/key.hpp"

CKey::CKey() : key_list_(nullptr), key_count_(0), is_enabled_(true)
{
	// SDL's live array: it changes with every pump, not only at construction.
	key_list_ = SDL_GetKeyState(&key_count_);
}

bool CKey::operator[](int k) const
{
	if(key_list_ == nullptr || k < 0 || k >= key_count_) {
		return false;
	}
	return (k == SDLK_ESCAPE || is_enabled_) && input::key_held(k);
}

namespace input {

namespace {
// Innermost living scope, not owned; null sends reads to SDL.
state_scope* active = nullptr;
} // namespace

Uint8 mouse_state(int* x, int* y)
{
	if(active != nullptr) {
		return active->mouse(x, y);
	}
	return SDL_GetMouseState(x, y);
}

bool key_held(int k)
{
	if(k < 0 || k >= SDLK_LAST) {
		return false;
	}
	if(active != nullptr) {
		return active->key(k);
	}
	int count = 0;
	const Uint8* keys = SDL_GetKeyState(&count);
	return keys != nullptr && k < count && keys[k] != 0;
}

// A nested scope starts with no keys held, whatever the outer one holds.
state_scope::state_scope() : outer_(active)
{
	active = this;
}

state_scope::~state_scope()
{
	// Scopes must end in reverse order of creation, or this could reinstate one already destroyed.
	active = outer_;
}

void state_scope::set_key(int k, bool down)
{
	if(k >= 0 && k < SDLK_LAST) {
		keys_[static_cast<std::size_t>(k)] = down;
	}
}

void state_scope::release_keys()
{
	keys_.fill(false);
}

void state_scope::set_mouse(int x, int y, Uint8 buttons)
{
	x_ = x;
	y_ = y;
	buttons_ = buttons;
}

bool state_scope::key(int k) const
{
	return k >= 0 && k < SDLK_LAST && keys_[static_cast<std::size_t>(k)];
}

Uint8 state_scope::mouse(int* x, int* y) const
{
	if(x != nullptr) {
		*x = x_;
	}
	if(y != nullptr) {
		*y = y_;
	}
	return buttons_;
}

} // namespace input
