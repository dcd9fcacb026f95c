/*
 * Runs a side's turn in a networked scenario as a loop of short passes, each taking in at most one
 * message, running a frame step and sending what the recorder has ready. A turn_processor
 * interprets the messages; it is made for a turn, listens through two events for replay errors and
 * a host change, and must be detached before it is dropped. Turns usually end by exception or by a
 * result code, so pending commands are sent before control leaves. The countdown and its warning
 * share timer_warning_ticks_: 0 means not scheduled, a positive value is the tick at which to
 * sound, and a negative one means done. After the level ends, the same human turn loop keeps the
 * finished map open.
 */
#include "play/playmp_controller.hpp"

#define GETTEXT_DOMAIN "korvane"

#include "base/game_config.hpp"
#include "base/gettext.hpp"
#include "base/lexical_cast.hpp"
#include "base/log.hpp"
#include "commands/network_dialogs.hpp"
#include "display/game_display.hpp"
#include "display/theme.hpp"
#include "media/sound.hpp"
#include "network/network.hpp"
#include "preferences/general.hpp"
#include "replay/replay.hpp"
#include "serialization/string_utils.hpp"
#include "sides/game_error.hpp"
#include "sides/game_state.hpp"
#include "sides/network_hooks.hpp"
#include "sides/team.hpp"
#include "sides/upload_log.hpp"
#include "units/unit.hpp"
#include "widgets/button.hpp"
#include "widgets/dialog.hpp"

#include <algorithm>
#include <cassert>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <deque>

#define LOG_NG INF_LOG(lg::log_domain_engine)

// Static, so the value outlives one controller and still holds when the next scenario's controller
// is made.
unsigned playmp_controller::last_replay_turn_ = 0;
unsigned playmp_controller::refresh_counter_ = 0;

namespace {

/** Seconds to milliseconds, computed wide and held to the int range. */
int seconds_to_ms(std::int64_t secs)
{
	// The product is taken in 64 bits, because as an int it would overflow from 2147484 seconds
	// on; larger results stop at INT_MAX.
	return static_cast<int>(std::clamp<std::int64_t>(secs * 1000, INT_MIN, INT_MAX));
}

bool any_warning_sound()
{
	return preferences::turn_bell() || preferences::sound_on() || preferences::ui_sound_on();
}

} // namespace

// The initialisers run in the order the members are declared. previous_ has to be read before
// scope_ installs next(), or the fallback in next() would lead back to itself. The lambda holds
// this, so the object must stay where it was built.
start_numbers::start_numbers(const game_state& state)
	: pool_(state.get_random_pool()), previous_(current_fresh_random()), scope_([this] { return next(); })
{
}

int start_numbers::next()
{
	// The recorder is asked on every draw, so the source changes by itself as soon as the current
	// command is no longer a start command.
	const config* command = recorder.command();
	if(command == nullptr || command->child("start") == nullptr) {
		return previous_ ? previous_() : std::rand();
	}
	// Two steps of 15 bits each: numbers as wide as the other sources give.
	pool_ = game_random::step(pool_);
	// The first step gives the upper half and the second the lower, and every machine must keep
	// this order to get the same number. With 2 and then 5 the result is 2 * 32768 + 5 = 65541.
	const int high = game_random::value_of(pool_);
	pool_ = game_random::step(pool_);
	return (high << 15) | game_random::value_of(pool_);
}

playmp_controller::playmp_controller(config& level, const game_data& gameinfo, game_state& state_of_game, int ticks,
	int num_turns, const config& game_config, CVideo& video, bool skip_replay, bool is_host)
	: start_numbers(state_of_game)
	, playsingle_controller(level, gameinfo, state_of_game, ticks, num_turns, game_config, video, skip_replay)
	, turn_processor_()
	, timer_warning_ticks_(0)
{
	is_host_ = is_host;
	// With no turn to catch up to, the request to skip is dropped here, after the base constructor
	// has already received it.
	if(last_replay_turn_ <= 1) {
		skip_replay_ = false;
	}
}

playmp_controller::~playmp_controller()
{
	// A negative value is the mark sound_warning() leaves once it has started the bell.
	if(timer_warning_ticks_ < 0) {
		sound::stop_bell();
	}
	turn_processor_.reset();
}

void playmp_controller::set_last_replay_turn(unsigned turn)
{
	last_replay_turn_ = turn;
}

void playmp_controller::speak()
{
	menu_handler_.speak();
}

void playmp_controller::speak_to_ally()
{
	menu_handler_.whisper();
}

