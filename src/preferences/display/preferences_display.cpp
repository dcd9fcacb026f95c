/*
 * Applies display preferences to the published display as well as storing them. The setters here
 * test the shared disp pointer and only store while it is null. The bodies for resolution, full
 * screen, turbo and colour cursors are reached through the hooks, so a display_setters_scope must
 * be alive before a display_manager is created, or those four are stored without being applied.
 */
#include "preferences/display/preferences_display.hpp"

#define GETTEXT_DOMAIN "korvane-lib"

#include "base/gettext.hpp"
#include "display/display.hpp"
#include "media/cursor.hpp"
#include "media/preferences_media.hpp"
#include "media/video.hpp"
#include "preferences/general.hpp"
#include "preferences/preferences.hpp"
#include "widgets/dialog.hpp"

#include <algorithm>

namespace preferences {

namespace {

// Not owned: the display must outlive the display_manager that published it.
display* disp = nullptr;

// The gamma slider's range; the video never takes a value outside it.
constexpr int min_gamma = 50;
constexpr int max_gamma = 200;

void show_mode_refused(display& d)
{
	gui::message_dialog(d, "",
		_("The video mode could not be changed. Your window manager must be set to 16 bits per pixel to run the "
		  "game in windowed mode. Your display must support 1024x768x16 to run the game full screen."))
		.show(300);
}

void display_resolution(const std::pair<int, int>& size)
{
	if(disp != nullptr) {
		CVideo& video = disp->video();
		// The stored preference decides, not the video's current state.
		const int flags = fullscreen() ? SDL_FULLSCREEN : 0;
		// A result of 0 means that the mode is refused. Returning before the store keeps the
		// previous size as the preference; otherwise the result is the depth handed to set_mode.
		const int bpp = video.mode_possible(size.first, size.second, 16, flags);
		if(bpp == 0) {
			show_mode_refused(*disp);
			return;
		}
		video.set_mode(size.first, size.second, bpp, flags);
		disp->redraw_everything();
	}
	store_resolution(size);
}

void reapply_colour_cursors()
{
	store_colour_cursors(get("colour_cursors") == "yes");
	cursor::set(cursor::NUM_CURSORS);
}

// Runs after "fullscreen" was stored.
void display_fullscreen(bool on)
{
	if(disp == nullptr) {
		return;
	}
	CVideo& video = disp->video();
	const std::pair<int, int> size = resolution();
	// Nothing to switch when the video is already in the wanted state, as can happen when
	// display_manager passes the stored value back in.
	if(video.is_fullscreen() == on) {
		return;
	}
	const int flags = on ? SDL_FULLSCREEN : 0;
	const int bpp = video.mode_possible(size.first, size.second, 16, flags);
	if(bpp > 0) {
		video.set_mode(size.first, size.second, bpp, flags);
		disp->redraw_everything();
	} else if(video.mode_possible(1024, 768, 16, flags) != 0) {
		set_resolution({1024, 768});
	} else {
		// "fullscreen" keeps the new value although the video stays as it was.
		show_mode_refused(*disp);
	}
	reapply_colour_cursors();
}

void display_turbo(bool on)
{
	if(disp != nullptr) {
		disp->set_turbo(on);
	}
}

void display_colour_cursors(bool)
{
	cursor::set(cursor::NUM_CURSORS);
}

} // namespace

void set_grid(bool on)
{
	store_grid(on);
	if(disp != nullptr) {
		disp->set_grid(on);
	}
}

void set_turbo_speed(double speed)
{
	store_turbo_speed(speed);
	if(disp != nullptr) {
		disp->set_turbo_speed(speed);
	}
}

void set_idle_anim(bool on)
{
	store_idle_anim(on);
	if(disp != nullptr) {
		disp->set_idle_anim(on);
	}
}

void set_idle_anim_rate(int rate)
{
	store_idle_anim_rate(rate);
	if(disp != nullptr) {
		disp->set_idle_anim_rate(rate);
	}
}

void set_gamma(int gamma)
{
	store_gamma(gamma);
	if(disp != nullptr && adjust_gamma()) {
		// The stored value stays unclamped; only the video gets the limited one. A gamma of 250
		// becomes 200 and is applied as 2.0, and 30 becomes 50 and is applied as 0.5.
		disp->video().set_gamma(static_cast<float>(std::clamp(gamma, min_gamma, max_gamma)) / 100);
	}
}

void set_adjust_gamma(bool on)
{
	// Must run before the store, since adjust_gamma() has to report the old setting here. If
	// adjustment was already off, the video's gamma is left alone.
	if(disp != nullptr && !on && adjust_gamma()) {
		disp->video().set_gamma(1.0f);
	}
	store_adjust_gamma(on);
}

display* published_display()
{
	return disp;
}

display_setters_scope::display_setters_scope()
	: hooks_(display_hooks{display_resolution, display_fullscreen, display_turbo, display_colour_cursors})
{
}

display_manager::display_manager(display* d)
{
	// Publishing comes first, because the setters below reach the screen only through this
	// pointer. Each is given its own stored value, so the preferences stay the same while the
	// display catches up.
	disp = d;
	load_hotkeys();
	set_grid(grid());
	set_turbo(turbo());
	set_turbo_speed(turbo_speed());
	set_fullscreen(fullscreen());
	set_gamma(gamma());
	set_colour_cursors(get("colour_cursors") == "yes");
}

display_manager::~display_manager()
{
	disp = nullptr;
}

} // namespace preferences
