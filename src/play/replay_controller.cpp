/*
 * Plays a recorded game back on the screen and lets the viewer start, stop, step and reset it. The
 * constructor copies the starting state and fires the opening events; play_replay_level then runs
 * slices until an exception ends the session. Playback goes from play_replay through play_turn to
 * play_side, where do_replay carries out one side's recorded commands. player_number_ names the
 * side to play next, is_playing_ keeps the loops going, and show_team_ with show_everything_
 * selects the view. reset_replay puts the copies back, so nothing else may alter them.
 */
#include "play/replay_controller.hpp"

#include "base/config.hpp"
#include "base/gettext.hpp"
#include "base/log.hpp"
#include "display/game_display.hpp"
#include "display/theme.hpp"
#include "media/cursor.hpp"
#include "media/events.hpp"
#include "replay/replay.hpp"
#include "replay/replay_interpreter.hpp"
#include "rules/actions.hpp"
#include "rules/command_disabler.hpp"
#include "rules/end_level_exception.hpp"
#include "rules/victory.hpp"
#include "scenario/game_events.hpp"
#include "sides/config_adapter.hpp"
#include "sides/statistics.hpp"
#include "units/unit.hpp"
#include "widgets/button.hpp"
#include "widgets/dialog.hpp"

#include <cstdlib>
#include <memory>

#define DBG_REPLAY DBG_LOG(lg::log_domain_replay)
#define LOG_REPLAY INF_LOG(lg::log_domain_replay)
#define DBG_NG DBG_LOG(lg::log_domain_engine)

// The question starts out empty, and process_error then shows its own dialog; a function stored
// here answers in the dialog's place.
replay_controller::error_question& replay_controller::error_question_hook()
{
	static error_question question;
	return question;
}

// show_team_ starts at 1, the view of side 1; 0 would follow the side at play. The game state and
// status copied in this list are replaced by init_replay before the opening events run. A
// confirmed quit is thrown as a level end, which play_replay lets through.
replay_controller::replay_controller(config& level, const game_data& gameinfo, game_state& state_of_game, int ticks,
	int num_turns, const config& game_config, CVideo& video)
	: play_controller(level, gameinfo, state_of_game, ticks, num_turns, game_config, video, false, true)
	, quit_scope_([] { throw end_level_exception(level_result::quit); })
	, teams_start_()
	, gamestate_start_(state_of_game)
	, status_start_(level, num_turns, &state_of_game)
	, units_start_()
	, current_turn_(1)
	, is_playing_(false)
	, show_everything_(false)
	, show_team_(1)
{
	init_replay();
}

// Detached so that the theme's event is not left with a handler that no longer exists.
replay_controller::~replay_controller()
{
	if(display_) {
		display_->get_theme().theme_reset_event().detach_handler(this);
	}
}

void replay_controller::init_replay()
{
	DBG_REPLAY << "in replay_controller::init()...\n";
	const cursor::setter cursor_setter(cursor::NORMAL);
	init_replay_display();

	// The starting copies are taken before the opening events run: a reset
	// fires them again on these, so gold and units are not added twice.
	units_start_ = units_;
	teams_start_ = teams_;
	gamestate_start_ = gamestate_;
	status_start_ = status_;
	// Items on the map are held by the display, not by the state copied above, so they are kept
	// separately as a config.
	overlays_start_ = config();
	display_->write_overlays(overlays_start_);

	fire_start_events();
	update_gui();
}

void replay_controller::init_replay_display()
{
	DBG_REPLAY << "initializing replay-display... " << lg::since(ticks_) << "\n";
	rebuild_replay_theme();
	display_->get_theme().theme_reset_event().attach_handler(this);
	DBG_REPLAY << "done initializing replay-display... " << lg::since(ticks_) << "\n";
}

// Without a matching theme nothing changes. A theme that has no replay section keeps its layout,
// but its buttons are still created. They come after modify, so that they follow the changed
// layout.
void replay_controller::rebuild_replay_theme()
{
	const config* theme_cfg = get_theme(game_config_, level_["theme"].str());
	if(!theme_cfg) {
		return;
	}
	if(const config* res = theme_cfg->child("resolution")) {
		if(const config* replay_cfg = res->child("replay")) {
			display_->get_theme().modify(*replay_cfg);
		}
	}
	display_->create_buttons();
	display_->invalidate_all();
}

