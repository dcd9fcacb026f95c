#pragma once

// The play layer's headless harness: a play controller on the dummy video
// driver's 1024x768 screen (display_screen), with the game's own data as the
// game configuration, preferences in a sandbox, an injected clock and no
// frame waits (game_config::no_delay). Its turn loop is the engine's turn
// driver's order on the controller's own side starts and ends: each side
// starts, plays its script, records its end of turn and ends; the victory
// check follows; after the last side the turn advances and starts.

#include "base/config.hpp"
#include "base/game_config.hpp"
#include "commands/dialogs.hpp"
#include "display/game_display.hpp"
#include "media/cursor.hpp"
#include "media/events.hpp"
#include "media/hotkeys.hpp"
#include "media/sound.hpp"
#include "media/video.hpp"
#include "play/play_controller.hpp"
#include "preferences/preferences.hpp"
#include "replay/replay.hpp"
#include "rules/end_level_exception.hpp"
#include "rules/victory.hpp"
#include "rules/video_hooks.hpp"
#include "scenario/game_events.hpp"
#include "sides/game_state.hpp"
#include "sides/statistics.hpp"
#include "support/crossing_board.hpp"
#include "support/display_screen.hpp"
#include "support/unit_data.hpp"
#include "units/unit_queries.hpp"

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace korvane::test {

/**
 * Input played one action per frame step: a pump monitor that runs the next
 * queued action each time the events are pumped, never while an action runs
 * (a dialog an action opens pumps too). With the queue empty, @a idle runs
 * at each pump when set (a player that watches the game and acts on it).
 */
class scripted_input : public events::pump_monitor
{
public:
	std::deque<std::function<void()>> actions;
	std::function<void()> idle;

	void process(events::pump_info& info) override
	{
		(void)info;
		if(running_ || (actions.empty() && !idle)) {
			return;
		}
		running_ = true;
		std::function<void()> next = idle;
		if(!actions.empty()) {
			next = std::move(actions.front());
			actions.pop_front();
		}
		try {
			next();
		} catch(...) {
			running_ = false;
			throw;
		}
		running_ = false;
	}

private:
	bool running_ = false;
};

/** A play controller whose sides play a script; the derived controllers' turn loop stands in a test's hands. */
class headless_controller : public play_controller
{
public:
	using play_controller::play_controller;

	/** Commands the derived controllers would enable (recruit, end turn), allowed here too. */
	std::set<hotkey::HOTKEY_COMMAND> also_allowed;

	bool can_execute_command(hotkey::HOTKEY_COMMAND command, int index = -1) const override
	{
		return also_allowed.count(command) != 0 || play_controller::can_execute_command(command, index);
	}

	/** "endturn": the turn ends when the menu handler agrees (its confirmations are off). */
	void end_turn() override
	{
		if(menu_handler_.end_turn(static_cast<int>(player_number_))) {
			turn_ended_ = true;
		}
	}

	/**
	 * A human turn as the player plays it: frame steps until "endturn" ran,
	 * at most @a max_steps; false (the test fails, it does not hang) when the
	 * turn did not end.
	 */
	bool play_frames_until_end_turn(int max_steps)
	{
		turn_ended_ = false;
		for(int i = 0; i < max_steps && !turn_ended_; ++i) {
			play_slice();
		}
		return turn_ended_;
	}

	/** Plays side @a side's turn (1-based); nothing when empty. */
	std::function<void(headless_controller& c, unsigned side)> script;

	void play_side(unsigned side, bool save) override
	{
		(void)save;
		if(script) {
			script(*this, side);
		}
		recorder.end_turn();
	}

	/**
	 * Plays from the scenario's start (or, resumed, from side first_player_ of
	 * the saved turn) to the end of turn @a last_turn; the level's result
	 * when it ended before.
	 */
	std::optional<level_result> play_turns(unsigned last_turn)
	{
		try {
			init_gui();
			fire_prestart_event(!resuming_game_);
			fire_start_event(!resuming_game_);
			for(unsigned first = first_player_;; first = 1) {
				for(player_number_ = first; player_number_ <= teams_.size(); ++player_number_) {
					if(current_team().is_empty()) {
						continue;
					}
					init_side(player_number_ - 1);
					if(current_team().is_human() && count_side_units(units_, static_cast<int>(player_number_)) == 0) {
						recorder.end_turn();
						continue;
					}
					play_side(player_number_, false);
					finish_side_turn();
					check_victory(units_, teams_, &gui().engine_interface());
				}
				player_number_ = 1;
				if(status_.turn() >= last_turn) {
					return std::nullopt;
				}
				if(!status_.next_turn()) {
					game_events::fire("time over");
					return level_result::defeat;
				}
				init_turn();
			}
		} catch(const end_level_exception& e) {
			return e.result;
		}
	}

	bool turn_ended() const { return turn_ended_; }

	// The members the tests look at.
	using play_controller::any_enemy_visible;
	using play_controller::place_sides;
	using play_controller::submit_textbox;
	const config& level() const { return level_; }
	game_state& state() { return gamestate_; }

private:
	bool turn_ended_ = false;
};

/** The scenario "2p_shallow_crossing" of the game data with @a extra KVL appended inside it. */
inline config crossing_level(const std::string& extra = std::string())
{
	config level = crossing_scenario();
	if(!extra.empty()) {
		config more;
		read_kvl_string(more, extra);
		level.append(more);
	}
	return level;
}

/**
 * A map of @a w by @a h hexes, swamp west of the middle and grass east of
 * it, with side 1's keep in the west and side 2's in the east (both on the
 * middle row, 3 hexes from their edges).
 */
inline std::string two_keep_map(int w, int h)
{
	std::string map = "border_size=1\nusage=map\n\n";
	for(int y = 0; y < h; ++y) {
		for(int x = 0; x < w; ++x) {
			std::string hex = x < w / 2 ? "Ss" : "Gg";
			if(y == h / 2 && x == 2) {
				hex = "1 Kh";
			} else if(y == h / 2 && x == w - 3) {
				hex = "2 Kh";
			}
			map += (x == 0 ? "" : ", ") + hex;
		}
		map += "\n";
	}
	return map;
}

/** A fixture file of tests/fixtures/play, read as KVL (no macros). */
inline config play_fixture(const std::string& name)
{
	config cfg;
	read_kvl_string(cfg, slurp(std::string(KORVANE_FIXTURES_DIR) + "/play/" + name));
	return cfg;
}

/** The screen, the game data and a fresh recorder and statistics for each test. */
class headless_play : public display_screen
{
protected:
	void SetUp() override
	{
		display_screen::SetUp();
		// The music of a game played before (the snapshot writes the playlist).
		sound::empty_playlist();
		// Turns end without the end-of-turn questions unless a test asks for them.
		preferences::set("confirm_end_turn", "no");
		recorder.reset();
		statistics_clear();
		no_delay_ = game_config::no_delay;
		game_config::no_delay = true;
		install_core_config();
		// The commands as the game's start leaves them: named in the language, with the data's keys.
		hotkeys_ = std::make_unique<hotkey::manager>();
		hotkey::load_descriptions();
		hotkey::load_hotkeys(game_cfg());
		state.label = "Crossing";
		// The mouse handler shows what the pointer is over (an enemy: the
		// attack cursor); the cursor of the tests after this one is theirs.
		cursor_ = std::make_unique<cursor::setter>(cursor::NORMAL);
		// Nobody reads the objectives box: its text is kept instead.
		dialogs::objectives_hook() = [this](const std::string& message) { objectives_shown.push_back(message); };
	}
	void TearDown() override
	{
		dialogs::objectives_hook() = nullptr;
		controller.reset();
		cursor_.reset();
		hotkeys_.reset();
		recorder.reset();
		statistics_clear();
		sound::empty_playlist();
		game_config::no_delay = no_delay_;
		display_screen::TearDown();
	}

	/** The game data's [game_config] values (base income, colours) once per program. */
	static void install_core_config()
	{
		static const bool done = [] {
			if(const config* gc = core_unit_data().cfg.child("game_config")) {
				game_config::load_config(gc);
				game_config::add_color_info(*gc);
			}
			return true;
		}();
		(void)done;
	}

	/** The whole game configuration: terrain, themes, units. */
	static const config& game_cfg() { return core_unit_data().cfg; }

	/** Builds the controller on @a lvl (kept in level). */
	headless_controller& start(const config& lvl, bool skip_replay = false)
	{
		controller.reset();
		level = lvl;
		controller = std::make_unique<headless_controller>(level, core_unit_data().data, state, 0,
			std::atoi(level["turns"].c_str()), game_cfg(), video, skip_replay);
		return *controller;
	}

	config level;
	game_state state;
	std::unique_ptr<headless_controller> controller;
	/** The text of every objectives box the game asked for. */
	std::vector<std::string> objectives_shown;

private:
	bool no_delay_ = false;
	std::unique_ptr<hotkey::manager> hotkeys_;
	std::unique_ptr<cursor::setter> cursor_;
	// The game's theme, not the one of a game without a window.
	video_hooks::no_video_surface_scope video_answer_{&CVideo::no_video_surface};
};

} // namespace korvane::test
