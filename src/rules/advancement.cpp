#include "rules/advancement.hpp"

#include "base/config.hpp"
#include "base/log.hpp"
#include "preferences/general.hpp"
#include "scenario/game_events.hpp"
#include "sides/game_error.hpp"
#include "sides/statistics.hpp"
#include "units/game_data.hpp"
#include "units/unit_map.hpp"

#include "replay/replay.hpp"
#include "units/unit_type.hpp"

#include <algorithm>
#include <cstdlib>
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

bool unit_can_advance(const unit& u)
{
	const int needed = std::max(1, (unit_type::experience_modifier() * u.max_experience() + 50) / 100);
	return u.experience() >= needed && (!u.advances_to().empty() || !u.available_advancements().empty());
}

bool apply_advancement_choice(const game_data& info, unit_map& units, const map_location& loc, int value)
{
	const unit_map::iterator u = units.find(loc);
	if(u == units.end() || !unit_can_advance(u->second) || value < 0) {
		return false;
	}
	const std::vector<std::string> types = u->second.advances_to();
	if(static_cast<std::size_t>(value) < types.size()) {
		advance_unit(info, units, loc, types[value]);
		return true;
	}
	const std::vector<const config*> mods = u->second.available_advancements();
	const std::size_t mod = static_cast<std::size_t>(value) - types.size();
	if(mod >= mods.size()) {
		return false;
	}
	const config chosen = *mods[mod];
	u->second.set_experience(u->second.experience() - u->second.max_experience());
	u->second.add_modification("advance", chosen);
	return true;
}

void advance_unit_at_random(const game_data& info, unit_map& units, const map_location& loc, bool add_replay_event)
{
	// Each pass spends at least the unit's experience to the next level, so
	// the cascade ends; the cap keeps a unit of absurd experience from
	// advancing for ever.
	for(;;) {
		const unit_map::iterator u = units.find(loc);
		if(u == units.end() || !unit_can_advance(u->second)) {
			return;
		}
		const std::size_t rows = u->second.advances_to().size() + u->second.available_advancements().size();
		const int choice = static_cast<int>(static_cast<unsigned>(std::rand()) % rows);
		if(add_replay_event) {
			recorder.add_advancement(loc);
		}
		recorder.add_choice(choice);
		apply_advancement_choice(info, units, loc, choice);
		const unit_map::iterator after = units.find(loc);
		if(after == units.end()) {
			ERR_LOG(lg::log_domain_engine) << "Unit advanced no longer exists\n";
			return;
		}
		if(after->second.experience() > 80) {
			ERR_LOG(lg::log_domain_config) << "Unit has an too high amount of " << after->second.experience()
										   << " XP left, cascade leveling disabled\n";
			return;
		}
		add_replay_event = true;
	}
}
