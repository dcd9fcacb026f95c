// Conditions of [if], [while] and [show_if]: the plain conditions, then
// [and], [or] and [not] in document order, and the old reading of two or
// more bare [or]s; and the scenario menu items they offer at a hex.

#include "base/lexical_cast.hpp"
#include "base/log.hpp"
#include "scenario/game_events.hpp"
#include "scenario/terrain_filter.hpp"
#include "serialization/string_utils.hpp"
#include "sides/game_state.hpp"
#include "units/unit.hpp"
#include "units/unit_map.hpp"

#include <cstdlib>
#include <iostream>
#include <set>
#include <string>
#include <vector>

namespace game_events {

namespace {

/** Whether the [variable] comparison @a cmp holds. */
bool variable_matches(const game_state& gs, const variable_config& cmp)
{
	const std::string name = cmp["name"].str();
	const std::string value = gs.get_variable_const(name).str();
	const double number = c_locale_atof(value.c_str());
	// The raw text decides whether a key counts as given, while the value read through cmp is what
	// gets compared.
	const config& raw = cmp.get_config();

	// Each key is tested when its raw value is not empty, in this order.
	enum kind
	{
		text_equal,
		number_equal,
		text_differs,
		number_differs,
		greater,
		less,
		greater_equal,
		less_equal,
		boolean_equal,
		contains
	};
	static const std::pair<const char*, kind> tests[] = {{"equals", text_equal}, {"numerical_equals", number_equal},
		{"not_equals", text_differs}, {"numerical_not_equals", number_differs}, {"greater_than", greater},
		{"less_than", less}, {"greater_than_equal_to", greater_equal}, {"less_than_equal_to", less_equal},
		{"boolean_equals", boolean_equal}, {"contains", contains}};

	// All given keys must hold, so greater_than=2 with less_than=5 describes a range. A [variable]
	// without any of these keys holds.
	for(const auto& test : tests) {
		if(raw[test.first].empty()) {
			continue;
		}
		const std::string operand = cmp[test.first].str();
		const double operand_number = c_locale_atof(operand.c_str());
		bool holds = true;
		switch(test.second) {
		case text_equal:
			// Compared as text, so "1.0" and "1" differ here but are equal under numerical_equals.
			holds = value == operand;
			break;
		case number_equal:
			holds = number == operand_number;
			break;
		case text_differs:
			holds = value != operand;
			break;
		case number_differs:
			holds = number != operand_number;
			break;
		case greater:
			holds = number > operand_number;
			break;
		case less:
			holds = number < operand_number;
			break;
		case greater_equal:
			holds = number >= operand_number;
			break;
		case less_equal:
			holds = number <= operand_number;
			break;
		case boolean_equal:
			// Both sides fall back to false, so an empty variable equals "no".
			holds = utils::parse_bool(value, false) == utils::parse_bool(operand, false);
			break;
		case contains:
			holds = value.find(operand) != std::string::npos;
			break;
		}
		if(!holds) {
			return false;
		}
	}
	return true;
}

} // namespace

// The kinds are joined by "and", and a condition with none of them passes. A kind clears compat
// before it can fail, so an early return never leaves compat set.
bool internal_conditional_passed(const unit_map* units, const variable_config& cond, bool& compat)
{
	const engine_state& st = state();

	const std::vector<variable_config> have_unit = cond.get_children("have_unit");
	compat = compat && have_unit.empty();
	if(!have_unit.empty()) {
		if(units == nullptr) {
			return false;
		}
		for(const variable_config& filter : have_unit) {
			bool found = false;
			for(const auto& u : *units) {
				// Units without hitpoints left do not count. Each [have_unit] needs one match, and
				// the same unit may serve several of them.
				if(u.second.hitpoints() > 0 && u.second.matches_filter(filter, u.first, false)) {
					found = true;
					break;
				}
			}
			if(!found) {
				return false;
			}
		}
	}

	const std::vector<variable_config> have_location = cond.get_children("have_location");
	compat = compat && have_location.empty();
	for(const variable_config& filter : have_location) {
		// A location cannot be judged without map, units and status, so the condition fails
		// instead of being skipped.
		if(st.game_map == nullptr || units == nullptr || st.status_ptr == nullptr) {
			return false;
		}
		const terrain_filter matcher(filter, *st.game_map, *st.status_ptr, *units, false, 65536);
		std::set<map_location> found;
		matcher.get_locations(found);
		if(found.empty()) {
			return false;
		}
	}

	const std::vector<variable_config> variables = cond.get_children("variable");
	compat = compat && variables.empty();
	for(const variable_config& cmp : variables) {
		// Checked inside the loop, so a condition without [variable] needs no game state.
		if(st.state_of_game == nullptr) {
			std::cerr << "event engine: assertion failed: state_of_game != NULL\n";
			std::abort();
		}
		if(!variable_matches(*st.state_of_game, cmp)) {
			return false;
		}
	}
	return true;
}

bool conditional_passed(const unit_map* units, const variable_config& cond, bool backwards_compat)
{
	if(backwards_compat) {
		// The key can only switch the old reading off: once a caller passes false, it is not
		// consulted.
		backwards_compat = utils::parse_bool(cond["backwards_compat"].str(), true);
	}
	// A separate copy, because the loop below changes backwards_compat for the children that
	// follow an [and] or [not].
	bool or_compat = backwards_compat;
	bool matches = internal_conditional_passed(units, cond, or_compat);

	// The plain conditions come first, wherever they stand; then the
	// combinations, each evaluated only when it can change the outcome.
	int or_count = 0;
	for(const auto& child : cond.get_config().all_children()) {
		const variable_config sub(&child.cfg);
		if(child.key == "and") {
			if(matches && !conditional_passed(units, sub, backwards_compat)) {
				matches = false;
			}
			backwards_compat = false;
		} else if(child.key == "or") {
			// Skipped while the result is already true, which is how a condition made only of
			// [or]s begins.
			if(!matches && conditional_passed(units, sub, backwards_compat)) {
				matches = true;
			}
			// Counted whether or not the alternative was evaluated.
			++or_count;
		} else if(child.key == "not") {
			if(matches && conditional_passed(units, sub, backwards_compat)) {
				matches = false;
			}
			backwards_compat = false;
		}
	}

	// Bare [or]s once meant "any of these": read them so, and say so.
	if(matches && or_count > 1 && or_compat) {
		lg::kvl_warning_stream() << "possible deprecated [or] syntax: now forcing re-interpretation\n";
		// Two bare [or]s that both fail show why this is needed: with no plain condition the
		// result starts true and neither is evaluated above. Here both are tried and the answer
		// becomes false.
		for(const config* alternative : cond.get_config().get_children("or")) {
			if(conditional_passed(units, variable_config(alternative), true)) {
				return true;
			}
		}
		return false;
	}
	return matches;
}

std::vector<kvl_menu_item*> offered_menu_items(game_state& state, const map_location& hex, const gamemap& map,
	const gamestatus& status, const unit_map& units)
{
	std::vector<kvl_menu_item*> offered;
	// Without menu items x1 and y1 are left untouched.
	if(state.menu_items.empty()) {
		return offered;
	}
	// Set before any item is judged, so that [show_if] can read the hex; (0, 4) becomes "1" and
	// "5".
	state.set_variable("x1", std::to_string(hex.x + 1));
	state.set_variable("y1", std::to_string(hex.y + 1));
	scoped_xy_unit hovered("unit", hex, units);
	for(const auto& entry : state.menu_items) {
		// Tested before judging, so items after the seventh offered one are not evaluated at all.
		if(offered.size() == 7) {
			break;
		}
		kvl_menu_item& item = *entry.second;
		// An item without [show_if] is not restricted by it; the same goes for [filter_location]
		// below.
		if(!item.show_if.empty() && !conditional_passed(&units, variable_config(&item.show_if))) {
			continue;
		}
		if(!item.filter_location.empty()
			&& !terrain_filter(variable_config(&item.filter_location), map, status, units, false, 65536).match(hex)) {
			continue;
		}
		if(item.needs_select && !state.last_selected.valid()) {
			continue;
		}
		// Points into state.menu_items, which keeps ownership: the pointer is good only while the
		// item stays there.
		offered.push_back(&item);
	}
	return offered;
}

} // namespace game_events
