// The list-based settings of the preferences window: the theme chooser, the
// game data's [advanced_preference] switches and the lobby's friends and ignores.

#include "preferences/dialogs/preferences_dialog.hpp"

#define GETTEXT_DOMAIN "korvane-lib"

#include "base/config.hpp"
#include "base/gettext.hpp"
#include "display/display.hpp"
#include "display/theme.hpp"
#include "media/video.hpp"
#include "preferences/general.hpp"
#include "preferences/preferences.hpp"
#include "serialization/string_utils.hpp"

#include <string>
#include <vector>

namespace preferences {

namespace {

/** The name behind the friends list's one line when both lists are empty (never a user name). */
const char* const empty_list_name = "(empty list)";

} // namespace

// Stores the picked theme through set_theme. Returns false and leaves the preference unchanged
// when no theme is known or the answer is not a valid index; with three themes, only 0, 1 and 2
// are accepted.
bool show_theme_dialog(display& disp)
{
	const std::vector<std::string> themes = theme::get_known_themes();
	if(themes.empty()) {
		gui::message_dialog(disp, "", _("No known themes. Try changing from within an existing game.")).show(300);
		return false;
	}
	const std::string message = _("Saved Theme Preference: ") + theme(disp.video().get_surface().null());
	const int choice = gui::show_dialog(disp, surface(), "", message, gui::dialog::OK_CANCEL, &themes);
	if(choice < 0 || static_cast<std::size_t>(choice) >= themes.size()) {
		return false;
	}
	set_theme(themes[choice]);
	gui::message_dialog(disp, "", _("New theme will take effect on next new or loaded game.")).show(300);
	return true;
}

// Finds the entry by the selected line's position, which works because set_advanced_menu adds one
// line per child in the same order. The result is null when the index is outside the list, so
// callers must test it.
const config* preferences_dialog::current_advanced_preference() const
{
	const config::child_list& prefs = game_cfg_.get_children("advanced_preference");
	if(advanced_selection_ < 0 || static_cast<std::size_t>(advanced_selection_) >= prefs.size()) {
		return nullptr;
	}
	return prefs[static_cast<std::size_t>(advanced_selection_)];
}

// An empty stored value counts as unset and yields the entry's default, so storing an empty string
// cannot override that default.
std::string preferences_dialog::advanced_value(const config& pref)
{
	std::string value = get(pref["field"].str());
	if(value.empty()) {
		value = pref["default"].str();
	}
	return value;
}

void preferences_dialog::set_advanced_menu()
{
	std::vector<std::string> lines;
	for(const config* pref : game_cfg_.get_children("advanced_preference")) {
		std::string value = advanced_value(*pref);
		// Only the shown text is translated. The stored value stays "yes" or "no", which is what
		// process_advanced compares against.
		if(value == "yes") {
			value = _("yes");
		} else if(value == "no") {
			value = _("no");
		}
		lines.push_back((*pref)["name"].str() + "=" + value);
	}
	advanced_list_.set_items(lines, true, true);
}

void preferences_dialog::process_advanced()
{
	gui::button& toggle = *buttons_[ADVANCED_TOGGLE_BUTTON];
	const int selected = advanced_list_.selection();
	// One toggle serves whichever entry is selected, so a changed selection must reload its label
	// and check mark before a press is handled below.
	if(selected != advanced_selection_) {
		advanced_selection_ = selected;
		if(const config* pref = current_advanced_preference()) {
			toggle.set_width(0); // the button sizes itself to the new label
			toggle.set_caption((*pref)["name"].str());
			toggle.set_check(advanced_value(*pref) == "yes");
		}
	}
	if(toggle.pressed()) {
		if(const config* pref = current_advanced_preference()) {
			set((*pref)["field"].str(), toggle.checked() ? "yes" : "no");
			set_advanced_menu();
		}
	}
}

// Builds the menu lines and friend_names_ in step, friends before ignores, so that a line's index
// finds the plain name without icon or label. With one friend and one ignored name, index 1 is the
// ignored one.
void preferences_dialog::set_friends_menu()
{
	std::vector<std::string> lines;
	std::vector<std::string> names;
	for(const std::string& name : utils::split(get_friends())) {
		lines.push_back("&misc/status-friend.png=" + name + "=friend");
		names.push_back(name);
	}
	for(const std::string& name : utils::split(get_ignores())) {
		lines.push_back("&misc/status-ignore.png=" + name + "=ignored");
		names.push_back(name);
	}
	// The placeholder gets an entry in both vectors to keep their indexes matched. Its
	// untranslated name is what process_friends compares, so that test does not depend on the
	// language.
	if(lines.empty()) {
		lines.push_back(_("(empty list)"));
		names.push_back(empty_list_name);
	}
	friend_names_ = names;
	friends_list_.set_items(lines, true, true);
}

void preferences_dialog::add_to_list(bool (*add)(const std::string&))
{
	if(add(user_name_box_.text())) {
		user_name_box_.clear();
		set_friends_menu();
		return;
	}
	gui::dialog(disp_, "", _("Invalid username"), gui::dialog::MESSAGE).show();
	// The key that answered the message must not count again in the window.
	discard_input();
}

void preferences_dialog::process_friends()
{
	const int selected = friends_list_.selection();
	// A double click counts even on the line already selected, so it can bring a name back after
	// the box was edited.
	if(friends_list_.double_clicked() || selected != friends_selection_) {
		friends_selection_ = selected;
		if(selected >= 0 && static_cast<std::size_t>(selected) < friend_names_.size()) {
			const std::string& name = friend_names_[static_cast<std::size_t>(selected)];
			if(name == empty_list_name) {
				user_name_box_.clear();
			} else {
				user_name_box_.set_text(name);
			}
		}
	}
	if(buttons_[MULTIPLAYER_OPTIONS_BUTTON]->pressed()) {
		set_selection(MULTIPLAYER_SECTION);
	}
	if(buttons_[ADD_FRIEND_BUTTON]->pressed()) {
		add_to_list(add_friend);
	}
	if(buttons_[ADD_IGNORE_BUTTON]->pressed()) {
		add_to_list(add_ignore);
	}
	// The name comes from the box, not from the selected line, so a typed one works too. The box
	// does not tell which list holds it, hence both removals.
	if(buttons_[REMOVE_BUTTON]->pressed() && !user_name_box_.text().empty()) {
		remove_friend(user_name_box_.text());
		remove_ignore(user_name_box_.text());
		user_name_box_.clear();
		set_friends_menu();
	}
}

} // namespace preferences
