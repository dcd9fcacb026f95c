/*
 * Copies units, hexes, side values and the turn limit out of the installed engine state into
 * scenario variables, turns a stored unit back into a live one, and gives a role to a matching
 * unit. The handlers start from state(), stop through require when something they cannot do
 * without is absent, and then settle the variable's name. Stored units and villages are first
 * gathered in a scratch config that put_array commits at the end, so a filter can still read the
 * variable's old content while the search runs. Stored coordinates count from 1 and are turned
 * into 0-based ones on the way back; "recall" in their place marks a unit that was on a recall
 * list.
 */
#include "scenario/storage_actions.hpp"

#include "base/log.hpp"
#include "map/map.hpp"
#include "preferences/game/game_preferences.hpp"
#include "replay/replay.hpp"
#include "rules/advancement.hpp"
#include "rules/display_interface.hpp"
#include "rules/pathfind.hpp"
#include "scenario/engine_access.hpp"
#include "scenario/terrain_filter.hpp"
#include "serialization/string_utils.hpp"
#include "sides/game_error.hpp"
#include "sides/game_state.hpp"
#include "sides/gamestatus.hpp"
#include "sides/team.hpp"
#include "units/unit.hpp"
#include "units/unit_map.hpp"

#include <optional>
#include <set>
#include <vector>

