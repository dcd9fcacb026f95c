/*
 * Plays one scenario from its opening to its result. Setup, events and an endless turn loop run
 * inside one try block, and the level ends when something throws end_level_exception, whose result
 * then decides the notices, the final events and what is carried over. Each turn goes through the
 * sides in order; a side is first replayed from recorded commands while any are left, then played
 * live. Gold, names and surviving units are written back to the players in the game state for the
 * next scenario. Replaceable hooks stand in for the AI factory, the story screens, the message
 * dialog and the program's exit.
 */
#include "play/playsingle_controller.hpp"

#define GETTEXT_DOMAIN "korvane"

#include "base/game_config.hpp"
#include "base/gettext.hpp"
#include "base/lexical_cast.hpp"
#include "base/log.hpp"
#include "display/game_display.hpp"
#include "display/theme.hpp"
#include "media/events.hpp"
#include "media/sound.hpp"
#include "media/video.hpp"
#include "network/network.hpp"
#include "play/turn_processor.hpp"
#include "preferences/general.hpp"
#include "replay/replay.hpp"
#include "replay/replay_interpreter.hpp"
#include "rules/actions.hpp"
#include "rules/command_disabler.hpp"
#include "rules/victory.hpp"
#include "rules/video_hooks.hpp"
#include "scenario/game_events.hpp"
#include "serialization/interpolate.hpp"
#include "serialization/string_utils.hpp"
#include "sides/game_error.hpp"
#include "sides/game_state.hpp"
#include "sides/network_hooks.hpp"
#include "sides/statistics.hpp"
#include "sides/upload_log.hpp"
#include "units/unit.hpp"
#include "units/unit_queries.hpp"
#include "widgets/dialog.hpp"

#include <SDL.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>

#define LOG_NG INF_LOG(lg::log_domain_engine)

namespace {

/** Fires @a name at no hex; an end of the level it raises is swallowed. */
void fire_swallowing_end(const std::string& name)
{
	try {
		// The level is already over when this is used, so a second end raised by the event must
		// not replace the result being handled.
		game_events::fire(name);
	} catch(const end_level_exception&) {
	}
}

/** The turn the upload log records: the current turn. */
int current_turn(const gamestatus& status)
{
	return static_cast<int>(status.turn());
}

/** How long the transport may take to hand over what is queued before the program ends. */
constexpr Uint32 drain_limit_ms = 2000;

/** Waits, a bounded time, until the transport has no outgoing buffer left. */
void drain_network()
{
	// Looks every 10 ms and gives up after the limit, so a peer that does not take its data cannot
	// keep the program from ending.
	const Uint32 until = events::get_ticks() + drain_limit_ms;
	while(network::get_pending_stats().buffer_count > 0 && events::get_ticks() < until) {
		events::delay(10);
	}
}

} // namespace

// Returns a reference to a static made on first use, so a caller can assign another factory; until
// then create_ai is used.
playsingle_controller::ai_factory& playsingle_controller::ai_factory_hook()
{
	static ai_factory factory = create_ai;
	return factory;
}

playsingle_controller::story_function& playsingle_controller::story_hook()
{
	// Starts empty, which means no story is shown: play_scenario() tests it before each use.
	static story_function story;
	return story;
}

playsingle_controller::message_function& playsingle_controller::message_hook()
{
	// Starts empty, which makes show_message() open a dialog; once set, the function is called in
	// its place.
	static message_function message;
	return message;
}

playsingle_controller::exit_function& playsingle_controller::exit_hook()
{
	// In a network game the transport's workers still run here, and the
	// static destructors of their pool, which std::exit runs, would wait for
	// them forever: the streams are flushed and the program ends at once.
	static exit_function exit_program = [](int code) {
		std::cout.flush();
		std::cerr.flush();
		std::fflush(nullptr);
		std::_Exit(code);
	};
	return exit_program;
}

// A quit request is turned into an end_level_exception, so quitting unwinds through the running
// turn to play_scenario() like any other end. The menu handler gets the address of
// command_sender_, so commands from the menus and from the turn go through the same sender.
playsingle_controller::playsingle_controller(config& level, const game_data& gameinfo, game_state& state_of_game,
	int ticks, int num_turns, const config& game_config, CVideo& video, bool skip_replay)
	: play_controller(level, gameinfo, state_of_game, ticks, num_turns, game_config, video, skip_replay, false)
	, cursor_scope_(cursor::NORMAL)
	, quit_scope_([] { throw end_level_exception(level_result::quit); })
	, pending_network_data_()
	, text_entry_()
	, command_sender_(recorder)
	, end_turn_requested_(false)
	, side_controller_changed_(false)
	, replay_pending_(false)
	, end_turn_recorded_(false)
{
	menu_handler_.set_command_sender(&command_sender_);
	// A state that already has a result is a finished level: play_scenario() then leaves before
	// its first turn.
	if(gamestate_.completion == "victory" || gamestate_.completion == "defeat") {
		std::cerr << "Setting linger mode.\n";
		browse_ = true;
		linger_ = true;
	}
}

