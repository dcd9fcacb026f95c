#define GETTEXT_DOMAIN "korvane"

// The game's entry: the banner, the first pass over the command line, the
// start-up chain (the game controller, the catalogues, fonts, video, the
// cursor, the loading screen, the language and the game data) and the title
// loop, and every exception that escapes them turned into a message and an
// exit code (0 success, 1 failure, 2 unusable command line).
//
// On this platform standard output and standard error stay the process's own.

#include "base/game_config.hpp"
#include "base/gettext.hpp"
#include "base/kvl_exception.hpp"
#include "base/language.hpp"
#include "base/log.hpp"
#include "base/tstring.hpp"
#include "media/cursor.hpp"
#include "media/font.hpp"
#include "media/video.hpp"
#include "rules/end_level_exception.hpp"
#include "shell/command_line.hpp"
#include "shell/game_controller.hpp"
#include "widgets/button.hpp"
#include "widgets/loadscreen.hpp"

#include <SDL.h>

#include <clocale>
#include <libintl.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <new>

namespace {

int run_game(int argc, char** argv)
{
	if(const std::optional<int> code = command_line::run_first_pass(argc, argv, std::cout, std::cerr)) {
		return *code;
	}

	// SDL picks its drivers when the game controller starts the video layer.
	if(command_line::wants_no_gui(argc, argv)) {
		command_line::use_headless_drivers();
	}
	// Real time on purpose: a seed that differs from run to run.
	std::srand(static_cast<unsigned>(std::time(nullptr)));
	game_controller game(argc, argv);
	const std::uint32_t start_ticks = lg::get_ticks();

	std::setlocale(LC_ALL, "C");
	std::setlocale(LC_MESSAGES, "");
	bind_textdomain("korvane", language::catalogue_dir().c_str());
	bind_textdomain("korvane-lib", language::catalogue_dir().c_str());
	textdomain("korvane");

	if(!font::load_font_config()) {
		std::cerr << "could not initialize fonts\n";
		return command_line::exit_failure;
	}
	if(!game.init_video()) {
		std::cerr << "could not initialize display\n";
		return game.nogui_misused() ? command_line::exit_usage : command_line::exit_failure;
	}

	const cursor::manager cursor_manager;
	cursor::set(cursor::WAIT);

	{
		// Read through the loading screen: every step below advances it.
		const loadscreen_manager loadscreen_scope(game.disp().video());
		loadscreen* const progress = loadscreen::global_loadscreen;

		if(!game.init_language()) {
			std::cerr << "could not initialize the language\n";
			return command_line::exit_failure;
		}
		progress->increment_progress(5, _("Loading game configuration."));
		if(!game.init_config()) {
			std::cerr << "could not initialize game config\n";
			return command_line::exit_failure;
		}
		progress->increment_progress(10, _("Re-initialize fonts for the current language."));
		if(!font::load_font_config()) {
			std::cerr << "could not re-initialize fonts for the current language\n";
			return command_line::exit_failure;
		}
		progress->set_progress(100, _("Loading title screen."));
	}
	INF_LOG(lg::log_domain_config) << "time elapsed: " << lg::since(start_ticks) << " ms\n";

	config tips_of_day;
	game.run_title_loop(tips_of_day);
	return game.exit_code();
}

} // namespace

int main(int argc, char** argv)
{
	std::cerr << "Korvane Chronicles v" << game_config::version;
	if(!game_config::revision.empty()) {
		std::cerr << " (" << game_config::revision << ")";
	}
	const std::time_t t = lg::wall_time();
	std::cerr << "\nStarted on " << std::ctime(&t) << "\n";

	try {
		const int res = run_game(argc, argv);
		INF_LOG(lg::log_domain_general) << "exiting with code " << res << "\n";
		return res;
	} catch(const CVideo::error&) {
		std::cerr << "Could not initialize video. Exiting.\n";
	} catch(const font::manager::error&) {
		std::cerr << "Could not initialize fonts. Exiting.\n";
	} catch(const command_line_error& e) {
		std::cerr << e.message << '\n';
		return command_line::exit_usage;
	} catch(const config::error& e) {
		std::cerr << e.message << '\n';
	} catch(const gui::button::error&) {
		std::cerr << "Could not create button: Image could not be found\n";
	} catch(const CVideo::quit&) {
		// The window was closed: a normal end.
		return command_line::exit_success;
	} catch(const end_level_exception&) {
		std::cerr << "caught end_level_exception (quitting)\n";
		return command_line::exit_success;
	} catch(const std::bad_alloc&) {
		std::cerr << "Ran out of memory. Aborted.\n";
	} catch(const tkvl_exception& e) {
		std::cerr << "KVL exception:\nUser message: " << e.user_message << "\nDev message: " << e.dev_message << '\n';
	}
	return command_line::exit_failure;
}