namespace game_events {

namespace {

/** The action's "variable", or @a fallback when it names none. */
std::string variable_name(const variable_config& cfg, const std::string& fallback)
{
	std::string name = cfg["variable"].str();
	return name.empty() ? fallback : name;
}

void write_hex(const gamemap& map, const map_location& loc, config& out)
{
	loc.write(out);
	map.write_terrain(loc, out);
}

/** Replaces (or, with @a append, extends) the array @a name with the children of @a scratch, which it empties. */
void put_array(const std::string& name, config& scratch, bool append = false)
{
	variable_info var(name, true, variable_kind::array);
	// A name that does not resolve drops the result without a message. The callers make the same
	// check before they start, so no unit has been removed by then.
	if(!var.is_valid) {
		return;
	}
	// Without append the old elements go even when scratch has none, so a search that finds
	// nothing leaves an empty array and no stale results. With append the new elements follow the
	// old ones.
	if(!append) {
		var.target->clear_children(var.leaf_name);
	}
	// Moved, not copied: a stored unit is a large tree.
	const config::child_itors stored = scratch.child_range("stored");
	// Each swap leaves an empty child behind in scratch, so the caller must not read scratch
	// afterwards.
	for(auto it = stored.first; it != stored.second; ++it) {
		var.target->add_child(var.leaf_name).swap(**it);
	}
}

/** A coordinate of a stored unit: 0-based, negative unless it reads as a positive number. */
int stored_coordinate(const translatable_string& value)
{
	// "3" gives 2 and "1" gives 0, while "0", an empty value or "recall" gives -1. That -1 is what
	// sends a unit stored from a recall list back to one in handle_unstore_unit.
	const int n = leading_int(value.str(), -1);
	return n > 0 ? n - 1 : -1;
}

} // namespace

// Searches the map first and the recall lists second, so in the array the map units come before
// the recalled ones. With "kill" a unit is written out before it is removed.
void handle_store_unit(const variable_config& cfg)
{
	engine_state& st = state();
	game_state& gs = require(st.state_of_game, "state_of_game != NULL");
	unit_map& units = require(st.units, "units != NULL");
	const variable_config filter = cfg.child("filter");
	const std::string name = variable_name(cfg, "unit");
	const bool append = cfg["mode"].str() == "append";
	const bool kill = utils::parse_bool(cfg["kill"].str(), false);

	// Made before any unit is touched, so a bad name changes nothing.
	if(!variable_info(name, true, variable_kind::array).is_valid) {
		return;
	}
	// An empty filter matches every unit: not asked 200 times.
	const bool match_all = filter.get_config().empty();
	config scratch;
	std::vector<map_location> killed;
	for(auto u_it = units.begin(); u_it != units.end(); ++u_it) {
		const auto& u = u_it.get();
		if(match_all || u.second.matches_filter(filter, u.first)) {
			config& out = scratch.add_child("stored");
			u.second.write(out);
			// The position comes from the key in the unit map and is written after the unit's own
			// data, so it has the last word on x and y.
			u.first.write(out);
			if(kill) {
				killed.push_back(u.first);
			}
		}
	}
	// Removal waits until the walk is over. The iterator is not disturbed, and a filter that looks
	// at neighbouring units sees the same map for every unit it is asked about.
	for(const map_location& loc : killed) {
		units.erase(loc);
	}

	// A filter with x or y asks for places on the map, so recall lists are searched only when both
	// are empty.
	if(filter["x"].empty() && filter["y"].empty()) {
		for(auto& p : gs.players) {
			std::vector<unit>& recall = p.second.available_units;
			// The index moves on only when a unit stays. With A, B and C on the list, A and B
			// matching and "kill" set, i remains 0 for both removals and C is then tested at 0, so
			// none is skipped.
			for(std::size_t i = 0; i < recall.size();) {
				if(!match_all && !recall_unit_matches(p.first, i, recall[i], filter)) {
					++i;
					continue;
				}
				config& out = scratch.add_child("stored");
				recall[i].write(out);
				out["x"] = "recall";
				out["y"] = "recall";
				if(kill) {
					recall.erase(recall.begin() + static_cast<std::ptrdiff_t>(i));
				} else {
					++i;
				}
			}
		}
	}
	put_array(name, scratch, append);
}

// Rebuilds the unit, works out its hex and puts it either on the map or on its side's recall list.
// The early returns, for a unit that cannot be rebuilt or has nowhere to go, also skip the leader
// flag at the end.
void handle_unstore_unit(const variable_config& cfg)
{
	engine_state& st = state();
	game_state& gs = require(st.state_of_game, "state_of_game != NULL");
	unit_map& units = require(st.units, "units != NULL");
	const gamemap& map = require(st.game_map, "game_map != NULL");
	const config& stored = gs.get_variable_cfg(cfg["variable"].str());

	// An optional lets the unit be built inside the try block and still be used after it.
	std::optional<unit> made;
	try {
		made.emplace(st.game_data_ptr, st.units, st.game_map, st.status_ptr, st.teams, stored, false);
	} catch(const game::load_game_failed& e) {
		ERR_LOG(lg::log_domain_engine) << "could not de-serialize unit: '" << e.message << "'\n";
		return;
	}
	unit& u = *made;
	preferences::encountered_units().insert(u.type_id());

	const variable_config stored_view(&stored);
	map_location loc(stored_coordinate(stored_view["x"]), stored_coordinate(stored_view["y"]));
	// Only a real position is moved to a vacant hex. A unit stored from a recall list has (-1,
	// -1), skips the search and goes on to the recall branch.
	if(loc.valid() && utils::parse_bool(cfg["find_vacant"].str(), false)) {
		loc = find_vacant_tile(map, units, loc, vacancy_any);
	}

	const int side = u.side();
	if(!map.on_board(loc)) {
		// Off the board (no position, outside the map, no free hex): a unit never stands there.
		player_info* player = player_of_side(side);
		if(player == nullptr) {
			ERR_LOG(lg::log_domain_engine)
				<< "Cannot unstore unit: no recall list for player " << side << " and the map location is invalid.\n";
			return;
		}
		std::vector<unit>& recall = player->available_units;
		// Duplicates are only reported. The loop below removes the first match alone: for a list
		// of A, B, A and a returning A, the result is B, A and the new A.
		std::set<std::string> seen;
		for(const unit& r : recall) {
			if(!seen.insert(r.description()).second) {
				lg::kvl_warning_stream() << "Recall list has duplicate unit description '" << r.description()
										 << "' unstore_unit may not work as expected.\n";
			}
		}
		for(auto it = recall.begin(); it != recall.end(); ++it) {
			if(it->description() == u.description()) {
				INF_LOG(lg::log_domain_engine) << "Replaced unit '" << u.description() << "' on the recall list\n";
				// The erase invalidates the iterator, so the loop has to end here.
				recall.erase(it);
				break;
			}
		}
		recall.push_back(u);
	} else {
		// Without "find_vacant" a unit already on this hex is removed and not placed elsewhere.
		units.erase(loc);
		units.insert(std::make_unique<unit_pair>(loc, u));
		const std::string text = cfg["text"].str();
		if(!text.empty() && st.screen != nullptr) {
			auto channel = [&](const char* key) {
				// The remainder keeps the sign of its operand, hence the correction: 300 becomes
				// 44, -1 becomes 255, and a missing colour is 0.
				const int v = leading_int(cfg[key].str(), 0) % 256;
				return v < 0 ? v + 256 : v;
			};
			st.screen->float_label(loc, text, channel("red"), channel("green"), channel("blue"));
		}
		// While a replay is read, its own [advance_unit] and [choose] commands advance the unit.
		if(utils::parse_bool(cfg["advance"].str(), true) && get_replay_source().at_end()
			&& st.game_data_ptr != nullptr) {
			const int turn_side = leading_int(gs.get_variable("side_number").str(), -1);
			// True only for a human side whose turn it is. The range tests must precede the index,
			// since a unit may name a side that has no team.
			const bool ask = turn_side == side && st.teams != nullptr && side >= 1
							 && static_cast<std::size_t>(side) <= st.teams->size() && (*st.teams)[side - 1].is_human();
			dialogs::advance_unit(*st.game_data_ptr, map, units, loc, st.screen, !ask, true);
		}
	}

	// Applies to both placements: a leader back on the recall list also clears the flag of its
	// side.
	if(utils::parse_bool(stored["canrecruit"].str(), false) && st.teams != nullptr && side >= 1
		&& static_cast<std::size_t>(side) <= st.teams->size()) {
		(*st.teams)[side - 1].set_no_leader(false);
	}
}

void handle_store_starting_location(const variable_config& cfg)
{
	engine_state& st = state();
	game_state& gs = require(st.state_of_game, "state_of_game != NULL");
	const gamemap& map = require(st.game_map, "game_map != NULL");
	const int side = leading_int(cfg["side"].str(), 1);
	const std::string name = variable_name(cfg, "location");
	config& out = gs.get_variable_cfg(name);
	// Cleared first so that keys from an earlier use of the variable do not survive beside the new
	// hex.
	out.clear();
	write_hex(map, map.starting_position(side), out);
}

void handle_store_villages(const variable_config& cfg)
{
	LOG_SCOPE(lg::log_domain_general, "store_villages");
	engine_state& st = state();
	require(st.state_of_game, "state_of_game != NULL");
	const gamemap& map = require(st.game_map, "game_map != NULL");
	const gamestatus& status = require(st.status_ptr, "status_ptr != NULL");
	const unit_map& units = require(st.units, "units != NULL");
	const std::string name = variable_name(cfg, "location");
	if(!variable_info(name, true, variable_kind::array).is_valid) {
		return;
	}
	const bool old_side = cfg.has_attribute("side");
	config translated;
	// The older "side" key is moved to "owner_side" in a copy. The copy is declared outside this
	// block because the filter is built on a view of it and uses it throughout the loop below.
	if(old_side) {
		translated = cfg.get_config();
		translated["owner_side"] = cfg["side"];
		translated["side"] = "";
	}
	const terrain_filter filter(old_side ? variable_config(&translated) : cfg, map, status, units);
	config scratch;
	for(const map_location& loc : map.villages()) {
		if(old_side) {
			lg::kvl_warning_stream() << "side key is no longer accepted in [store_villages],"
									 << " use owner_side instead.\n";
		}
		// Every village is a question of its own with a fresh evaluation budget, whereas
		// handle_store_locations spends a single budget on the whole map.
		if(filter.match(loc)) {
			write_hex(map, loc, scratch.add_child("stored"));
		}
	}
	put_array(name, scratch);
}

void handle_store_locations(const variable_config& cfg)
{
	LOG_SCOPE(lg::log_domain_general, "store_locations");
	engine_state& st = state();
	game_state& gs = require(st.state_of_game, "state_of_game != NULL");
	const gamemap& map = require(st.game_map, "game_map != NULL");
	const gamestatus& status = require(st.status_ptr, "status_ptr != NULL");
	const unit_map& units = require(st.units, "units != NULL");
	const std::string name = variable_name(cfg, "location");
	std::set<map_location> locs;
	terrain_filter(cfg, map, status, units).get_locations(locs);
	// Cleared only after the search, so "find_in" may name this same variable and narrow down a
	// list stored earlier. The set has already removed duplicates.
	gs.clear_variable_cfg(name);
	for(const map_location& loc : locs) {
		config hex;
		write_hex(map, loc, hex);
		gs.add_variable_cfg(name, hex);
	}
}

void handle_store_side(const variable_config& cfg, const std::string& tag)
{
	engine_state& st = state();
	game_state& gs = require(st.state_of_game, "state_of_game != NULL");
	const std::vector<team>& teams = require(st.teams, "teams != NULL");
	const int side = leading_int(cfg["side"].str(), 1);
	// The default name is the part of the tag after the underscore: "gold" for "store_gold",
	// "side" for "store_side".
	const std::string name = variable_name(cfg, tag.substr(tag.find('_') + 1));
	// For a side out of range the variable keeps its old value.
	if(side < 1 || static_cast<std::size_t>(side) > teams.size()) {
		return;
	}
	const team& t = teams[side - 1];
	if(tag == "store_gold") {
		gs.set_variable(name, std::to_string(t.gold()));
		return;
	}
	config own;
	t.write(own);
	// Keys are set one by one without clearing the container, so other keys already stored under
	// the name remain.
	for(const char* key : {"controller", "recruit", "fog", "shroud"}) {
		gs.get_variable(name + "." + key) = own[key];
	}
	gs.get_variable(name + ".income") = std::to_string(t.income());
	gs.get_variable(name + ".village_gold") = std::to_string(t.village_gold());
	gs.get_variable(name + ".name") = t.name();
	gs.get_variable(name + ".team_name") = t.team_name();
	gs.get_variable(name + ".user_team_name") = t.user_team_name();
	// A side without a colour of its own is stored with its number, so side 3 gives "3".
	gs.get_variable(name + ".colour") = t.colour().empty() ? std::to_string(side) : t.colour();
	gs.get_variable(name + ".gold") = std::to_string(t.gold());
}

void handle_store_turns(const variable_config& cfg)
{
	engine_state& st = state();
	game_state& gs = require(st.state_of_game, "state_of_game != NULL");
	const gamestatus& status = require(st.status_ptr, "status_ptr != NULL");
	const std::string name = variable_name(cfg, "turns");
	gs.set_variable(name, std::to_string(status.number_of_turns()));
}

// Tries the types in the order listed, and for each one the map before the recall lists. With
// "A,B", a B on the map is considered only when no A was found in either place.
void handle_role(const variable_config& cfg)
{
	engine_state& st = state();
	game_state& gs = require(st.state_of_game, "state_of_game != NULL");
	unit_map& units = require(st.units, "units != NULL");
	std::vector<std::string> types = utils::split(cfg["type"].str());
	if(types.empty()) {
		// With no type given, one empty entry makes the search run once instead of not at all.
		types.emplace_back();
	}
	const std::vector<std::string> sides = utils::split(cfg["side"].str());
	const std::string role = cfg["role"].str();

	for(const std::string& type : types) {
		config filter_cfg = cfg.get_config();
		filter_cfg["type"] = type;
		// Here "role" is the value to assign. Left in the copy, it would act as a condition and
		// match only units that already have it.
		filter_cfg["role"] = "";
		const variable_config filter(&filter_cfg);
		for(auto u_it = units.begin(); u_it != units.end(); ++u_it) {
			auto& u = u_it.get();
			if(u.second.matches_filter(filter, u.first)) {
				u.second.set_role(role);
				return;
			}
		}

		std::vector<std::string> player_ids;
		// Without "side" the recall lists of all players are searched; otherwise only those of the
		// sides named, in that order. Entries that are not a valid side number are passed over.
		if(sides.empty()) {
			for(const auto& p : gs.players) {
				player_ids.push_back(p.first);
			}
		} else if(st.teams != nullptr) {
			for(const std::string& s : sides) {
				const int n = leading_int(s, 0);
				if(n >= 1 && static_cast<std::size_t>(n) <= st.teams->size()) {
					player_ids.push_back((*st.teams)[n - 1].save_id());
				}
			}
		}
		bool found = false;
		for(const std::string& id : player_ids) {
			player_info* player = gs.get_player(id);
			if(player == nullptr) {
				continue;
			}
			std::vector<unit>& recall = player->available_units;
			for(std::size_t i = 0; i < recall.size(); ++i) {
				if(recall_unit_matches(id, i, recall[i], filter)) {
					recall[i].set_role(role);
					found = true;
					break;
				}
			}
		}
		if(found) {
			return;
		}
	}
}

} // namespace game_events