playsingle_controller::~playsingle_controller() = default;

void playsingle_controller::show_message(const std::string& title, const std::string& message)
{
	if(message_hook()) {
		message_hook()(title, message);
		return;
	}
	gui::message_dialog(*display_, title, message, gui::dialog::OK_ONLY).show(300);
}

// Returns what the caller should do next. An end of the level, a game closed by the host and a
// corrupt replay become results; loading another game and the loss of a known connection go on to
// the caller as exceptions.
level_result playsingle_controller::play_scenario(const std::vector<config*>& story, upload_log& log, bool skip_replay)
{
	LOG_NG << "in playsingle_controller::play_scenario()...\n";

	for(const config* music : level_.get_children("music")) {
		sound::play_music_config(*music);
	}
	sound::commit_music_changes();

	if(!skip_replay && story_hook()) {
		for(const config* part : story) {
			story_hook()(*display_, *part, level_);
		}
	}

	display_->labels().read(level_, &gamestate_);
	for(const config* item : level_.get_children("item")) {
		// The scenario counts hexes from 1 and the map from 0, so x=5, y=3 becomes (4, 2).
		// Variables are expanded first, as a coordinate may be given as one.
		const int x = lexical_cast_default<int>(utils::expand_variables((*item)["x"].str(), gamestate_), 0);
		const int y = lexical_cast_default<int>(utils::expand_variables((*item)["y"].str(), gamestate_), 0);
		display_->add_overlay(map_location(x - 1, y - 1), (*item)["image"].str(), (*item)["halo"].str());
	}

	// Defaults for absent keys: defeating all enemies wins unless the text is exactly "no", 80
	// percent of the gold is carried, and it is not added on top of the next scenario's start.
	set_victory_when_enemies_defeated(level_["victory_when_enemies_defeated"].str() != "no");
	set_carryover_percentage(lexical_cast_default<int>(level_["carryover_percentage"].str(), 80));
	set_carryover_add(utils::parse_bool(level_["carryover_add"].str(), false));

	LOG_NG << "entering try... " << lg::since(ticks_) << "\n";
	try {
		// first_human_side_ counts from 0, with -1 for no human side; the log gets the number
		// counted from 1.
		if(first_human_side_ != -1) {
			const std::size_t human = static_cast<std::size_t>(first_human_side_);
			log.start(gamestate_, teams_[human], first_human_side_ + 1, units_,
				resuming_game_ ? gamestate_.get_variable_const("turn_number").str() : std::string(),
				status_.number_of_turns());
		}
		// A resumed game has had its opening events already, so both calls are told whether this
		// is a fresh start.
		fire_prestart_event(!resuming_game_);
		init_gui();
		LOG_NG << "first_time..." << (recorder.is_skipping() ? "skipping" : "no skip") << "\n";
		fire_start_event(!resuming_game_);
		display_->rebuild_minimap();
		// Read after the start event: commands still left in the recorder mean that the sides are
		// replayed before anyone plays live.
		replay_pending_ = !recorder.at_end();
		LOG_NG << "starting main loop\n" << lg::since(ticks_) << "\n";

		// Only a new game gets the initial clocks; a resumed one keeps the time each side had
		// left.
		if(level_["mp_countdown"].str() == "yes" && !resuming_game_) {
			const int init_time = lexical_cast_default<int>(level_["mp_countdown_init_time"].str(), 0);
			for(team& t : teams_) {
				t.set_countdown_time(1000 * init_time);
			}
		}

		if(linger_) {
			// Thrown to the handler below, which returns at once for this result, so no turn is
			// played and no victory or defeat event fires again.
			throw end_level_exception(level_result::resume_lingering);
		}

		// The first turn of a resumed game is not saved again. first_player_ lets that turn begin
		// at a later side; after it, each turn begins at side 1.
		for(bool save = !resuming_game_;; save = true) {
			play_turn(save);
			first_player_ = 1;
		}
	} catch(const end_level_exception& end_level) {
		const bool observed = no_human_or_persistent_team();
		const level_result result = end_level.result;
		if(result == level_result::victory || result == level_result::defeat) {
			// The end may come inside an action, before its side turn sent it: the
			// peers get the deciding commands before they hear the game is over.
			command_sender_.send_all();
		}

		if(game_config::exit_at_end) {
			// The peers must see the end: what is recorded and the game-over
			// notice leave before the program does.
			if(result == level_result::victory || result == level_result::defeat) {
				// Set here as well, because the notice takes its result from it and the normal
				// assignment further down comes after the exit.
				gamestate_.completion = result == level_result::victory ? "victory" : "defeat";
				command_sender_.send_all();
				config info;
				config& node = info.add_child("info");
				node["type"] = "termination";
				node["condition"] = "game over";
				node["result"] = gamestate_.completion;
				sides::send_data(info, 0, true);
			}
			command_sender_.send_all();
			drain_network();
			// The default hook does not return. A replacement that does return lets the normal
			// handling below go on.
			exit_hook()(0);
		}

		if(result == level_result::victory || result == level_result::defeat) {
			if(display_ != nullptr) {
				// The end may come inside a move (a captured village): the map and the sidebar show
				// its outcome, the village in its new flag and the counter, before any notice.
				display_->invalidate_all();
				display_->invalidate_game_status();
				display_->draw();
			}
			gamestate_.completion = result == level_result::victory ? "victory" : "defeat";
			recorder.set_save_info_completion(gamestate_.completion);
			// Where no player here has a stake in the result, the notice is enough: the log, the
			// final events and the carryover are all skipped.
			if(observed) {
				show_message(_("Game Over"), _("The game is over."));
				return level_result::game_over_observed;
			}
			config info;
			config& node = info.add_child("info");
			node["type"] = "termination";
			node["condition"] = "game over";
			node["result"] = gamestate_.completion;
			if(sides::connection_count() > 0) {
				sides::send_data(info, 0, true);
			}
		}

		switch(result) {
		case level_result::defeat:
			gamestate_.completion = "defeat";
			log.defeat(current_turn(status_));
			fire_swallowing_end("defeat");
			return level_result::defeat;
		case level_result::victory:
		case level_result::continue_level:
			// continue_level is stored as a victory, while the variant without a save is stored as
			// still running; both then take the victory path.
			gamestate_.completion = "victory";
			return end_in_victory(end_level, log);
		case level_result::continue_level_no_save:
			gamestate_.completion = "running";
			return end_in_victory(end_level, log);
		case level_result::quit:
			log.quit(current_turn(status_));
			return level_result::quit;
		case level_result::resume_lingering:
			LOG_NG << "resuming from loaded linger state...\n";
			return level_result::victory;
		default:
			return level_result::quit;
		}
	} catch(const turn_processor::game_left&) {
		// The network is fine: the game was ended on purpose.
		menu_handler_.save_game(_("The host has ended the game (or has removed you from it). Do you want to save the "
								  "game?"),
			gui::dialog::YES_NO);
		return level_result::quit;
	} catch(network::error& e) {
		// An error that names a connection closes it, offers the save, and then goes on as a plain
		// network error so the caller learns that the connection is gone. An error without one
		// ends only this game, as a quit.
		const bool disconnected = e.connection != 0;
		if(disconnected) {
			e.disconnect();
		}
		menu_handler_.save_game(_("A network disconnection has occurred, and the game cannot continue. Do you want "
								  "to save the game?"),
			gui::dialog::YES_NO);
		if(disconnected) {
			throw network::error();
		}
		return level_result::quit;
	} catch(const replay::error&) {
		// Reached by a replay error that play_turn() did not handle itself.
		show_message("", _("The file you have tried to load is corrupt"));
		return level_result::quit;
	} catch(const game::load_game_exception&) {
		// The log is closed as a quit before the exception goes on, since this scenario will not
		// reach any other result.
		log.quit(current_turn(status_));
		throw;
	}
}

