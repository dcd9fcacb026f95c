#include "play/playcampaign.hpp"

#include "base/filesystem.hpp"
#include "base/gettext.hpp"
#include "base/kvl_exception.hpp"
#include "base/lexical_cast.hpp"
#include "base/log.hpp"
#include "commands/network_dialogs.hpp"
#include "commands/save_name_dialog.hpp"
#include "map/map.hpp"
#include "mapgen/map_generator.hpp"
#include "media/cursor.hpp"
#include "media/events.hpp"
#include "media/map_screen.hpp"
#include "media/sound.hpp"
#include "media/video.hpp"
#include "play/playmp_controller.hpp"
#include "play/playsingle_controller.hpp"
#include "play/replay_controller.hpp"
#include "preferences/general.hpp"
#include "replay/random.hpp"
#include "replay/replay.hpp"
#include "serialization/interpolate.hpp"
#include "serialization/string_utils.hpp"
#include "sides/game_error.hpp"
#include "sides/game_state.hpp"
#include "sides/game_state_io.hpp"
#include "sides/network_hooks.hpp"
#include "sides/savegame.hpp"
#include "widgets/dialog.hpp"

#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>

#define LOG_G INF_LOG(lg::log_domain_general)
#define LOG_NG INF_LOG(lg::log_domain_engine)

campaign_question_function& campaign_question_hook()
{
	static campaign_question_function question;
	return question;
}

namespace {

bool ask_yes_no(map_screen& disp, const std::string& title, const std::string& text)
{
	if(campaign_question_hook()) {
		return campaign_question_hook()(title, text);
	}
	return gui::dialog(disp, title, text, gui::dialog::YES_NO).show() == 0;
}

/** The leading, optionally signed decimal number of the scenario's "turns"; 0 when it has none. */
int turn_limit(const config& level)
{
	return std::atoi(level["turns"].c_str());
}

/** The label of a scenario: its name, after the campaign's abbreviation and "-" when there is one. */
std::string scenario_label(const game_state& state, const config& scenario)
{
	const std::string name = scenario["name"].str();
	return state.abbrev.empty() ? name : state.abbrev + "-" + name;
}

/** The last generated scenario and the last scenario with a generated map: they outlive every pass. */
config& generated_scenario()
{
	static config* cfg = new config();
	return *cfg;
}
config& generated_map_scenario()
{
	static config* cfg = new config();
	return *cfg;
}

/**
 * Runs @a step (a scenario's set-up and play, the state a joined player
 * receives, a replay); the errors it may end in are shown, config::error only
 * with @a kvl_errors. False after an error.
 */
template<typename Step>
bool guarded(map_screen& disp, Step step, bool kvl_errors = true)
{
	try {
		step();
		return true;
	} catch(const game::load_game_failed& e) {
		show_error_box(disp, _("The game could not be loaded: ") + e.reason);
	} catch(const game::game_error& e) {
		show_error_box(disp, _("Error while playing the game: ") + e.message);
	} catch(const gamemap::incorrect_format_exception& e) {
		show_error_box(disp, _("The game map could not be loaded: ") + e.message);
	} catch(const config::error& e) {
		if(!kvl_errors) {
			throw;
		}
		std::cerr << "caught config::error...\n";
		show_error_box(disp, _("Error while reading the KVL: ") + e.message);
	} catch(const tkvl_exception& e) {
		e.show(disp);
	}
	return false;
}

} // namespace

void take_from_snapshot(game_state& state, const config& snapshot)
{
	if(const config* vars = snapshot.child("variables")) {
		state.set_variables(*vars);
	}
	state.set_menu_items(snapshot.get_children("menu_item"));
	if(!snapshot["label"].empty()) {
		state.label = snapshot["label"].str();
	}
	for(const config* p : snapshot.get_children("player")) {
		player_info* player = state.get_player((*p)["save_id"].str());
		if(!player) {
			continue;
		}
		// A damaged number keeps the player's gold rather than ending the program.
		try {
			player->gold = lexical_cast<int>((*p)["gold"].str());
		} catch(const bad_lexical_cast&) {
			WRN_LOG(lg::log_domain_general) << "snapshot player '" << (*p)["save_id"].str() << "' has unreadable gold '"
											<< (*p)["gold"].str() << "'; keeping " << player->gold << "\n";
		}
	}
	for(const config* s : snapshot.get_children("side")) {
		player_info* player = state.get_player((*s)["save_id"].str());
		const std::string recruit = (*s)["recruit"].str();
		if(!player || recruit.empty()) {
			continue;
		}
		player->can_recruit.clear();
		for(const std::string& r : utils::split(recruit)) {
			player->can_recruit.insert(r);
		}
	}
}

