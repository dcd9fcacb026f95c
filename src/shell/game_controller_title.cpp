// The title loop over the game controller's own members.

#include "shell/game_controller.hpp"

#include "base/game_config.hpp"
#include "display/display.hpp"
#include "help/help.hpp"
#include "help/help_window.hpp"
#include "media/image.hpp"
#include "media/sound.hpp"
#include "replay/replay.hpp"
#include "shell/about.hpp"
#include "shell/title_loop.hpp"
#include "shell/title_screen.hpp"
#include "sides/statistics.hpp"
#include "sides/upload_log.hpp"

// Binds the steps of the free run_title_loop to members and globals. The leading :: in the last
// call is needed, as this member's own name hides that function. The lambdas hold this, and steps
// lives only for the call.
void game_controller::run_title_loop(config& tips)
{
	title_loop_steps steps;
	steps.start_pass = [] {
		image::set_team_colors();
		statistics_clear();
		sound::play_music_repeatedly(game_config::title_music);
	};
	steps.play_test = [this] { return play_test(); };
	steps.play_multiplayer_commandline = [this] { return play_multiplayer_commandline(); };
	steps.clear_replay = [] { recorder.reset(); };
	// May have been set by a game, a replay or a multiplayer visit that ended in a request to load
	// a save.
	steps.has_loaded_game = [this] { return !loaded_game_.empty(); };
	steps.show_title = [this](config& t) { return gui::show_title(disp(), t); };
	steps.start_tutorial = [this] { start_tutorial(); };
	steps.new_campaign = [this] { return new_campaign(); };
	steps.play_multiplayer = [this] { return play_multiplayer(); };
	steps.load_game = [this] { return load_game(); };
	steps.change_language = [this] { return change_language(); };
	steps.show_preferences = [this] { show_preferences(); };
	steps.show_credits = [this] { about::show_about(disp(), ""); };
	steps.show_help = [this] {
		// Must be a named object: a temporary would be gone before the help window opens.
		const help::help_manager help_scope(&game_config_, &units_data_, nullptr);
		help::show_help_toplevel(disp());
	};
	steps.manage_addons = [this] { manage_addons(); };
	steps.statistics_consent = [this] {
		upload_log::show_permission_dialog();
		// disp() may be another kind of map_screen, which then gets no redraw.
		if(display* d = dynamic_cast<display*>(&disp())) {
			d->redraw_everything();
		}
	};
	// Reads the position that clear_replay or prepare_loaded_game left, which decides between
	// launch_game and play_replay.
	steps.replay_at_end = [] { return recorder.at_end(); };
	steps.launch_game = [this](bool is_load) { launch_game(is_load); };
	steps.play_replay = [this] { play_replay(); };
	steps.reset_defines_map = [this] { reset_defines_map(); };
	::run_title_loop(steps, tips);
}
