// The single-player controller's side turns: the player's turn, the computer
// player's turn, the linger mode after a victory, the screen set-up, and the
// commands this controller answers.

#include "play/playsingle_controller.hpp"

// Runs one side's turn at a time: play_side looks at who controls the current side and hands over
// to the player's, the computer's or the network's turn, and repeats when that control changed
// midway. A human turn is three calls in fixed order (before, play, after), and its loop waits for
// end_turn_requested_, which the end_turn command sets. browse_ and linger_ are the shared
// switches: they decide which turn commands can_execute_command offers and which command methods
// pass the request on to menu_handler_.
#define GETTEXT_DOMAIN "korvane"

#include "base/game_config.hpp"
#include "base/gettext.hpp"
#include "base/log.hpp"
#include "display/game_display.hpp"
#include "display/theme.hpp"
#include "media/events.hpp"
#include "media/sound.hpp"
#include "media/video.hpp"
#include "play/turn_processor.hpp"
#include "preferences/general.hpp"
#include "replay/replay.hpp"
#include "rules/actions.hpp"
#include "rules/command_disabler.hpp"
#include "serialization/interpolate.hpp"
#include "serialization/string_utils.hpp"
#include "sides/game_error.hpp"
#include "sides/game_state.hpp"
#include "sides/statistics.hpp"
#include "sides/upload_log.hpp"
#include "units/unit.hpp"

#include <SDL.h>

#include <vector>

#define LOG_NG INF_LOG(lg::log_domain_engine)

using hotkey::HOTKEY_COMMAND;

// The flags are reset and the controller is looked up afresh on each pass, so a side handed from
// the player to the computer during its turn plays again as a computer side. An end_turn_exception
// skips whatever was left of the three human steps, after_human_turn included.
void playsingle_controller::play_side(unsigned team_index, bool save)
{
	do {
		side_controller_changed_ = false;
		end_turn_requested_ = false;
		statistics_reset_turn(static_cast<int>(player_number_));

		if(current_team().is_human()) {
			LOG_NG << "is human...\n";
			try {
				before_human_turn(save);
				play_human_turn();
				after_human_turn();
			} catch(const end_turn_exception& end_turn) {
				// A redo value that differs from team_index does not ask for another pass; the
				// exception then only ends the turn.
				if(end_turn.redo == static_cast<int>(team_index)) {
					side_controller_changed_ = true;
					if(!current_team().is_human()) {
						// The nearest human side before it, else the side on screen, watched
						// by a player who has no side left.
						const int human = previous_human_side(static_cast<int>(team_index));
						// previous_human_side counts from 1 and set_team from 0: a result of 2
						// shows index 1 with that side's own view, while 0 keeps the playing team
						// and passes true to show everything.
						display_->set_team(human > 0 ? static_cast<std::size_t>(human - 1) : display_->playing_team(),
							human <= 0);
						display_->rebuild_minimap();
						display_->invalidate_all();
						display_->draw(true, false);
						display_->update_display();
					}
				}
			}
			LOG_NG << "human finished turn...\n";
		} else if(current_team().is_ai()) {
			play_ai_turn();
		} else if(current_team().is_network()) {
			play_network_turn();
		}
	} while(side_controller_changed_);
}