// Runs again at each reset, by way of fire_start_events. show_team_ counts from 1 and set_team
// from 0, so side 1 is index 0; with show_team_ at 0 the view is left to update_teams.
void replay_controller::init_gui()
{
	DBG_NG << "Initializing GUI... " << lg::since(ticks_) << "\n";
	play_controller::init_gui();
	if(show_team_ != 0) {
		display_->set_team(static_cast<std::size_t>(show_team_ - 1), show_everything_);
	}
	display_->scroll_to_leader(units_, static_cast<int>(player_number_), game_display::SCROLL_WARP);
	for(team& t : teams_) {
		t.set_objectives_changed(false);
	}
}

void replay_controller::update_teams()
{
	// A player number outside 1 to the number of sides falls back to index 0: with 3 sides, 3
	// gives index 2 and 4 gives 0.
	const std::size_t index = player_number_ >= 1 && player_number_ <= teams_.size() ? player_number_ - 1 : 0;
	if(show_team_ == 0) {
		display_->set_team(index, show_everything_);
	}
	clear_shroud(&display_->engine_interface(), map_, units_, teams_, static_cast<int>(index));
	display_->set_playing_team(index);
	display_->invalidate_all();
}

void replay_controller::update_gui()
{
	display_->rebuild_minimap();
	display_->invalidate_all();
	events::raise_draw_event();
	display_->draw(true, false);
}

// True means that the viewer wants to go on. Callers rethrow on false with a bare throw, so they
// have to ask from inside their catch block.
bool replay_controller::process_error()
{
	const std::string text = _("The file you have tried to load is corrupt. Continue playing?");
	if(error_question_hook()) {
		return error_question_hook()();
	}
	return gui::dialog(*display_, "", text, gui::dialog::OK_CANCEL).show() == 0;
}

// A theme may lack the button; nothing happens then.
void replay_controller::release_button(const std::string& id)
{
	if(gui::button* b = display_->find_button(id)) {
		b->release();
	}
}

void replay_controller::show_turn_start()
{
	display_->new_turn();
	display_->invalidate_game_status();
	events::raise_draw_event();
	display_->invalidate_all();
	display_->draw(true, false);
}

// Shared by the constructor and reset_replay. If the viewer chooses to go on after a replay error,
// the remaining steps still run. init_gui sits between the two events, so the screen is set up
// after the prestart event has made its changes and before the start event plays.
void replay_controller::fire_start_events()
{
	try {
		fire_prestart_event(true);
	} catch(const replay::error&) {
		if(!process_error()) {
			throw;
		}
	}
	init_gui();
	statistics_clear();
	// Only the exact value "no" switches this off.
	set_victory_when_enemies_defeated(level_["victory_when_enemies_defeated"] != "no");
	DBG_REPLAY << "first_time..." << (recorder.is_skipping() ? "skipping" : "no skip") << "\n";
	try {
		fire_start_event(!resuming_game_);
	} catch(const replay::error&) {
		if(!process_error()) {
			throw;
		}
	}
}

// The starting state is copied back, not moved, so the replay can be reset any number of times.
// Clearing is_playing_ also ends a playback loop when the reset comes from a slice inside it. The
// chosen view is kept.
void replay_controller::reset_replay()
{
	release_button("button-playreplay");
	release_button("button-stopreplay");
	display_->prune_chat_messages(true);

	player_number_ = 1;
	is_playing_ = false;
	current_turn_ = 1;
	recorder.rewind();

	units_ = units_start_;
	status_ = status_start_;
	gamestate_ = gamestate_start_;
	teams_ = teams_start_;
	statistics_clear();
	// Nothing of the state left behind stays selected or in the sidebar.
	mouse_handler_.deselect_hex();
	display_->clear_displayed_unit();
	// The opening events place their items again.
	std::vector<map_location> placed;
	for(const auto& overlay : display_->overlays()) {
		placed.push_back(overlay.first);
	}
	// The hexes were collected first because removing an overlay changes the container that the
	// loop above walks over.
	for(const map_location& loc : placed) {
		display_->remove_overlay(loc);
	}
	// Saved items count hexes from 1 and map_location from 0: x "5" and y "3" become (4, 2).
	for(const config* item : overlays_start_.get_children("item")) {
		display_->add_overlay(map_location(std::atoi((*item)["x"].c_str()) - 1, std::atoi((*item)["y"].c_str()) - 1),
			(*item)["image"].str(), (*item)["halo"].str());
	}

	if(events_manager_) {
		// The old manager is destroyed before the new one is built; assigning directly would have
		// both alive for a moment.
		events_manager_.reset();
		events_manager_ = std::make_unique<game_events::manager>(level_, &display_->engine_interface(), &map_, &units_,
			&teams_, &gamestate_, &status_, &game_data_);
		// The units' own events went with the old manager: the units on the map bring theirs again.
		for(auto it = units_.begin(); it != units_.end(); ++it) {
			game_events::add_events(it->second.get_cfg().get_children("event"), it->second.type_id());
		}
	}

	show_turn_start();
	fire_start_events();
	show_turn_start();
	release_button("button-resetreplay");
}