namespace {

/** Offers to save the replay of the scenario just played; a failure is reported and the loop goes on. */
void offer_replay_save(map_screen& disp, game_state& state)
{
	std::string label = state.label + _(" replay");
	if(dialogs::get_save_name(disp, "", _("Name: "), &label, gui::dialog::OK_CANCEL, _("Save Replay")) != 0) {
		return;
	}
	try {
		config snapshot;
		recorder.save_game(label, snapshot, state.starting_pos);
	} catch(const game::save_game_failed&) {
		show_error_box(disp, _("The replay could not be saved"));
	}
}

void show_defeat(map_screen& disp)
{
	if(playsingle_controller::message_hook()) {
		playsingle_controller::message_hook()(_("Defeat"), _("You have been defeated!"));
	} else {
		gui::message_dialog(disp, _("Defeat"), _("You have been defeated!"), gui::dialog::MESSAGE).show(300);
	}
}

/** Runs @a after (a linger or a wait) on the finished map; a quit out of it becomes the result. */
template<typename After>
void after_scenario(level_result& res, After after)
{
	try {
		after();
	} catch(const end_level_exception& e) {
		if(e.result == level_result::quit) {
			res = level_result::quit;
		}
	}
}

/** The sides of a network game's scenario as this player sees them: its own played here, the others remote. */
void set_joined_controllers(config& scenario)
{
	const std::string login = preferences::login();
	for(config* side : scenario.get_children("side")) {
		if((*side)["current_player"].str() == login) {
			(*side)["controller"] = preferences::client_type();
			(*side)["persistent"] = "1";
		} else if((*side)["controller"].str() != "null") {
			(*side)["controller"] = "network";
			(*side)["persistent"] = "0";
		}
	}
}

using controller_map = std::map<std::string, std::string>;

/** The host's own sides take its client type; the sides' controllers by save id. */
controller_map host_controllers(config& scenario)
{
	const std::string login = preferences::login();
	controller_map controllers;
	for(config* side : scenario.get_children("side")) {
		if((*side)["current_player"].str() == login) {
			(*side)["controller"] = preferences::client_type();
		}
		if(!(*side)["save_id"].empty()) {
			controllers[(*side)["save_id"].str()] = (*side)["controller"].str();
		}
	}
	return controllers;
}

/** The host hands @a scenario (its sides as the game began) and the carried state to the other players. */
void send_next_scenario(config& scenario, const game_state& state, const controller_map& controllers)
{
	for(config* side : scenario.get_children("side")) {
		const auto it = controllers.find((*side)["save_id"].str());
		if((*side)["save_id"].empty() || it == controllers.end()) {
			continue;
		}
		const auto player = state.players.find(it->first);
		if(player != state.players.end()) {
			(*side)["current_player"] = player->second.name;
			(*side)["user_description"] = player->second.name;
		}
		(*side)["controller"] = it->second;
	}
	config doc;
	config& next = doc.add_child("store_next_scenario", scenario);
	write_game_config(state, next, snapshot_only);
	// The state's "next_scenario" is the id of this very scenario: the players
	// must follow the scenario's own link, as the host does.
	next["next_scenario"] = scenario["next_scenario"];
	sides::send_data(doc, 0, true);
}

/**
 * A joined player asks for the next scenario and waits for it; false when the
 * player cancelled. Other messages that come first are dropped, but for the
 * host role passing to this player (a host who left at once): then @a io
 * becomes io_server.
 */
bool receive_next_scenario(map_screen& disp, config& next, io_type& io)
{
	config request;
	request.add_child("load_next_scenario");
	sides::send_data(request, 0, true);
	config data;
	for(;;) {
		if(dialogs::network_receive_dialog(disp, _("Downloading next scenario..."), data) == 0) {
			return false;
		}
		if(const config* scenario = data.child("next_scenario")) {
			next = *scenario;
			return true;
		}
		const config* transfer = data.child("host_transfer");
		if(transfer != nullptr && !(*transfer)["value"].translatable() && (*transfer)["value"].str() == "1") {
			LOG_G << "the host role passed to this player before the next scenario came\n";
			io = io_server;
		}
	}
}

/**
 * Gives the recorder's saves the state of one game and takes it back when the
 * game ends, however it ends: the state's units name the unit types of the
 * game's data, which its owner may free after the game, and a later game that
 * saves before it gives its own state would write this one's players.
 */
class save_info_scope
{
public:
	explicit save_info_scope(const game_state& state) : previous_(recorder.get_save_state())
	{
		recorder.set_save_info(state);
	}
	~save_info_scope() { recorder.set_save_info(previous_); }
	save_info_scope(const save_info_scope&) = delete;
	save_info_scope& operator=(const save_info_scope&) = delete;

private:
	game_state previous_;
};

} // namespace

