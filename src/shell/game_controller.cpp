/*
 * Sets up the state a game run starts from. The constructor reads the remaining command line into
 * members, preferences and game_config, then opens sound unless it was switched off; init_video
 * runs later and uses what was read to pick a video mode or a fake screen. Unusable arguments end
 * construction with a command_line_error. Small helpers around it install the story and credits
 * hooks for a scope and report when marked members are built and destroyed.
 */
#include "shell/game_controller.hpp"

#include "base/filesystem.hpp"
#include "base/game_config.hpp"
#include "base/log.hpp"
#include "display/display.hpp"
#include "help/help.hpp"
#include "mapgen/mapgen.hpp"
#include "media/preferences_media.hpp"
#include "play/playsingle_controller.hpp"
#include "preferences/display.hpp"
#include "preferences/general.hpp"
#include "preferences/preferences.hpp"
#include "serialization/string_utils.hpp"
#include "shell/about.hpp"
#include "shell/intro.hpp"
#include "widgets/dialog.hpp"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

namespace {

/** A decimal integer filling the whole text (a sign allowed), clamped to int; nothing otherwise. */
std::optional<int> whole_number(const char* text)
{
	// strtoll would skip leading blanks, so the first character is checked here; this also turns
	// away empty text.
	if(!(std::isdigit(static_cast<unsigned char>(*text)) || *text == '-' || *text == '+')) {
		return std::nullopt;
	}
	char* end = nullptr;
	errno = 0;
	const long long v = std::strtoll(text, &end, 10);
	if(end == text || *end != '\0') {
		return std::nullopt;
	}
	// strtoll stops at the limits of long long and the clamp narrows that to int, so "99999999999"
	// gives INT_MAX.
	return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

/** The frame period for "--max-fps": 1000 / rate, rounded up unless it divides evenly. */
int frame_period(const char* value)
{
	// Text that is no whole number counts as 50. The lower bound avoids a division by zero, and
	// the upper one keeps the quotient at 1 or more for the remainder below.
	const int rate = std::clamp(whole_number(value).value_or(50), 1, 1000);
	const int quotient = 1000 / rate;
	return quotient + (1000 % quotient != 0 ? 1 : 0);
}

// A box installed before the controller (a test's recording one) stays.
error_box_function error_box_for_run()
{
	return current_error_box() != nullptr ? current_error_box() : &gui::show_error_box;
}

} // namespace

// Returns the state of the tick box when the dialog closes. OK is the sole button, so the box
// alone carries the answer.
bool show_statistics_consent(map_screen& screen, const permission_dialog_request& req)
{
	gui::dialog d(screen, req.title, req.message, gui::dialog::OK_ONLY);
	d.add_option(req.option_label, req.initially_checked);
	d.show();
	return d.option_checked();
}

namespace {

member_mark::trace_function& mark_trace()
{
	// Kept inside the function so that it is constructed on first use, whatever the order in which
	// other static objects are initialised.
	static member_mark::trace_function trace;
	return trace;
}

} // namespace

member_mark::trace_function member_mark::set_trace(trace_function trace)
{
	// The swap leaves the former trace in the parameter, which is returned so that the caller can
	// put it back later.
	std::swap(mark_trace(), trace);
	return trace;
}

member_mark::member_mark(const char* name) : name_(name)
{
	// Calling an empty std::function throws, so it is tested first.
	if(mark_trace()) {
		mark_trace()(std::string("+") + name_);
	}
}

// Reports "-name" to whichever trace is installed now, which may differ from the one that saw
// "+name". The trace must not throw here, since an exception leaving a destructor ends the
// program.
member_mark::~member_mark()
{
	if(mark_trace()) {
		mark_trace()(std::string("-") + name_);
	}
}

screen_hooks_scope::screen_hooks_scope()
	: previous_story_(std::move(playsingle_controller::story_hook()))
	, previous_credits_(help::set_credits_hook(&about::get_text))
{
	// The former hook was moved out in the initialiser list, so it is already saved when this
	// assignment replaces it.
	playsingle_controller::story_hook() = [](display& disp, const config& story, const config& level) {
		show_intro(disp, story, level);
	};
}

// Puts back both hooks found at construction. Scopes that overlap must therefore end in the
// reverse order of their start, or an outdated hook comes back.
screen_hooks_scope::~screen_hooks_scope()
{
	help::set_credits_hook(previous_credits_);
	playsingle_controller::story_hook() = std::move(previous_story_);
}

// Keeps argv as a pointer, so the array must outlive the controller. The random scope is built on
// *map_random_, which must be declared before it in the class, as members are initialised in
// declaration order. The dialog callback captures this and calls disp() when consent is asked for,
// not here.
game_controller::game_controller(int argc, char** argv)
	: argc_(argc)
	, argv_(argv)
	, error_box_(error_box_for_run())
	// Real time on purpose: a seed that differs from run to run.
	, map_random_(std::make_unique<map_random>(static_cast<std::uint32_t>(std::time(nullptr))))
	, map_random_scope_(std::make_unique<map_random_scope>(*map_random_))
	, permission_dialog_([this](const permission_dialog_request& req) { return show_statistics_consent(disp(), req); })
{
	// The arguments are read before any sound is opened. If reading throws, the destructor does
	// not run, and there is no sound to close yet.
	init_sound(read_command_line());
}

// Applies the options in order, so a later one overrides an earlier one that sets the same thing.
// Returns whether sound has to stay off; the caller acts on that once the whole line is read.
bool game_controller::read_command_line()
{
	bool sound_off = false;
	for(arg_ = 1; arg_ < argc_; ++arg_) {
		const char* val = argv_[arg_];
		if(val == nullptr || *val == '\0') {
			continue;
		}
		// An option that needs a value but stands last on the line is ignored without a message.
		const bool has_value = arg_ + 1 < argc_ && argv_[arg_ + 1] != nullptr;
		auto is = [val](const char* a, const char* b = nullptr) {
			return std::strcmp(val, a) == 0 || (b != nullptr && std::strcmp(val, b) == 0);
		};
		if(is("--fps")) {
			preferences::set_show_fps(true);
		} else if(is("--nocache")) {
			use_caching_ = false;
		} else if(is("--max-fps")) {
			if(has_value) {
				preferences::set_draw_delay(frame_period(argv_[++arg_]));
			}
		} else if(is("--validcache")) {
			force_valid_cache_ = true;
		} else if(is("--resolution", "-r")) {
			if(has_value) {
				// "1024x768" splits into two parts and is applied. A lone "1024", or a part that
				// is zero, negative or no number, leaves the resolution unchanged.
				const std::vector<std::string> parts = utils::split(argv_[++arg_], 'x');
				if(parts.size() == 2) {
					const int w = whole_number(parts[0].c_str()).value_or(0);
					const int h = whole_number(parts[1].c_str()).value_or(0);
					if(w > 0 && h > 0) {
						preferences::set_resolution(std::make_pair(w, h));
					}
				}
			}
		} else if(is("--bpp")) {
			if(has_value) {
				// -1 stands for no forced depth; init_video takes over values above 0.
				force_bpp_ = whole_number(argv_[++arg_]).value_or(-1);
			}
		} else if(is("--load")) {
			if(has_value) {
				loaded_game_ = argv_[++arg_];
			}
		} else if(is("--nogui")) {
			no_gui_ = true;
			// Keeps this run's changes, such as the sound settings init_sound turns off, from
			// being saved as the player's preferences.
			preferences::disable_preferences_save();
			sound_off = true;
		} else if(is("--windowed", "-w")) {
			preferences::set_fullscreen(false);
		} else if(is("--fullscreen", "-f")) {
			preferences::set_fullscreen(true);
		} else if(is("--multiplayer")) {
			// The rest of the line belongs to the command-line multiplayer game,
			// whose options are "--exit-at-end" and "name=value". Anything else (a
			// data directory, "--nogui") would be dropped there without a word.
			multiplayer_mode_ = true;
			for(int rest = arg_ + 1; rest < argc_; ++rest) {
				const char* opt = argv_[rest];
				if(opt == nullptr || *opt == '\0' || std::strcmp(opt, "--exit-at-end") == 0
					|| std::strchr(opt, '=') != nullptr) {
					continue;
				}
				std::cerr << "unrecognized option after --multiplayer: '" << opt
						  << "' (a data directory and the other options go before --multiplayer)\n";
				throw command_line_error("unknown option");
			}
			// Leaves arg_ on "--multiplayer" itself, so the options after it start at arg_ + 1.
			break;
		} else if(is("--test", "-t")) {
			test_mode_ = true;
		} else if(is("--debug", "-d")) {
			game_config::debug = true;
			game_config::checksum_debug = true;
		} else if(is("--no-delay")) {
			game_config::no_delay = true;
		} else if(std::strncmp(val, "--log-", 6) == 0) {
			// The first pass applied it.
		} else if(is("--nosound")) {
			sound_off = true;
		} else if(val[0] == '-') {
			// Must stay behind the known options, because everything else with a leading dash ends
			// up here.
			std::cerr << "unknown option: " << val << '\n';
			throw command_line_error("unknown option");
		} else {
			std::cerr << "Setting path using " << val << '\n';
			// Only a leading '/' makes the path absolute on this platform.
			std::string path = val[0] == '/' ? std::string(val) : get_cwd() + "/" + val;
			// Backslashes become slashes before the directory test, so the path tested is the path
			// stored.
			std::replace(path.begin(), path.end(), '\\', '/');
			if(!is_directory(path)) {
				std::cerr << "Could not find directory '" << path << "'\n";
				throw command_line_error("directory not found");
			}
			game_config::data_dir = path;
		}
	}
	return sound_off;
}

// Opens the sound device when at least one of the four sound preferences is on. If opening fails,
// all four are turned off, so that later code doesn't count on a device.
void game_controller::init_sound(bool sound_off)
{
	const auto all_off = [] {
		preferences::set_sound(false);
		preferences::set_music(false);
		preferences::set_turn_bell(false);
		preferences::set_ui_sound(false);
	};
	if(sound_off) {
		all_off();
	} else if(preferences::sound_on() || preferences::music_on() || preferences::turn_bell()
			  || preferences::ui_sound_on()) {
		if(!sound::init()) {
			all_off();
		}
	}
}

// The body runs before the members are destroyed, so the shared menu is released while the video
// member still exists.
game_controller::~game_controller()
{
	gui::dialog::delete_shared_empty_menu();
	sound::close();
}

// Returns false, with the reason on standard error, when no usable screen could be set up. The
// picture paths are set first because the window icon is loaded from them.
bool game_controller::init_video()
{
	// The icon, the cursors and the loading screen's logo are needed before the
	// game data names the picture folders: the core folder until then, with or
	// without a window.
	config core_paths;
	core_paths.add_child("binary_path")["path"] = std::string("data/core");
	paths_manager_.set_paths(core_paths);

	if(no_gui_) {
		if(!multiplayer_mode_) {
			std::cerr << "--nogui flag is only valid with --multiplayer flag\n";
			return false;
		}
		video_.make_fake();
		game_config::no_delay = true;
		return true;
	}

	image::set_wm_icon();

	const int video_flags = preferences::fullscreen() ? SDL_FULLSCREEN : 0;
	std::pair<int, int> resolution = preferences::resolution();
	const SDL_VideoInfo* info = SDL_GetVideoInfo();
	// Falls back to 24 bits when SDL can't describe the current display.
	const int depth = info != nullptr && info->vfmt != nullptr ? info->vfmt->BitsPerPixel : 24;

	std::cerr << "Checking video mode: " << resolution.first << 'x' << resolution.second << 'x' << depth << "...\n";
	// A result of 0 means the mode is not available. The configured size is tried first, then
	// 1024x768, then 800x600, all at the same depth and flags; the fallback size is used for this
	// run and not stored in the preferences here.
	int bpp = video_.mode_possible(resolution.first, resolution.second, depth, video_flags);
	if(bpp == 0) {
		std::cerr << "Video mode " << resolution.first << 'x' << resolution.second << 'x' << depth
				  << " is not supported - attempting 1024x768x" << depth << "...\n";
		resolution = std::make_pair(1024, 768);
		bpp = video_.mode_possible(resolution.first, resolution.second, depth, video_flags);
		if(bpp == 0) {
			std::cerr << "1024x768x" << depth << " not available - attempting 800x600x" << depth << "...\n";
			resolution = std::make_pair(800, 600);
			bpp = video_.mode_possible(resolution.first, resolution.second, depth, video_flags);
		}
		if(bpp == 0) {
			std::cerr << "The required video mode, 800x600x" << depth << " is not supported\n";
			// The hint names the opposite of the current setting, since the other kind of mode may
			// be available.
			if((video_flags & SDL_FULLSCREEN) == 0) {
				std::cerr << "Try running with the --fullscreen option\n";
			} else {
				std::cerr << "Try running the program with the --windowed option using a " << depth
						  << "bpp X windows setting\n";
			}
			return false;
		}
	}

	// "--bpp" takes no part in the check: it only sets the final depth.
	if(force_bpp_ > 0) {
		// Replaces the depth found by the check, so set_mode below is the first to try the forced
		// value and may still refuse it.
		bpp = force_bpp_;
	}
	std::cerr << "setting mode to " << resolution.first << 'x' << resolution.second << 'x' << bpp << '\n';
	const int res = video_.set_mode(resolution.first, resolution.second, bpp, video_flags);
	video_.set_bpp(bpp);
	if(res == 0) {
		std::cerr << "required video mode, " << resolution.first << 'x' << resolution.second << 'x' << bpp
				  << " is not supported\n";
		return false;
	}
	return true;
}

void game_controller::show_error(const std::string& message)
{
	show_error_box(disp(), message);
}
