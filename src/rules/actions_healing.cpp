// Healing, curing and poison at the start of a side's turn.

#include "base/config.hpp"
#include "base/game_config.hpp"
#include "map/map.hpp"
#include "replay/replay.hpp"
#include "rules/actions.hpp"
#include "rules/display_interface.hpp"
#include "rules/unit_display_hooks.hpp"
#include "sides/team.hpp"
#include "units/unit_abilities.hpp"

#include <cassert>
#include <cstdlib>
#include <iostream>

namespace {

/** The unit at @a loc, which an active ability names as its source. */
unit& healer_at(unit_map& units, const map_location& loc)
{
	// An ability entry names its source by hex, so a source with no unit there ends the program at
	// once, whether or not asserts are compiled in.
	const auto potential_healer = units.find(loc);
	if(potential_healer == units.end()) {
		std::cerr << "Assertion failed: potential_healer != units.end()\n";
		std::abort();
	}
	return potential_healer->second;
}

// A source whose side number lies outside the list counts as not hostile, so its abilities still
// apply.
bool source_is_hostile(const unit& source, int side, const std::vector<team>& teams)
{
	const int s = source.side();
	if(s < 1 || static_cast<std::size_t>(s) > teams.size()) {
		return false;
	}
	return teams[static_cast<std::size_t>(s - 1)].is_enemy(side);
}

} // namespace

void calculate_healing(display_interface* disp, const gamemap& map, unit_map& units, int side,
	const std::vector<team>& teams, bool update_display)
{
	for(auto it = units.begin(); it != units.end(); ++it) {
		unit& patient = it->second;
		const map_location loc = it->first;
		// Skipping here also spares the unit poison damage, since both are settled further down.
		if(!utils::parse_bool(patient.get_state("healable"), true)) {
			continue;
		}
		const ability_list all_heals = patient.active_abilities("heals", loc);
		const bool poisoned = utils::parse_bool(patient.get_state("poisoned"), false);

		std::string curing;
		unit* curer = nullptr;
		ability_list heal_list;
		for(const auto& entry : all_heals) {
			unit& source = healer_at(units, entry.second);
			// Hostility is measured against the side whose turn starts, not against the patient's
			// own side.
			if(poisoned && source_is_hostile(source, side, teams)) {
				continue;
			}
			if(poisoned) {
				const std::string& poison = (*entry.first)["poison"].str();
				if(poison == "cured") {
					curer = &source;
					if(source.side() == side) {
						curing = "cured";
					} else if(curing != "cured") {
						// A curer of another side only holds the poison back for this turn; the
						// state itself stays.
						curing = "slowed";
					}
				} else if(curing != "cured" && poison == "slowed") {
					curer = &source;
					curing = "slowed";
				}
			}
			// Hit points come only from healers of the side whose turn starts, so a healer does
			// not heal again on each ally's turn.
			if(source.side() == side) {
				heal_list.push_back(*entry.first, entry.second);
			}
		}

		const ability_effect heal_effect(heal_list, 0, false);
		int healing = heal_effect.composite_value;
		std::vector<unit*> healers;
		for(const effect_entry& e : heal_effect.effects) {
			const auto h = units.find(e.loc);
			healers.push_back(h != units.end() ? &h->second : nullptr);
		}

		if(patient.side() == side) {
			const ability_list regen = patient.active_abilities("regenerate", loc);
			if(!regen.empty()) {
				const ability_effect regen_effect(regen, 0, false);
				// Regeneration replaces the healers' amount rather than adding to it; on a tie the
				// healers stay, and are the ones shown.
				if(regen_effect.composite_value > healing) {
					healing = regen_effect.composite_value;
					healers.clear();
				}
				for(const auto& entry : regen) {
					const std::string& poison = (*entry.first)["poison"].str();
					if(poison == "cured") {
						curing = "cured";
						curer = nullptr;
					} else if(poison == "slowed" && curing != "cured") {
						curing = "slowed";
						curer = nullptr;
					}
				}
			}
			if(map.on_board(loc)) {
				const int terrain_heals = map.get_terrain_info(loc).heals();
				if(terrain_heals != 0) {
					if(terrain_heals > healing) {
						healing = terrain_heals;
						healers.clear();
					}
					// Healing terrain cures even when its amount is lower than what the unit
					// already gets.
					curing = "cured";
					curer = nullptr;
				}
			}
			// Rest is added after the best source is chosen, so it stacks with that one.
			if(patient.resting()) {
				healing += game_config::rest_heal_amount;
			}
		}

		// Poison overrides everything gathered above: being cured or slowed uses up the turn's
		// healing, and without either a unit loses hit points only on its own side's turn.
		if(poisoned) {
			if(curing == "cured") {
				patient.set_state("poisoned", "");
				healers.assign(1, curer);
				healing = 0;
			} else if(curing == "slowed") {
				healers.assign(1, curer);
				healing = 0;
			} else {
				healers.clear();
				healing = patient.side() == side ? -game_config::poison_amount : 0;
			}
		}

		if(curing.empty() && healing == 0) {
			continue;
		}
		if(healing > 0 && patient.hitpoints() >= patient.max_hitpoints()) {
			continue;
		}

		int amount;
		// Healing stops at the maximum: 8 points at 32 of 35 give 3. A loss stops at 1 hit point:
		// losing 8 at 5 gives max(-8, -4) = -4.
		if(healing > patient.max_hitpoints() - patient.hitpoints()) {
			amount = patient.max_hitpoints() - patient.hitpoints();
		} else {
			amount = std::max(healing, 1 - patient.hitpoints());
		}

		// This decides only what is shown; the hit points below change either way, so skipped
		// replays end in the same state.
		if(!recorder.is_skipping() && update_display) {
			const bool hidden_from_viewer = disp != nullptr && patient.invisible_at(loc, units, teams, true)
											&& disp->viewing_side() >= 0
											&& static_cast<std::size_t>(disp->viewing_side()) < teams.size()
											&& teams[static_cast<std::size_t>(disp->viewing_side())].is_enemy(side);
			if(!hidden_from_viewer) {
				unit_display::unit_healing(patient, loc, healers, amount);
			}
		}

		if(amount > 0) {
			patient.heal(amount);
		} else if(amount < 0) {
			patient.set_hitpoints(patient.hitpoints() + amount);
		}
		if(disp != nullptr) {
			disp->refresh_unit_reports();
		}
	}
}

// Run before calculate_healing for the same side, this would give the rest bonus to all its units
// that can be healed and are not poisoned.
void reset_resting(unit_map& units, int side)
{
	for(auto it = units.begin(); it != units.end(); ++it) {
		if(it->second.side() == side) {
			it->second.set_resting(true);
		}
	}
}
