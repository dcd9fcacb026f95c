/*
 * Fills the registry of movement types, races and unit types from one config node, in an order set
 * by what depends on what. Movement types and races come first because building a unit type takes
 * both maps. Plain types follow, then those derived from a base, and only then the advancement
 * links, which need every type in place. For a repeated key the first entry stays.
 */
#include "units/game_data.hpp"

#include "base/config.hpp"
#include "base/lexical_cast.hpp"
#include "base/log.hpp"
#include "serialization/loading_hooks.hpp"

#include <vector>

#define WRN_CF WRN_LOG(lg::log_domain_config)

namespace {

/** A [unit]'s key in the registry: "id", or "name" when that is empty. */
const std::string& unit_key(const config& cfg)
{
	const std::string& id = cfg["id"].str();
	return id.empty() ? cfg["name"].str() : id;
}

} // namespace

game_data::game_data(const config& cfg)
{
	set_config(cfg);
}

void game_data::set_config(const config& cfg)
{
	const config::child_list& unit_traits = cfg.get_children("trait");

	for(const config* mt : cfg.get_children("movetype")) {
		movement_type move(*mt);
		// Copied out before the move, which may empty the object it is read from.
		const std::string name = move.name().str();
		movement_types.emplace(name, std::move(move));
		increment_set_config_progress();
	}

	for(const config* r : cfg.get_children("race")) {
		unit_race race(*r);
		const std::string id = race.id();
		races.emplace(id, std::move(race));
		increment_set_config_progress();
	}

	std::vector<const config*> derived;
	for(const config* u : cfg.get_children("unit")) {
		if(u->child("base_unit") != nullptr) {
			derived.push_back(u);
			continue;
		}
		// The entry is created in place and then built, so its address is final from the start; a
		// second [unit] with the same key is not built.
		const auto ins = unit_types.try_emplace(unit_key(*u));
		if(ins.second) {
			ins.first->second.build(*u, movement_types, races, unit_traits);
		}
	}

	// Bases may be declared after the types built on them: each pass resolves
	// the [unit]s whose base is known by now, until none is left or a pass
	// resolves nothing. A resolved [unit] is not looked at again.
	std::size_t last_missing = derived.size();
	// For A based on B and B based on a plain C, listed in that order, the first pass defers A and
	// resolves B, and the second resolves A.
	while(!derived.empty()) {
		std::vector<const config*> waiting;
		std::string missing;
		for(const config* u : derived) {
			const std::string& base_id = (*u->child("base_unit"))["id"].str();
			const auto base = unit_types.find(base_id);
			if(base == unit_types.end()) {
				if(!missing.empty()) {
					missing += ',';
				}
				missing += base_id;
				waiting.push_back(u);
				continue;
			}
			// Starts from the base's config and lays the [unit]'s own over it. The [base_unit]
			// child is then dropped, as it has done its work.
			config merged = base->second.get_cfg();
			merged.merge_with(*u);
			merged.clear_children("base_unit");
			const auto ins = unit_types.try_emplace(unit_key(merged));
			if(ins.second) {
				ins.first->second.build(merged, movement_types, races, unit_traits);
			}
			increment_set_config_progress();
		}
		if(waiting.empty()) {
			break;
		}
		// No progress in a whole pass means that the remaining bases are unknown or form a circle,
		// so another pass would change nothing.
		if(waiting.size() >= last_missing) {
			WRN_CF << "unknown unit(s) " << missing << " specified in [base_unit] id(s)\n";
			break;
		}
		last_missing = waiting.size();
		derived.swap(waiting);
	}

	// Runs over the original [unit] nodes once all types are registered, so source and target may
	// be declared in either order. Missing or unreadable experience counts as 0.
	for(const config* u : cfg.get_children("unit")) {
		for(const config* af : u->get_children("advancefrom")) {
			const std::string& from = (*af)["unit"].str();
			const int xp = lexical_cast_default<int>((*af)["experience"].str(), 0);
			const auto source = unit_types.find(from);
			if(source == unit_types.end()) {
				WRN_CF << "unknown unit " << from << " in advancefrom\n";
				continue;
			}
			const std::string& to = (*u)["id"].str();
			const auto target = unit_types.find(to);
			if(target == unit_types.end()) {
				// Without an id of its own the [unit] is not registered under one.
				WRN_CF << "unit " << unit_key(*u) << " with [advancefrom] " << from
					   << " is not registered under its id, no advancement added\n";
				continue;
			}
			source->second.add_advancement(target->second, xp);
			increment_set_config_progress();
		}
	}

	// Adds the backward links last, from the advancement lists as the loop above left them. A
	// target that is not registered is logged and skipped.
	for(auto& t : unit_types) {
		const std::vector<std::string> targets = t.second.advances_to();
		for(const std::string& to : targets) {
			const auto target = unit_types.find(to);
			if(target != unit_types.end()) {
				target->second.add_advancesfrom(t.second);
			} else {
				WRN_CF << "unknown unit " << to << " advanced to by unit " << t.first << "\n";
			}
		}
	}
}

// Destroys the entries, so pointers and references to them must not be used afterwards.
void game_data::clear()
{
	movement_types.clear();
	unit_types.clear();
	races.clear();
}