// The side being replayed still finishes: the playback loops look at is_playing_ only between
// sides.
void replay_controller::stop_replay()
{
	is_playing_ = false;
	release_button("button-playreplay");
}

// Plays from the current side to the last one: with 3 sides and side 2 next, sides 2 and 3.
// is_playing_ has to be set first, or the loop in play_turn would not start.
void replay_controller::replay_next_turn()
{
	is_playing_ = true;
	play_turn();
	if(!skip_replay_) {
		display_->scroll_to_leader(units_, static_cast<int>(player_number_), game_display::SCROLL_IF_OFFSCREEN);
	}
	is_playing_ = false;
	release_button("button-nextturn");
}

void replay_controller::replay_next_side()
{
	is_playing_ = true;
	play_side(player_number_ - 1, false);
	if(!skip_replay_) {
		// play_side normally has advanced player_number_ by now, so this is the leader of the side
		// that comes next.
		display_->scroll_to_leader(units_, static_cast<int>(player_number_), game_display::SCROLL_IF_OFFSCREEN);
	}
	is_playing_ = false;
	release_button("button-nextside");
}

int replay_controller::get_action_state(hotkey::HOTKEY_COMMAND command) const
{
	auto checked = [](bool on) { return on ? hotkey::CHECKED : hotkey::UNCHECKED; };
	switch(command) {
	case hotkey::HOTKEY_REPLAYSHOWEVERYTHING:
		return checked(show_everything_);
	case hotkey::HOTKEY_REPLAYSHOWEACH:
		// show_team_ is 0 in both the "everything" and the "each" view, so show_everything_ must
		// be ruled out.
		return checked(!show_everything_ && show_team_ == 0);
	case hotkey::HOTKEY_REPLAYSHOWTEAM1:
		return checked(!show_everything_ && show_team_ == 1);
	case hotkey::HOTKEY_REPLAYSKIPANIMATION:
		return checked(skip_replay_);
	default:
		return play_controller::get_action_state(command);
	}
}

void replay_controller::replay_show_everything()
{
	// The 0 is needed here too: update_teams hands show_everything_ to the display only when no
	// fixed side is shown.
	show_team_ = 0;
	show_everything_ = true;
	update_teams();
	update_gui();
}

void replay_controller::replay_show_each()
{
	show_team_ = 0;
	show_everything_ = false;
	update_teams();
	update_gui();
}

void replay_controller::replay_show_team1()
{
	show_team_ = 1;
	show_everything_ = false;
	// update_teams leaves the view alone while show_team_ is not 0, so the switch to side 1 is
	// made here.
	display_->set_team(0, false);
	update_teams();
	update_gui();
}

// Two separate flags are flipped, one in the recorder and one in the controller; they agree
// afterwards only if they agreed before.
void replay_controller::replay_skip_animation()
{
	recorder.set_skip(!recorder.is_skipping());
	skip_replay_ = !skip_replay_;
}

void replay_controller::play_replay()
{
	release_button("button-stopreplay");
	if(recorder.at_end()) {
		return;
	}
	try {
		is_playing_ = true;
		DBG_REPLAY << "starting main loop\n" << lg::since(ticks_) << "\n";
		while(!recorder.at_end() && is_playing_) {
			try {
				play_turn();
			} catch(const replay::error&) {
				is_playing_ = false;
			}
			first_player_ = 1;
		}
		is_playing_ = false;
	} catch(const end_level_exception& e) {
		is_playing_ = false;
		// A quit has to reach play_replay_level. Other level ends only stop the playback, and the
		// viewer stays on the map.
		if(e.result == level_result::quit) {
			throw;
		}
	}
}

void replay_controller::play_turn()
{
	if(recorder.at_end()) {
		return;
	}
	LOG_REPLAY << "turn: " << current_turn_ << "\n";
	display_->new_turn();
	display_->invalidate_game_status();
	events::raise_draw_event();

	bool last_side = false;
	while(!recorder.at_end() && is_playing_ && !last_side) {
		// Decided before play_side, which sets player_number_ back to 1 after the last side;
		// tested afterwards, the end of the turn would be missed.
		last_side = player_number_ >= teams_.size();
		play_side(player_number_ - 1, false);
		play_slice();
	}
}