level_result play_singleplayer_scenario(const game_data& units_data, const config& game_config, config& level,
	map_screen& disp, game_state& state, const std::vector<config*>& story, upload_log& log, bool skip_replay)
{
	const int ticks = static_cast<int>(events::get_ticks());
	const int num_turns = turn_limit(level);
	LOG_NG << "creating objects... " << lg::since(ticks) << "\n";
	auto controller = std::make_unique<playsingle_controller>(level, units_data, state, ticks, num_turns, game_config,
		disp.video(), skip_replay);
	LOG_NG << "created objects... " << lg::since(controller->get_ticks()) << "\n";
	level_result res = controller->play_scenario(story, log, skip_replay);

	if(res == level_result::defeat) {
		show_defeat(disp);
	}

	if(!disp.video().faked() && res != level_result::quit && res != level_result::continue_level
		&& res != level_result::continue_level_no_save) {
		after_scenario(res, [&] { controller->linger(log); });
	}
	return res;
}

level_result play_multiplayer_scenario(const game_data& units_data, const config& game_config, config& level,
	map_screen& disp, game_state& state, const std::vector<config*>& story, upload_log& log, bool skip_replay,
	io_type& io)
{
	const int ticks = static_cast<int>(events::get_ticks());
	auto controller = std::make_unique<playmp_controller>(level, units_data, state, ticks, turn_limit(level),
		game_config, disp.video(), skip_replay, io == io_server);
	level_result res = controller->play_scenario(story, log, skip_replay);

	// The host role passed to this player during the scenario.
	if(io == io_client && controller->is_host()) {
		io = io_server;
	}
	if(res == level_result::defeat) {
		show_defeat(disp);
	}

	if(!disp.video().faked() && res != level_result::quit) {
		if(res == level_result::continue_level || res == level_result::continue_level_no_save) {
			// A dropped side's "Abort game" while waiting ends the game as the linger's quit does.
			if(!controller->is_host()) {
				after_scenario(res, [&] { controller->wait_for_next_scenario(); });
			}
		} else {
			after_scenario(res, [&] { controller->linger(log); });
		}
	}
	return res;
}

void clean_autosaves(const std::string& label, bool only_written_here)
{
	if(only_written_here) {
		std::cerr << "Cleaning the autosaves of '" << label << "' written in this run\n";
		for(const std::string& name : autosaves_written(label)) {
			std::cerr << "Deleting savegame '" << name << "'\n";
			delete_game(name);
		}
		return;
	}
	const std::string prefix = label + "-" + _("Auto-Save");
	std::cerr << "Cleaning saves with prefix '" << prefix << "'\n";
	for(const save_info& s : get_saves_list()) {
		if(is_autosave_name(label, s.name)) {
			std::cerr << "Deleting savegame '" << s.name << "'\n";
			delete_game(s.name);
		}
	}
}

