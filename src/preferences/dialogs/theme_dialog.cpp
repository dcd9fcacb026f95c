/*
 * Offers the known themes in a list dialog and stores the player's pick as the theme preference,
 * using the answer directly as an index into the vector of names.
 */
#include "preferences/dialogs/theme_dialog.hpp"

#define GETTEXT_DOMAIN "korvane-lib"

#include "base/gettext.hpp"
#include "display/display.hpp"
#include "display/theme.hpp"
#include "preferences/general.hpp"
#include "rules/video_hooks.hpp"
#include "widgets/dialog.hpp"

#include <string>
#include <vector>

namespace preferences {

bool show_theme_dialog(display& disp)
{
	std::vector<std::string> themes = theme::get_known_themes();
	if(themes.empty()) {
		gui::message_dialog(disp, "", _("No known themes. Try changing from within an existing game.")).show(300);
		return false;
	}
	const std::string message = _("Saved Theme Preference: ") + preferences::theme(video_hooks::no_video_surface());
	const int choice = gui::show_dialog(disp, surface(), "", message, gui::dialog::OK_CANCEL, &themes);
	// An answer outside the list counts as no choice, so the stored theme stays; with two themes,
	// -1 and 2 both return false.
	if(choice < 0 || static_cast<std::size_t>(choice) >= themes.size()) {
		return false;
	}
	preferences::set_theme(themes[static_cast<std::size_t>(choice)]);
	gui::message_dialog(disp, "", _("New theme will take effect on next new or loaded game.")).show(300);
	return true;
}

} // namespace preferences
