/*
 * Records unit checksums into replay commands and compares recorded unit data with the local
 * units. Recording finds its unit through the published unit_map_ref, while both checks take the
 * map as a parameter. A checksum difference ends as a chat line; a unit difference goes to
 * replay::throw_error, which returns instead of throwing when game_config::ignore_replay_errors is
 * set.
 */
#include "replay/checksum.hpp"

#include "base/config.hpp"
#include "base/game_config.hpp"
#include "base/lexical_cast.hpp"
#include "base/log.hpp"
#include "replay/replay.hpp"
#include "rules/display_interface.hpp"
#include "units/unit.hpp"
#include "units/unit_map.hpp"

#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>

unit_map* unit_map_ref = nullptr;

namespace {

// Ends the process in every build, unlike assert, which NDEBUG removes; the callers dereference
// right after their check.
[[noreturn]] void assertion_failed(const char* text)
{
	std::fprintf(stderr, "src/replay/checksum.cpp: Assertion failed: %s\n", text);
	std::abort();
}

} // namespace

// The old pointer is saved before the body overwrites it, so scopes can nest, provided they end in
// reverse order.
unit_checksum_scope::unit_checksum_scope(unit_map& units) : previous_(unit_map_ref)
{
	unit_map_ref = &units;
}

unit_checksum_scope::~unit_checksum_scope()
{
	unit_map_ref = previous_;
}

void add_unit_checksum(const map_location& loc, config& command)
{
	if(!game_config::checksum_debug) {
		return;
	}
	// Tested only after the debug switch, so with checksums off no map needs to be published.
	if(unit_map_ref == nullptr) {
		assertion_failed("unit_map_ref");
	}
	const unit_map::const_iterator u = unit_map_ref->find(loc);
	if(u == unit_map_ref->end()) {
		assertion_failed("u != unit_map_ref->end()");
	}
	// Each call appends its own child: replay::add_attack calls twice, leaving the attacker's
	// checksum before the defender's.
	config& sum = command.add_child("checksum");
	loc.write(sum);
	sum["value"] = get_checksum(u->second);
}

void verify_command_checksums(display_interface* disp, const unit_map& units, const config& command)
{
	if(!game_config::checksum_debug) {
		return;
	}
	for(const config* sum : command.get_children("checksum")) {
		const map_location loc = map_location::from_config(*sum);
		std::ostringstream message;
		const unit_map::const_iterator u = units.find(loc);
		if(u == units.end()) {
			message << "non existant unit to checksum at " << loc << "!";
		} else if((*sum)["value"].str() != get_checksum(u->second)) {
			message << "checksum mismatch at " << loc << "!";
		} else {
			continue;
		}
		if(disp != nullptr) {
			disp->add_chat_message(lg::wall_time(), "verification", 1, message.str(),
				display_interface::MESSAGE_PRIVATE, false);
		}
	}
}

void verify_units(const unit_map& units, const config& node)
{
	INF_LOG(lg::log_domain_replay) << "verifying unit structure...\n";

	const config::child_list& listed = node.get_children("unit");
	const unsigned nunits = lexical_cast_default<unsigned>(node["num_units"].str(), 0u);
	if(nunits != units.size()) {
		std::ostringstream message;
		message << "SYNC VERIFICATION FAILED: number of units from data source differ: " << nunits
				<< " according to data source. " << units.size() << " locally\n";
		// Gathers the listed hexes so that the second loop can find local units the node lacks.
		// With units listed at A and B and local ones at B, C and D, the counts 2 and 3 differ and
		// the message names A, C and D.
		std::set<map_location> listed_locs;
		for(const config* u : listed) {
			const map_location loc = map_location::from_config(*u);
			listed_locs.insert(loc);
			if(units.find(loc) == units.end()) {
				message << "data source says there is a unit at " << loc << " but none found locally\n";
			}
		}
		for(const unit_pair& p : units) {
			if(listed_locs.count(p.first) == 0) {
				message << "local unit at " << p.first << " but none in data source\n";
			}
		}
		replay::throw_error(message.str());
	}

	static const char* const fields[] = {"type", "hitpoints", "experience", "side"};
	for(const config* listed_unit : listed) {
		const config& un = *listed_unit;
		const map_location loc = map_location::from_config(un);
		const unit_map::const_iterator u = units.find(loc);
		if(u == units.end()) {
			std::ostringstream message;
			message << "SYNC VERIFICATION FAILED: data source says there is a '" << un["type"].str() << "' (side "
					<< un["side"].str() << ") at " << loc << " but there is no local record of it\n";
			replay::throw_error(message.str());
			// Reached when replay errors are ignored; u is the end iterator here and must not be
			// dereferenced below.
			continue;
		}
		// Writing the local unit out as a config lets both sides be compared attribute by
		// attribute.
		config local;
		u->second.write(local);
		std::ostringstream message;
		// Differences are collected first, so one error names every differing field of the unit.
		bool differs = false;
		for(const char* field : fields) {
			if(un[field] == local[field]) {
				continue;
			}
			differs = true;
			message << "ERROR IN FIELD '" << field << "' for unit at " << loc << " data source: '" << un[field].str()
					<< "' local: '" << local[field].str() << "'\n";
		}
		if(differs) {
			message << "(SYNC VERIFICATION FAILED)\n";
			replay::throw_error(message.str());
		}
	}

	INF_LOG(lg::log_domain_replay) << "verification passed\n";
}
