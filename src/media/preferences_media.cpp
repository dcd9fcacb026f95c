#include "media/preferences_media.hpp"

#include "base/config.hpp"
#include "media/hotkeys.hpp"
#include "preferences/general.hpp"
#include "preferences/preferences.hpp"

#include <SDL.h>

namespace preferences {

bool turbo()
{
	// No video surface: nothing is drawn, so nothing is animated at normal speed.
	if(SDL_GetVideoSurface() == nullptr) {
		return true;
	}
	return stored_turbo();
}

void save_hotkeys()
{
	config bindings;
	hotkey::save_hotkeys(bindings);
	set_children("hotkey", bindings);
}

void load_hotkeys()
{
	hotkey::load_hotkeys(get_prefs());
}

} // namespace preferences