void playmp_controller::speak_to_all()
{
	menu_handler_.shout();
}

void playmp_controller::clear_labels()
{
	menu_handler_.clear_labels();
}

// Chat needs at least one connection, and clearing labels is also refused to observers, since it
// changes what others see. Everything else follows the single-player rules.
bool playmp_controller::can_execute_command(hotkey::HOTKEY_COMMAND command, int index) const
{
	switch(command) {
	case hotkey::HOTKEY_SPEAK:
	case hotkey::HOTKEY_SPEAKTOALLY:
	case hotkey::HOTKEY_SPEAKTOALL:
		return sides::connection_count() > 0;
	case hotkey::HOTKEY_CLEARLABELS:
		return !is_observer() && sides::connection_count() > 0;
	default:
		return playsingle_controller::can_execute_command(command, index);
	}
}

// Uses player_number_ as it stands now, so the number must be set before the call. Each processor
// made here needs a matching detach of both events when its use ends.
std::unique_ptr<turn_processor> playmp_controller::make_processor()
{
	auto processor = std::make_unique<turn_processor>(game_data_, gamestate_, status_, *display_, map_, teams_,
		player_number_, units_, command_sender_, undo_stack_);
	processor->replay_error_event().attach_handler(this);
	processor->host_transfer_event().attach_handler(this);
	return processor;
}

void playmp_controller::release_processor()
{
	// Does nothing without a processor, so callers may release twice or before the first one is
	// made.
	if(turn_processor_) {
		turn_processor_->replay_error_event().detach_handler(this);
		turn_processor_->host_transfer_event().detach_handler(this);
		turn_processor_.reset();
	}
}

turn_processor::data_result playmp_controller::process_data(turn_processor& processor, const config& cfg,
	network::connection from, std::deque<config>& backlog)
{
	// The dialog is shown here, but the error is thrown on, so no caller carries on with a result
	// from data that failed to replay.
	try {
		return processor.process_network_data(cfg, from, backlog, skip_replay_);
	} catch(const replay::error& e) {
		show_out_of_sync_dialog(e.message);
		throw;
	}
}

void playmp_controller::before_human_turn(bool save)
{
	// Zero arms the warning again; without it the mark left by the last turn would keep this turn
	// silent.
	timer_warning_ticks_ = 0;
	playsingle_controller::before_human_turn(save);
	// The old processor is released before the new one is made, so this controller is never
	// attached through a processor left from an earlier turn.
	release_processor();
	turn_processor_ = make_processor();
}

void playmp_controller::play_human_turn()
{
	// The starting point of the first timer charge. run_timer() moves it forward through the
	// reference, so the time between two passes is charged once.
	int start = static_cast<int>(events::get_ticks());
	// While lingering, the button ends the scenario, so only the host gets it enabled.
	if(!linger_ || is_host_) {
		display_->enable_menu("endturn", true);
	}
	while(!end_turn_requested_) {
		human_turn_pass(start);
	}
	menu_handler_.clear_undo_stack(static_cast<int>(player_number_));
}

void playmp_controller::human_turn_pass(int& start)
{
	try {
		received_memory received;
		config cfg;
		const network::connection from = network::receive_data(cfg);
		received.note(cfg);
		// A sender of 0 means no message was waiting; the pass still runs the timer, the frame
		// step and the sends.
		if(from != 0) {
			std::deque<config> backlog;
			if(process_data(*turn_processor_, cfg, from, backlog) == turn_processor::data_restart_turn) {
				// playing_team() counts from 0 while the exception carries a side number counted
				// from 1, so team 2 is thrown as side 3.
				throw end_turn_exception(static_cast<int>(display_->playing_team()) + 1);
			}
		}
		// The clock is charged before the frame step, whose draw then shows it:
		// a second draw of the same frame would double an idle pass's cost.
		if(!linger_ && current_team().countdown_time() > 0 && countdown_on()) {
			run_timer(start);
		}
		play_slice();
		turn_processor_->send_pending();
	} catch(const end_level_exception&) {
		// The commands that ended the level may still be unsent, and the normal send at the end of
		// the pass was jumped over.
		turn_processor_->send_pending();
		throw;
	}
}

// The milliseconds left are cut to whole seconds before the bonuses are added. With 45900 ms left,
// 3 actions at 5 seconds, a turn bonus of 10 and a reservoir of 60, the sum is 45 + 15 + 10 = 70,
// held to 60, so the result is 60000.
int playmp_controller::clock_after_turn(int countdown_time, int action_bonus, int action_count, int turn_bonus,
	int reservoir)
{
	const std::int64_t secs =
		countdown_time / 1000 + static_cast<std::int64_t>(action_bonus) * action_count + turn_bonus;
	return seconds_to_ms(std::min<std::int64_t>(secs, reservoir));
}

