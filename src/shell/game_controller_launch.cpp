#define GETTEXT_DOMAIN "korvane"

// Starting play: a game set up by a menu or loaded from a save, the tutorial
// and the test scenario, through the campaign loop.

#include "shell/game_controller.hpp"

#include "base/gettext.hpp"
#include "base/log.hpp"
#include "play/playcampaign.hpp"
#include "preferences/preferences.hpp"
#include "shell/about.hpp"
#include "shell/intro.hpp"
#include "sides/game_error.hpp"
#include "widgets/dialog.hpp"
#include "widgets/loadscreen.hpp"

namespace {

// The test scenario is played at most once per run.
bool first_test_play = true;

/** The plain symbol @a name in @a defines. */
void add_define(preproc_map& defines, const std::string& name)
{
	defines[name] = preproc_define();
}

} // namespace

void game_controller::launch_game(bool is_load)
{
	const loadscreen_manager loadscreen_scope(video_);
	if(loadscreen::global_loadscreen != nullptr) {
		loadscreen::global_loadscreen->set_progress(0, _("Loading data files"));
	}

	if(!is_load) {
		if(!state_.campaign_define.empty()) {
			add_define(defines_map_, state_.campaign_define);
		}
		for(const std::string& define : state_.campaign_extra_defines) {
			add_define(defines_map_, define);
		}
		if(defines_map_.count("NORMAL") != 0) {
			add_define(defines_map_, "MEDIUM");
		}
		if(!load_game_data()) {
			return;
		}
	}

	if(loadscreen::global_loadscreen != nullptr) {
		loadscreen::global_loadscreen->set_progress(60);
	}
	const binary_paths_manager bin_paths(game_config_);
	const std::string& type = state_.campaign_type;
	try {
		const std::optional<level_result> res = play_here(type.empty() || type == "scenario" || type == "tutorial");
		const bool won = res == level_result::victory || res == level_result::continue_level_no_save;
		if(won && type == "tutorial") {
			// Kept beyond this game, so that the tutorial greets a returning player.
			preferences::set("tutorial_done", "yes");
		}
		if(won && type != "multiplayer") {
			the_end(disp());
			about::show_about(disp(), state_.campaign);
		}
	} catch(const tkvl_exception& e) {
		e.show(disp());
	}
}

bool game_controller::load_game_data()
{
	try {
		load_game_cfg();
		return true;
	} catch(const config::error&) {
	} catch(const preproc_config::error&) {
	}
	// The error box was shown; back to the title screen's data.
	reset_defines_map();
	load_game_cfg();
	return false;
}

std::optional<level_result> game_controller::play_here(bool log_enabled, bool* failed)
{
	try {
		// Its end writes the summary, before any handler below runs.
		upload_log log(log_enabled);
		return play_scenarios(disp(), state_, game_config_, units_data_, log, io_none, false, failed);
	} catch(const game::load_game_exception& e) {
		loaded_game_ = e.game;
		loaded_game_show_replay_ = e.show_replay;
		return std::nullopt;
	}
}

void game_controller::start_tutorial()
{
	state_ = game_state();
	state_.campaign_type = "tutorial";
	state_.scenario = "tutorial";
	state_.campaign_define = "TUTORIAL";
	if(preferences::get("tutorial_done") == "yes") {
		state_.set_variable("tutorial_done", "yes");
	}
	clear_defines();
	add_define(defines_map_, "TUTORIAL");
}

bool game_controller::play_test()
{
	if(!test_mode_) {
		return true;
	}
	if(!first_test_play) {
		return false;
	}
	first_test_play = false;
	state_.campaign_type = "test";
	state_.scenario = "test";
	if(!load_game_data()) {
		return false;
	}
	if(!play_here(false).has_value()) {
		// The save is loaded by the title loop, which goes on.
		test_mode_ = false;
		return true;
	}
	return false;
}
