/*
 * Runs the title screen pass by pass through the callbacks in steps, until the player quits or one
 * of the two start-up steps returns false. A pass gets a game from a menu choice or a save,
 * launches or replays it, then resets the defines.
 */
#include "shell/title_loop.hpp"

#include "base/config.hpp"
#include "base/log.hpp"

void run_title_loop(const title_loop_steps& steps, config& tips)
{
	using gui::title_result;
	for(;;) {
		steps.start_pass();
		if(!steps.play_test() || !steps.play_multiplayer_commandline()) {
			return;
		}
		steps.clear_replay();

		// A save named during an earlier pass goes straight to loading, without the title screen.
		bool load = steps.has_loaded_game();
		bool launch = false;
		bool is_load = false;
		if(!load) {
			title_result res = steps.show_title(tips);
			while(res == title_result::redraw) {
				res = steps.show_title(tips);
			}
			switch(res) {
			case title_result::quit:
				INF_LOG(lg::log_domain_general) << "quitting game...\n";
				return;
			case title_result::load:
				load = true;
				break;
			case title_result::tutorial:
				steps.start_tutorial();
				launch = true;
				break;
			case title_result::campaign:
				launch = steps.new_campaign();
				break;
			case title_result::multiplayer:
				launch = steps.play_multiplayer();
				break;
			case title_result::language:
				if(steps.change_language()) {
					// Read again, in the new language.
					tips.clear();
				}
				break;
			case title_result::preferences:
				steps.show_preferences();
				break;
			case title_result::credits:
				steps.show_credits();
				break;
			case title_result::help:
				steps.show_help();
				break;
			case title_result::addons:
				steps.manage_addons();
				break;
			case title_result::statistics_consent:
				steps.statistics_consent();
				break;
			case title_result::redraw:
				break;
			}
		}
		// A cancelled or failed load launches nothing, and the loop goes on to its next pass.
		if(load && steps.load_game()) {
			launch = true;
			is_load = true;
		}
		if(launch) {
			if(steps.replay_at_end()) {
				steps.launch_game(is_load);
			} else {
				steps.play_replay();
			}
		}
		// Runs after failed choices too, since a step may have changed the defines before giving
		// up.
		steps.reset_defines_map();
	}
}