int playmp_controller::clock_after_running_out(int action_bonus, int action_count, int turn_bonus, int reservoir)
{
	// Without a bonus the side would start its next turn at zero, and human_turn_pass() runs the
	// timer only for a clock above zero. The 10 ms keep the timer going, so that turn runs out
	// almost at once. With a turn bonus of 30 and 4 actions at 2 seconds, the result is 38000
	// instead, if the reservoir allows it.
	if(turn_bonus == 0 && (action_bonus == 0 || action_count == 0)) {
		return 10;
	}
	const std::int64_t secs = turn_bonus + static_cast<std::int64_t>(action_bonus) * action_count;
	return seconds_to_ms(std::min<std::int64_t>(secs, reservoir));
}

// Either charges the time since start and returns, or, when the clock is used up, refills it,
// records the end of the turn and leaves by exception.
void playmp_controller::run_timer(int& start)
{
	display_->delay(1);
	const int now = static_cast<int>(events::get_ticks());
	// At least 1 ms is charged per pass, so the clock moves on even when the tick count has not
	// changed since the last one.
	const std::int64_t charge = std::max<std::int64_t>(static_cast<std::int64_t>(now) - start, 1);
	team& side = current_team();
	const std::int64_t left = side.countdown_time() - charge;
	if(left > 0) {
		side.set_countdown_time(static_cast<int>(left));
		start = now;
		if(side.is_human() && timer_warning_ticks_ == 0) {
			// The tick at which 20 seconds will be left: with 45000 ms left at tick 100000 it is
			// 125000. A clock already below 20 seconds gives a tick in the past, and the test
			// below then sounds the warning in this same pass.
			timer_warning_ticks_ = static_cast<int>(std::clamp<std::int64_t>(left + now - 20000, INT_MIN, INT_MAX));
		}
		if(timer_warning_ticks_ > 0 && now >= timer_warning_ticks_) {
			sound_warning(now);
		}
		return;
	}

	side.set_countdown_time(
		clock_after_running_out(countdown_setting("mp_countdown_action_bonus"), side.action_bonus_count(),
			countdown_setting("mp_countdown_turn_bonus"), countdown_setting("mp_countdown_reservoir_time")));
	// The same condition as in clock_after_running_out(): the action count is cleared when a bonus
	// was paid, so the same actions are not paid again next turn.
	if(countdown_setting("mp_countdown_turn_bonus") != 0
		|| (countdown_setting("mp_countdown_action_bonus") != 0 && side.action_bonus_count() != 0)) {
		side.set_action_bonus_count(0);
	}
	// Ends as a human turn ends: the delayed shroud updates are recorded before the end,
	// and with the undo stack empty every move of the turn is sent with it.
	menu_handler_.clear_undo_stack(static_cast<int>(player_number_));
	// The new clock is recorded ahead of the end of the turn so that it still belongs to this
	// side's turn when others replay it.
	recorder.add_countdown_update(side.countdown_time(), static_cast<int>(player_number_));
	recorder.end_turn();
	turn_processor_->send_pending();
	throw end_turn_exception(0);
}

void playmp_controller::sound_warning(int now)
{
	// Returns without marking the warning as done, so it stays due and can still start if the
	// player turns a sound on later in the countdown.
	if(!any_warning_sound()) {
		return;
	}
	// The sound lasts for what remains of the 20 seconds. Started on time it loops for 20000 ms
	// with a fade of 10000; started 8000 ms late it loops for 12000 with a fade of 2000; from
	// 10000 ms late on, the fade is 0.
	const std::int64_t loop = 20000 - (static_cast<std::int64_t>(now) - timer_warning_ticks_);
	const std::int64_t fade = loop > 10000 ? loop - 10000 : 0;
	sound::play_timer(game_config::sounds::timer_warning, static_cast<int>(loop), static_cast<int>(fade));
	timer_warning_ticks_ = -1;
}

void playmp_controller::process(events::pump_info& info)
{
	// Nothing to do when no warning is scheduled (0) or it is already done (-1).
	if(timer_warning_ticks_ <= 0) {
		return;
	}
	const int now = info.ticks(&refresh_counter_, 50);
	if(now == 0) {
		return;
	}
	if(now >= timer_warning_ticks_) {
		sound_warning(now);
	}
}