level_result play_scenarios(map_screen& disp, game_state& state, const config& game_config, const game_data& units_data,
	upload_log& log, io_type io, bool skip_replay, bool* failed)
{
	// A player's Quit and an error both end the chain with quit; only the caller tells them apart.
	const auto fail = [failed] {
		if(failed != nullptr) {
			*failed = true;
		}
		return level_result::quit;
	};
	const std::string type = state.campaign_type.empty() ? std::string("scenario") : state.campaign_type;
	const save_info_scope save_info(state);

	config starting_pos;
	config* scenario = nullptr;

	if(state.snapshot.child("side") && recorder.at_end()) {
		LOG_G << "loading snapshot...\n";
		starting_pos = state.starting_pos;
		scenario = &state.snapshot;
		take_from_snapshot(state, state.snapshot);
	} else {
		state.completion = "running";
		recorder.set_save_info_completion("running");
		if(!state.starting_pos.empty()) {
			LOG_G << "loading starting position...\n";
			starting_pos = state.starting_pos;
			scenario = &starting_pos;
		} else {
			LOG_G << "loading scenario: '" << state.scenario << "'\n";
			if(const config* found = game_config.find_child(type, "id", state.scenario)) {
				starting_pos = *found;
				state.starting_pos = *found;
				scenario = &starting_pos;
			}
			LOG_G << "scenario found: " << (scenario ? "yes" : "no") << "\n";
		}
	}

	// The controllers of the host's sides as the game began, for every later scenario.
	controller_map controllers;
	if(io == io_server && scenario) {
		controllers = host_controllers(*scenario);
	}

	// A scenario from the host: its sides are set for this player.
	bool from_host = io == io_client;
	while(scenario) {
		if(from_host) {
			if(scenario != &starting_pos) {
				starting_pos = *scenario;
				scenario = &starting_pos;
			}
			set_joined_controllers(starting_pos);
		}
		std::vector<config*> story = scenario->get_children("story");
		state.next_scenario = (*scenario)["next_scenario"].str();

		random_source_scope random_scope(&recorder);
		level_result res = level_result::quit;
		const bool played = guarded(disp, [&] {
			if(state.label.empty()) {
				state.label = scenario_label(state, *scenario);
			}

			const std::string generation = (*scenario)["scenario_generation"].str();
			if(!generation.empty()) {
				LOG_G << "randomly generating scenario...\n";
				const cursor::setter cursor_setter(cursor::WAIT);
				generated_scenario() = random_generate_scenario(generation, scenario->child("generator"));
				state.starting_pos = generated_scenario();
				scenario = &generated_scenario();
			}

			std::string map_data = (*scenario)["map_data"].str();
			if(map_data.empty() && !(*scenario)["map"].empty()) {
				// The map file's text becomes the scenario's map: the controller builds from "map_data" alone.
				map_data = find_map_file((*scenario)["map"].str());
				if(!map_data.empty()) {
					if(scenario != &starting_pos) {
						starting_pos = *scenario;
						scenario = &starting_pos;
					}
					(*scenario)["map_data"] = map_data;
				}
			}

			const std::string map_generation = (*scenario)["map_generation"].str();
			if(map_data.empty() && !map_generation.empty()) {
				const cursor::setter cursor_setter(cursor::WAIT);
				const std::string map = random_generate_map(map_generation, scenario->child("generator"));
				generated_map_scenario() = *scenario;
				generated_map_scenario()["map_data"] = map;
				state.starting_pos = generated_map_scenario();
				LOG_G << "generated map\n";
				scenario = &generated_map_scenario();
			}

			sound::empty_playlist();
			if(io == io_none) {
				res = play_singleplayer_scenario(units_data, game_config, *scenario, disp, state, story, log,
					skip_replay);
			} else {
				res = play_multiplayer_scenario(units_data, game_config, *scenario, disp, state, story, log,
					skip_replay, io);
			}
		});
		if(!played) {
			return fail();
		}

		state.snapshot = config();

		if(res == level_result::victory
			|| (io != io_none && (res == level_result::defeat || res == level_result::game_over_observed))) {
			// A network game's label comes from its host: only what it wrote here goes.
			if(preferences::delete_saves()) {
				clean_autosaves(state.label, io != io_none);
			}
			if(preferences::save_replays()) {
				offer_replay_save(disp, state);
			}
		}

		recorder.reset();
		state.replay_data = config();

		bool save_after = false;
		switch(res) {
		case level_result::victory:
		case level_result::continue_level:
			save_after = true;
			break;
		case level_result::continue_level_no_save:
			break;
		case level_result::game_over_observed:
			if(state.next_scenario.empty()
				|| !ask_yes_no(disp, _("Game Over"),
					_("This scenario has ended. Do you want to continue the campaign?"))) {
				return res;
			}
			save_after = true;
			break;
		default:
			return res;
		}

		state.scenario = state.next_scenario;
		state.seed_random(state.get_random_pool(), 0);
		// The ended scenario's "victory" must not put the next one (or its start save) into linger mode.
		state.completion = "running";

		scenario = nullptr;
		from_host = false;
		if(io == io_client) {
			// "null" ends the chain as an empty id does: the server would hand back the scenario just played.
			if(state.next_scenario.empty() || state.next_scenario == "null") {
				return res;
			}
			if(!receive_next_scenario(disp, starting_pos, io)) {
				return level_result::quit;
			}
			// The host's state, the players' units with it: a unit the registry refuses ends the game, as in play.
			if(!guarded(disp, [&] { state = game_state(&units_data, starting_pos, false); })) {
				return fail();
			}
			scenario = &starting_pos;
			from_host = true;
		} else if(const config* found = game_config.find_child(type, "id", state.scenario)) {
			starting_pos = *found;
			scenario = &starting_pos;
			if(io == io_server) {
				send_next_scenario(starting_pos, state, controllers);
			}
		}

		if(scenario) {
			state.label = scenario_label(state, *scenario);
			if(save_after) {
				state.starting_pos = state.campaign_type == "multiplayer" ? *scenario : config();
				try {
					// A network game's scenario names come from its host: the save takes a free name.
					const std::string label = io == io_none
												  ? state.label
												  : own_save_label(state.label, [](const std::string& l) { return l; });
					if(label == state.label) {
						save_game(state);
					} else {
						game_state named = state;
						named.label = label;
						save_game(named);
					}
				} catch(const game::save_game_failed&) {
					show_error_box(disp, _("The game could not be saved"));
				}
			}
			if(state.campaign_type != "multiplayer") {
				state.starting_pos = *scenario;
			}
		}
		recorder.set_save_info(state);
	}

	if(!state.scenario.empty() && state.scenario != "null") {
		utils::string_map symbols;
		symbols["scenario"] = state.scenario;
		show_error_box(disp, utils::expand_variables_from_map(_("Unknown scenario: '$scenario|'"), symbols));
		return fail();
	}

	if(state.campaign_type == "scenario" && preferences::delete_saves()) {
		clean_autosaves(state.label);
	}
	return level_result::victory;
}

void play_replay(map_screen& disp, game_state& state, const config& game_config, const game_data& units_data,
	CVideo& video)
{
	const std::string type = state.campaign_type.empty() ? std::string("scenario") : state.campaign_type;
	if(state.starting_pos.empty()) {
		if(const config* found = game_config.find_child(type, "id", state.scenario)) {
			state.starting_pos = *found;
		}
	}
	if(state.starting_pos.empty()) {
		utils::string_map symbols;
		symbols["scenario"] = state.scenario;
		show_error_box(disp, utils::expand_variables_from_map(_("Unknown scenario: '$scenario|'"), symbols));
		return;
	}

	const save_info_scope save_info(state);
	config level = state.starting_pos;

	// Here a config::error passes to the caller.
	guarded(
		disp,
		[&] {
			if(state.label.empty()) {
				state.label = level["name"].str();
			}
			play_replay_level(units_data, game_config, level, video, state);
			state.snapshot = config();
			recorder.reset();
			state.replay_data = config();
		},
		false);
}
