/*
 * Ties a menu's rows to one directory on disk and turns the row moved to into a path.
 * update_file_lists reads the directory into two name vectors and builds the rows from them; when
 * handle_event sees the selection move, entry_selected maps the row number back through the same
 * vectors. Entering, creating and deleting relist, and leave the current directory as the choice
 * until an event reads a row.
 */
#include "widgets/file_menu.hpp"

#include "base/filesystem.hpp"
#include "media/font.hpp"

#include <istream>

#include <unistd.h>

namespace gui {

namespace {

const std::string parent_entry = "..";
const std::string folder_image = "misc/folder-icon.png";
const std::vector<std::string> no_items;

bool is_top(const std::string& path)
{
	return path.empty() || path == "/";
}

/** Drops the last UTF-8 character, with all of its bytes. */
void drop_last_character(std::string& text)
{
	std::size_t end = text.size();
	// Each call on non-empty text removes at least one byte, so the trimming loop in
	// update_file_lists ends; empty text stays empty.
	while(end > 0) {
		--end;
		// Continuation bytes are 10xxxxxx; stop on the byte that starts the character.
		if((static_cast<unsigned char>(text[end]) & 0xC0) != 0x80) {
			break;
		}
	}
	text.erase(end);
}

} // namespace

file_menu::file_menu(CVideo& video, const std::string& start_file)
	: menu(video, no_items, false, -1, -1, nullptr, menu::default_style)
	, current_dir_(directory_of(start_file))
	, chosen_file_(start_file)
{
	// A bare file name has no "/", so directory_of returns the name itself; that is not a
	// directory and the listing starts at "/".
	if((!file_exists(start_file) && !is_directory(start_file)) || !is_directory(current_dir_)) {
		current_dir_ = "/";
		chosen_file_ = "/";
	}
	update_file_lists();
}

bool file_menu::is_directory_choice(const std::string& path) const
{
	return path == parent_entry || is_directory(path);
}

void file_menu::enter_directory(const std::string& path)
{
	if(path == parent_entry) {
		if(is_top(current_dir_)) {
			return;
		}
		current_dir_ = parent_directory(current_dir_);
	} else {
		current_dir_ = path;
	}
	chosen_file_ = current_dir_;
	// Row numbers stand for other entries after a relist. With -1 stored, the next handle_event
	// reads the selected row again even if its number is the same as before.
	last_selection_ = -1;
	update_file_lists();
}

bool file_menu::create_subdirectory(const std::string& name)
{
	if(!make_directory(join_path(current_dir_, name))) {
		return false;
	}
	last_selection_ = -1;
	update_file_lists();
	chosen_file_ = current_dir_;
	return true;
}

int file_menu::remove_chosen_file()
{
	// unlink, not remove: an empty directory must not go with it.
	const int res = ::unlink(chosen_file_.c_str());
	if(res != -1) {
		last_selection_ = -1;
		update_file_lists();
		chosen_file_ = current_dir_;
	}
	return res;
}

void file_menu::handle_event(const SDL_Event& event)
{
	menu::handle_event(event);
	if(selection() != last_selection_) {
		entry_selected(selection());
		last_selection_ = selection();
	}
}

bool file_menu::shows_parent() const
{
	return !is_top(current_dir_);
}

void file_menu::entry_selected(int entry)
{
	// With the parent entry shown, names start at row 1: given 2 directories, row 3 becomes index
	// 2, the first file. A row past the last file leaves the choice as it was.
	const int index = shows_parent() ? entry - 1 : entry;
	const int dirs = static_cast<int>(dirs_in_current_dir_.size());
	const int files = static_cast<int>(files_in_current_dir_.size());
	if(index < 0) {
		chosen_file_ = parent_entry;
	} else if(index < dirs) {
		chosen_file_ = join_path(current_dir_, dirs_in_current_dir_[index]);
	} else if(index - dirs < files) {
		chosen_file_ = join_path(current_dir_, files_in_current_dir_[index - dirs]);
	}
}

void file_menu::update_file_lists()
{
	files_in_current_dir_.clear();
	dirs_in_current_dir_.clear();
	// Hidden names are left out and both lists come back in byte order.
	get_files_in_dir(current_dir_, &files_in_current_dir_, &dirs_in_current_dir_, bare_names, keep_all_dirs,
		sorted_only);

	// entry_selected relies on this order: parent entry, directories, files.
	std::vector<std::string> rows;
	if(shows_parent()) {
		rows.push_back(parent_entry);
	}
	for(const std::string& dir : dirs_in_current_dir_) {
		rows.push_back("&" + folder_image + "=" + dir);
	}
	for(const std::string& file : files_in_current_dir_) {
		rows.push_back("=" + file);
	}

	const int room = static_cast<int>(width()) - 55;
	if(room >= 0) {
		// Only the row text is shortened. The name vectors keep the full names, so chosen paths
		// stay whole.
		for(std::string& row : rows) {
			while(!row.empty() && font::line_width(row, 14) > room) {
				drop_last_character(row);
			}
		}
	}
	set_items(rows, true, false);
}

std::string file_menu::without_trailing_slash(const std::string& path)
{
	if(!path.empty() && path.back() == '/') {
		return path.substr(0, path.size() - 1);
	}
	return path;
}

std::string file_menu::directory_of(const std::string& path)
{
	if(is_directory(path)) {
		return path;
	}
	const std::size_t slash = path.rfind('/');
	if(slash == std::string::npos) {
		return path;
	}
	return path.substr(0, slash);
}

std::string file_menu::parent_directory(const std::string& path, unsigned levels)
{
	std::string dir = directory_of(path);
	for(unsigned i = 0; i < levels; ++i) {
		if(is_top(dir)) {
			break;
		}
		dir = without_trailing_slash(dir);
		const std::size_t slash = dir.rfind('/');
		if(slash == std::string::npos) {
			break;
		}
		// "/a/b" becomes "/a"; "/a" becomes empty, which ends the climb and is returned as "/".
		dir.erase(slash);
	}
	return dir.empty() ? "/" : dir;
}

std::string file_menu::join_path(const std::string& dir, const std::string& name)
{
	const std::string base = without_trailing_slash(dir);
	if(name.empty()) {
		return base;
	}
	// For "/" the base is empty, and parent_directory turns that back into "/", so ".." cannot
	// climb past the top.
	if(name == parent_entry) {
		return parent_directory(base);
	}
	if(name[0] == '/') {
		return base + name;
	}
	// The base has lost its final "/", so "/" and "a" give "/a", not "//a".
	return base + "/" + name;
}

} // namespace gui