bool playmp_controller::countdown_on() const
{
	const translatable_string& value = level_["mp_countdown"];
	// A translatable value counts as off, even when its text reads "yes".
	return !value.translatable() && value.str() == "yes";
}

int playmp_controller::countdown_setting(const char* key) const
{
	return lexical_cast_default<int, const std::string&>(level_[key].str(), 0);
}

void playmp_controller::after_human_turn()
{
	if(linger_) {
		// Leaving the finished map plays no turn: an end of turn recorded here would
		// follow the game's end in this player's replay alone.
		end_turn_recorded_ = true;
	} else if(countdown_on()) {
		team& side = current_team();
		// The clock is refilled, its action count cleared and the update recorded before
		// record_end_of_turn(), so the others receive the new clock as part of this turn.
		side.set_countdown_time(clock_after_turn(side.countdown_time(), countdown_setting("mp_countdown_action_bonus"),
			side.action_bonus_count(), countdown_setting("mp_countdown_turn_bonus"),
			countdown_setting("mp_countdown_reservoir_time")));
		side.set_action_bonus_count(0);
		recorder.add_countdown_update(side.countdown_time(), static_cast<int>(player_number_));
	}
	record_end_of_turn();
	if(turn_processor_) {
		// The last send has to come before the release, which drops the processor that does the
		// sending.
		turn_processor_->send_pending();
	}
	release_processor();
	playsingle_controller::after_human_turn();
}

void playmp_controller::finish_side_turn()
{
	// The base class finishes first; then the processor goes, if the turn left one behind, and a
	// bell still ringing from this turn is silenced.
	playsingle_controller::finish_side_turn();
	release_processor();
	if(timer_warning_ticks_ < 0) {
		sound::stop_bell();
	}
}

void playmp_controller::play_network_turn()
{
	LOG_NG << "is networked...\n";
	browse_ = true;
	display_->enable_menu("endturn", false);
	// Kept local, apart from turn_processor_, which belongs to human turns.
	std::unique_ptr<turn_processor> turn_data = make_processor();
	const auto detach = [&] {
		turn_data->replay_error_event().detach_handler(this);
		turn_data->host_transfer_event().detach_handler(this);
	};

	for(;;) {
		received_memory received;
		config cfg;
		network::connection from = 0;
		bool have = false;
		// Messages set aside earlier are older than those still on the network, so the queue is
		// emptied first to keep their order. What remains in it when this turn ends is kept for
		// the next network turn.
		if(!pending_network_data_.empty()) {
			cfg = std::move(pending_network_data_.front());
			// The message is taken off the queue before it is processed, because process_data()
			// gets this same queue to add to.
			pending_network_data_.pop_front();
			have = true;
		} else {
			from = network::receive_data(cfg);
			have = from != 0;
		}
		if(have) {
			received.note(cfg);
			// Checked before the message is processed, so the turn that was reached is already
			// shown in full. With a last replay turn of 5, turns 1 to 4 are skipped and turn 5 is
			// played with animations.
			if(skip_replay_ && status_.turn() >= last_replay_turn_) {
				skip_replay_ = false;
			}
			const turn_processor::data_result result = process_data(*turn_data, cfg, from, pending_network_data_);
			if(result == turn_processor::data_restart_turn) {
				// The side has a new controller, so the turn is not over: the flag tells the
				// caller why this method returned.
				side_controller_changed_ = true;
				return;
			}
			if(result == turn_processor::data_end_turn) {
				detach();
				LOG_NG << "finished networked...\n";
				return;
			}
		}
		play_slice();
		turn_data->send_pending();
		display_->draw(true, false);
	}
}

void playmp_controller::handle_generic_event(const std::string& name)
{
	// A processor for this one event only. This controller is not attached to it, so a replay
	// error or host change inside it does not come back here.
	turn_processor turn_data(game_data_, gamestate_, status_, *display_, map_, teams_, player_number_, units_,
		command_sender_, undo_stack_);
	if(name == "ai_user_interact") {
		playsingle_controller::handle_generic_event(name);
		turn_data.send_pending();
	} else if(name == "ai_unit_recruited" || name == "ai_unit_moved" || name == "ai_enemy_attacked") {
		turn_data.sync_network();
	} else if(name == "network_replay_error") {
		show_out_of_sync_dialog(replay::last_error_text);
	} else if(name == "host_transfer") {
		is_host_ = true;
		if(linger_) {
			// The redraw replaces the buttons, so the new host's button has to be looked up and
			// enabled after it.
			display_->redraw_everything();
			if(gui::button* b = display_->find_button("button-endturn")) {
				b->enable(true);
			}
		}
	}
}