// browse_ and linger_ are cleared first, because the player's turn commands are refused while they
// are set. The autosave comes before the multi-turn moves, so a game loaded from it still has
// those moves ahead.
void playsingle_controller::before_human_turn(bool save)
{
	LOG_SCOPE(lg::log_domain_general, "player turn");
	browse_ = false;
	linger_ = false;

	display_->set_team(player_number_ - 1);
	display_->rebuild_minimap();
	display_->invalidate_all();
	display_->draw(true, false);
	display_->update_display();

	if(save) {
		menu_handler_.autosave(gamestate_.label, status_.turn(), gamestate_.starting_pos);
	}
	if(preferences::turn_bell()) {
		sound::play_bell("bell.wav");
	}
	if(preferences::turn_dialog()) {
		utils::string_map symbols;
		symbols["name"] = current_team().current_player();
		show_message("", utils::expand_variables_from_map(_("It is now $name|'s turn"), symbols));
	}

	// Multi-turn moves: a target on the unit's own hex is dropped first.
	for(auto it = units_.begin(); it != units_.end(); ++it) {
		if(it->second.get_goto() == it->first) {
			it->second.set_goto(map_location::null_location);
		}
	}
	// The hexes are gathered before anything moves: units_ is keyed by hex, so a move changes the
	// very map this loop walks over.
	std::vector<map_location> moving;
	for(auto it = units_.begin(); it != units_.end(); ++it) {
		if(it->second.side() == static_cast<int>(player_number_) && map_.on_board(it->second.get_goto())) {
			moving.push_back(it->first);
		}
	}
	for(const map_location& hex : moving) {
		// Looked up again, because an earlier move in this loop may have left the hex without its
		// unit.
		const auto u = units_.find(hex);
		if(u == units_.end()) {
			continue;
		}
		// Held as a copy, since the move may change the unit's own target while it is under way.
		const map_location target = u->second.get_goto();
		menu_handler_.move_unit_to_loc(u, target, false, static_cast<int>(player_number_), mouse_handler_);
	}
	display_->set_route(nullptr);
}

// A computer turn leaves the end-turn entry disabled, so it is enabled here. If a command already
// asked for the end of the turn during the opening moves, the loop does not run at all.
void playsingle_controller::play_human_turn()
{
	display_->enable_menu("endturn", true);
	while(!end_turn_requested_) {
		play_slice();
		display_->draw(true, false);
	}
}

// Reached only when the turn ended without an exception. The recorded flag is cleared after the
// end is written, so that the next human turn can record its own.
void playsingle_controller::after_human_turn()
{
	// The pending shroud update is the turn's last command, before its end.
	menu_handler_.clear_undo_stack(static_cast<int>(player_number_));
	record_end_of_turn();
	end_turn_recorded_ = false;
	display_->set_route(nullptr);
	display_->unhighlight_reach();
}

// The flag makes repeated calls harmless: the first one writes to the recorder, later ones do
// nothing until after_human_turn clears it.
void playsingle_controller::record_end_of_turn()
{
	if(!end_turn_recorded_) {
		recorder.end_turn();
	}
	end_turn_recorded_ = true;
}

// The whole turn runs inside ai->play_turn(). Until it returns, the screen gets its slices through
// handle_generic_event, which is attached to the computer player's events; browse_ keeps the
// player's turn commands out of those slices.
void playsingle_controller::play_ai_turn()
{
	LOG_NG << "is ai...\n";
	display_->enable_menu("endturn", false);
	browse_ = true;
	display_->rebuild_minimap();

	const cursor::setter wait(cursor::WAIT);
	// The info below holds a pointer to turn_data and the computer player is built from it, so
	// turn_data is declared first and outlives both.
	turn_processor turn_data(game_data_, gamestate_, status_, *display_, map_, teams_, player_number_, units_,
		command_sender_, undo_stack_);
	{
		const ai_interface::info info(&display_->engine_interface(), map_, game_data_, units_, teams_,
			static_cast<int>(player_number_), status_, &turn_data, gamestate_);
		const std::unique_ptr<ai_interface> ai = ai_factory_hook()(current_team().ai_algorithm(), info);
		ai->user_interact().attach_handler(this);
		ai->unit_recruited().attach_handler(this);
		ai->unit_moved().attach_handler(this);
		ai->enemy_attacked().attach_handler(this);
		ai->play_turn();

		// Recorded directly, as end_turn_recorded_ serves human turns only. The end has to be in
		// the recorder before sync_network runs, so that it is not left behind the turn's other
		// commands.
		recorder.end_turn();
		turn_data.sync_network();

		display_->rebuild_minimap();
		// Sides count from 1 and clear_shroud takes an index from 0: side 3 is index 2.
		clear_shroud(&display_->engine_interface(), map_, units_, teams_, static_cast<int>(player_number_) - 1);
		display_->invalidate_unit();
		display_->invalidate_game_status();
		display_->invalidate_all();
		display_->draw(true, false);
		display_->delay(100);
	}
}

