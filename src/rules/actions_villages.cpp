// Villages and recruiting: who owns a village, capturing one, and putting a
// new unit into a leader's castle.

#include "base/config.hpp"
#include "base/game_config.hpp"
#include "base/gettext.hpp"
#include "base/log.hpp"
#include "map/astar.hpp"
#include "map/map.hpp"
#include "replay/random.hpp"
#include "replay/replay.hpp"
#include "rules/actions.hpp"
#include "rules/command_disabler.hpp"
#include "rules/display_interface.hpp"
#include "rules/pathfind.hpp"
#include "rules/unit_display_hooks.hpp"
#include "scenario/game_events.hpp"
#include "serialization/writer.hpp"
#include "sides/team.hpp"

#include <sstream>

namespace {

// A side has a leader here when at least one of its units on the map can recruit; the scan stops
// at the first one found.
bool side_has_leader(const unit_map& units, int side)
{
	for(auto it = units.begin(); it != units.end(); ++it) {
		if(it->second.side() == side && it->second.can_recruit()) {
			return true;
		}
	}
	return false;
}

} // namespace

// Takes the village at loc from other teams and, if the side has a unit that can recruit, hands it
// to team_index. An index past the end of teams names no new owner: every team then loses the
// village, no bonus is granted and the result is false. time_bonus may be null, and it is written
// only when a bonus is granted, so the caller has to initialise it.
bool get_village(const map_location& loc, display_interface* disp, std::vector<team>& teams, std::size_t team_index,
	const unit_map& units, int* time_bonus)
{
	const bool valid = team_index < teams.size();
	if(valid && teams[team_index].owns_village(loc)) {
		return false;
	}
	// Sides count from one and teams from zero, so index 2 is side 3.
	const int side = static_cast<int>(team_index) + 1;
	const bool has_leader = valid && side_has_leader(units, side);
	bool grants_bonus = false;
	for(std::size_t i = 0; i < teams.size(); ++i) {
		const int n = static_cast<int>(i) + 1;
		// Without a leader the side can only drive enemies out: teams that are not its enemies
		// keep the village, and the side itself does not gain it.
		if(valid && !has_leader && !teams[team_index].is_enemy(n)) {
			continue;
		}
		teams[i].lose_village(loc);
		if(n != side && time_bonus != nullptr) {
			grants_bonus = true;
		}
	}
	if(grants_bonus && valid) {
		teams[team_index].set_action_bonus_count(teams[team_index].action_bonus_count() + 1);
		*time_bonus = 1;
	}
	if(valid && has_leader) {
		if(disp != nullptr) {
			disp->invalidate(loc);
		}
		return teams[team_index].get_village(loc);
	}
	return false;
}

// Gives the first match in map order, or end(), which callers must test before dereferencing.
unit_map::iterator find_leader(unit_map& units, int side)
{
	for(auto it = units.begin(); it != units.end(); ++it) {
		if(it->second.side() == side && it->second.can_recruit()) {
			return it;
		}
	}
	return units.end();
}

unit_map::const_iterator find_leader(const unit_map& units, int side)
{
	for(auto it = units.begin(); it != units.end(); ++it) {
		if(it->second.side() == side && it->second.can_recruit()) {
			return it;
		}
	}
	return units.end();
}

// A castle hex costs 1 and anything else 10000, far beyond the limit of 100 that castle_connected
// gives the search, so a route cannot cross other terrain.
double castle_cost_calculator::cost(const map_location& /*src*/, const map_location& loc, const double /*so_far*/,
	const bool /*is_dst*/) const
{
	if(!map_.on_board(loc) || !map_.is_castle(loc)) {
		return 10000.0;
	}
	return 1.0;
}

bool castle_connected(const gamemap& map, const map_location& leader_loc, const map_location& loc)
{
	if(!map.on_board(loc) || !map.is_castle(loc)) {
		return false;
	}
	const castle_cost_calculator calc(map);
	const paths::route rt = a_star_search(leader_loc, loc, 100.0, &calc, static_cast<std::size_t>(map.width()),
		static_cast<std::size_t>(map.height()));
	return !rt.steps.empty();
}

