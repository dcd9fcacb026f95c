/*
 * Changes what sides own and may do: recruits, gold, income, villages and shroud, along with the
 * turn limit. Most handlers turn a side number counted from 1 into a team through side_in_range
 * and leave the teams alone when it yields null. Recruit lists exist twice, in the team and in the
 * player record found by the team's save_id, and the handlers here change both together so that
 * they agree.
 */
#include "scenario/side_actions.hpp"

#include "base/log.hpp"
#include "map/map.hpp"
#include "preferences/game/game_preferences.hpp"
#include "rules/actions.hpp"
#include "rules/display_interface.hpp"
#include "scenario/engine_access.hpp"
#include "serialization/string_utils.hpp"
#include "sides/game_state.hpp"
#include "sides/gamestatus.hpp"
#include "sides/team.hpp"

#include <algorithm>
#include <climits>
#include <set>
#include <vector>

namespace game_events {

namespace {

/** The side of 1-based @a side, or null when it is out of range. */
team* side_in_range(int side)
{
	std::vector<team>& teams = require(state().teams, "teams != NULL");
	if(side < 1 || static_cast<std::size_t>(side) > teams.size()) {
		return nullptr;
	}
	// Points into the shared teams vector, so it must not be kept beyond a change in the number of
	// teams.
	return &teams[side - 1];
}

/** A KVL boolean that is not empty: the words, else the integer value ("maybe" is 0, false). */
bool kvl_bool(const std::string& text)
{
	if(text == "yes" || text == "on" || text == "true") {
		return true;
	}
	if(text == "no" || text == "off" || text == "false") {
		return false;
	}
	// So "1" is true and "0" is false.
	return leading_int(text, 0) != 0;
}

// Replaces the whole list instead of adding to it; a type named twice is held once, as the target
// is a set. The player's copy is taken from the team afterwards, and a team without a player
// record changes alone.
void set_recruits(team& t, const std::string& list)
{
	const std::vector<std::string> types = utils::split(list);
	t.recruits() = std::set<std::string>(types.begin(), types.end());
	if(player_info* player = require(state().state_of_game, "state_of_game != NULL").get_player(t.save_id())) {
		player->can_recruit = t.recruits();
	}
}

} // namespace

// Adds or removes single types and leaves the rest of the list alone. Allowing a type already
// present or removing an absent one has no effect on the sets. False means that the side is out of
// range.
bool handle_allow_recruit(const variable_config& cfg, bool allow)
{
	game_state& gs = require(state().state_of_game, "state_of_game != NULL");
	team* t = side_in_range(leading_int(cfg["side"].str(), 1));
	if(t == nullptr) {
		return false;
	}
	for(const std::string& type : utils::split(cfg["type"].str())) {
		player_info* player = gs.get_player(t->save_id());
		if(allow) {
			t->recruits().insert(type);
			preferences::encountered_units().insert(type);
			if(player != nullptr) {
				player->can_recruit.insert(type);
			}
		} else {
			t->recruits().erase(type);
			if(player != nullptr) {
				player->can_recruit.erase(type);
			}
		}
	}
	return true;
}

bool handle_set_recruit(const variable_config& cfg)
{
	team* t = side_in_range(leading_int(cfg["side"].str(), 1));
	if(t == nullptr) {
		return false;
	}
	set_recruits(*t, cfg["recruit"].str());
	return true;
}

void handle_gold(const variable_config& cfg)
{
	if(team* t = side_in_range(leading_int(cfg["side"].str(), 1))) {
		// Added in a wider type, so the sum itself cannot overflow: 2147483000 plus 1000 is
		// 2147484000, which is then cut to 2147483647.
		const long long sum = static_cast<long long>(t->gold()) + leading_int(cfg["amount"].str(), 0);
		// Gold may go negative, but not wrap.
		t->set_gold(static_cast<int>(std::max<long long>(INT_MIN, std::min<long long>(INT_MAX, sum))));
	}
}

// An empty setting means "leave as it is", so each is tested as text before it is converted:
// gold=0 sets the gold to 0, while no gold key changes nothing.
void handle_modify_side(const variable_config& cfg)
{
	const int side = leading_int(cfg["side"].str(), 1);
	team* t = side_in_range(side);
	if(t == nullptr) {
		return;
	}
	const std::string team_name = cfg["team_name"].str();
	const std::string user_team_name = cfg["user_team_name"].str();
	const std::string recruit = cfg["recruit"].str();
	const std::string income = cfg["income"].str();
	const std::string gold = cfg["gold"].str();
	const std::string controller = cfg["controller"].str();
	const std::string shroud = cfg["shroud"].str();
	const std::string fog = cfg["fog"].str();
	const std::string village_gold = cfg["village_gold"].str();

	INF_LOG(lg::log_domain_engine) << "modifying side: " << side << "\n";
	// The user_team_name takes effect only together with a team_name; given alone it is ignored.
	if(!team_name.empty()) {
		INF_LOG(lg::log_domain_engine) << "change side's team to team_name '" << team_name << "'\n";
		t->change_team(team_name, user_team_name);
	}
	if(!recruit.empty()) {
		set_recruits(*t, recruit);
	}
	if(!income.empty()) {
		// The setter takes text, so the value goes through a number and back, and a word that is
		// no number arrives as "0".
		t->set_base_income(std::to_string(leading_int(income, 0)));
	}
	if(!gold.empty()) {
		// Replaces the side's gold, where handle_gold adds to it.
		t->set_gold(leading_int(gold, 0));
	}
	if(!controller.empty()) {
		t->set_controller(controller);
	}
	// The test for empty text is needed here, as kvl_bool would read it as false and switch the
	// shroud off.
	if(!shroud.empty()) {
		t->set_shroud(kvl_bool(shroud));
	}
	if(!fog.empty()) {
		t->set_fog(kvl_bool(fog));
	}
	if(!village_gold.empty()) {
		t->set_village_gold(leading_int(village_gold, 0));
	}
}

void handle_modify_turns(const variable_config& cfg)
{
	gamestatus& status = require(state().status_ptr, "status_ptr != NULL");
	const std::string add = cfg["add"].str();
	// When both keys are given, add wins and value is not read.
	if(!add.empty()) {
		status.modify_turns(add);
		return;
	}
	// Set directly: additions keep "no limit" as it is, so they cannot end an endless scenario.
	status.set_number_of_turns(leading_int(cfg["value"].str(), 50));
}

void handle_capture_village(const variable_config& cfg)
{
	engine_state& st = state();
	const gamemap& map = require(st.game_map, "game_map != NULL");
	std::vector<team>& teams = require(st.teams, "teams != NULL");
	const unit_map& units = require(st.units, "units != NULL");
	const int side = leading_int(cfg["side"].str(), 0);
	// Side 0 (or none) is no valid index: every side loses the village.
	const std::size_t index = side >= 1 ? static_cast<std::size_t>(side - 1) : teams.size();
	// Locations that are off the board or hold no village are passed over, so a wide area may be
	// given to capture just the villages in it.
	for(const map_location& loc : config_locations(cfg)) {
		if(map.on_board(loc) && map.is_village(loc)) {
			get_village(loc, st.screen, teams, index, units);
		}
	}
}

void handle_shroud(const variable_config& cfg, bool remove)
{
	engine_state& st = state();
	if(team* t = side_in_range(leading_int(cfg["side"].str(), 1))) {
		for(const map_location& loc : config_locations(cfg)) {
			if(remove) {
				t->clear_shroud(loc);
			} else {
				t->place_shroud(loc);
			}
		}
	}
	// Done once after all the hexes, not for each one, and also when the side was out of range.
	if(st.screen != nullptr) {
		st.screen->recalculate_labels_shroud();
		st.screen->invalidate_all();
	}
}

} // namespace game_events