void playmp_controller::linger(upload_log& log)
{
	LOG_NG << "beginning end-of-scenario linger\n";
	browse_ = true;
	linger_ = true;
	display_->set_game_mode(2);
	gamestate_.completion = "running";
	for(auto it = units_.begin(); it != units_.end(); ++it) {
		it->second.set_user_end_turn(true);
	}
	if(timer_warning_ticks_ < 0) {
		sound::stop_bell();
	}
	// Marked as done, and before_human_turn(), which would arm it again, is not called while
	// lingering, so no warning sounds on the finished map.
	timer_warning_ticks_ = -1;
	show_end_scenario_button();

	display_->set_team(0, true);
	display_->rebuild_minimap();
	display_->invalidate_all();
	display_->draw(true, false);
	display_->update_display();

	// Left over from the turn that ended the level: the player must still choose when to leave.
	end_turn_requested_ = false;
	for(;;) {
		try {
			player_number_ = first_player_;
			// A pass that ended by exception skipped after_human_turn(), so its processor may
			// still be there and is released before the retry.
			release_processor();
			turn_processor_ = make_processor();
			play_human_turn();
			after_human_turn();
			LOG_NG << "finished human turn\n";
			break;
		} catch(const game::load_game_exception&) {
			LOG_NG << "caught load-game-exception\n";
			log.quit(static_cast<int>(status_.turn()));
			throw;
		} catch(const end_level_exception&) {
			LOG_NG << "caught end-level-exception\n";
			restore_end_turn_button();
			throw;
		} catch(const end_turn_exception&) {
			LOG_NG << "caught end-turn-exception\n";
		} catch(const network::error&) {
			// Losing the network does not close the map: like an end of turn, it only starts
			// another round of the loop.
			LOG_NG << "caught network-error-exception\n";
		}
	}
	restore_end_turn_button();
	LOG_NG << "ending end-of-scenario linger\n";
}

void playmp_controller::wait_for_next_scenario()
{
	assert(!is_host_ && "src/playmp_controller");
	// A processor that was already there is used but left in place; one made here is released when
	// the wait ends normally.
	const bool made_here = !turn_processor_;
	if(made_here) {
		turn_processor_ = make_processor();
	}
	try {
		for(;;) {
			config cfg;
			// Cancel only shows the wait again: the next scenario comes from the host.
			const network::connection from =
				dialogs::network_receive_dialog(*display_, _("Waiting for next scenario..."), cfg);
			if(from == 0) {
				continue;
			}
			std::deque<config> backlog;
			// Other messages are processed as well and the dialog comes back; only the
			// announcement of the next scenario ends the wait.
			if(process_data(*turn_processor_, cfg, from, backlog) == turn_processor::data_next_scenario) {
				break;
			}
		}
	} catch(const end_level_exception&) {
		turn_processor_->send_pending();
		throw;
	}
	if(made_here) {
		release_processor();
	}
}

void playmp_controller::show_out_of_sync_dialog(const std::string& message)
{
	std::string text = _("The game is out of sync, and cannot continue. There are a number of reasons this could "
						 "happen: this can occur if you or another player have modified their game settings. This "
						 "may mean one of the players is attempting to cheat. It could also be due to a bug in the "
						 "game, but this is less likely.\n\nDo you want to save an error log of your game?");
	if(!message.empty()) {
		text += " \n \n";
		// Each line of the error gets its own prefix, as the text is marked up line by line; an
		// empty message leaves the question alone.
		for(const std::string& line : utils::split(message, '\n')) {
			text += "`#" + line + "\n";
		}
		text += " \n";
	}
	menu_handler_.save_game(text, gui::dialog::YES_NO, true, false);
}

void playmp_controller::show_end_scenario_button()
{
	display_->get_theme().refresh_title("button-endturn", _("End scenario"));
	// The full redraw makes the buttons anew: disabled after it, the button stays so.
	display_->redraw_everything();
	if(!is_host_) {
		if(gui::button* b = display_->find_button("button-endturn")) {
			b->enable(false);
		}
	}
}

void playmp_controller::restore_end_turn_button()
{
	// Undoes what linger() changed: the title first, so the redraw shows it, then the game mode
	// back from 2 to 0.
	display_->get_theme().retitle_menu("button-endturn", "title");
	display_->redraw_everything();
	display_->set_game_mode(0);
}