// Returns an empty string on success, else a message for the player. recruit_location is both
// input and output: a hex that cannot be used is replaced by a vacant one where possible.
std::string find_recruit_location(const gamemap& map, int side, const unit_map& units, map_location& recruit_location,
	bool need_castle)
{
	const auto leader = find_leader(units, side);
	if(leader == units.end()) {
		// Going on without a leader takes both a hex on the board and no need for a castle. This
		// also guards leader->first further down, which is read only when recruit_location is off
		// the board.
		if(need_castle || !map.on_board(recruit_location)) {
			return _("You don't have a leader to recruit with.");
		}
	} else if(need_castle) {
		if(!map.on_board(leader->first) || !map.is_keep(leader->first)) {
			INF_LOG(lg::log_domain_engine) << "Leader not on start: leader is on " << leader->first << "\n";
			return _("You must have your leader on a keep to recruit or recall units.");
		}
		// An occupied or unconnected hex is not refused. Setting it to null_location, which is off
		// the board, leads into the search around the leader below.
		if(units.find(recruit_location) != units.end() || !castle_connected(map, leader->first, recruit_location)) {
			recruit_location = map_location::null_location;
		}
	}

	if(!map.on_board(recruit_location)) {
		recruit_location = find_vacant_tile(map, units, leader->first, need_castle ? vacancy_castle : vacancy_any);
	} else if(units.find(recruit_location) != units.end()) {
		// With need_castle an occupied hex has already been cleared above, so only calls without
		// it get here.
		recruit_location = find_vacant_tile(map, units, recruit_location, vacancy_any);
	}
	if(!map.on_board(recruit_location)) {
		return _("There are no vacant castle tiles in which to recruit a unit.");
	}
	return std::string();
}

// A refusal leaves u and the map untouched. A checksum mismatch, in contrast, is found only after
// the unit has been placed and both events have fired.
std::string recruit_unit(const gamemap& map, int side, unit_map& units, unit& u, map_location& recruit_location,
	bool show, bool need_castle, bool full_movement, bool scenario_recall, bool* handlers_ran)
{
	const command_disabler disable_commands;
	INF_LOG(lg::log_domain_engine) << "recruiting unit for side " << side << "\n";

	const std::string refused = find_recruit_location(map, side, units, recruit_location, need_castle);
	if(!refused.empty()) {
		return refused;
	}

	// These changes are made to u before the insert, so the unit enters the map with them. Full
	// movement leaves the attacks as they were.
	if(full_movement) {
		u.set_movement(u.total_movement());
	} else {
		u.set_movement(0);
		u.set_attacks(0);
	}
	u.heal(u.max_hitpoints());
	units.insert(std::make_unique<unit_pair>(recruit_location, u));

	const game_events::entity_location here(recruit_location);
	const game_events::entity_location none(map_location::null_location);
	INF_LOG(lg::log_domain_engine) << "firing prerecruit event\n";
	bool ran = game_events::fire("prerecruit", here, none, config());
	if(show) {
		unit_display::unit_recruited(recruit_location);
	}
	INF_LOG(lg::log_domain_engine) << "firing recruit event\n";
	// The call stands left of || so that "recruit" fires even when "prerecruit" has already set
	// ran; the other way round, short-circuiting would skip it.
	ran = game_events::fire("recruit", here, none, config()) || ran;
	if(handlers_ran != nullptr) {
		*handlers_ran = ran;
	}

	const std::string checksum = get_checksum(u);
	if(scenario_recall) {
		return std::string();
	}
	// Null means that nothing was recorded for this recruit, so the checksum is stored; otherwise
	// it is compared with the stored one.
	const config* recorded = get_random_results();
	if(recorded == nullptr) {
		config results;
		results["checksum"] = checksum;
		set_random_results(results);
	} else if((*recorded)["checksum"].str() != checksum) {
		ERR_LOG(lg::log_domain_engine) << "SYNC: In recruit " << u.type_id() << ": has checksum " << checksum
									   << " while datasource has checksum " << (*recorded)["checksum"].str() << "\n";
		// Writing out the whole unit is work that only debug output needs.
		if(!lg::logger_debug.dont_log(lg::log_domain_engine)) {
			config written;
			u.write(written);
			std::ostringstream text;
			write_kvl(text, written);
			DBG_LOG(lg::log_domain_engine) << text.str();
		}
		if(!game_config::ignore_replay_errors) {
			replay::throw_error("OOS while recruiting.");
		}
	}
	return std::string();
}
