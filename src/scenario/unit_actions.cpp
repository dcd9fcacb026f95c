/*
 * Carries out the scenario actions that create, recall, change and remove units, on the engine
 * state returned by state(). Each handler takes the objects it needs from that state through
 * require and reads its settings through a variable_config, which expands $-references at the
 * moment of each read. Units move between two places: the unit map, keyed by hex, and the recall
 * list of each player. Handlers that run events look their units and players up again afterwards,
 * since scripts may have changed both.
 */
#include "scenario/unit_actions.hpp"

#include "base/log.hpp"
#include "map/map.hpp"
#include "preferences/game/game_preferences.hpp"
#include "rules/actions.hpp"
#include "rules/display_interface.hpp"
#include "rules/pathfind.hpp"
#include "rules/unit_display_hooks.hpp"
#include "scenario/engine_access.hpp"
#include "serialization/string_utils.hpp"
#include "serialization/unicode.hpp"
#include "sides/game_state.hpp"
#include "sides/team.hpp"
#include "units/unit.hpp"
#include "units/unit_map.hpp"

#include <set>
#include <vector>

namespace game_events {

void handle_unit(const variable_config& cfg)
{
	engine_state& st = state();
	require(st.state_of_game, "state_of_game != NULL");
	require(st.game_data_ptr, "game_data_ptr != NULL");
	unit_map& units = require(st.units, "units != NULL");
	const gamemap& map = require(st.game_map, "game_map != NULL");
	require(st.status_ptr, "status_ptr != NULL");
	std::vector<team>& teams = require(st.teams, "teams != NULL");

	const unit new_unit(st.game_data_ptr, st.units, st.game_map, st.status_ptr, st.teams, cfg.expanded_copy(), true);
	// The type counts as encountered even when the unit ends up on the recall list or is dropped.
	preferences::encountered_units().insert(new_unit.type_id());
	const map_location given = config_location(cfg, 0, 0);
	map_location loc = given;
	if(map.on_board(loc)) {
		loc = find_vacant_tile(map, units, loc, vacancy_any);
	}
	if(map.on_board(loc)) {
		bool animate = false;
		bool redraw = false;
		if(st.screen != nullptr) {
			const int viewing = st.screen->viewing_side();
			// A viewing side outside the team list has no fog to consult, so it sees every hex.
			// Fogged hexes get neither animation nor redraw, which would give the new unit away.
			const bool seen =
				viewing < 0 || static_cast<std::size_t>(viewing) >= teams.size() || !teams[viewing].fogged(loc);
			if(seen) {
				animate = utils::parse_bool(cfg["animate"].str(), false);
				redraw = true;
			}
		}
		units.erase(loc);
		units.insert(std::make_unique<unit_pair>(loc, new_unit));
		if(map.is_village(loc)) {
			get_village(loc, st.screen, teams, static_cast<std::size_t>(new_unit.side() - 1), units);
		}
		if(st.screen != nullptr) {
			st.screen->invalidate(loc);
		}
		// Both flags stay false without a screen, so the animation needs no null check of its own.
		if(animate) {
			unit_display::unit_recruited(loc);
		} else if(redraw) {
			st.screen->draw(true, false);
		}
		return;
	}
	// Off the board, or no free hex near the given one: a unit never stands off the map.
	if(player_info* player = player_of_side(new_unit.side())) {
		player->available_units.push_back(new_unit);
		return;
	}
	ERR_LOG(lg::log_domain_engine) << "Cannot create unit: location (" << given.x << "," << given.y
								   << ") is not on the map, and player " << new_unit.side() << " has no recall list.\n";
}

void handle_recall(const variable_config& cfg)
{
	engine_state& st = state();
	game_state& gs = require(st.state_of_game, "state_of_game != NULL");
	unit_map& units = require(st.units, "units != NULL");
	const gamemap& map = require(st.game_map, "game_map != NULL");
	std::vector<team>& teams = require(st.teams, "teams != NULL");

	INF_LOG(lg::log_domain_engine) << "recalling unit...\n";
	config filter_cfg = cfg.get_config();
	// In this action x and y name the destination, not a condition on the unit. They are blanked
	// in a copy used for matching, while the original cfg still supplies the target hex below. The
	// copy must outlive filter, which only points to it.
	filter_cfg["x"] = "";
	filter_cfg["y"] = "";
	const variable_config filter(&filter_cfg);
	for(std::size_t side = 0; side < teams.size(); ++side) {
		INF_LOG(lg::log_domain_engine) << "for side " << side << "...\n";
		const std::string save_id = teams[side].save_id();
		player_info* player = gs.get_player(save_id);
		// A side without a player record is skipped, and the search goes on with the next side.
		if(player == nullptr) {
			ERR_LOG(lg::log_domain_engine) << "player not found!\n";
			continue;
		}
		std::vector<unit>& recall = player->available_units;
		// The first match ends the whole action, even if placing it fails: at most one unit is
		// recalled, taken from the lowest side and the earliest list position.
		for(std::size_t i = 0; i < recall.size(); ++i) {
			DBG_LOG(lg::log_domain_engine) << "checking unit against filter...\n";
			if(!recall_unit_matches(save_id, i, recall[i], filter)) {
				continue;
			}
			map_location loc = config_location(cfg, 0, 0);
			// Copied before the erase, which destroys the list element. The copy is also what goes
			// back on the list on failure.
			unit to_recruit(recall[i]);
			recall.erase(recall.begin() + static_cast<std::ptrdiff_t>(i));
			const bool show = utils::parse_bool(cfg["show"].str(), true);
			const std::string err =
				recruit_unit(map, static_cast<int>(side) + 1, units, to_recruit, loc, show, false, true, true);
			if(!err.empty()) {
				// The recruit's events may have changed the list: put the unit back where it can be.
				player_info* again = gs.get_player(save_id);
				if(again != nullptr) {
					std::vector<unit>& list = again->available_units;
					// The old index is capped at the current size: with i = 4 and a list shrunk to
					// 2 units, the unit goes in at position 2, the end.
					list.insert(list.begin() + static_cast<std::ptrdiff_t>(std::min(i, list.size())), to_recruit);
				}
				ERR_LOG(lg::log_domain_engine) << "could not recall unit: " << err << "\n";
			}
			return;
		}
	}
}

const char* handle_object(const queued_event& ev, const variable_config& cfg)
{
	engine_state& st = state();
	unit_map& units = require(st.units, "units != NULL");
	const bool has_filter = cfg.has_child("filter");
	const variable_config filter = cfg.child("filter");
	const std::string id = cfg["id"].str();
	// Objects with an empty id are never treated as used, so they can be applied repeatedly.
	if(!id.empty() && st.used_items.count(id) != 0) {
		return nullptr;
	}
	const std::string image = cfg["image"].str();
	const std::string caption = cfg["name"].str();
	std::string text;

	// Starts from the event's hex; with a filter, the first matching unit anywhere on the map
	// replaces it.
	map_location loc = ev.loc1;
	if(has_filter) {
		for(auto u_it = units.begin(); u_it != units.end(); ++u_it) {
			const auto& u = u_it.get();
			if(u.second.matches_filter(filter, u.first)) {
				if(u.first.valid()) {
					loc = u.first;
				}
				break;
			}
		}
	}
	const char* branch = "else";
	const unit_map::iterator u = units.find(loc);
	// The filter is tested again because loc is still the event's hex when the search found
	// nothing, and the unit there must not receive the object.
	if(u != units.end() && (!has_filter || u->second.matches_filter(filter, u->first))) {
		text = cfg["description"].str();
		u->second.add_modification("object", cfg.expanded_copy(), false);
		if(st.screen != nullptr) {
			st.screen->select_hex(ev.loc1);
			st.screen->refresh_unit_reports();
		}
		st.used_items.insert(id);
		branch = "then";
	} else {
		text = cfg["cannot_use_message"].str();
	}

	if(!utils::parse_bool(cfg["silent"].str(), false) && st.screen != nullptr) {
		st.screen->draw(true, false);
		try {
			const int duration = leading_int(cfg["duration"].str(), 10);
			// The cap keeps the product within unsigned range: a duration of 10 gives 300, the
			// largest possible result is 30 * 1048576 = 31457280, and zero or negative durations
			// give 0.
			const unsigned guard = duration > 0 ? 30u * static_cast<unsigned>(std::min(duration, 1 << 20)) : 0u;
			st.screen->show_event_dialog(caption, text, image, guard);
		} catch(const utils::invalid_utf8_exception&) {
			// Text that cannot be shown: the item still works.
		}
	}
	return branch;
}

void handle_kill(const variable_config& cfg)
{
	engine_state& st = state();
	game_state& gs = require(st.state_of_game, "state_of_game != NULL");
	unit_map& units = require(st.units, "units != NULL");
	const gamemap& map = require(st.game_map, "game_map != NULL");
	const bool animate = utils::parse_bool(cfg["animate"].str(), false);
	const bool fire_event = utils::parse_bool(cfg["fire_event"].str(), false);

	// Hex by hex, column by column: the "die" handlers may change the map meanwhile.
	for(int x = 0; x < map.width(); ++x) {
		for(int y = 0; y < map.height(); ++y) {
			const map_location hex(x, y);
			unit_map::iterator u = units.find(hex);
			if(u == units.end() || !u->second.matches_filter(cfg, hex)) {
				continue;
			}
			if(animate) {
				if(st.screen != nullptr) {
					st.screen->scroll_to_tile(hex, true, true);
				}
				unit_display::unit_die(hex, u->second);
			}
			if(!fire_event) {
				units.erase(hex);
				continue;
			}
			// Copied now, because the handlers run by pump may remove or replace the unit and
			// leave u dangling.
			const std::string description = u->second.description();
			raise("die", entity_location(hex, description), entity_location(hex, description), config());
			pump();
			u = units.find(hex);
			// Erases only if the hex still holds a unit with the same description; one that the
			// handlers moved away or replaced with another is left alone.
			if(u != units.end() && u->second.description() == description) {
				units.erase(u);
			}
		}
	}

	// A position limits the action to the board, as recalled units stand on no hex. Recall lists
	// are searched only when both x and y are empty.
	if(cfg["x"].empty() && cfg["y"].empty()) {
		require(st.game_data_ptr, "game_data_ptr != NULL");
		for(auto& p : gs.players) {
			std::vector<unit>& recall = p.second.available_units;
			for(std::size_t i = 0; i < recall.size();) {
				if(recall_unit_matches(p.first, i, recall[i], cfg)) {
					// The index stays put after an erase, because the next unit slides into the
					// gap: removing index 2 brings the former index 3 there.
					recall.erase(recall.begin() + static_cast<std::ptrdiff_t>(i));
				} else {
					++i;
				}
			}
		}
	}
}

void handle_unstone(const variable_config& cfg)
{
	engine_state& st = state();
	unit_map& units = require(st.units, "units != NULL");
	std::vector<team>& teams = require(st.teams, "teams != NULL");
	const bool has_filter = cfg.has_child("filter");
	const variable_config filter = cfg.child("filter");
	// Collects the sides so that fog is recalculated once per side, after all matching units have
	// changed, however many of them a side owns.
	std::set<int> sides;
	for(auto u_it = units.begin(); u_it != units.end(); ++u_it) {
		auto& u = u_it.get();
		if(utils::parse_bool(u.second.get_state("stoned"), false)
			&& (!has_filter || u.second.matches_filter(filter, u.first))) {
			u.second.set_state("stoned", "");
			sides.insert(u.second.side());
		}
	}
	for(int side : sides) {
		// Sides count from 1 and teams from 0, so side 2 is teams[1]; the range check comes first
		// to keep the index valid.
		if(side >= 1 && static_cast<std::size_t>(side) <= teams.size() && teams[side - 1].auto_shroud_updates()) {
			recalculate_fog(require(st.game_map, "game_map != NULL"), units, teams, side - 1);
		}
	}
}

} // namespace game_events
