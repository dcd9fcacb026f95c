#include "preferences/dialogs/preferences_dialog.hpp"

namespace preferences {

void show_preferences_dialog(map_screen& /*disp*/, const config& /*game_cfg*/)
{
	// Least form: the window and its sections come with the preferences dialogs.
}

} // namespace preferences
