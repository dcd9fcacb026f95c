/*
 * Turns one [side] node into a team with its leader, units, gold and recruits, joined with the
 * record the campaign keeps under a save id. In get_player_info the gold is settled first, because
 * the team is constructed with it; then the leader is placed, the recruits are merged and the
 * [unit] children are handled. A null player pointer marks a side without such a record and
 * switches off the carry-over. The small functions beside it choose a save id, tell whether a side
 * is the local player's and find a theme.
 */
#include "sides/config_adapter.hpp"

#define GETTEXT_DOMAIN "korvane"

#include "base/gettext.hpp"
#include "base/kvl_exception.hpp"
#include "base/lexical_cast.hpp"
#include "base/log.hpp"
#include "map/map.hpp"
#include "preferences/general.hpp"
#include "rules/video_hooks.hpp"
#include "serialization/interpolate.hpp"
#include "serialization/string_utils.hpp"
#include "sides/game_error.hpp"
#include "sides/game_state.hpp"
#include "sides/team.hpp"
#include "units/unit.hpp"
#include "units/unit_map.hpp"

#include <climits>
#include <memory>
#include <sstream>

#define LOG_ENG INF_LOG(lg::log_domain_engine)
#define ERR_ENG ERR_LOG(lg::log_domain_engine)

namespace {

/** An exact comparison that a translatable value never passes. */
bool is_plain(const translatable_string& value, const char* text)
{
	return !value.translatable() && value.value() == text;
}

/** "(x,y)" 1-based, as the failure messages show a position. */
std::string position_text(const map_location& loc)
{
	return "(" + std::to_string(loc.x + 1) + "," + std::to_string(loc.y + 1) + ")";
}

// One coordinate is enough to count as a position; the leader's start below follows the same rule,
// using the map's own start only when both are empty.
bool has_position(const config& cfg)
{
	return !cfg["x"].empty() || !cfg["y"].empty();
}

// Negative coordinates are refused before the map is asked.
bool off_map(const map_location& loc, const gamemap& map)
{
	return loc.x < 0 || loc.y < 0 || !map.on_board(loc);
}

} // namespace

// With "Unknown" and "Unknown_" taken, a nameless side gets "Unknown__". The result is not added
// to taken_ids; the caller has to do that before asking for the next side.
std::string unique_save_id(const config& side, const std::set<std::string>& taken_ids)
{
	std::string save_id = side["save_id"].str();
	if(save_id.empty()) {
		save_id = side["description"].str();
	}
	if(save_id.empty()) {
		save_id = "Unknown";
	}
	while(taken_ids.count(save_id) != 0) {
		save_id += "_";
	}
	return save_id;
}

// An index outside the list gives -1, the same answer as for a side that is not the local
// player's.
int human_side_index(int side_num, const config::child_list& sides)
{
	if(side_num < 0 || static_cast<std::size_t>(side_num) >= sides.size()) {
		return -1;
	}
	const config& side = *sides[static_cast<std::size_t>(side_num)];
	const translatable_string& controller = side["controller"];
	const translatable_string& description = side["description"];
	// A translatable description is never taken for the login, even if its text is the same.
	const bool client_side = controller.str() == preferences::client_type() && !description.translatable()
							 && description.value() == preferences::login();
	if(client_side || is_plain(controller, "human")) {
		return side_num;
	}
	return -1;
}

