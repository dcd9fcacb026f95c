// Turns a save, named earlier or picked in a dialog, into a state the title loop can launch or
// replay. load_game rebuilds the preprocessor defines from the save, reads the game data under
// them, checks the version, and then fills state_ and calls prepare_loaded_game. That function
// positions the shared recorder, and the title loop later picks launch_game or play_replay by
// whether the recorder is at its end. Exceptions that load_game catches end as a message and a
// false result.
#define GETTEXT_DOMAIN "korvane"

// Loading a saved game and showing its replay.

#include "shell/game_controller.hpp"

#include "base/filesystem.hpp"
#include "base/game_config.hpp"
#include "base/gettext.hpp"
#include "base/log.hpp"
#include "base/version.hpp"
#include "commands/load_game_dialog.hpp"
#include "play/playcampaign.hpp"
#include "replay/replay.hpp"
#include "serialization/string_utils.hpp"
#include "sides/game_error.hpp"
#include "sides/game_state_io.hpp"
#include "sides/savegame.hpp"
#include "sides/statistics.hpp"
#include "widgets/dialog.hpp"

#include <string>
#include <utility>

#define LOG_CONFIG INF_LOG(lg::log_domain_config)
#define WRN_CONFIG WRN_LOG(lg::log_domain_config)

namespace {

void add_define(preproc_map& defines, const std::string& name)
{
	// A save may lack the attribute the name comes from, and an empty name must not become a
	// define.
	if(!name.empty()) {
		defines[name] = preproc_define();
	}
}

/** Whether a save of @a version is refused outright; the test version is never too old, nor is any save for it. */
bool too_old(const std::string& version)
{
	const std::string& test = game_config::test_version.full;
	// All the conditions must hold, so a save below the minimum still passes if it, or the running
	// game, carries the test version.
	return version_info(version) < game_config::min_savegame_version && version != test && game_config::version != test;
}

} // namespace

void prepare_loaded_game(game_state& state, bool show_replay)
{
	// Watched from the start, the generator starts afresh; resumed, it stands where the snapshot left it.
	state.seed_random(state.get_random_seed(), show_replay ? 0 : state.get_random_calls());

	recorder = replay(state.replay_data);
	recorder.rewind();
	recorder.set_skip(false);

	const bool has_snapshot = state.snapshot.child("side") != nullptr;
	LOG_CONFIG << "has snapshot: " << (has_snapshot ? "yes" : "no") << "\n";
	if(!has_snapshot) {
		// The start of a scenario: its recorded commands, if any, are shown as a replay.
		if(show_replay) {
			LOG_CONFIG << "replaying (start of scenario)\n";
		} else {
			LOG_CONFIG << "skipping...\n";
			recorder.set_skip(false);
		}
	} else if(!show_replay) {
		LOG_CONFIG << "setting replay to end...\n";
		// Play resumes from the snapshot, so the recorded commands are passed over; with the
		// recorder at its end the title loop launches the game instead of replaying it.
		recorder.seek_end();
		if(!recorder.at_end()) {
			WRN_CONFIG << "recorder is not at the end!!!\n";
		}
	} else {
		statistics_drop_last_scenario();
		LOG_CONFIG << "replaying (snapshot)\n";
	}

	// The whole game goes on at this machine.
	if(state.campaign_type == "multiplayer") {
		for(config* side : state.snapshot.get_children("side")) {
			if((*side)["controller"].str() == "network") {
				(*side)["controller"] = "human";
			}
		}
	}
}

bool game_controller::load_game()
{
	state_ = game_state();
	// The flag is used up here so that it cannot carry over to a later load; the dialog may still
	// change the local copy.
	bool show_replay = loaded_game_show_replay_;
	loaded_game_show_replay_ = false;
	// Cleared whatever comes of it, so that a failed "--load" is not tried again.
	std::string game;
	if(loaded_game_.empty()) {
		game = dialogs::load_game_dialog(disp(), game_config_, units_data_, &show_replay);
	} else {
		game = loaded_game_;
	}
	loaded_game_.clear();
	if(game.empty()) {
		return false;
	}

	try {
		config cfg;
		std::string error_log;
		read_save_file(game, cfg, &error_log);
		if(!error_log.empty()) {
			show_error(_("Warning: The file you have tried to load is corrupt. Loading anyway.\n") + error_log);
		}

		// The defines must be complete before load_game_data, because launch_game adds none for a
		// loaded game. A save with difficulty "NORMAL" gets both NORMAL and MEDIUM, as a new game
		// does.
		clear_defines();
		add_define(defines_map_, cfg["difficulty"].str());
		if(defines_map_.count("NORMAL") != 0) {
			add_define(defines_map_, "MEDIUM");
		}
		const std::string& campaign_define = cfg["campaign_define"].str();
		if(!campaign_define.empty()) {
			add_define(defines_map_, campaign_define);
		} else if(cfg["campaign_type"].str() == "multiplayer") {
			add_define(defines_map_, "MULTIPLAYER");
		}
		for(const std::string& define : utils::split(cfg["campaign_extra_defines"].str())) {
			add_define(defines_map_, define);
		}
		// On failure this has already gone back to the title screen's defines and data.
		if(!load_game_data()) {
			return false;
		}

		const std::string& version = cfg["version"].str();
		if(!utils::wildcard_string_match(version, "1.4*")) {
			if(too_old(version)) {
				gui::message_dialog(disp(), "", _("This save is from a version too old to be loaded.")).show(300);
				// The save's defines stay set here; the title loop resets them at the end of its
				// pass.
				return false;
			}
			const int answer = gui::dialog(disp(), "",
				_("This save is from a different version of the game. Do you want to try to load it?"),
				gui::dialog::YES_NO)
								   .show();
			// Only "No" refuses; Escape loads it like "Yes".
			if(answer == 1) {
				return false;
			}
		}

		// Must come before the move below, which gives cfg away; version refers into cfg too, so
		// it is not to be used after that.
		copy_era_to_snapshot(cfg);
		state_ = game_state(&units_data_, std::move(cfg), show_replay);
		prepare_loaded_game(state_, show_replay);
	} catch(const tkvl_exception& e) {
		e.show(disp());
		return false;
	} catch(const io_exception&) {
		show_error(_("File I/O Error while reading the game"));
		return false;
	} catch(const config::error& e) {
		show_refused_save(e.message);
		return false;
	} catch(const game::load_game_failed& e) {
		show_refused_save(e.reason);
		return false;
	} catch(const game::error& e) {
		show_refused_save(e.message);
		return false;
	}
	return true;
}

void game_controller::show_refused_save(const std::string& reason)
{
	show_error(std::string(_("The file you have tried to load is corrupt: '")) + reason + "'");
}

void game_controller::play_replay()
{
	const binary_paths_manager bin_paths(game_config_);
	try {
		::play_replay(disp(), state_, game_config_, units_data_, video_);
	} catch(const game::load_game_exception& e) {
		// Only noted here: the title loop finds the name on its next pass and loads it without
		// showing the title screen.
		loaded_game_ = e.game;
		loaded_game_show_replay_ = e.show_replay;
	} catch(const tkvl_exception& e) {
		e.show(disp());
	}
}
