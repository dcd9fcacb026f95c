#pragma once

// The modal file chooser: a listing of one directory with the directory
// above it, a "File: " box under it for typing or showing a name, and OK,
// Cancel, "Delete File" and "New Folder". Directories are entered in place;
// the dialog ends only when a file (not a directory) is chosen, or when it is
// cancelled. Main thread only.

#include "widgets/dialog.hpp"

#include <string>

class map_screen;

namespace gui {
class file_menu;
}

namespace dialogs {

class file_dialog : public gui::dialog
{
public:
	/** Lists the directory of @a file_path (the path itself when it is one) and shows its file part in the name box. */
	file_dialog(map_screen& disp, const std::string& file_path, const std::string& title);

	/** The builder's layout with the name box moved under the list. */
	dimension_measurements layout(int xloc = -1, int yloc = -1) override;

	/** The path OK would return: the entry chosen in the list, or the typed name in the current directory. */
	const std::string& get_choice() const { return chosen_path_; }

	/** Empty for the parent entry or a directory; else the part after the last '/'. */
	std::string format_filename(const std::string& path) const;
	/** The directory line: the path, or its first element, "/..." and the last elements that fit 390 pixels. */
	std::string format_dirname(const std::string& dir) const;
	/** @a name in the directory listed. */
	std::string get_path(const std::string& name) const;

	gui::file_menu& file_list() const { return *file_list_; }

protected:
	void action(gui::dialog_process_info& info) override;

private:
	void delete_chosen(gui::dialog_process_info& info);
	void new_folder(gui::dialog_process_info& info);

	/** Owned by the dialog, as its menu. */
	gui::file_menu* file_list_;
	int last_list_selection_ = 0;
	std::string last_name_text_;
	std::string chosen_path_;
};

/**
 * Runs a file dialog at (@a x, @a y) (negative values centre it). When it
 * ends with a choice (0 or more) @a file_path becomes the chosen path, else
 * it is left as it was. The dialog's result.
 */
int show_file_chooser_dialog(map_screen& disp, std::string& file_path, const std::string& title, int x = -1,
	int y = -1);

} // namespace dialogs