// Takes the result back to the players. Each team is matched to its player by save_id(), and teams
// without a player record are passed over.
level_result playsingle_controller::end_in_victory(const end_level_exception& end_level, upload_log& log)
{
	recorder.set_save_info_completion(gamestate_.completion);
	// Fired before anything is read from the teams and units, so gold or units changed by the
	// event are carried over too.
	fire_swallowing_end("victory");

	if(first_human_side_ != -1) {
		log.victory(current_turn(status_), teams_[static_cast<std::size_t>(first_human_side_)].gold());
	}

	for(const team& t : teams_) {
		if(player_info* player = gamestate_.get_player(t.save_id())) {
			player->name = t.current_player();
		}
	}
	for(auto it = units_.begin(); it != units_.end(); ++it) {
		const int side = it->second.side();
		// Sides count from 1, and a number outside the teams would index past the list, so such a
		// unit is not carried over.
		if(side < 1 || static_cast<std::size_t>(side) > teams_.size()) {
			continue;
		}
		if(player_info* player = gamestate_.get_player(teams_[static_cast<std::size_t>(side - 1)].save_id())) {
			// The unit is reset for a new turn and a new scenario before it joins the player's
			// list, so it does not take this level's state along.
			it->second.new_turn();
			it->second.new_scenario();
			player->available_units.push_back(it->second);
		}
	}

	// When the story simply goes on, the gold passes unchanged: no bonus, no percentage and no
	// report.
	if(end_level.result == level_result::continue_level || end_level.result == level_result::continue_level_no_save) {
		for(const team& t : teams_) {
			if(player_info* player = gamestate_.get_player(t.save_id())) {
				player->gold = t.gold();
			}
		}
		return end_level.result;
	}

	carry_gold_over(end_level);
	return level_result::victory;
}

