#pragma once

// The file dialog's listing: the parent entry, the subdirectories and the
// files of one directory, the path of the row last moved to, and the path
// arithmetic the dialog uses to turn its text box into a path. Paths use "/"
// only; "/" (or the empty path) is the top.

#include "widgets/menu.hpp"

#include <string>
#include <vector>

namespace gui {

class file_menu : public menu
{
public:
	/** Starts in the directory of @a start_file; "/" when it names neither a readable file nor a directory. */
	file_menu(CVideo& video, const std::string& start_file);

	/** The full path of the row last moved to, ".." for the parent entry, else the current directory. */
	std::string chosen_path() const { return chosen_file_; }
	const std::string& current_directory() const { return current_dir_; }
	/** ".." or a directory. */
	bool is_directory_choice(const std::string& path) const;
	/** ".." goes up one level (not past the top); any other path becomes the current directory as given. */
	void enter_directory(const std::string& path);
	/** Creates the subdirectory @a name of the current directory; false (nothing changed) on failure. */
	bool create_subdirectory(const std::string& name);
	/** Removes the chosen file (never a directory); -1 (nothing changed) on failure. */
	int remove_chosen_file();

	/** The rows' file and directory names, in byte order. */
	const std::vector<std::string>& files() const { return files_in_current_dir_; }
	const std::vector<std::string>& directories() const { return dirs_in_current_dir_; }

	void handle_event(const SDL_Event& event) override;

	/** Joins @a dir and @a name: "" gives @a dir, ".." its parent, "/x" is appended as it is. */
	static std::string join_path(const std::string& dir, const std::string& name);
	/** Drops one final "/"; "/" becomes "". */
	static std::string without_trailing_slash(const std::string& path);
	/** The path when it is a directory, else the part before its last "/". */
	static std::string directory_of(const std::string& path);
	/** @a levels directories up from directory_of(@a path); "/" rather than empty. */
	static std::string parent_directory(const std::string& path, unsigned levels = 1);

private:
	/** Lists the current directory and rebuilds the rows. */
	void update_file_lists();
	void entry_selected(int entry);
	bool shows_parent() const;

	std::string current_dir_;
	std::string chosen_file_;
	std::vector<std::string> files_in_current_dir_;
	std::vector<std::string> dirs_in_current_dir_;
	int last_selection_ = -1;
};

} // namespace gui
