// Fuzzed [abilities] and [specials] on the fixture scenario's units: every
// tag they name (and the ones the rules ask for) asked of every unit,
// resistance, hiding, the time of day, and the specials of a bound fight.

#include "fixture_scenario.hpp"
#include "fuzz_support.hpp"

#include "rules/actions.hpp"
#include "scenario/terrain_filter.hpp"
#include "units/attack_type.hpp"
#include "units/unit_abilities.hpp"

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

namespace {

// One input supplies two things: abilities, wrapped in a new_ability effect and put on a copy of a
// fixture unit, and specials, given to two otherwise equal weapons. Tags are gathered from the
// input first, since they decide what is asked later. Each unit on the map is then asked about
// each ability tag, and each weapon about each special tag, with and without an opponent. The
// lists that come back go through use, which works out their combined effect and extremes.
void use(const ability_list& list)
{
	for(const bool backstab : {false, true}) {
		const ability_effect e(list, 10, backstab);
		(void)e.composite_value;
	}
	list.highest("value");
	list.lowest("max_value", 5);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	if(size > 4096) {
		return 0;
	}
	korvane::test::filter_scenario* s = &fuzz::fixture_scenario();
	filter_budget_scope::limit = 20000;
	config f;
	if(!fuzz::read_kvl_input(f, data, size)) {
		return 0;
	}

	// These four are asked even when the input names none. At most four further distinct tags join
	// them, because the loop stops at eight, which bounds the work done for each unit.
	std::set<std::string> tags = {"illuminates", "leadership", "resistance", "hides"};
	config mod;
	config& effect = mod.add_child("effect");
	effect["apply_to"] = "new_ability";
	if(const config* abil = f.child("abilities")) {
		effect.add_child("abilities", *abil);
		for(auto it = abil->ordered_begin(); it != abil->ordered_end() && tags.size() < 8; ++it) {
			tags.insert(it.get_key());
		}
	}
	config attack_cfg;
	attack_cfg["name"] = "fuzz";
	attack_cfg["range"] = "melee";
	std::set<std::string> special_tags = {"damage", "chance_to_hit"};
	if(const config* sp = f.child("specials")) {
		attack_cfg.add_child("specials", *sp);
		for(auto it = sp->ordered_begin(); it != sp->ordered_end() && special_tags.size() < 8; ++it) {
			special_tags.insert(it.get_key());
		}
	}

	// Tarrow (2,2) carries the fuzzed abilities and fights u11 (3,3) beside it.
	const map_location here(1, 1), there(2, 2);
	// The scenario counts hexes from one and map_location from zero, so (2, 2) here is the hex
	// called here, (1, 1). The modification goes on a copy because the scenario is shared between
	// runs.
	unit carrier(s->at(2, 2));
	carrier.add_modification("object", mod);
	carrier.new_turn();
	// Declared after carrier, so the placement ends before the unit it was given is destroyed.
	const temp_unit_placement placed(s->units, here, carrier);
	for(auto it = s->units.begin(); it != s->units.end(); ++it) {
		const unit& u = it->second;
		for(const std::string& tag : tags) {
			u.has_active_ability(tag, it->first);
			use(u.active_abilities(tag, it->first));
		}
		u.ability_tooltips();
		u.ability_tooltips_at(it->first);
		u.resistance_against("blade", true, it->first);
		u.resistance_against("frost", false, it->first);
		u.invisible_at(it->first, s->units, s->teams, true);
		u.invisible_at(it->first, s->units, s->teams, false);
	}
	for(const map_location& l : {here, there, map_location(0, 0), map_location(-1, -1)}) {
		timeofday_at(*s->status, s->units, l, *s->map);
	}

	attack_type mine(attack_cfg);
	attack_type theirs(attack_cfg);
	// Both contexts are set before either weapon is questioned, since each names the other as its
	// opponent. The second pass replaces them with a null opponent, which the lookups must also
	// accept.
	for(const bool faced : {true, false}) {
		mine.set_combat_context(here, there, nullptr, &s->units, s->map.get(), s->status.get(), &s->teams, true,
			faced ? &theirs : nullptr);
		// The hexes are passed in the same order as for mine; the flag before the opponent tells
		// the two weapons apart.
		theirs.set_combat_context(here, there, nullptr, &s->units, s->map.get(), s->status.get(), &s->teams, false,
			faced ? &mine : nullptr);
		for(const attack_type* a : {&mine, &theirs}) {
			for(const std::string& tag : special_tags) {
				a->get_special_bool(tag);
				a->get_special_bool(tag, true);
				use(a->get_specials(tag));
			}
			a->weapon_specials();
			a->special_tooltips();
		}
	}
	// The caches are static and would otherwise carry answers about this run's carrier into the
	// next input.
	unit::clear_visibility_caches();
	return 0;
}
