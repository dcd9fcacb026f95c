// Runs the editor from its entry point to an exit code. editor_entry sets the process-wide
// switches and answers a first reading of the arguments; run_editor then builds the services as
// locals, reads the arguments again and opens the window before it loads the game data. The map
// travels as text: map_text, file_name and from_scenario live outside the final loop, and a
// new_map_exception thrown by one editor refills them for the next. Exceptions that escape
// run_editor unwind its services first and are then turned into a message and an exit code by
// editor_entry.
#define GETTEXT_DOMAIN "korvane-editor"

#include "editor/editor_main.hpp"

#include "base/binary_paths.hpp"
#include "base/config.hpp"
#include "base/filesystem.hpp"
#include "base/game_config.hpp"
#include "base/gettext.hpp"
#include "base/kvl_exception.hpp"
#include "base/language.hpp"
#include "base/log.hpp"
#include "base/tstring.hpp"
#include "editor/editor_command_line.hpp"
#include "editor/editor_display.hpp"
#include "editor/map_editor.hpp"
#include "editor/map_manip.hpp"
#include "editor/map_random_clock.hpp"
#include "map/map.hpp"
#include "media/cursor.hpp"
#include "media/events.hpp"
#include "media/font.hpp"
#include "media/image.hpp"
#include "media/video.hpp"
#include "preferences/display.hpp"
#include "preferences/display/preferences_display.hpp"
#include "preferences/general.hpp"
#include "preferences/preferences.hpp"
#include "replay/random.hpp"
#include "serialization/parser.hpp"
#include "serialization/preprocessor.hpp"
#include "widgets/button.hpp"
#include "widgets/dialog.hpp"

#include <SDL.h>

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>
#include <libintl.h>
#include <new>

