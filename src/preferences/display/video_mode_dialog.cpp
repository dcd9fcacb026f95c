/*
 * Gathers the full-screen sizes the video reports, filters and sorts them, and hands the player's
 * pick to set_resolution. The lines shown and the sizes vector share their indexes, so any
 * reordering must come before the lines are built. The current size is added whatever the video
 * reports, and picking it changes nothing.
 */
#include "preferences/display/preferences_display.hpp"

#define GETTEXT_DOMAIN "korvane-lib"

#include "base/gettext.hpp"
#include "display/display.hpp"
#include "media/events.hpp"
#include "media/video.hpp"
#include "widgets/dialog.hpp"

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

namespace preferences {

bool show_video_mode_dialog(display& disp)
{
	const resize_lock prevent_resizing;
	const events::event_context dialog_events;

	CVideo& video = disp.video();
	const surface screen = video.get_surface();
	if(screen.null()) {
		return false;
	}
	// A copy, so that setting the depth below leaves the screen's own format alone.
	SDL_PixelFormat format = *screen->format;
	// The depth asked for at start-up; the screen's own when none was.
	if(video.get_bpp() > 0) {
		format.BitsPerPixel = static_cast<Uint8>(video.get_bpp());
	}

	const SDL_Rect* const* const modes = video.list_modes(&format, SDL_FULLSCREEN);
	std::vector<std::pair<int, int>> sizes;
	// SDL answers -1 instead of a list when any size will do, so a fixed choice is offered. That
	// value must be ruled out before modes[0] is read.
	if(modes == reinterpret_cast<SDL_Rect**>(-1)) {
		std::cerr << "Can support any video mode\n";
		sizes = {{800, 600}, {1024, 768}, {1280, 960}, {1280, 1024}};
	} else if(modes == nullptr || modes[0] == nullptr) {
		std::cerr << "No modes supported\n";
		gui::message_dialog(disp, "", _("There are no alternative video modes available")).show(300);
		return false;
	} else {
		for(int i = 0; modes[i] != nullptr; ++i) {
			sizes.emplace_back(modes[i]->w, modes[i]->h);
		}
	}

	// Drops a mode when either side is too small: 1024x576 goes because 576 is below 600. The
	// current size is added afterwards and so escapes this filter.
	sizes.erase(std::remove_if(sizes.begin(), sizes.end(),
					[](const std::pair<int, int>& s) { return s.first < 800 || s.second < 600; }),
		sizes.end());
	const std::pair<int, int> current(screen->w, screen->h);
	sizes.push_back(current);
	// Orders by pixel count: 800x600 has 480000 and comes before 1024x768 with 786432.
	std::stable_sort(sizes.begin(), sizes.end(), [](const std::pair<int, int>& a, const std::pair<int, int>& b) {
		return static_cast<long>(a.first) * a.second < static_cast<long>(b.first) * b.second;
	});
	sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());

	std::vector<std::string> lines;
	for(const std::pair<int, int>& s : sizes) {
		lines.push_back((s == current ? "*" : "") + std::to_string(s.first) + "x" + std::to_string(s.second));
	}

	const int choice = gui::show_dialog(disp, surface(), "", _("Choose Resolution"), gui::dialog::OK_CANCEL, &lines);
	if(choice < 0 || static_cast<std::size_t>(choice) >= sizes.size() || sizes[choice] == current) {
		return false;
	}
	set_resolution(sizes[choice]);
	return true;
}

} // namespace preferences
