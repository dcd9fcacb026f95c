#define GETTEXT_DOMAIN "korvane-editor"

// The editor's files: how a file's text becomes the map text of an instance,
// and the question before quitting.
//
// Not built yet: saving (store_map and the file-name check), loading,
// reverting and the new-map command; the map files work adds them here.

#include "base/filesystem.hpp"
#include "base/gettext.hpp"
#include "editor/editor_display.hpp"
#include "editor/map_editor.hpp"
#include "editor/map_manip.hpp"
#include "widgets/dialog.hpp"

#include <iostream>

namespace map_editor {

bool read_map_or_scenario_file(std::string& text, std::string& file_name, bool& from_scenario,
	const config& game_config)
{
	if(is_valid_map_text(text, game_config)) {
		from_scenario = false;
		return true;
	}
	static const std::string key = "map_data=";
	const std::size_t at = text.find(key);
	if(at == std::string::npos) {
		return false;
	}
	// The character after '=' (normally the opening quote) is skipped unexamined.
	const std::size_t begin = at + key.size() + 1;
	if(begin > text.size()) {
		return false;
	}
	const std::size_t end = text.find('"', begin);
	if(end == std::string::npos) {
		return false;
	}
	const std::string value = text.substr(begin, end - begin);
	if(value.size() < 2 || value.front() != '{' || value.back() != '}') {
		text = value;
		from_scenario = true;
		return true;
	}

	const std::string reference = value.substr(1, value.size() - 2);
	std::string name;
	if(!reference.empty() && (reference[0] == '~' || reference[0] == '@')) {
		name = get_user_data_dir() + "/data/" + reference.substr(1);
		std::cout << "got relative name '" << reference << "' -> '" << name << "'\n";
		if(reference[0] == '@' && !file_exists(name) && !is_directory(name)) {
			name = "data/" + reference.substr(1);
		}
	} else if(reference.size() > 1 && reference.compare(0, 2, "./") == 0) {
		name = directory_name(file_name) + reference.substr(2);
	} else {
		name = "data/" + reference;
	}
	text = read_file(name);
	file_name = name;
	from_scenario = false;
	return true;
}

bool map_editor::ask_before_quit()
{
	if(num_operations_since_save == 0) {
		return true;
	}
	// Saving first comes with the map files work: until then only the question whether to quit.
	gui::dialog d(gui_, "", _("Quit Editor"), gui::dialog::YES_NO);
	return d.show() == 0;
}

} // namespace map_editor
