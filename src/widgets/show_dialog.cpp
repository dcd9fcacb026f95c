// Assembles a dialog from optional parts, shows it and copies what the user entered back to the
// caller. A null pointer for a part leaves that part out. The check items and the text string work
// in both directions: they fill the dialog before show_at and are overwritten after it, whatever
// result it returns.
#define GETTEXT_DOMAIN "korvane-lib"

#include "base/gettext.hpp"
#include "base/log.hpp"
#include "widgets/dialog.hpp"

#include "media/map_screen.hpp"

namespace gui {

int show_dialog(map_screen& screen, const surface& image, const std::string& caption, const std::string& message,
	int type, const std::vector<std::string>* menu_items, const std::vector<preview_pane*>* preview_panes,
	const std::string& text_widget_label, std::string* text_widget_text, int text_widget_max_chars,
	std::vector<check_item>* options, int xloc, int yloc, const dialog_frame::style* dialog_style,
	std::vector<dialog::dialog_button_info>* action_buttons, const menu::sorter* sorter, menu::style* menu_style)
{
	// With a picture the caption stands beside it instead of in the title.
	const std::string& title = image.null() ? caption : std::string();
	const dialog_frame::style& style = dialog_style != nullptr ? *dialog_style : dialog_frame::default_style;
	dialog d(screen, title, message, type, style);

	if(!image.null()) {
		d.set_image(image, caption);
	}
	if(menu_items != nullptr) {
		d.set_menu(new menu(screen.video(), *menu_items, type == dialog::MESSAGE, -1, -1, sorter, menu_style, false));
	}
	if(preview_panes != nullptr) {
		for(preview_pane* pane : *preview_panes) {
			d.add_pane(pane);
		}
	}
	// The pointer decides, not the text: an empty string still gets a text box, ready to receive
	// what is typed.
	if(text_widget_text != nullptr) {
		d.set_textbox(text_widget_label, *text_widget_text, text_widget_max_chars);
	}
	if(options != nullptr) {
		for(const check_item& option : *options) {
			d.add_option(option.label, option.checked);
		}
	}
	if(action_buttons != nullptr) {
		for(const dialog::dialog_button_info& info : *action_buttons) {
			d.add_button(info);
		}
	}

	const int result = d.show_at(xloc, yloc);

	// Read back by index: the options were added in the vector's order, so entry i here belongs to
	// option i as long as the vector keeps its order and size while the dialog is shown.
	if(options != nullptr) {
		for(unsigned i = 0; i < options->size(); ++i) {
			(*options)[i].checked = d.option_checked(i);
		}
	}
	if(text_widget_text != nullptr) {
		*text_widget_text = d.textbox_text();
	}
	return result;
}

void show_error_box(map_screen& screen, const std::string& message)
{
	// Logged first: a locked or missing screen still leaves the message in the log.
	ERR_LOG(lg::log_domain_general) << message << "\n";
	dialog d(screen, _("Error"), message, dialog::OK_ONLY, dialog_frame::default_style);
	d.show();
}

} // namespace gui
