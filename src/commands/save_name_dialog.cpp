#include "commands/save_name_dialog.hpp"

#include "media/map_screen.hpp"

namespace dialogs {

save_name_function& save_name_hook()
{
	static save_name_function hook;
	return hook;
}

int get_save_name(map_screen& disp, const std::string& message, const std::string& txt_label, std::string* fname,
	gui::dialog::dialog_type dialog_type, const std::string& title)
{
	if(save_name_hook()) {
		return save_name_hook()(title, message, txt_label, *fname);
	}
	gui::dialog d(disp, title, message, dialog_type);
	d.set_textbox(txt_label, *fname);
	const int res = d.show();
	*fname = d.textbox_text();
	return res;
}

} // namespace dialogs
