#pragma once

// The dialog asking for the name of a save (a game or a replay). The least
// form: the message, a text box with the proposed name and the buttons of
// the dialog type; no list of existing saves and no overwrite question yet.

#include "widgets/dialog.hpp"

#include <functional>
#include <string>

class map_screen;

namespace dialogs {

/** Answers the dialog instead of the screen: (title, message, text label, name to edit); 0 confirms. */
using save_name_function = std::function<int(const std::string&, const std::string&, const std::string&, std::string&)>;

/** Empty unless a test or another front end installed one. */
save_name_function& save_name_hook();

/**
 * Asks for a save name, starting from @a fname, which holds the answer on
 * return. 0 when the player confirmed, else the dialog's result.
 */
int get_save_name(map_screen& disp, const std::string& message, const std::string& txt_label, std::string* fname,
	gui::dialog::dialog_type dialog_type = gui::dialog::OK_CANCEL, const std::string& title = "");

} // namespace dialogs
