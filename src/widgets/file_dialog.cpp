#define GETTEXT_DOMAIN "korvane-lib"

#include "widgets/file_dialog.hpp"

#include "base/gettext.hpp"
#include "media/font.hpp"
#include "media/map_screen.hpp"
#include "media/video.hpp"
#include "widgets/file_menu.hpp"

#include <algorithm>

namespace dialogs {

namespace {

constexpr int delete_file_result = -4;
constexpr int new_folder_result = -5;
constexpr int dirname_font_size = 14;
constexpr int dirname_max_width = 390;

/** Drops the first UTF-8 character of @a text, with all of its bytes. */
void drop_first_character(std::string& text)
{
	std::size_t end = 1;
	while(end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
		++end;
	}
	text.erase(0, end);
}

} // namespace

file_dialog::file_dialog(map_screen& disp, const std::string& file_path, const std::string& title)
	: gui::dialog(disp, title, file_path, gui::dialog::OK_CANCEL, gui::dialog_frame::default_style)
	, file_list_(new gui::file_menu(disp.video(), file_path))
{
	CVideo& screen = disp.video();
	const unsigned list_height = static_cast<unsigned>(screen.height() / 2);
	file_list_->set_size(std::min<unsigned>(static_cast<unsigned>(screen.width() / 4), file_list_->width()),
		list_height);
	file_list_->set_max_height(static_cast<int>(list_height));
	set_menu(file_list_);
	message_label().set_text(format_dirname(file_list_->current_directory()));
	set_textbox(_("File: "), format_filename(file_path), 100, 350);
	add_button(new gui::dialog_button(screen, _("Delete File"), gui::button::PRESS, delete_file_result), BUTTON_EXTRA);
	add_button(new gui::dialog_button(screen, _("New Folder"), gui::button::PRESS, new_folder_result),
		BUTTON_EXTRA_LEFT);
	// What OK returns before anything is touched: the given file, or the directory, which OK enters.
	chosen_path_ = file_list_->chosen_path();
	last_name_text_ = textbox_text();
}

gui::dialog::dimension_measurements file_dialog::layout(int xloc, int yloc)
{
	dimension_measurements dim = dialog::layout(xloc, yloc);
	const gui::dialog_textbox* box = get_textbox();
	const gui::label* box_label = box->get_label();
	const int label_height = box_label == nullptr ? 0 : static_cast<int>(box_label->height());

	const int shift = dim.menu_y - std::min<int>(dim.textbox.y, dim.label_y);
	const int list_height = dim.menu_height >= 0 ? dim.menu_height : static_cast<int>(file_list_->height());
	int list_bottom = dim.menu_y + list_height;
	dim.menu_y -= shift;
	for(auto& entry : dim.buttons) {
		list_bottom = std::max(list_bottom, entry.second.second + static_cast<int>(entry.first->height()));
		entry.second.second -= shift;
	}
	const int box_bottom = std::max(dim.textbox.y + dim.textbox.h, dim.label_y + label_height);
	const int down = list_bottom - box_bottom;
	dim.textbox.y = static_cast<Sint16>(dim.textbox.y + down);
	dim.label_y += down;

	set_layout(dim);
	return dim;
}

std::string file_dialog::format_filename(const std::string& path) const
{
	if(file_list_->is_directory_choice(path)) {
		return std::string();
	}
	const std::size_t slash = path.rfind('/');
	return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string file_dialog::format_dirname(const std::string& dir) const
{
	std::string name = gui::file_menu::without_trailing_slash(dir);
	if(font::line_width(name, dirname_font_size) <= dirname_max_width) {
		return name;
	}
	std::string prefix;
	const std::size_t first = name.find_first_of("/\\", 1);
	if(first != std::string::npos) {
		prefix = name.substr(0, first) + "/...";
		name.erase(0, first);
	}
	const int ellipsis_width = font::line_width("...", dirname_font_size);
	const int prefix_width = font::line_width(prefix, dirname_font_size);
	// Whole leading directories go first; a last element too long on its own loses characters.
	while(!name.empty()
		  && ellipsis_width + prefix_width + font::line_width(name, dirname_font_size) > dirname_max_width) {
		const std::size_t next = name.find_first_of("/\\", 1);
		if(next != std::string::npos) {
			name.erase(0, next);
		} else {
			drop_first_character(name);
		}
	}
	return prefix + name;
}

std::string file_dialog::get_path(const std::string& name) const
{
	return gui::file_menu::join_path(file_list_->current_directory(), name);
}

void file_dialog::delete_chosen(gui::dialog_process_info& info)
{
	// Only a file the dialog shows as chosen goes: never a directory entry (after a delete the
	// choice is the directory being viewed), nor a listed file while another name is typed.
	const std::string listed = file_list_->chosen_path();
	if(chosen_path_.empty() || chosen_path_ != listed || file_list_->is_directory_choice(listed)) {
		return;
	}
	if(file_list_->remove_chosen_file() == -1) {
		gui::message_dialog failed(get_display(), "", _("Deletion of the file failed."));
		failed.show();
		info.clear_buttons = true;
	} else {
		info.first_time = true;
	}
}

void file_dialog::new_folder(gui::dialog_process_info& info)
{
	std::string name;
	const int res = gui::show_dialog(get_display(), surface(), _("New Folder"), "", gui::dialog::OK_CANCEL, nullptr,
		nullptr, _("Name: "), &name, 256);
	if(res == 0 && !name.empty()) {
		if(!file_list_->create_subdirectory(name)) {
			gui::message_dialog failed(get_display(), "", _("Creation of the directory failed."));
			failed.show();
		} else {
			info.first_time = true;
		}
	}
	info.clear_buttons = true;
}

void file_dialog::action(gui::dialog_process_info& info)
{
	if(result() == -1) {
		return;
	}
	if(result() == delete_file_result) {
		delete_chosen(info);
		set_result(-2);
	} else if(result() == new_folder_result) {
		new_folder(info);
		set_result(-2);
	}

	gui::dialog_textbox& box = *get_textbox();
	const int selection = file_list_->selection();
	// The list's own choice is read only when the row moves: it also changes on unrelated
	// events (the first one after a listing picks the top row), which must not undo a typed name.
	if(selection == last_list_selection_ && !info.first_time && !info.double_clicked) {
		const std::string text = box.text();
		if(text != last_name_text_) {
			chosen_path_ = get_path(text);
			last_name_text_ = text;
		}
	} else {
		chosen_path_ = file_list_->chosen_path();
		box.set_text(format_filename(chosen_path_));
		// The box now shows the choice: only what is typed from here on replaces it.
		last_name_text_ = box.text();
		last_list_selection_ = info.double_clicked ? -1 : selection;
	}

	if(result() >= 0) {
		if(file_list_->is_directory_choice(chosen_path_)) {
			file_list_->enter_directory(chosen_path_);
			message_label().set_text(format_dirname(file_list_->current_directory()));
			chosen_path_ = file_list_->chosen_path();
			box.set_text(format_filename(chosen_path_));
			last_name_text_ = box.text();
			// The directory entered stays chosen until a row is moved to.
			last_list_selection_ = file_list_->selection();
			set_result(-2);
		} else {
			set_result(0);
		}
	}
}

int show_file_chooser_dialog(map_screen& disp, std::string& file_path, const std::string& title, int x, int y)
{
	file_dialog d(disp, file_path, title);
	const int res = d.show_at(x, y);
	if(res >= 0) {
		file_path = d.get_choice();
	}
	return res;
}

} // namespace dialogs
