/*
 * Turns a scenario or a save into level_, lets the host fill its sides, and keeps the connections
 * informed. Construction runs load_game to fill level_, then lists_init to build the choices and
 * side rows from it, announces the game and sends the whole level once. After that process_event
 * collects changes from the rows, and update_and_send_diff rebuilds the side children and sends
 * only the difference. start_game settles random choices, sends the last diff and converts level_
 * into state_. The rows in sides_ are the authority: each update replaces the level's own side
 * children with what they produce.
 */
#include "multiplayer/multiplayer_connect.hpp"

#define GETTEXT_DOMAIN "korvane"

#include "ai/ai_interface.hpp"
#include "base/game_config.hpp"
#include "base/gettext.hpp"
#include "base/lexical_cast.hpp"
#include "base/log.hpp"
#include "base/version.hpp"
#include "commands/load_game_dialog.hpp"
#include "display/display.hpp"
#include "media/cursor.hpp"
#include "preferences/general.hpp"
#include "scenario/game_events.hpp"
#include "serialization/interpolate.hpp"
#include "sides/gamestatus.hpp"
#include "sides/network_hooks.hpp"
#include "sides/savegame.hpp"
#include "sides/statistics.hpp"
#include "widgets/dialog.hpp"

#include <algorithm>
#include <tuple>