// Four events of the computer player arrive here, but only the request for interaction gets a
// slice and a redraw; the other names are ignored.
void playsingle_controller::handle_generic_event(const std::string& name)
{
	if(name == "ai_user_interact") {
		play_slice();
		display_->draw(true, false);
	}
}

// Both switches are on: browse_ blocks the turn commands, while linger_ makes end_turn set the
// flag at once, without asking menu_handler_. A load request leaves through the catch, which logs
// the quit before passing the exception on.
void playsingle_controller::linger(upload_log& log)
{
	LOG_NG << "beginning end-of-scenario linger\n";
	browse_ = true;
	linger_ = true;
	display_->set_game_mode(1);
	gamestate_.completion = "running";
	// Left over from a turn the player ended before the level did: the
	// player must still choose when to leave.
	end_turn_requested_ = false;

	try {
		display_->get_theme().retitle_menu("button-endturn", "title2");
		display_->redraw_everything();
		for(auto it = units_.begin(); it != units_.end(); ++it) {
			it->second.set_user_end_turn(true);
		}
		// The last turn may have been a computer player's, which leaves this entry disabled; the
		// loop below could then not be ended from the menu.
		display_->enable_menu("endturn", true);
		while(!end_turn_requested_) {
			// Set again on each pass, so every slice starts from the same current side whatever
			// the previous one did.
			player_number_ = first_player_;
			play_slice();
			display_->draw(true, false);
		}
		display_->get_theme().retitle_menu("button-endturn", "title");
		display_->redraw_everything();
		display_->set_game_mode(0);
	} catch(const game::load_game_exception&) {
		log.quit(static_cast<int>(status_.turn()));
		throw;
	}
	LOG_NG << "ending end-of-scenario linger\n";
}

void playsingle_controller::init_gui()
{
	LOG_NG << "Initializing GUI... " << lg::since(ticks_) << "\n";
	play_controller::init_gui();

	if(first_human_side_ != -1) {
		display_->scroll_to_tile(map_.starting_position(first_human_side_ + 1), display::SCROLL_WARP);
	}
	display_->scroll_to_tile(map_.starting_position(1), display::SCROLL_WARP);

	// The lock lives to the end of the function, so while the recorder is skipping it covers both
	// the draw and the shroud clearing below.
	std::unique_ptr<update_lock> lock;
	if(recorder.is_skipping()) {
		lock = std::make_unique<update_lock>(display_->video());
	}
	events::raise_draw_event();
	display_->draw(true, false);
	for(std::size_t i = 0; i < teams_.size(); ++i) {
		clear_shroud(&display_->engine_interface(), map_, units_, teams_, static_cast<int>(i));
	}
}

// Which commands are available.

bool playsingle_controller::hovered_on_map() const
{
	return map_.on_board(mouse_handler_.get_last_hex());
}

// The unit menu_handler_ considers current comes first, then the one on the selected hex. The
// result may be units_.end(), so callers test it before use.
unit_map::iterator playsingle_controller::continuable_unit()
{
	unit_map::iterator u = menu_handler_.current_unit(mouse_handler_);
	if(u == units_.end()) {
		u = units_.find(mouse_handler_.get_selected_hex());
	}
	return u;
}

