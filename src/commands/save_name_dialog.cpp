/*
 * Runs a loop that shows the name dialog, checks the name and starts over until the name is
 * acceptable or the answer is not 0. A hook, when set, answers in place of all this. A count of
 * refusals, kept between calls, decides when the quit question offers to be silenced.
 */
#include "commands/save_name_dialog.hpp"

#define GETTEXT_DOMAIN "korvane"

#include "base/config.hpp"
#include "base/filesystem.hpp"
#include "base/gettext.hpp"
#include "media/map_screen.hpp"
#include "sides/savegame.hpp"

#include <algorithm>
#include <istream>

namespace dialogs {

save_name_function& save_name_hook()
{
	static save_name_function hook;
	return hook;
}

bool is_bad_save_name_char(char c)
{
	return c == ':' || c == '/' || c == '\\';
}

namespace {

// Consecutive "No" answers to the quit question; -1: never ask again this run.
int refusals = 0;

} // namespace

void reset_save_name_refusals()
{
	refusals = 0;
}

int get_save_name(map_screen& disp, const std::string& message, const std::string& txt_label, std::string* fname,
	gui::dialog::dialog_type dialog_type, const std::string& title, bool has_exit_button, bool ask_for_filename)
{
	const std::string caption = title.empty() ? std::string(_("Save Game")) : title;
	if(save_name_hook()) {
		return save_name_hook()(caption, message, txt_label, *fname);
	}
	// Without a dialog this 0 stands, so a proposed name that is good and free counts as
	// confirmed.
	int res = 0;
	bool show = ask_for_filename;
	bool ignore_all = false;
	for(;;) {
		if(show) {
			gui::dialog d(disp, caption, message, dialog_type);
			d.set_textbox(txt_label, *fname);
			if(has_exit_button) {
				d.add_button(new gui::standard_dialog_button(disp.video(), _("Quit Game"), 2, true),
					gui::dialog::BUTTON_STANDARD);
				if(refusals < 0) {
					// Silenced: answered No without asking.
					res = 1;
					show = false;
				} else {
					// Six No answers in a row raise refusals to 6, so the seventh dialog has the
					// option; while it is offered the count stands still.
					const bool offer_ignore = refusals > 5;
					if(offer_ignore) {
						d.add_option(_("Ignore All"), false);
					}
					res = d.show();
					if(offer_ignore) {
						ignore_all = d.option_checked();
					} else {
						refusals = res == 1 ? refusals + 1 : 0;
					}
				}
			} else {
				res = d.show();
			}
			if(show) {
				*fname = d.textbox_text();
			}
		}
		// Every later pass asks, even when the first skipped the dialog, so a rejected name can be
		// edited.
		show = true;
		if(std::any_of(fname->begin(), fname->end(), is_bad_save_name_char)) {
			gui::message_dialog(disp, _("Error"),
				_("Save names may not contain colons, slashes, or backslashes. Please choose a different name."))
				.show();
			if(res != 0) {
				break;
			}
			continue;
		}
		if(is_gzip_file(*fname)) {
			gui::message_dialog(disp, _("Error"),
				_("Save names should not end on '.gz'. Please choose a different name."))
				.show();
			if(res != 0) {
				break;
			}
			continue;
		}
		if(res != 0) {
			break;
		}
		// Reached only with an answer of 0; declining to overwrite reopens the dialog with the
		// same name.
		if(save_game_exists(*fname)) {
			const std::string question =
				std::string(_("Save already exists. Do you want to overwrite it?")) + "\n" + _("Name: ") + *fname;
			if(gui::dialog(disp, _("Overwrite?"), question, gui::dialog::YES_NO).show() != 0) {
				continue;
			}
		}
		break;
	}
	// Set after the loop, so a dialog reopened within this call is still shown.
	if(ignore_all) {
		refusals = -1;
	}
	return res;
}

} // namespace dialogs