// The side comes from player_number_, not from the arguments. An empty side replays nothing but
// still advances the counter, so the turn order stays whole.
void replay_controller::play_side(unsigned team_index, bool save)
{
	(void)team_index;
	(void)save;
	if(recorder.at_end()) {
		return;
	}
	DBG_REPLAY << "Status turn number: " << status_.turn() << "\n"
			   << "Replay_Controller turn number: " << current_turn_ << "\n"
			   << "Player number: " << player_number_ << "\n";
	try {
		if(!current_team().is_empty()) {
			statistics_reset_turn(static_cast<int>(player_number_));
			init_side(player_number_ - 1, true);
			DBG_REPLAY << "doing replay " << player_number_ << "\n";
			try {
				do_replay(&display_->engine_interface(), map_, game_data_, units_, teams_,
					static_cast<int>(player_number_), status_, gamestate_);
			} catch(const replay::error&) {
				// When the viewer declines, the error goes on to the outer catch below, which
				// stops the playback without leaving the controller.
				if(!process_error()) {
					throw;
				}
			}
			finish_side_turn();
			for(auto it = units_.begin(); it != units_.end(); ++it) {
				if(it->second.side() != static_cast<int>(player_number_)) {
					it->second.new_turn();
				}
			}
		}

		++player_number_;
		// With 2 sides, finishing side 2 makes the number 3, so the turn count rises and side 1 is
		// next. current_turn_ rises even when status_ refuses another turn.
		if(player_number_ > teams_.size()) {
			// Past the turn limit the game ended there ("time over"): no turn of it is started.
			if(status_.next_turn()) {
				init_turn();
			}
			++current_turn_;
			player_number_ = 1;
		}
		// Called after the advance, so a view that follows each side already shows the next one.
		update_teams();
		update_gui();
	} catch(const replay::error&) {
		is_playing_ = false;
	} catch(const end_level_exception& e) {
		// A recorded victory or defeat does not close the replay. Thrown during the side's
		// commands, it skips the advance above, so player_number_ still names that side.
		if(e.result != level_result::victory && e.result != level_result::defeat) {
			throw;
		}
	}
}

// The replay's theme changes are applied again once the base dialog returns, and the handler is
// attached to the theme the display has by then.
void replay_controller::preferences()
{
	play_controller::preferences();
	init_replay_display();
	update_gui();
}

void replay_controller::statistics()
{
	// playing_team() is an index from 0, while the statistics take a side number from 1.
	menu_handler_.show_statistics(static_cast<int>(display_->playing_team()) + 1);
}

bool replay_controller::can_execute_command(hotkey::HOTKEY_COMMAND command, int index) const
{
	switch(command) {
	case hotkey::HOTKEY_SAVE:
	case hotkey::HOTKEY_SAVEREPLAY:
	case hotkey::HOTKEY_CHATLOG:
	case hotkey::HOTKEY_PLAYREPLAY:
	case hotkey::HOTKEY_RESETREPLAY:
	case hotkey::HOTKEY_STOPREPLAY:
	case hotkey::HOTKEY_REPLAYNEXTTURN:
	case hotkey::HOTKEY_REPLAYNEXTSIDE:
	case hotkey::HOTKEY_REPLAYSHOWEVERYTHING:
	case hotkey::HOTKEY_REPLAYSHOWEACH:
	case hotkey::HOTKEY_REPLAYSHOWTEAM1:
	case hotkey::HOTKEY_REPLAYSKIPANIMATION:
		// Allowed without looking at commands_disabled(), so these keep working while
		// play_replay_level holds its command_disabler.
		return true;
	default:
		return play_controller::can_execute_command(command, index);
	}
}

void replay_controller::handle_generic_event(const std::string& name)
{
	(void)name;
	// The name does not matter: the theme reset is the event this controller attaches itself to,
	// and a reset theme needs its replay section merged in again.
	rebuild_replay_theme();
}

void play_replay_level(const game_data& gameinfo, const config& game_config, config& level, CVideo& video,
	game_state& state_of_game)
{
	// The constructor fires the opening events and may throw too, so it stands inside the try. A
	// level end or a replay error finishes the session quietly; other exceptions go on to the
	// caller.
	try {
		const int ticks = static_cast<int>(events::get_ticks());
		const int num_turns = std::atoi(level["turns"].c_str());
		DBG_NG << "creating objects... " << lg::since(ticks) << "\n";
		replay_controller replay_ctrl(level, gameinfo, state_of_game, ticks, num_turns, game_config, video);
		DBG_NG << "created objects... " << lg::since(replay_ctrl.get_ticks()) << "\n";
		const command_disabler disabler;
		// The loop has no exit of its own; only an exception, such as the one from a confirmed
		// quit, leaves it.
		for(;;) {
			replay_ctrl.play_slice();
		}
	} catch(const end_level_exception&) {
		DBG_NG << "play_replay_level: end_level_exception\n";
	} catch(const replay::error&) {
	}
}