bool playsingle_controller::can_execute_command(HOTKEY_COMMAND command, int index) const
{
	const bool enabled = commands_disabled() == 0;
	switch(command) {
	case hotkey::HOTKEY_HOLDPOSITION:
	case hotkey::HOTKEY_ENDUNITTURN:
	case hotkey::HOTKEY_RECRUIT:
	case hotkey::HOTKEY_REPEATRECRUIT:
	case hotkey::HOTKEY_RECALL:
		return !browse_ && !linger_ && enabled;
	case hotkey::HOTKEY_ENDTURN:
		// Lingering sets browse_ as well, so linger_ has to override it here, or the player could
		// not leave the finished map.
		return (!browse_ || linger_) && enabled;
	case hotkey::HOTKEY_CREATEUNIT:
	case hotkey::HOTKEY_CHANGESIDE:
		return enabled && game_config::debug && hovered_on_map();
	case hotkey::HOTKEY_LABELTEAMTERRAIN:
	case hotkey::HOTKEY_LABELTERRAIN: {
		if(!enabled || !hovered_on_map() || is_observer()) {
			return false;
		}
		const std::size_t viewing = display_->viewing_team();
		// A viewing index past the last side has no shroud to respect; testing it first also keeps
		// teams_ from being indexed out of range.
		return viewing >= teams_.size() || !teams_[viewing].shrouded(mouse_handler_.get_last_hex());
	}
	case hotkey::HOTKEY_DELAYSHROUD:
		return !linger_ && (current_team().uses_fog() || current_team().uses_shroud());
	case hotkey::HOTKEY_UPDATESHROUD:
		return !linger_ && enabled && !current_team().auto_shroud_updates();
	case hotkey::HOTKEY_CONTINUE: {
		if(browse_ || !enabled) {
			return false;
		}
		// The cast is needed only because continuable_unit returns a mutable iterator; nothing is
		// changed through it.
		auto& self = const_cast<playsingle_controller&>(*this);
		const unit_map::iterator u = self.continuable_unit();
		if(u == self.units_.end()) {
			return false;
		}
		// A negative coordinate means that there is no move to continue; (0, 0) is a real hex and
		// passes.
		const map_location& target = u->second.get_interrupted_move();
		return u->second.movement_left() > 0 && !utils::parse_bool(u->second.get_state("stoned"), false)
			   && target.x >= 0 && target.y >= 0;
	}
	default:
		return play_controller::can_execute_command(command, index);
	}
}

// The commands.

void playsingle_controller::end_turn()
{
	if(linger_) {
		end_turn_requested_ = true;
	} else if(!browse_) {
		// The handler may turn the request down. Its answer is stored as it is, so false keeps
		// play_human_turn looping.
		end_turn_requested_ = menu_handler_.end_turn(static_cast<int>(player_number_));
	}
}

// The browse_ test here also covers the linger mode, which sets browse_; the other unit and
// recruiting commands below rely on the same test.
void playsingle_controller::hold_position()
{
	if(!browse_) {
		menu_handler_.unit_hold_position(mouse_handler_, static_cast<int>(player_number_));
	}
}

void playsingle_controller::end_unit_turn()
{
	if(!browse_) {
		menu_handler_.end_unit_turn(mouse_handler_, static_cast<int>(player_number_));
	}
}

void playsingle_controller::rename_unit()
{
	menu_handler_.rename_unit(mouse_handler_);
}

void playsingle_controller::recall()
{
	if(!browse_) {
		menu_handler_.recall(static_cast<int>(player_number_), mouse_handler_.get_last_hex());
	}
}

void playsingle_controller::recruit()
{
	if(!browse_) {
		menu_handler_.recruit(false, static_cast<int>(player_number_), mouse_handler_.get_last_hex());
	}
}

void playsingle_controller::repeat_recruit()
{
	if(!browse_) {
		menu_handler_.repeat_recruit(static_cast<int>(player_number_), mouse_handler_.get_last_hex());
	}
}

// Debug mode, the hovered hex and disabled commands are weighed in can_execute_command, not here.
void playsingle_controller::create_unit()
{
	menu_handler_.create_unit(mouse_handler_);
}

void playsingle_controller::change_side()
{
	menu_handler_.change_unit_side(mouse_handler_);
}

void playsingle_controller::label_terrain(bool team_only)
{
	menu_handler_.label_terrain(mouse_handler_, team_only);
}

void playsingle_controller::delay_shroud()
{
	menu_handler_.toggle_shroud_updates(static_cast<int>(player_number_));
}

void playsingle_controller::update_shroud()
{
	menu_handler_.update_shroud_now(static_cast<int>(player_number_));
}

void playsingle_controller::continue_move()
{
	menu_handler_.continue_move(mouse_handler_, static_cast<int>(player_number_));
}

void playsingle_controller::user_command()
{
	menu_handler_.user_command();
}

void playsingle_controller::clear_messages()
{
	menu_handler_.clear_messages();
}