void get_player_info(const config& side, game_state& gamestate, const std::string& save_id, std::vector<team>& teams,
	const config& level, const game_data& gameinfo, const gamemap& map, unit_map& units, const gamestatus& game_status,
	bool snapshot, bool replay)
{
	const translatable_string& controller = side["controller"];
	// Only these exact, untranslated texts give the side a record; "persistent" has to read "1".
	const bool persistent =
		is_plain(controller, "human") || is_plain(controller, "network") || is_plain(side["persistent"], "1");

	// Stays null for a side that is not persistent, and for an empty save id under which no record
	// is found. The uses below check for that.
	player_info* player = nullptr;
	if(persistent) {
		player = gamestate.get_player(save_id);
		if(player == nullptr && !save_id.empty()) {
			player = &gamestate.players[save_id];
		}
	}

	LOG_ENG << "initializing team...\n";
	// Missing gold means 100, but a text that is not a number becomes 0.
	std::string gold = side["gold"].str();
	if(gold.empty()) {
		gold = "100";
	}
	LOG_ENG << "found gold: '" << gold << "'\n";
	int ngold = lexical_cast_default<int, std::string>(gold, 0);
	// Carried gold counts only when a scenario starts afresh; a snapshot or a replay keeps the
	// side's own figure. With 100 in the side and 80 carried, gold_add gives 180 and otherwise the
	// larger amount, 100, stands.
	if(player != nullptr && !snapshot && !replay) {
		if(player->gold_add) {
			// Both are clamped when read, so the sum is taken wide and clamped back.
			const long long sum = static_cast<long long>(ngold) + player->gold;
			ngold = sum > INT_MAX ? INT_MAX : sum < INT_MIN ? INT_MIN : static_cast<int>(sum);
		} else if(player->gold >= ngold) {
			ngold = player->gold;
		}
	}
	LOG_ENG << "set gold to '" << ngold << "'\n";

	teams.emplace_back(side, ngold);
	// Refers into the vector, so no other team may be appended while it is in use.
	team& new_team = teams.back();

	// A missing or unreadable number makes this side 1.
	const int side_num = lexical_cast_default<int, std::string>(side["side"].str(), 1);
	// Units on the recall list may carry a side number from an earlier scenario, so they take on
	// this one.
	if(player != nullptr) {
		for(unit& u : player->available_units) {
			u.set_side(side_num);
		}
	}

	if(new_team.objectives().empty()) {
		new_team.set_objectives(level["objectives"], false);
	}

	if(!utils::parse_bool(side["no_leader"].str(), false) && !is_plain(controller, "null")) {
		// Built from the [side] node itself, and kept only if the recall list has no leader to
		// offer.
		unit new_unit(&gameinfo, &units, &map, &game_status, &teams, side, true);
		if(player != nullptr) {
			for(auto it = player->available_units.begin(); it != player->available_units.end(); ++it) {
				if(it->can_recruit()) {
					// The first recruiting unit of the list becomes the leader. It is copied
					// before the erase and then given this game's objects to work with; the erase
					// keeps it from being both on the map and on the list. The loop must end
					// there, as the iterator is no longer valid.
					new_unit = *it;
					new_unit.set_game_context(&gameinfo, &units, &map, &game_status, &teams);
					player->available_units.erase(it);
					break;
				}
			}
		}

		map_location start_pos = map_location::from_config(side, &gamestate);
		if(map.width() == 0 || map.height() == 0) {
			throw game::load_game_failed("Map not found");
		}
		if(side["x"].empty() && side["y"].empty()) {
			start_pos = map.starting_position(side_num);
		}
		if(off_map(start_pos, map)) {
			throw game::load_game_failed("Invalid starting position " + position_text(start_pos)
										 + " for the leader of side " + std::to_string(side_num) + ".");
		}

		utils::string_map symbols;
		symbols["side"] = std::to_string(side_num);
		// Two sides with the same number and no position of their own share a starting position,
		// so an occupied one is reported as a duplicate definition.
		VALIDATE(units.count(start_pos) == 0, translatable_string(gettext_interpolate(
												  N_("Duplicate side definition for side '$side|' found."), symbols)));

		new_unit.new_turn();
		units.insert(std::make_unique<unit_pair>(start_pos, new_unit));
		LOG_ENG << "initializing side '" << side["side"].str() << "' at " << (start_pos.x + 1) << ","
				<< (start_pos.y + 1) << "\n";
	}

	// Both ends finish with the union: a record with A and B and a side with B and C leave A, B
	// and C in each.
	if(player != nullptr) {
		for(const std::string& r : player->can_recruit) {
			new_team.recruits().insert(r);
		}
		player->can_recruit = new_team.recruits();
	}

	if(player != nullptr && snapshot) {
		// A snapshot's own [unit] children without a position are the recall list.
		player->available_units.clear();
	}
	for(const config* u : side.get_children("unit")) {
		unit new_unit(&gameinfo, &units, &map, &game_status, &teams, *u, true);
		// Overrides whatever side the [unit] node itself names.
		new_unit.set_side(side_num);
		if(has_position(*u)) {
			const map_location loc = map_location::from_config(*u, &gamestate);
			if(off_map(loc, map)) {
				throw game::load_game_failed("Invalid starting position " + position_text(loc) + " for a unit on side "
											 + std::to_string(side_num) + ".");
			}
			// The unit already there stays and the later one is dropped with a log line, whereas
			// an occupied start stops the leader's side altogether.
			if(units.count(loc) != 0) {
				ERR_ENG << "[unit] trying to overwrite existing unit at " << (loc.x + 1) << "," << (loc.y + 1) << "\n";
				continue;
			}
			units.insert(std::make_unique<unit_pair>(loc, new_unit));
			LOG_ENG << "inserting unit for side " << new_unit.side() << "\n";
		} else {
			// Only a side with a record has a recall list, so a unit without a position cannot be
			// kept here.
			if(player == nullptr) {
				throw game::load_game_failed("Attempt to create a unit on the recall list for side "
											 + std::to_string(side_num) + ", which does not have a recall list.");
			}
			player->available_units.push_back(new_unit);
			LOG_ENG << "inserting unit on recall list for side " << new_unit.side() << "\n";
		}
	}
}

// A name that matches no theme falls back to the preference just as an empty one does. The pointer
// leads into game_config, and the caller has to expect null.
const config* get_theme(const config& game_config, const std::string& theme_name)
{
	if(!theme_name.empty()) {
		if(const config* c = game_config.find_child("theme", "name", translatable_string(theme_name))) {
			return c;
		}
	}
	const std::string pref = preferences::theme(video_hooks::no_video_surface());
	return game_config.find_child("theme", "name", translatable_string(pref));
}