namespace {

using namespace editor_command_line;

/** The process-wide editor flag and the cursor's hardware switch, set for the run and put back after it. */
class editor_switches
{
public:
	// The initialiser list saves both flags before the body overwrites them; saved any later, they
	// would be put back as true.
	editor_switches() : was_editor_(game_config::is_editor), was_hardware_(cursor::force_hardware)
	{
		game_config::is_editor = true;
		cursor::force_hardware = true;
	}
	~editor_switches()
	{
		game_config::is_editor = was_editor_;
		cursor::force_hardware = was_hardware_;
	}
	editor_switches(const editor_switches&) = delete;
	editor_switches& operator=(const editor_switches&) = delete;

private:
	bool was_editor_;
	bool was_hardware_;
};

/** The mode from the preferences, else 1024x768, else 800x600; false (after a message) when none works. */
bool set_video_mode(CVideo& video, int forced_bpp)
{
	const int flags = preferences::fullscreen() ? SDL_FULLSCREEN : 0;
	std::pair<int, int> size = preferences::resolution();
	std::cerr << "checking mode possible...\n";
	// A depth forced on the command line skips the checks and both fallbacks: the size from the
	// preferences goes straight to set_mode, and a refusal there ends the run.
	int bpp = forced_bpp;
	if(bpp == 0) {
		bpp = video.mode_possible(size.first, size.second, 24, flags);
		std::cerr << bpp << "\n";
		if(bpp == 0) {
			std::cerr << "The video mode, " << size.first << "x" << size.second << "x" << 24
					  << "is not supported\nAttempting 1024x768x" << 24 << "...\n";
			// Changes the local size only, so the resolution in the preferences stays as it was
			// set. With 1280x960 refused, 1024x768 is tried next, and 800x600 only if that gives 0
			// too.
			size = {1024, 768};
			bpp = video.mode_possible(size.first, size.second, 24, flags);
		}
		if(bpp == 0) {
			std::cerr << "1024x768x" << 24 << " is not possible.\nAttempting 800x600x" << 24 << "...\n";
			size = {800, 600};
			bpp = video.mode_possible(size.first, size.second, 24, flags);
		}
		if(bpp == 0) {
			std::cerr << "The required video mode, " << 800 << "x" << 600 << "x" << 24 << "is not supported\n";
			return false;
		}
	}
	std::cerr << "setting mode to " << size.first << "x" << size.second << "\n";
	const int res = video.set_mode(size.first, size.second, bpp, flags);
	video.set_bpp(bpp);
	if(res == 0) {
		std::cerr << "required video mode, " << size.first << "x" << size.second << "x" << bpp << " is not supported\n";
		return false;
	}
	return true;
}

void init_language()
{
	try {
		init_languages();
		if(!set_language(language::get_locale())) {
			std::cerr << "No translation for locale '" << language::get_locale().language.str()
					  << "', default to system locale\n";
			const language_list languages = get_languages();
			if(languages.empty() || !set_language(languages.front())) {
				std::cerr << "Language data not found\n";
			}
		}
	} catch(const config::error& e) {
		std::cerr << "Language data not found: " << e.message << '\n';
	}
}

/** Everything from the program-lifetime services on; the banner and the first pass are done. */
int run_editor(int argc, char** argv)
{
	// Created in this order and gone in reverse: the preferences are written before fonts and video close.
	CVideo video;
	font::manager fonts;
	error_box_scope error_box(current_error_box() != nullptr ? current_error_box() : &gui::show_error_box);
	preferences_or_defaults<preferences_file_scope> prefs("the editor");
	image::manager images;
	preferences::display_setters_scope display_setters;
	resize_monitor resize;
	binary_paths_manager paths;
	clock_seeded_map_random generator;

	std::string map_text;
	std::string file_name;
	bool from_scenario = false;
	int forced_bpp = 0;
	// Read after the preferences service exists, because the resolution and fullscreen actions
	// write into the preferences and set_video_mode takes its values from there.
	const second_pass pass = read_second_pass(argc, argv, get_cwd(), std::cerr);
	for(const action& a : pass.actions) {
		switch(a.kind) {
		case action::bpp:
			forced_bpp = a.number;
			break;
		case action::resolution:
			preferences::set_resolution(a.size);
			break;
		case action::fullscreen:
			preferences::set_fullscreen(a.number != 0);
			break;
		case action::data_dir:
			game_config::data_dir = a.text;
			break;
		case action::map_file:
			file_name = a.text;
			// An empty file opens as an empty map; one that cannot be read at all ends the run.
			{
				std::string refusal;
				const scoped_istream in = istream_file(a.text, &refusal);
				if(!refusal.empty()) {
					throw io_exception(refusal);
				}
				// On Linux a directory can be opened as a file stream without an error, so the
				// state of the stream alone would not catch it.
				if(in->fail() || is_directory(a.text)) {
					throw io_exception("cannot read '" + a.text + "'");
				}
			}
			map_text = read_file(a.text);
			break;
		}
	}
	if(pass.exit_code) {
		return *pass.exit_code;
	}

	std::setlocale(LC_ALL, "");
	bind_textdomain("korvane-editor", language::catalogue_dir().c_str());
	bind_textdomain("korvane-lib", language::catalogue_dir().c_str());
	textdomain("korvane-editor");

	// The icon is needed before the window opens, long before the game data names the picture folders.
	config core_paths;
	core_paths.add_child("binary_path")["path"] = std::string("data/core");
	paths.set_paths(core_paths);
	image::set_wm_icon();
	if(!set_video_mode(video, forced_bpp)) {
		return exit_failure;
	}

	preproc_map defines;
	for(const char* d : {"EDITOR", "MEDIUM", "NORMAL", "MULTIPLAYER"}) {
		defines.emplace(d, preproc_define());
	}
	init_language();
	// Follows init_language because the title is translated when it is built.
	set_editor_caption();

	// This local hides the namespace game_config for plain uses of the name; game_config:: still
	// finds the namespace, since a name before :: is never looked up as a variable.
	config game_config;
	try {
		scoped_istream in = preprocess_file("data/", &defines);
		read_kvl(game_config, *in);
	} catch(const config::error& e) {
		// Not fatal at this point: the run goes on with whatever the local config holds, and
		// building the palette without a group "all" then throws palette_error.
		std::cerr << "Error when reading game config: '" << e.message << "'\n";
	}
	font::load_font_config();
	paths.set_paths(game_config);
	init_textdomains(game_config);

	// The name is tested as well, so a named file with no content stays an empty map; without a
	// file the text is filled with grass at 22 by 22.
	if(map_text.empty() && file_name.empty()) {
		map_text = map_editor::make_filled_map_text(22, 22, t_translation::GRASS_CODE);
	}
	// Real time on purpose: a seed that differs from run to run.
	std::srand(static_cast<unsigned>(std::time(nullptr)));

	config theme;
	if(const config* t = game_config.find_child("theme", "name", translatable_string("editor"))) {
		theme = *t;
	} else {
		std::cerr << "Editor theme could not be loaded.\n";
	}

	map_editor::prefs_filename = get_dir(get_user_data_dir() + "/editor") + "/preferences";
	// Called before the loop and not in it, so replacing the map does not pass through this reset
	// again.
	map_editor::reset_module_state();

	std::cerr << "entering while...\n";
	events::event_context context;
	map_editor::read_map_or_scenario_file(map_text, file_name, from_scenario, game_config);
	const config level;
	for(;;) {
		std::cerr << "creating map...\n";
		try {
			// Map, display and editor are built anew from map_text on each pass, and the later
			// ones take the earlier as arguments, so the order is fixed. A text in a wrong map
			// format throws out of the loop and ends the run in editor_entry.
			gamemap map(game_config, map_text);
			INF_LOG(lg::log_domain_general)
				<< "editing a map of " << map.width() << "x" << map.height() << " hexes from '" << file_name << "'\n";
			editor_display gui(video, map, theme, game_config, level);
			map_editor::map_editor editor(gui, map, theme, game_config);
			editor.set_target_files(file_name, from_scenario);
			editor.run_event_loop();
			return exit_success;
		} catch(const map_editor::map_editor::new_map_exception& e) {
			// By now editor, gui and map are destroyed, and the new text survives in the
			// exception. After a flip, for example, it holds the flipped map with the same file
			// name, and the next pass opens that.
			map_text = e.new_map;
			file_name = e.new_filename;
			from_scenario = e.from_scenario;
		}
	}
}

} // namespace

