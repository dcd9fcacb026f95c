#include "rules/advancement.hpp"

#include "base/config.hpp"
#include "base/log.hpp"
#include "preferences/general.hpp"
#include "scenario/game_events.hpp"
#include "sides/game_error.hpp"
#include "sides/statistics.hpp"
#include "units/game_data.hpp"
#include "units/unit_map.hpp"

#include <memory>

unit get_advanced_unit(const game_data& info, unit_map& units, const map_location& loc, const std::string& advance_to)
{
	const auto type = info.unit_types.find(advance_to);
	const unit_map::iterator u = units.find(loc);
	if(type == info.unit_types.end() || u == units.end()) {
		throw game::game_error("Could not find the unit being advanced to: " + advance_to);
	}
	unit advanced(u->second);
	advanced.set_experience(advanced.experience() - advanced.max_experience());
	advanced.advance_to(&type->second);
	return advanced;
}

void advance_unit(const game_data& info, unit_map& units, const map_location& loc, const std::string& advance_to)
{
	if(units.count(loc) == 0) {
		return;
	}
	const unit advanced = get_advanced_unit(info, units, loc, advance_to);

	INF_LOG(lg::log_domain_engine) << "firing advance event\n";
	game_events::fire("advance", game_events::entity_location(loc),
		game_events::entity_location(map_location::null_location), config());

	statistics_advance_unit(advanced);
	preferences::add_encountered_unit(advanced.type_id());
	INF_LOG(lg::log_domain_config) << "Added '" << advanced.type_id() << "' to encountered units\n";

	if(units.count(loc) == 0) {
		// A handler removed the unit: there is nothing left to advance.
		ERR_LOG(lg::log_domain_engine) << "the unit at " << loc << " left its hex while advancing to " << advance_to
									   << "; not advanced\n";
		return;
	}
	units.replace(std::make_unique<unit_pair>(loc, advanced));

	INF_LOG(lg::log_domain_engine) << "firing post_advance event\n";
	game_events::fire("post_advance", game_events::entity_location(loc),
		game_events::entity_location(map_location::null_location), config());
}
