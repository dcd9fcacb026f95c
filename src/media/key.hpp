#pragma once

// A snapshot of the keyboard as of SDL's last event pump.

#include <SDL.h>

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