// Adds the bonus to the gold and takes the percentage of the sum. A bonus of 60 and 155 gold at 80
// percent give 215 * 80 / 100 = 172. The division cuts towards zero, so a debt of 7 becomes 5. It
// is computed in 64 bits and held to the int range.
int playsingle_controller::carried_gold(int finishing_bonus, int gold, int percentage)
{
	const std::int64_t carried =
		(static_cast<std::int64_t>(finishing_bonus) + static_cast<std::int64_t>(gold)) * percentage / 100;
	if(carried > INT_MAX) {
		return INT_MAX;
	}
	if(carried < INT_MIN) {
		return INT_MIN;
	}
	return static_cast<int>(carried);
}

void playsingle_controller::carry_gold_over(const end_level_exception& end_level)
{
	std::ostringstream report;
	report << "~" << _("You have emerged victorious!") << "\n~\n";

	// Without a next scenario there is nothing to carry gold into, so the players are left as they
	// are, except in a "test" campaign; the victory message appears either way.
	const bool next_known = !gamestate_.next_scenario.empty() && gamestate_.next_scenario != "null";
	if(!gamestate_.players.empty() && (next_known || gamestate_.campaign_type == "test")) {
		// Counts every village on the map, not just those the winner holds. With a base income of
		// 2, a village income of 1 and 10 villages, a turn is worth 12; winning on turn 15 of 20
		// leaves 5 turns, a bonus of 60.
		const int bonus_per_turn = game_config::base_income + game_config::village_income * map_.villages().size();
		const int limit = status_.number_of_turns();
		const int left = limit - static_cast<int>(status_.turn());
		// A win on the last turn, or a negative turn limit, gives no turns left rather than a
		// negative bonus.
		const int turns_left = left > 0 ? left : 0;
		const std::int64_t wide_bonus =
			end_level.gold_bonus ? static_cast<std::int64_t>(bonus_per_turn) * turns_left : 0;
		const int finishing_bonus = static_cast<int>(std::min<std::int64_t>(wide_bonus, INT_MAX));

		bool first = true;
		for(const team& t : teams_) {
			player_info* player = gamestate_.get_player(t.save_id());
			if(player == nullptr) {
				continue;
			}
			const int carried = carried_gold(finishing_bonus, t.gold(), end_level.carryover_percentage);
			// Gold is stored for each team that has a player record, but only persistent teams
			// appear in the report.
			player->gold = carried;
			player->gold_add = end_level.carryover_add;
			if(t.persistent()) {
				// With a single player the name is left out, as there is nobody to tell apart.
				if(gamestate_.players.size() > 1) {
					if(!first) {
						report << "\n";
					}
					report << "~" << t.current_player() << "\n";
				}
				show_carryover_report(report, end_level, carried, t.gold(), bonus_per_turn, turns_left,
					finishing_bonus);
				first = false;
			}
		}
	}
	show_message(_("Victory"), report.str());
}

