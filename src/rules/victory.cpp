/*
 * Decides whether a scenario is over from the leaders still on the map, and ends it by throwing
 * end_level_exception. check_victory works in a fixed order: it lists the leaders' sides, takes
 * villages from sides without one, looks for enemy pairs, fires the event, and only then applies
 * the settings. Those settings are file-wide variables that keep their last value until a setter
 * runs again, so they carry over between checks.
 */
#include "rules/victory.hpp"

#include "base/config.hpp"
#include "base/log.hpp"
#include "rules/display_interface.hpp"
#include "rules/end_level_exception.hpp"
#include "rules/video_hooks.hpp"
#include "scenario/game_events.hpp"
#include "sides/team.hpp"
#include "units/unit_map.hpp"

#include <algorithm>
#include <iostream>

namespace {

bool victory_when_enemies_defeated_ = true;
int carryover_percentage_ = 80;
bool carryover_add_ = false;

} // namespace

void set_victory_when_enemies_defeated(bool on)
{
	victory_when_enemies_defeated_ = on;
}

void set_carryover_percentage(int percentage)
{
	carryover_percentage_ = percentage;
}

void set_carryover_add(bool add)
{
	carryover_add_ = add;
}

bool victory_when_enemies_defeated()
{
	return victory_when_enemies_defeated_;
}

int carryover_percentage()
{
	return carryover_percentage_;
}

bool carryover_add()
{
	return carryover_add_;
}

void check_victory(unit_map& units, std::vector<team>& teams, display_interface* gui)
{
	std::vector<int> seen_leaders;
	for(auto i = units.begin(); i != units.end(); ++i) {
		if(!i->second.can_recruit()) {
			continue;
		}
		const int side = i->second.side();
		DBG_LOG(lg::log_domain_engine) << "seen leader for side " << side << "\n";
		// Both later loops index teams with side - 1, so only sides from 1 to teams.size() may
		// enter seen_leaders.
		if(side < 1 || static_cast<std::size_t>(side) > teams.size()) {
			// Units get their sides checked when they are made; a leader of no
			// side cannot win or lose anything.
			ERR_LOG(lg::log_domain_engine)
				<< "leader at " << i->first << " belongs to side " << side << ", which does not exist; ignored\n";
			continue;
		}
		// A side with two leaders is listed twice; the searches below still work, but the winner
		// line would name it twice.
		seen_leaders.push_back(side);
	}

	for(std::size_t n = 0; n != teams.size(); ++n) {
		const int side = static_cast<int>(n) + 1;
		// Runs before the enemy test, so a leaderless side loses its villages even while the
		// others fight on.
		if(std::find(seen_leaders.begin(), seen_leaders.end(), side) == seen_leaders.end()) {
			teams[n].clear_villages();
			if(gui != nullptr) {
				gui->invalidate_all();
			}
		}
	}

	bool found_enemies = false;
	bool found_player = false;
	for(auto i = seen_leaders.begin(); i != seen_leaders.end(); ++i) {
		const team& tm = teams[static_cast<std::size_t>(*i) - 1];
		// Each pair is tested once, asking only the earlier leader's team.
		for(auto j = i + 1; j != seen_leaders.end(); ++j) {
			if(tm.is_enemy(*j)) {
				found_enemies = true;
			}
		}
		if(tm.is_human() || tm.persistent()) {
			found_player = true;
		}
	}
	if(found_enemies) {
		return;
	}

	if(found_player) {
		game_events::fire("enemies defeated", game_events::entity_location(map_location::null_location),
			game_events::entity_location(map_location::null_location), config());
	}

	// With the setting off, a game with neither a surviving player leader nor an observer still
	// ends here.
	if(!victory_when_enemies_defeated_ && (found_player || is_observer())) {
		return;
	}

	if(video_hooks::no_video_surface()) {
		std::cout << "winner: ";
		for(const int side : seen_leaders) {
			const std::string& ai = teams[static_cast<std::size_t>(side) - 1].ai_algorithm();
			std::cout << side << " (using " << (ai.empty() ? std::string("default ai") : ai) << ") ";
		}
		std::cout << "\n";
	}

	INF_LOG(lg::log_domain_engine) << "throwing end level exception...\n";
	throw end_level_exception(found_player ? level_result::victory : level_result::defeat, true, carryover_percentage_,
		carryover_add_);
}
