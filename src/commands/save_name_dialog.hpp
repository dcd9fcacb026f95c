#pragma once

// The dialog asking for the name of a save (a game or a replay): it refuses
// names a save file cannot carry, asks before overwriting a save, and can
// offer a "Quit Game" button whose question the player may silence for the
// rest of the run.

#include "widgets/dialog.hpp"

#include <functional>
#include <string>

class map_screen;

namespace dialogs {

/** Answers the dialog instead of the screen: (title, message, text label, name to edit); 0 confirms. */
using save_name_function = std::function<int(const std::string&, const std::string&, const std::string&, std::string&)>;

/** Empty unless a test or another front end installed one. */
save_name_function& save_name_hook();

/** The characters a save name may not hold: ':', '/' and '\\'. */
bool is_bad_save_name_char(char c);

/**
 * Asks for a save name, starting from @a fname, which holds the answer on
 * return: 0 when the player confirmed, 1 for the second button, 2 for "Quit
 * Game" (@a has_exit_button), -1 for Escape. Without @a ask_for_filename the
 * dialog opens only when the proposed name is bad or already taken. An empty
 * @a title is "Save Game".
 */
int get_save_name(map_screen& disp, const std::string& message, const std::string& txt_label, std::string* fname,
	gui::dialog::dialog_type dialog_type = gui::dialog::OK_CANCEL, const std::string& title = "",
	bool has_exit_button = false, bool ask_for_filename = true);

/** Forgets the "Ignore All" of the quit question (a new run, a test). */
void reset_save_name_refusals();

} // namespace dialogs
