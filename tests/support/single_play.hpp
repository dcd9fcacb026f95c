#pragma once

// The single-player controller on the headless play screen: human sides play
// a script (then end their turn through the end-turn command), computer sides
// play a scripted computer player that raises the four events a real one
// raises, message dialogs are recorded, and "--exit-at-end" ends in an
// exception instead of the process.

#include "ai/ai_interface.hpp"
#include "display/game_display.hpp"
#include "play/playsingle_controller.hpp"
#include "rules/victory.hpp"
#include "rules/video_hooks.hpp"
#include "sides/upload_log.hpp"
#include "support/headless_play.hpp"
#include "support/turn_driver.hpp"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace korvane::test {

/** A computer player that plays a script between the four events a computer player raises. */
class scripted_ai : public ai_interface
{
public:
	scripted_ai(const info& i, std::function<void(scripted_ai&)> play) : ai_interface(i), play_(std::move(play)) {}

	void play_turn() override
	{
		user_interact().notify_observers();
		if(play_) {
			play_(*this);
		}
		unit_recruited().notify_observers();
		unit_moved().notify_observers();
		enemy_attacked().notify_observers();
	}

private:
	std::function<void(scripted_ai&)> play_;
};

/** A single-player controller whose human turns play a script when one is given. */
class single_controller : public playsingle_controller
{
public:
	using playsingle_controller::playsingle_controller;

	/** Plays a human side's turn (1-based side); null: the frame loop waits for the player. */
	std::function<void(single_controller& c, unsigned side)> human;
	/** Human turns played, and the sides they were played for. */
	std::vector<unsigned> human_turns;

	void play_human_turn() override
	{
		human_turns.push_back(player_number_);
		if(!human) {
			playsingle_controller::play_human_turn();
			return;
		}
		display_->enable_menu("endturn", true);
		human(*this, player_number_);
		execute_command(hotkey::HOTKEY_ENDTURN);
	}

	using playsingle_controller::continuable_unit;
	const config& level() const { return level_; }
	game_state& state() { return gamestate_; }
};

/** "--exit-at-end" asked the program to end with this code. */
struct program_exit
{
	int code;
};

class single_play : public headless_play
{
protected:
	void SetUp() override
	{
		headless_play::SetUp();
		messages.clear();
	}
	void TearDown() override
	{
		single.reset();
		// A scenario's victory settings outlive it: the defaults come back.
		set_victory_when_enemies_defeated(true);
		set_carryover_percentage(80);
		set_carryover_add(false);
		headless_play::TearDown();
	}

	/** Builds the controller on @a lvl (kept in level) after the screen's theme is chosen; no video surface then. */
	single_controller& start_single(const config& lvl, bool skip_replay = false)
	{
		single.reset();
		level = lvl;
		single = std::make_unique<single_controller>(level, core_unit_data().data, state, 0,
			std::atoi(level["turns"].c_str()), game_cfg(), video, skip_replay);
		return *single;
	}

	/** A new game state (the controller goes first: it refers to the old one). */
	void fresh_state()
	{
		single.reset();
		state = game_state();
		state.label = "Crossing";
	}

	/** Plays the scenario to its result. */
	level_result play(bool skip_replay = false) { return single->play_scenario({}, log, skip_replay); }

	/** The computer players' turns: @a ai_script; the real factory when it is null. */
	std::function<void(scripted_ai&)> ai_script = [](scripted_ai&) {};
	/** The titles and texts of the message dialogs shown. */
	std::vector<std::pair<std::string, std::string>> messages;
	/** Runs with each message's text as it is shown. */
	std::function<void(const std::string&)> messages_seen;
	std::unique_ptr<single_controller> single;
	upload_log log{false};

private:
	hook_scope<playsingle_controller::message_function> messages_{playsingle_controller::message_hook(),
		[this](const std::string& title, const std::string& message) {
			messages.emplace_back(title, message);
			if(messages_seen) {
				messages_seen(message);
			}
		}};
	hook_scope<playsingle_controller::ai_factory> ai_{playsingle_controller::ai_factory_hook(),
		[this](const std::string& name, const ai_interface::info& i) -> std::unique_ptr<ai_interface> {
			if(!ai_script) {
				return create_ai(name, i);
			}
			return std::make_unique<scripted_ai>(i, ai_script);
		}};
	hook_scope<playsingle_controller::exit_function> exit_{playsingle_controller::exit_hook(),
		[](int code) { throw program_exit{code}; }};
};

/** A game without a video surface, as the no-video mode runs it (after the theme was chosen). */
inline bool without_video_surface()
{
	return true;
}

} // namespace korvane::test
