// Loading a saved game and showing its replay.

#include "shell/game_controller.hpp"

#include "base/log.hpp"
#include "play/playcampaign.hpp"

bool game_controller::load_game()
{
	// Least form: the load dialog, reading the save with its defines and
	// checking its version are not built yet. The save named by "--load" or
	// asked for during a game is dropped, so the title loop goes on.
	if(!loaded_game_.empty()) {
		ERR_LOG(lg::log_domain_general) << "loading saved games is not built yet: '" << loaded_game_ << "'\n";
	}
	loaded_game_.clear();
	loaded_game_show_replay_ = false;
	return false;
}

void game_controller::play_replay()
{
	::play_replay(disp(), state_, game_config_, units_data_, video_);
}
