#define GETTEXT_DOMAIN "korvane-editor"

// The editor's files: how a file's text becomes the map text of an instance,
// saving (into the map file or a scenario's "map_data"), the five file
// commands and the question before quitting.

#include "base/filesystem.hpp"
#include "base/gettext.hpp"
#include "editor/editor_dialogs.hpp"
#include "editor/editor_display.hpp"
#include "editor/editor_palettes.hpp"
#include "editor/editor_undo.hpp"
#include "editor/map_editor.hpp"
#include "editor/map_manip.hpp"
#include "map/map.hpp"
#include "media/font.hpp"
#include "serialization/interpolate.hpp"
#include "widgets/dialog.hpp"

#include <iostream>

namespace map_editor {

namespace {

const std::string map_key = "map_data=";

/** Where the map value of a scenario text begins and ends (see read_map_or_scenario_file); false when it has none. */
bool find_map_value(const std::string& text, std::size_t& begin, std::size_t& end)
{
	const std::size_t at = text.find(map_key);
	if(at == std::string::npos) {
		return false;
	}
	// The character after '=' (normally the opening quote) is skipped unexamined.
	begin = at + map_key.size() + 1;
	if(begin > text.size()) {
		return false;
	}
	end = text.find('"', begin);
	return end != std::string::npos;
}

/** Whether a path steps up a folder anywhere: such a reference could reach any file. */
bool climbs_out(const std::string& path)
{
	std::size_t start = 0;
	for(;;) {
		const std::size_t sep = path.find_first_of("/\\", start);
		if(path.compare(start, sep == std::string::npos ? std::string::npos : sep - start, "..") == 0) {
			return true;
		}
		if(sep == std::string::npos) {
			return false;
		}
		start = sep + 1;
	}
}

/** The folder new maps are saved to and chosen from, made when missing. */
std::string default_maps_dir()
{
	return get_dir(get_dir(get_user_data_dir() + "/editor") + "/maps");
}

} // namespace

bool read_map_or_scenario_file(std::string& text, std::string& file_name, bool& from_scenario,
	const config& game_config)
{
	if(is_valid_map_text(text, game_config)) {
		from_scenario = false;
		return true;
	}
	std::size_t begin = 0, end = 0;
	if(!find_map_value(text, begin, end)) {
		return false;
	}
	const std::string value = text.substr(begin, end - begin);
	if(value.size() < 2 || value.front() != '{' || value.back() != '}') {
		text = value;
		from_scenario = true;
		return true;
	}

	const std::string reference = value.substr(1, value.size() - 2);
	if(climbs_out(reference)) {
		return false;
	}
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
	// A referenced file that holds no map would end the editor when the map is built from it.
	std::string referenced = read_file(name);
	if(!is_valid_map_text(referenced, game_config)) {
		return false;
	}
	text = std::move(referenced);
	file_name = name;
	from_scenario = false;
	return true;
}

bool replace_map_value(std::string& scenario, const std::string& map_text)
{
	std::size_t begin = 0, end = 0;
	if(!find_map_value(scenario, begin, end)) {
		return false;
	}
	scenario.replace(begin, end - begin, map_text);
	return true;
}

bool map_editor::check_filename_chars(const std::string& name, bool show_message)
{
	static const std::string allowed = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_/\\.";
	const std::size_t sep = name.find_last_of("/\\");
	if(sep == std::string::npos || name.find_first_not_of(allowed, sep) == std::string::npos) {
		return true;
	}
	if(show_message) {
		show_message_box(_("Error: Illegal character in filename."));
	}
	return false;
}

void map_editor::show_message_box(const std::string& message)
{
	::map_editor::show_message(gui_, message);
}

bool map_editor::store_map(const std::string& name, bool show_messages)
{
	std::string target = name;
	if(target.empty()) {
		target = filename_;
		if(target.empty()) {
			// A new map has no file yet: whether it was saved is whether one was chosen and written.
			return choose_and_save_as();
		}
	} else {
		filename_ = target;
	}
	if(!check_filename_chars(target, show_messages)) {
		return false;
	}
	try {
		std::string text = map_.write();
		if(from_scenario_) {
			std::string scenario = read_file(original_filename_);
			if(!replace_map_value(scenario, text)) {
				throw io_exception(gettext_interpolate(N_("'$file' has no \"map_data\" to hold the map any more"),
					{{"file", original_filename_}}));
			}
			text = std::move(scenario);
		}
		write_file(target, text);
	} catch(const io_exception& e) {
		show_message_box(gettext_interpolate(N_("Could not save the map: $msg"), {{"msg", e.what()}}));
		return false;
	}
	num_operations_since_save = 0;
	if(show_messages) {
		// A notice that goes by itself: the map maker's next click or key is for the map.
		gui_.announce(_("Map saved."), font::colour_text);
	}
	if(from_scenario_) {
		original_filename_ = target;
	}
	return true;
}

void map_editor::edit_save_map()
{
	store_map("", true);
}

void map_editor::edit_save_as()
{
	choose_and_save_as();
}

bool map_editor::choose_and_save_as()
{
	const std::string start = filename_.empty() ? default_maps_dir() : filename_;
	for(;;) {
		std::string chosen = start;
		if(choose_file(gui_, chosen, _("Save the Map As")) != 0) {
			return false;
		}
		if(!check_filename_chars(chosen, true)) {
			continue;
		}
		if(file_exists(chosen)
			&& ask_question(gui_, _("The map already exists. Do you want to overwrite it?"), gui::dialog::YES_NO)
				   != 0) {
			continue;
		}
		const std::string old_name = filename_;
		set_target_files(chosen, from_scenario_);
		if(store_map("", true)) {
			return true;
		}
		filename_ = old_name;
		return false;
	}
}

void map_editor::edit_load_map()
{
	choose_and_load_map();
}

void map_editor::choose_and_load_map()
{
	std::string chosen = filename_.empty() ? default_maps_dir() : filename_;
	if(choose_file(gui_, chosen, _("Choose a Map to Load")) != 0) {
		return;
	}
	if(!check_filename_chars(chosen, false)) {
		show_message_box(_("Warning: Illegal characters found in the map name. Please save under a different name."));
	}
	std::string text = read_file(chosen);
	bool scenario = false;
	if(!read_map_or_scenario_file(text, chosen, scenario, game_config_)) {
		show_message_box(_("The file does not contain a valid map."));
		return;
	}
	if(num_operations_since_save != 0 && !confirm_modification_disposal(gui_)) {
		return;
	}
	num_operations_since_save = 0;
	clear_undo_history();
	throw new_map_exception(text, chosen, scenario);
}

void map_editor::edit_revert()
{
	revert_from_disk();
}

void map_editor::revert_from_disk()
{
	std::string text = read_file(filename_);
	bool scenario = false;
	if(!read_map_or_scenario_file(text, filename_, scenario, game_config_)) {
		show_message_box(_("The file does not contain a valid map."));
		return;
	}
	editor_undo_record record;
	record.set_map_data(map_.write(), text);
	save_undo_action(record);
	throw new_map_exception(text, filename_, scenario);
}

void map_editor::edit_new_map()
{
	bool generated = false;
	const std::string text =
		new_map_dialog(gui_, palette_.selected_bg_terrain(), num_operations_since_save != 0, game_config_, &generated);
	if(text.empty()) {
		return;
	}
	// A generated map is work of its own until it is saved: replacing it or
	// quitting asks first. A blank map loses nothing.
	num_operations_since_save = generated ? 1 : 0;
	clear_undo_history();
	throw new_map_exception(text, "", false);
}

bool map_editor::ask_before_quit()
{
	if(num_operations_since_save == 0) {
		return true;
	}
	if(ask_question(gui_, _("Quit Editor"), gui::dialog::YES_NO) != 0) {
		return false;
	}
	if(ask_question(gui_, _("Do you want to save the map before quitting?"), gui::dialog::YES_NO) != 0) {
		return true;
	}
	return store_map("", false);
}

} // namespace map_editor