void playsingle_controller::show_carryover_report(std::ostream& report, const end_level_exception& end_level,
	int carried_gold, int remaining_gold, int bonus_per_turn, int turns_left, int finishing_bonus)
{
	report << _("Remaining gold: ") << remaining_gold << "\n";
	// The bonus lines appear only when the level grants one; otherwise the remaining gold is
	// followed directly by the percentage.
	if(end_level.gold_bonus) {
		report << _("Early finish bonus: ") << bonus_per_turn << " " << _("per turn") << "\n"
			   << "~" << _("Turns finished early: ") << turns_left << "\n"
			   << _("Bonus: ") << finishing_bonus << "\n"
			   << _("Gold: ") << static_cast<std::int64_t>(finishing_bonus) + remaining_gold;
	}
	report << "\n" << _("Carry over percentage: ") << end_level.carryover_percentage;
	report << "\n~" << (end_level.carryover_add ? _("Bonus Gold: ") : _("Retained Gold: ")) << carried_gold;
	utils::string_map symbols;
	// The amount is filled in after the text has been translated, so a translation can place it
	// where its grammar needs it.
	symbols["gold"] = std::to_string(carried_gold);
	report << "\n";
	// One text for the singular and the plural, looked up by the count.
	if(end_level.carryover_add) {
		report << utils::expand_variables_from_map(
			_n("You will start the next scenario with $gold on top of the defined minimum starting gold.",
				"You will start the next scenario with $gold on top of the defined minimum starting gold.",
				carried_gold),
			symbols);
	} else {
		report << utils::expand_variables_from_map(
			_n("You will start the next scenario with $gold or its defined minimum starting gold, whichever is "
			   "higher.",
				"You will start the next scenario with $gold or its defined minimum starting gold, whichever is "
				"higher.",
				carried_gold),
			symbols);
	}
}

// The turn loop.

void playsingle_controller::play_turn(bool save)
{
	// Plays one round, beginning at first_player_, and then moves the turn counter on. It returns
	// only if the level continues; an end of the level leaves it as an exception.
	display_->new_turn();
	display_->invalidate_game_status();
	events::raise_draw_event();

	LOG_NG << "turn: " << status_.turn() << "\n";
	if(video_hooks::no_video_surface()) {
		std::cout << "Turn " << status_.turn() << ":" << std::endl;
	}

	// The loop variable is the member itself, so the methods called for a side see its number. It
	// counts from 1, while init_side() takes an index from 0.
	for(player_number_ = first_player_; player_number_ <= teams_.size(); ++player_number_) {
		if(current_team().is_empty()) {
			continue;
		}
		init_side(player_number_ - 1);

		bool live = !replay_pending_;
		if(replay_pending_) {
			LOG_NG << "doing replay " << player_number_ << "\n";
			try {
				// True means the recorded commands go beyond this side's turn, so the side is done
				// and the next one is replayed too. False means they ran out, and this side goes
				// on live below.
				replay_pending_ = do_replay(&display_->engine_interface(), map_, game_data_, units_, teams_,
					static_cast<int>(player_number_), status_, gamestate_);
				// Commands that ran out inside the turn (a game saved in it): the side plays the rest.
				live = !replay_pending_;
			} catch(const replay::error&) {
				show_message("", _("The file you have tried to load is corrupt"));
				replay_pending_ = false;
			}
			LOG_NG << "result of replay: " << (replay_pending_ ? "true" : "false") << "\n";
		}
		if(live) {
			// A human side without units has nothing to do: its end of turn is recorded and sent
			// so the other machines move on too, and the rest of the loop body is skipped.
			if(current_team().is_human() && count_side_units(units_, static_cast<int>(player_number_)) == 0) {
				turn_processor turn_data(game_data_, gamestate_, status_, *display_, map_, teams_, player_number_,
					units_, command_sender_, undo_stack_);
				recorder.end_turn();
				turn_data.sync_network();
				continue;
			}
			play_side(player_number_, save);
		}

		finish_side_turn();
		if(video_hooks::no_video_surface()) {
			std::cout << " Player " << player_number_ << ": " << current_team().villages().size() << " Villages"
					  << std::endl;
		}
		// Checked after each side's finished turn rather than once a round, so a later side does
		// not play on in a level that is already decided.
		check_victory(units_, teams_, &display_->engine_interface());
	}

	// Comes before init_turn(), so no new turn is set up once the limit is reached.
	check_time_over();
	init_turn();
}

void playsingle_controller::check_time_over()
{
	// This call also advances the counter; false means that no turn is left.
	if(status_.next_turn()) {
		return;
	}
	if(video_hooks::no_video_surface()) {
		std::cout << "time over (draw)\n";
	}
	LOG_NG << "firing time over event...\n";
	// The event runs before the defeat is thrown, so a scenario can end the level its own way
	// here: an end raised by the event leaves first and the defeat is not reached.
	game_events::fire("time over");
	LOG_NG << "done firing time over event...\n";
	throw end_level_exception(level_result::defeat);
}
