#pragma once

// A snapshot of the keyboard as of SDL's last event pump, and the one seam
// through which the keyboard and the mouse state are read: pushed events move
// neither, so tests set them here instead.

#include <SDL.h>

#include <array>

/** Which keys are down. Disabled, it still reports Escape. */
class CKey
{
public:
	CKey();
	/** Whether @a k is pressed; codes outside SDL's key range are never pressed. */
	bool operator[](int k) const;
	void set_enabled(bool enable) { is_enabled_ = enable; }

private:
	const Uint8* key_list_;
	int key_count_;
	bool is_enabled_;
};

namespace input {

/** The mouse buttons held (SDL's button mask) and, when asked, the pointer position. */
Uint8 mouse_state(int* x = nullptr, int* y = nullptr);
/** Whether key @a k is held, as CKey reads it (ignoring its enabled flag). */
bool key_held(int k);

/** While it lives, the keys and mouse it is given replace SDL's state. Scopes nest. */
class state_scope
{
public:
	state_scope();
	~state_scope();
	state_scope(const state_scope&) = delete;
	state_scope& operator=(const state_scope&) = delete;

	void set_key(int k, bool down = true);
	void release_keys();
	void set_mouse(int x, int y, Uint8 buttons = 0);
	void set_buttons(Uint8 buttons) { buttons_ = buttons; }

	bool key(int k) const;
	Uint8 mouse(int* x, int* y) const;

private:
	std::array<bool, SDLK_LAST> keys_{};
	int x_ = 0, y_ = 0;
	Uint8 buttons_ = 0;
	state_scope* outer_;
};

} // namespace input