namespace mp {

namespace {

const SDL_Color heading_colour = {187, 187, 187, 0};

/** A document with one empty child @a tag, to every connection. */
void send_tag(const char* tag)
{
	config doc;
	doc.add_child(tag);
	sides::send_data(doc, 0, true);
}

/** Whether a save of @a version may be tried by this program (it may still ask first). */
bool save_too_old(const std::string& version)
{
	// False means the save is not too old. A test version on either end skips the comparison, but
	// load_game still asks the player when the two versions differ.
	if(version == game_config::test_version.full || game_config::version == game_config::test_version.full) {
		return false;
	}
	const version_info save(version);
	const version_info& least = game_config::min_savegame_version;
	// Major, minor and revision only: a suffix does not make a save older.
	return std::tie(save.major, save.minor, save.revision) < std::tie(least.major, least.minor, least.revision);
}

} // namespace

// The order has to match controller_kind and the entries of player_types_. More names than
// CNTR_LAST would not compile; fewer would leave null pointers at the end.
const char* const controller_names[CNTR_LAST] = {"network", "human", "ai", "null"};

connect::connect(display& disp, const config& game_config, const game_data& data, lobby_chat& chat, config& gamelist,
	const game_setup& params, controller_kind default_controller)
	: ui(disp, _("Game Lobby: ") + params.game_name, game_config, chat, gamelist)
	, game_data_(data)
	, params_(params)
	, team_prefix_(std::string(_("Team")) + " ")
	, status_label_(video(), "", 12, heading_colour)
	, default_controller_(default_controller)
	, rows_pane_(video())
	, heading_type_(video(), _("Player/Type"), 12, heading_colour)
	, heading_faction_(video(), _("Faction"), 12, heading_colour)
	, heading_team_(video(), _("Team"), 12, heading_colour)
	, heading_colour_(video(), _("Color/Gender"), 12, heading_colour)
	, heading_gold_(video(), _("Gold"), 12, heading_colour)
	, heading_income_(video(), _("Income"), 12, heading_colour)
	, ready_button_(video(), _("I'm Ready"))
	, cancel_button_(video(), _("Cancel"))
{
	load_game();
	// A cancelled or refused load ends construction here, with no side rows and nothing sent. The
	// result is already set, so whoever builds the screen has to look at it before using the
	// screen.
	if(get_result() == QUIT || get_result() == CREATE) {
		return;
	}
	lists_init();
	if(sides_.empty()) {
		// Thrown before create_game is sent, so no game is announced for a scenario that cannot be
		// played.
		throw config::error(_("The scenario is invalid because it has no sides."));
	}

	config create;
	config& game = create.add_child("create_game");
	game["name"] = params_.game_name;
	if(!params_.password.empty()) {
		game["password"] = params_.password;
	}
	sides::send_data(create, 0, true);

	const std::string login = preferences::login();
	users_.push_back(connected_user{login, CNTR_LOCAL, 0});
	for(side& s : sides_) {
		s.refresh_controller_items();
	}

	// The host's side: the one saved under the host's name, else the first a player may take.
	side* host_side = nullptr;
	// Two passes, because a side saved under the host's name wins even when an open side comes
	// before it. If sides 1 and 3 allow players and side 3 carries the host's login, the host gets
	// side 3.
	for(side& s : sides_) {
		if(s.allows_player() && s.get_save_id() == login) {
			host_side = &s;
			break;
		}
	}
	if(host_side == nullptr) {
		for(side& s : sides_) {
			if(s.allows_player()) {
				host_side = &s;
				break;
			}
		}
	}
	// With no side open to players the host stays without one and the game is still set up.
	if(host_side != nullptr) {
		host_side->assign_user(login);
	}

	// Runs after the host is seated, so the level sent below already shows the host's side. This
	// is the one time the full level goes out; later changes travel as diffs against it.
	update_level();
	update_waiting_state(true);
	sides::send_data(level_, 0, true);
}

connect::~connect()
{
	// The rows' widgets sit in the pane; take them out before either goes.
	rows_pane_.remove_all();
}

config& connect::current_config()
{
	// A loaded game keeps its sides inside the snapshot, a new one directly in level_. Only the
	// sides read at set-up come from here; update_level writes to level_ itself in both cases.
	if(config* snapshot = level_.child("snapshot")) {
		return *snapshot;
	}
	return level_;
}

void connect::load_game()
{
	// Each refusal in this branch sets CREATE and returns before level_ is filled, which the
	// constructor checks for. The tests run from unreadable file to wrong kind of game to version,
	// so the version is judged only for a multiplayer save that was read.
	if(params_.load_saved_game) {
		const std::string game = dialogs::load_game_dialog(disp(), game_config(), game_data_);
		if(game.empty()) {
			set_result(CREATE);
			return;
		}
		std::string error_log;
		{
			// The inner block ends the wait cursor's life before any of the message boxes below
			// opens.
			const cursor::setter busy(cursor::WAIT);
			::load_game(&game_data_, game, state_, &error_log);
		}
		if(!error_log.empty()) {
			gui::show_error_box(disp(), _("The file you have tried to load is corrupt: '") + error_log + '\'');
			set_result(CREATE);
			return;
		}
		if(state_.campaign_type != "multiplayer") {
			gui::message_dialog(disp(), "", _("This is not a multiplayer save")).show();
			set_result(CREATE);
			return;
		}
		if(state_.version != game_config::version) {
			if(save_too_old(state_.version)) {
				gui::message_dialog(disp(), "", _("This save is from a version too old to be loaded.")).show();
				set_result(CREATE);
				return;
			}
			const int answer = gui::message_dialog(disp(), "",
				_("This save is from a different version of the game. Do you want to try to load it?"),
				gui::dialog::YES_NO)
								   .show();
			// 1 is the second button, No; the player goes back to creating a game.
			if(answer == 1) {
				set_result(CREATE);
				return;
			}
		}

		level_["savegame"] = "yes";
		// A save made at the start has an empty snapshot, but for the era the save reader copies into it.
		const bool no_snapshot = state_.snapshot.empty()
								 || (state_.snapshot.child("side") == nullptr && state_.snapshot.child_count() == 1
									 && state_.snapshot.child("era") != nullptr && state_.snapshot.values().empty());
		// From here on it does not matter which of the two was chosen: the chosen one is stored as
		// "snapshot", and current_config reads the sides from there.
		const config& start = no_snapshot ? state_.starting_pos : state_.snapshot;
		level_["map_data"] = start["map_data"];
		level_["id"] = start["id"];
		level_["name"] = start["name"];
		level_["turn"] = start["turn_at"];
		for(const char* key : {"turn_at", "turns", "mp_use_map_settings", "mp_village_gold", "mp_fog", "mp_shroud",
				"mp_countdown", "mp_countdown_init_time", "mp_countdown_turn_bonus", "mp_countdown_reservoir_time",
				"mp_countdown_action_bonus", "experience_modifier"}) {
			level_[key] = start[key];
		}
		const config snapshot = start;
		level_.add_child("snapshot", snapshot);
		level_["random_seed"] = snapshot["random_seed"];
		level_["random_calls"] = snapshot["random_calls"];
		level_.add_child("replay", state_.replay_data);
		if(!state_.starting_pos.empty()) {
			level_.add_child("replay_start", state_.starting_pos);
		}
		level_.add_child("statistics", statistics_write_config());
	} else {
		level_ = params_.scenario;
		// Taken before the game's settings are written: one scenario, one hash.
		level_["hash"] = level_.hash();
		level_["turns"] = std::to_string(params_.turns);
		level_["mp_countdown"] = params_.countdown ? "yes" : "no";
		level_["mp_countdown_init_time"] = std::to_string(params_.countdown_init_time);
		level_["mp_countdown_turn_bonus"] = std::to_string(params_.countdown_turn_bonus);
		level_["mp_countdown_reservoir_time"] = std::to_string(params_.countdown_reservoir_time);
		level_["mp_countdown_action_bonus"] = std::to_string(params_.countdown_action_bonus);
		if(params_.random_start_time) {
			// A scenario that lists its start times keeps the list.
			if(!is_random_start_time(level_["random_start_time"].str())) {
				level_["random_start_time"] = "yes";
			}
		} else {
			level_["random_start_time"] = "no";
		}
		level_["scenario"] = params_.game_name;
		level_["experience_modifier"] = std::to_string(params_.experience_modifier);
		// The seed goes into the level so that it reaches the other players with the rest of the
		// settings.
		level_["random_seed"] = std::to_string(state_.get_random_seed());
		level_["mp_village_gold"] = std::to_string(params_.village_gold);
		level_["mp_fog"] = params_.fog ? "yes" : "no";
		level_["mp_shroud"] = params_.shroud ? "yes" : "no";
		level_["mp_use_map_settings"] = params_.use_map_settings ? "yes" : "no";
	}

	append_to_title(std::string(_(" - ")) + level_["name"].str());

	std::string era = params_.era_id;
	if(params_.load_saved_game) {
		// The era stored in the save takes precedence over the one in the parameters, which
		// remains the fallback when the snapshot names none.
		if(const config* snapshot = level_.child("snapshot")) {
			if(const config* saved_era = snapshot->child("era")) {
				era = (*saved_era)["id"].str();
			}
		}
	}
	const config* era_cfg = game_config().find_child("era", "id", translatable_string(era));
	// A saved game goes on without its era, with a warning and an empty faction list, whereas a
	// new game cannot start without one.
	if(era_cfg == nullptr) {
		if(params_.load_saved_game) {
			WRN_LOG(lg::log_domain_config) << "Missing era in MP load game " << era << "\n";
		} else {
			throw config::error(gettext_interpolate(N_("Cannot find era $era"), {{"era", era}}));
		}
	} else {
		era_sides_ = era_cfg->get_children("multiplayer_side");
		level_.add_child("era", *era_cfg);
	}

	heading_gold_.hide(params_.load_saved_game);
	heading_income_.hide(params_.load_saved_game);

	// Written for new and loaded games alike, so a loaded game is announced with the running
	// program's version, not the save's.
	level_["version"] = game_config::version;
	level_["observer"] = params_.allow_observers ? "yes" : "no";
	if(level_["objectives"].empty()) {
		level_["objectives"] = translatable_string(N_("Victory:\n@Defeat enemy leader(s)"), "korvane");
	}
}

void connect::lists_init()
{
	player_types_ = {_("Network Player"), _("Local Player"), _("Computer Player"), _("Empty")};
	for(const config* faction : era_sides_) {
		player_factions_.push_back((*faction)["name"].str());
	}
	ai_algorithms_ = get_available_ais();

	const config::child_list& sides = current_config().get_children("side");
	// In both branches team_names_, user_team_names_ and player_teams_ grow together, so one index
	// names the same team in all three. Here they hold each distinct team once: sides of teams
	// "a", "b", "a" give two entries, and the first side of a team supplies its displayed name. A
	// side with no team gets its own number.
	if(params_.use_map_settings) {
		int number = 0;
		for(config* s : sides) {
			const std::string side_number = std::to_string(++number);
			translatable_string& team = (*s)["team_name"];
			translatable_string& user_team = (*s)["user_team_name"];
			if(team.empty()) {
				team = side_number;
			}
			if(user_team.empty()) {
				user_team = team;
			}
			if(std::find(team_names_.begin(), team_names_.end(), team.str()) == team_names_.end()) {
				team_names_.push_back(team.str());
				user_team_names_.push_back(user_team.str());
				player_teams_.push_back(user_team.str());
			}
		}
	} else {
		// Every side gets a team of its own; the scenario's names only say who is allied.
		std::vector<std::string> seen;
		int number = 0;
		for(config* s : sides) {
			const std::string side_number = std::to_string(++number);
			translatable_string& team = (*s)["team_name"];
			if(team.empty()) {
				team = side_number;
			}
			// Replaces the scenario's name by its 1-based place among the distinct names seen.
			// Teams "north", "south", "north" become "1", "2", "1": sides 1 and 3 stay allied,
			// while the lists still offer "Team 1" to "Team 3".
			const auto found = std::find(seen.begin(), seen.end(), team.str());
			if(found == seen.end()) {
				seen.push_back(team.str());
				team = std::to_string(seen.size());
			} else {
				team = std::to_string(found - seen.begin() + 1);
			}
			team_names_.push_back(side_number);
			user_team_names_.push_back(team_prefix_ + side_number);
			player_teams_.push_back(team_prefix_ + side_number);
		}
	}

	for(int colour = 0; colour < 9; ++colour) {
		player_colours_.push_back(get_color_string(colour));
	}

	// Room for all rows is taken first, so push_back never moves a stored row. Widgets are placed
	// in the pane only in the later loop, once the rows are at their final address.
	sides_.reserve(sides.size());
	int index = 0;
	for(const config* s : sides) {
		const side row(*this, *s, index++);
		sides_.push_back(row);
	}

	int hidden = 0;
	for(std::size_t i = 0; i < sides_.size(); ++i) {
		if(!sides_[i].allows_player()) {
			++hidden;
			continue;
		}
		// Rows are 60 pixels apart and sides closed to players leave no gap. If the second of four
		// sides is closed, the others land at 0, 60 and 120.
		sides_[i].place_widgets(rows_pane_, 60 * (static_cast<int>(i) - hidden));
	}
}

void connect::update_level()
{
	// Clearing first keeps repeated calls from piling up sides. It also destroys the children a
	// new game's rows were built from, so pointers to them must not be kept across this call.
	level_.clear_children("side");
	for(const side& s : sides_) {
		level_.add_child("side", s.make_config());
	}
}

void connect::update_and_send_diff(bool update_time_of_day)
{
	// The copy has to be taken before update_level. The diff covers just what changes in this
	// call, so a change made to level_ elsewhere after the first full send would not reach the
	// other players.
	const config old_level = level_;
	update_level();
	// Has to come between the update and the diff so that the time of day is part of what is sent.
	// A turn count that is not a number is read as 20.
	if(update_time_of_day) {
		// Building the clock fixes "current_tod" when the level has none.
		const gamestatus status(level_, lexical_cast_default<int>(level_["turns"].str(), 20), &state_);
	}
	const config diff = level_.get_diff(old_level);
	if(!diff.empty()) {
		config doc;
		doc.add_child("scenario_diff", diff);
		sides::send_data(doc, 0, true);
	}
}

void connect::update_waiting_state(bool silent)
{
	const bool waiting = has_vacant_side();
	status_label_.set_text(waiting ? _("Waiting for players to join...") : "");
	ready_button_.enable(!waiting);
	// Until the game list carries users, the names come from users_, which starts with the host
	// alone.
	if(gamelist().child("user") == nullptr) {
		std::vector<std::string> names;
		for(const connected_user& user : users_) {
			names.push_back(user.name);
		}
		set_user_list(names, silent);
	} else {
		gamelist_updated(silent);
	}
}

int connect::find_player_side(const std::string& name) const
{
	for(std::size_t i = 0; i < sides_.size(); ++i) {
		if(sides_[i].get_player_id() == name) {
			return static_cast<int>(i);
		}
	}
	// No side belongs to that player; callers must test for this before indexing sides_.
	return -1;
}

connected_user_list::iterator connect::find_user(const std::string& name)
{
	return std::find_if(users_.begin(), users_.end(), [&](const connected_user& u) { return u.name == name; });
}

bool connect::has_vacant_side() const
{
	return std::any_of(sides_.begin(), sides_.end(), [](const side& s) { return s.is_vacant(); });
}

void connect::process_event()
{
	bool changed = false;
	// No early exit: every row must handle its events and have its change flag taken in this pass,
	// even after one has reported a change.
	for(side& s : sides_) {
		s.process_event();
		if(s.take_changed()) {
			changed = true;
		}
	}

	if(cancel_button_.pressed()) {
		if(network::nconnections() > 0) {
			send_tag("leave_game");
		}
		set_result(QUIT);
		// Leaving skips the update below, so changes made in the same pass are not sent.
		return;
	}
	// The vacancy is tested again because the button is only disabled further down, in
	// update_waiting_state, and a side may have become vacant in this very pass. A press does not
	// return, so a change made along with it is still sent.
	if(ready_button_.pressed() && !has_vacant_side()) {
		set_result(PLAY);
	}
	if(changed) {
		update_waiting_state(true);
		update_and_send_diff(false);
	}
}

void connect::start_game()
{
	// Random choices must be settled before the diff, or the players would not receive the values
	// this game uses. The order below matters too: level_to_gamestate needs the final level_, and
	// "start_game" follows the last diff.
	for(side& s : sides_) {
		s.resolve_random_choices();
	}
	send_tag("stop_updates");
	update_and_send_diff(true);
	level_to_gamestate(level_, state_, params_.load_saved_game);
	if(const config* era = level_.child("era")) {
		// The era's events are added for new games only; a level made from a save is marked
		// "savegame" and skips them.
		if(!(level_["savegame"] == "yes")) {
			game_events::add_events(era->get_children("event"), "era_events");
		}
	}
	send_tag("start_game");
}

void connect::layout_children(const SDL_Rect& rect)
{
	ui::layout_children(rect);
	const SDL_Rect ca = client_area();
	const int x = ca.x;
	const int y = ca.y;
	const int w = ca.w;
	const int h = ca.h;
	const int cancel_w = static_cast<int>(cancel_button_.width());
	const int ready_w = static_cast<int>(ready_button_.width());
	const int ready_h = static_cast<int>(ready_button_.height());
	cancel_button_.set_location(x + w - cancel_w, y + h - static_cast<int>(cancel_button_.height()));
	ready_button_.set_location(x + w - cancel_w - ready_w - 10, y + h - ready_h);
	status_label_.set_location(x + 8, y + h + 4 - ready_h);
	heading_type_.set_location(x + 30, y + 35);
	heading_faction_.set_location(x + 145, y + 35);
	heading_team_.set_location(x + 260, y + 35);
	heading_colour_.set_location(x + 375, y + 35);
	heading_gold_.set_location(x + 493, y + 35);
	heading_income_.set_location(x + 560, y + 35);
	const int ready_top = y + h - ready_h;
	// The pane fills the space between the headings and 10 pixels above the ready button: with h
	// 400 and a button 30 high, 370 - 50 - 10 = 310. The height is unsigned 16-bit, so in a very
	// low window a result of -30 would wrap to 65506 without the clamp to 0.
	SDL_Rect pane = {static_cast<Sint16>(x), static_cast<Sint16>(y + 50), static_cast<Uint16>(w),
		static_cast<Uint16>(std::max(0, ready_top - (y + 50) - 10))};
	rows_pane_.set_location(pane);
}

void connect::hide_children(bool hide)
{
	ui::hide_children(hide);
	status_label_.hide(hide);
	rows_pane_.hide(hide);
	for(side& s : sides_) {
		s.hide_ai_algorithm_combo(hide);
	}
	heading_type_.hide(hide);
	heading_faction_.hide(hide);
	heading_team_.hide(hide);
	heading_colour_.hide(hide);
	// A saved game has no gold or income to set: those headings stay hidden.
	if(!params_.load_saved_game) {
		heading_gold_.hide(hide);
		heading_income_.hide(hide);
	}
	ready_button_.hide(hide);
	cancel_button_.hide(hide);
}

} // namespace mp
