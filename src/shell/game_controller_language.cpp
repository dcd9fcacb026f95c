// The language: chosen at start-up from the preferences (or the system's
// locale) and changed from the title screen, refreshing the translations of
// the game data without reading it again.

#include "shell/game_controller.hpp"

#include "base/game_config.hpp"
#include "base/gettext.hpp"
#include "base/language.hpp"
#include "base/preferences_locale.hpp"
#include "media/font.hpp"
#include "media/hotkeys.hpp"
#include "widgets/dialog.hpp"

#include <SDL.h>

#include <string>
#include <vector>

bool game_controller::init_language()
{
	try {
		if(!init_languages() || !set_language(language::get_locale())) {
			return false;
		}
	} catch(const config::error&) {
		return false;
	}
	if(!no_gui_) {
		set_caption();
	}
	hotkey::load_descriptions();
	return true;
}

bool game_controller::change_language()
{
	const language_list languages = get_languages();
	const language_def& current = get_language();
	std::vector<std::string> items;
	items.reserve(languages.size());
	for(const language_def& lang : languages) {
		// "*" marks the item the menu opens on.
		items.push_back((lang == current ? "*" : "") + lang.language.str());
	}

	const int res = gui::show_dialog(disp(), surface(), _("Language"), _("Choose your preferred language:"),
		gui::dialog::OK_CANCEL, &items);
	if(res < 0 || static_cast<std::size_t>(res) >= languages.size()) {
		return false;
	}

	const language_def& chosen = languages[static_cast<std::size_t>(res)];
	set_language(chosen);
	preferences::set_locale(chosen.localename);
	if(!no_gui_) {
		set_caption();
	}
	load_game_cfg(true);
	font::load_font_config();
	hotkey::load_descriptions();
	return true;
}

void game_controller::set_caption() const
{
	std::string caption = _("The Korvane Chronicles");
	caption += " - " + game_config::version;
	if(!game_config::revision.empty()) {
		caption += " (" + game_config::revision + ")";
	}
	SDL_WM_SetCaption(caption.c_str(), nullptr);
}