void set_editor_caption()
{
	const std::string title = std::string(_("Korvane Chronicles Map Editor")) + " - " + game_config::version;
	SDL_WM_SetCaption(title.c_str(), nullptr);
}

int editor_entry(int argc, char** argv)
{
	std::cerr << "Korvane Chronicles Map Editor v" << game_config::version << "\n";
	const std::time_t now = lg::wall_time();
	std::cerr << "Started on " << std::ctime(&now) << "\n";

	// The editor draws only the black-and-white hardware cursors. Both switches
	// are put back at the end, for a process that goes on (the tests).
	const editor_switches switches;
	random_source random;
	random_source_scope random_scope(&random);

	if(const std::optional<std::string> text = read_first_pass(argc, argv)) {
		std::cout << *text << std::flush;
		return exit_success;
	}

	try {
		// The handlers below run after the locals of run_editor are gone, video and fonts among
		// them, so they write to the error stream instead of opening a dialog. An exception type
		// not listed here leaves the function.
		return run_editor(argc, argv);
	} catch(const CVideo::quit&) {
		return exit_success;
	} catch(const CVideo::error&) {
		std::cerr << "Could not initialize video. Exiting.\n";
	} catch(const font::manager::error&) {
		std::cerr << "Could not initialize fonts. Exiting.\n";
	} catch(const tkvl_exception& e) {
		std::cerr << "KVL exception:\nUser message: " << e.user_message << "\nDev message: " << e.dev_message << '\n';
	} catch(const gamemap::incorrect_format_exception&) {
		std::cerr << "The map is not in a correct format, sorry.\n";
	} catch(const io_exception&) {
		std::cerr << "Could not read the map file, sorry.\n";
	} catch(const map_editor::palette_error& e) {
		std::cerr << e.message << '\n';
	} catch(const gui::button::error&) {
		std::cerr << "Could not create button: Image could not be found\n";
	} catch(const config::error& e) {
		std::cerr << e.message << '\n';
	} catch(const std::bad_alloc&) {
		std::cerr << "Ran out of memory. Aborted.\n";
	}
	return exit_failure;
}
