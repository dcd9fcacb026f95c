/*
 * Decides which unit abilities and weapon specials are in force at a given hex, collects them and
 * folds their numbers into one result. For abilities, one walk visits the unit's own nodes and
 * then those of its neighbours, applying filters and side rules; active_abilities gathers the
 * hits, has_active_ability stops at the first. Specials follow the same pattern over both weapons
 * of a fight and need set_combat_context first, since an unbound weapon has no active special. The
 * resulting ability_list answers highest and lowest directly, or goes through ability_effect to
 * combine values, additions and multipliers. ability_tooltips_at and the weapon texts reuse the
 * same tests to pick active or inactive wording.
 */
#include "units/unit_abilities.hpp"

#include "base/config.hpp"
#include "base/lexical_cast.hpp"
#include "map/map.hpp"
#include "scenario/terrain_filter.hpp"
#include "scenario/variable.hpp"
#include "serialization/string_utils.hpp"
#include "sides/team.hpp"
#include "units/attack_type.hpp"
#include "units/unit.hpp"
#include "units/unit_map.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <map>
#include <set>

namespace {

// Indexed by the same 0 to 5 as the array hex_neighbours fills; ability_affects_adjacent relies on
// both orders agreeing.
const char* const direction_names[6] = {"n", "ne", "se", "s", "sw", "nw"};

bool parse_flag(const config& node, const char* key, bool def)
{
	return utils::parse_bool(node[key].str(), def);
}

// Text that is not a number counts as 0, so callers that must tell a missing key from a zero test
// empty() first.
int read_int(const translatable_string& text)
{
	return lexical_cast_default<int>(text.str(), 0);
}

int clamp_to_int(long long v)
{
	return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

/**
 * The [filter_adjacent] and [filter_adjacent_location] children of @a node
 * around the hex @a loc: every listed neighbour must hold a matching unit,
 * or be a matching hex.
 */
bool adjacent_filters_pass(const config& node, const map_location& loc, const unit_map& units, const gamemap* map,
	const gamestatus* status, bool flat_tod)
{
	map_location adj[6];
	hex_neighbours(loc, adj);
	for(const config* child : node.get_children("filter_adjacent")) {
		const variable_config view(child);
		// Each neighbour is judged as standing on its own hex, not on loc. A child that lists no
		// direction asks for nothing and passes.
		for(const map_location::direction d : parse_directions(view.get_attribute("adjacent").str())) {
			const map_location& n = adj[static_cast<int>(d)];
			const auto u = units.find(n);
			if(u == units.end() || !u->second.matches_filter(view, n, flat_tod)) {
				return false;
			}
		}
	}
	for(const config* child : node.get_children("filter_adjacent_location")) {
		const variable_config view(child);
		const std::vector<map_location::direction> dirs = parse_directions(view.get_attribute("adjacent").str());
		// This comes before the board check, so a child without directions does not fail a unit
		// that has no map.
		if(dirs.empty()) {
			continue;
		}
		if(map == nullptr || status == nullptr) {
			return false; // no board to test hexes on
		}
		const terrain_filter tf(view, *map, *status, units, flat_tod, 65536);
		for(const map_location::direction d : dirs) {
			if(!tf.match(adj[static_cast<int>(d)])) {
				return false;
			}
		}
	}
	return true;
}

/** The children of @a parent tag by tag in byte order, each tag's in document order. */
std::vector<std::pair<std::string, const config*>> children_by_tag(const config& parent)
{
	// The set sorts the tags and drops repeats; without it a tag with two children would be listed
	// twice over. Children b, a, b come out as a, first b, second b.
	std::set<std::string> tags;
	for(auto it = parent.ordered_begin(); it != parent.ordered_end(); ++it) {
		tags.insert(it.get_key());
	}
	std::vector<std::pair<std::string, const config*>> res;
	for(const std::string& tag : tags) {
		for(const config* c : parent.get_children(tag)) {
			res.emplace_back(tag, c);
		}
	}
	return res;
}

// Stands in for the side list of a unit outside any scenario. It is static because callers hold it
// by reference.
const std::vector<team>& no_teams()
{
	static const std::vector<team> none;
	return none;
}

} // namespace

// ability_list

namespace {

/**
 * The flat part (the best non-cumulative value, @a def for an entry without
 * the key) plus every cumulative value, and where the best single value
 * stands. @a better says which of two values wins.
 */
template<typename Better>
std::pair<int, map_location> extreme_of(const std::vector<ability_list::entry>& entries, const std::string& key,
	int def, Better better)
{
	if(entries.empty()) {
		return {def, map_location()};
	}
	// Two separate searches run over the entries: flat looks at non-cumulative ones alone, while
	// best looks at all of them and only supplies the location. With highest, values 10 and 20
	// plus a cumulative 5 give 20 + 5 = 25, located at the entry with 20.
	int flat = 0;
	int best = 0;
	long long stack = 0;
	bool any_flat = false;
	map_location best_loc;
	bool located = false;
	for(const ability_list::entry& e : entries) {
		const translatable_string& text = (*e.first)[key];
		const int value = read_int(text);
		if(parse_flag(*e.first, "cumulative", false)) {
			stack += value;
		} else {
			// An entry without the key takes part in the flat search as def, but in the location
			// search below as 0.
			const int candidate = text.empty() ? def : value;
			// The any_flat test lets the first flat entry win whatever its value, so the initial 0
			// is not mistaken for a candidate: the lowest of 30 and 40 is 30, not 0.
			if(!any_flat || better(candidate, flat)) {
				flat = candidate;
			}
			any_flat = true;
		}
		// The comparison is strict, so among equal values the earliest entry keeps the location.
		// In a list from active_abilities the unit's own ability therefore goes before a
		// neighbour's.
		if(!located || better(value, best)) {
			best = value;
			best_loc = e.second;
			located = true;
		}
	}
	// Cumulative entries alone add up from nothing: there is no flat part.
	return {clamp_to_int((any_flat ? flat : 0) + stack), best_loc};
}

} // namespace

std::pair<int, map_location> ability_list::highest(const std::string& key, int def) const
{
	return extreme_of(entries_, key, def, std::greater<int>());
}

std::pair<int, map_location> ability_list::lowest(const std::string& key, int def) const
{
	return extreme_of(entries_, key, def, std::less<int>());
}

// Here side belongs to the unit that would receive the ability and other_side to its owner. The
// same side benefits unless affect_allies is off; another allied side benefits only when it is
// switched on explicitly, and enemies need affect_enemies.
bool ability_affects_side(const config& node, const std::vector<team>& teams, int side, int other_side)
{
	if(side == other_side) {
		return parse_flag(node, "affect_allies", true);
	}
	// A side outside the list counts nobody as an enemy.
	if(side >= 1 && static_cast<std::size_t>(side) <= teams.size() && teams[side - 1].is_enemy(other_side)) {
		return parse_flag(node, "affect_enemies", false);
	}
	return parse_flag(node, "affect_allies", false);
}

// ability_effect

ability_effect::ability_effect(const ability_list& list, int base, bool backstab) : composite_value(base)
{
	// The running value that adds and multipliers later act on. The outcome is (current + adds) *
	// multipliers, cut toward zero: base 10, value 12, add 3 and multiply 1.5 give 15 * 150 / 100
	// = 22.
	int current = base;
	bool have_set = false;
	bool value_seen = false;
	effect_entry set_entry;
	std::map<std::string, effect_entry> adds, multiplies;

	for(const ability_list::entry& e : list) {
		const config& node = *e.first;
		// Adds and multipliers sharing an id do not stack; the greatest of each kind counts.
		// Entries with neither id nor name share the empty id and so compete with each other too.
		const std::string id = !node["id"].str().empty() ? node["id"].str() : node["name"].str();
		if(!backstab && parse_flag(node, "backstab", false)) {
			continue;
		}
		// The tests compare the original base, not the running value, so earlier entries cannot
		// change which later ones qualify. Every key present must hold, and an absent key passes.
		if(const config* f = node.child("filter_base_value")) {
			const auto test = [&](const char* key, bool (*pass)(int, int)) {
				const translatable_string& t = (*f)[key];
				return t.empty() || pass(base, read_int(t));
			};
			if(!test("equals", [](int b, int n) { return b == n; })
				|| !test("not_equals", [](int b, int n) { return b != n; })
				|| !test("less_than", [](int b, int n) { return b < n; })
				|| !test("greater_than", [](int b, int n) { return b > n; })
				|| !test("greater_than_equal_to", [](int b, int n) { return b >= n; })
				|| !test("less_than_equal_to", [](int b, int n) { return b <= n; })) {
				continue;
			}
		}
		const translatable_string& value = node["value"];
		if(!value.empty()) {
			const int v = read_int(value);
			const bool cumulative = parse_flag(node, "cumulative", false);
			// A non-cumulative value that comes first replaces the base even when it is lower:
			// base 10 with value 6 gives 6. Later values must exceed the current one, so a
			// following 8 wins and a following 5 is ignored.
			if(!value_seen && !cumulative) {
				set_entry = effect_entry{effect_kind::set, v, &node, e.second};
				have_set = true;
				current = v;
			} else {
				// A cumulative value is measured against the base at least, so it cannot pull the
				// result below it: base 10 with a cumulative 6 stays 10.
				if(cumulative) {
					current = std::max(current, base);
				}
				if(v > current) {
					set_entry = effect_entry{effect_kind::set, v, &node, e.second};
					have_set = true;
					current = v;
				}
			}
			value_seen = true;
		}
		const translatable_string& add = node["add"];
		if(!add.empty()) {
			const int a = read_int(add);
			const auto it = adds.find(id);
			// Adds of 2 and 5 under one id give 5, under two ids 7. On a tie the earlier entry
			// stays as the reported source.
			if(it == adds.end() || it->second.value < a) {
				adds[id] = effect_entry{effect_kind::add, a, &node, e.second};
			}
		}
		const translatable_string& multiply = node["multiply"];
		if(!multiply.empty()) {
			// Read as a 32-bit float and scaled in double: 0.7 gives 69, as stored data expects.
			const double f = static_cast<double>(lexical_cast_default<float>(multiply.str(), 0.0f)) * 100.0;
			// Clamping comes before the cast because converting an out-of-range double to int is
			// undefined. An infinite or NaN factor becomes 0 percent.
			const int p = std::isfinite(f) ? static_cast<int>(std::clamp(f, double(INT_MIN), double(INT_MAX))) : 0;
			const auto it = multiplies.find(id);
			if(it == multiplies.end() || it->second.value < p) {
				multiplies[id] = effect_entry{effect_kind::multiply, p, &node, e.second};
			}
		}
	}

	// The effects are reported as set, multipliers, then adds, the last two in id order. That is
	// not the order of calculation, where the adds come before the multipliers.
	if(have_set) {
		effects.push_back(set_entry);
	}
	// Several multipliers overflow 32 bits: the fraction is kept reduced in
	// 128 bits, and only a product beyond even that is scaled in floating point.
	__int128 mult = 1, div = 1;
	// Kept up to date from the first factor on, because the exact fraction may be given up midway
	// and the floating product must then already hold the earlier factors.
	long double approx = 1.0L;
	bool exact = true;
	// With the numerator held to 2^60, multiplying it by a 64-bit sum stays below 2^127, and one
	// more 32-bit factor fits as well. Raising this limit would need both bounds checked again.
	const __int128 exact_limit = static_cast<__int128>(1) << 60;
	for(const auto& m : multiplies) {
		effects.push_back(m.second);
		approx = approx * m.second.value / 100.0L;
		if(exact) {
			mult *= m.second.value;
			div *= 100;
			// Euclid's algorithm finds the common divisor. Factors of 50 and 200 percent become
			// 1/2 and then 200/200 = 1/1. A factor of 0 reduces to 0/1, and div stays positive, so
			// the sign lives in mult.
			__int128 a = mult < 0 ? -mult : mult, b = div;
			while(b != 0) {
				const __int128 t = a % b;
				a = b;
				b = t;
			}
			if(a > 1) {
				mult /= a;
				div /= a;
			}
			if(mult > exact_limit || -mult > exact_limit || div > exact_limit) {
				exact = false;
			}
		}
	}
	long long sum = 0;
	for(const auto& a : adds) {
		effects.push_back(a.second);
		sum += a.second.value;
	}
	const __int128 total = static_cast<__int128>(sum) + current;
	if(exact) {
		// Integer division drops the fraction toward zero, so -5 at 50 percent gives -2. The
		// result is compared in 128 bits before narrowing, which makes it saturate instead of
		// wrapping.
		const __int128 r = total * mult / div;
		composite_value = r > INT_MAX ? INT_MAX : r < INT_MIN ? INT_MIN : static_cast<int>(r);
	} else {
		// The trunc gives the same rounding toward zero as the integer branch.
		const long double r = std::trunc(static_cast<long double>(total) * approx);
		composite_value = r > INT_MAX ? INT_MAX : r < INT_MIN ? INT_MIN : static_cast<int>(r);
	}
}

// Abilities of a unit

bool unit::has_ability_type(const std::string& tag) const
{
	const config* abil = node_.child("abilities");
	return abil != nullptr && abil->child(tag) != nullptr;
}

bool unit::abilities_affect_adjacent() const
{
	if(const config* abil = node_.child("abilities")) {
		for(auto it = abil->ordered_begin(); it != abil->ordered_end(); ++it) {
			if(it.get_child().child("affect_adjacent") != nullptr) {
				return true;
			}
		}
	}
	return false;
}

// Only the receiving side of the unit's own ability is tested here; whether the ability is in
// force at all is up to ability_active, and the walk requires both.
bool unit::ability_affects_self(const std::string& tag, const config& node, const map_location& loc) const
{
	if(!parse_flag(node, "affect_self", true)) {
		return false;
	}
	const config* f = node.child("filter_self");
	return f == nullptr || matches_filter(variable_config(f), loc, tag == "illuminates");
}

// Asked of the ability's owner, with loc as the owner's hex. For a neighbour's ability the walk
// therefore passes the neighbour's hex, not that of the unit that benefits.
bool unit::ability_active(const std::string& tag, const config& node, const map_location& loc) const
{
	const bool flat = tag == "illuminates";
	if(const config* f = node.child("filter")) {
		if(!matches_filter(variable_config(f), loc, flat)) {
			return false;
		}
	}
	// Returning here keeps abilities without neighbour conditions working for a unit that has no
	// board, which the next test would otherwise reject.
	if(node.child("filter_adjacent") == nullptr && node.child("filter_adjacent_location") == nullptr) {
		return true;
	}
	if(units_ == nullptr) {
		return false; // no board: no neighbour can match
	}
	return adjacent_filters_pass(node, loc, *units_, map_, gamestatus_, flat);
}

// Asked of the receiving unit, while node belongs to the neighbour. The "adjacent" list names the
// direction from the receiver to the owner, so "n" reaches a unit whose owner stands to its north.
bool unit::ability_affects_adjacent(const std::string& tag, const config& node, int dir, const map_location& loc) const
{
	if(dir < 0 || dir > 5) {
		return false;
	}
	// One matching [affect_adjacent] is enough. When a child lists the direction but its filter
	// rejects this unit, the search goes on to the next child.
	for(const config* child : node.get_children("affect_adjacent")) {
		const std::vector<std::string> dirs = utils::split(variable_config(child).get_attribute("adjacent").str());
		if(std::find(dirs.begin(), dirs.end(), direction_names[dir]) == dirs.end()) {
			continue;
		}
		const config* f = child->child("filter");
		if(f == nullptr || matches_filter(variable_config(f), loc, tag == "illuminates")) {
			return true;
		}
	}
	return false;
}

namespace {

/** Walks the abilities of @a tag in force for @a v at @a loc; stops when @a found returns false. */
template<typename Found>
void walk_active_abilities(const unit& v, const unit_map* units, const std::vector<team>& teams, const std::string& tag,
	const map_location& loc, Found found)
{
	if(const config* abil = v.get_cfg().child("abilities")) {
		for(const config* c : abil->get_children(tag)) {
			if(v.ability_active(tag, *c, loc) && v.ability_affects_self(tag, *c, loc)) {
				if(!found(*c, loc)) {
					return;
				}
			}
		}
	}
	if(units == nullptr) {
		return;
	}
	map_location adj[6];
	hex_neighbours(loc, adj);
	for(int i = 0; i < 6; ++i) {
		// A neighbour turned to stone lends no abilities.
		const auto it = units->find(adj[i]);
		if(it == units->end() || it->second.is_stoned()) {
			continue;
		}
		const unit& w = it->second;
		const config* abil = w.get_cfg().child("abilities");
		if(abil == nullptr) {
			continue;
		}
		for(const config* c : abil->get_children(tag)) {
			// Three parties agree here: the side rule, the owner judged at its own hex, and the
			// receiver judged at loc. The owner's hex goes to the callback, so a caller can tell
			// where a bonus comes from.
			if(ability_affects_side(*c, teams, v.side(), w.side()) && w.ability_active(tag, *c, adj[i])
				&& v.ability_affects_adjacent(tag, *c, i, loc)) {
				if(!found(*c, adj[i])) {
					return;
				}
			}
		}
	}
}

} // namespace

ability_list unit::active_abilities(const std::string& tag, const map_location& loc) const
{
	ability_list res;
	walk_active_abilities(*this, units_, teams_ != nullptr ? *teams_ : no_teams(), tag, loc,
		[&res](const config& c, const map_location& l) {
			res.push_back(c, l);
			return true;
		});
	return res;
}

bool unit::has_active_ability(const std::string& tag, const map_location& loc) const
{
	bool res = false;
	walk_active_abilities(*this, units_, teams_ != nullptr ? *teams_ : no_teams(), tag, loc,
		[&res](const config&, const map_location&) {
			// Returning false ends the walk, so the remaining filters are not evaluated.
			res = true;
			return false;
		});
	return res;
}

std::vector<std::string> unit::ability_tooltips() const
{
	std::vector<std::string> res;
	if(const config* abil = node_.child("abilities")) {
		for(const auto& [tag, c] : children_by_tag(*abil)) {
			// Names and descriptions alternate in the flat result. An ability without a name adds
			// neither, while an empty description is still pushed so that the pairs stay aligned.
			if(!(*c)["name"].str().empty()) {
				res.push_back((*c)["name"].str());
				res.push_back((*c)["description"].str());
			}
		}
	}
	return res;
}

std::vector<std::string> unit::ability_tooltips_at(const map_location& loc) const
{
	std::vector<std::string> res;
	if(const config* abil = node_.child("abilities")) {
		for(const auto& [tag, c] : children_by_tag(*abil)) {
			// Only ability_active is asked, so an ability that helps neighbours but not its owner
			// still shows its active text.
			const bool active = ability_active(tag, *c, loc);
			const char* name = active ? "name" : "name_inactive";
			const char* description = active ? "description" : "description_inactive";
			if(!(*c)[name].str().empty()) {
				res.push_back((*c)[name].str());
				res.push_back((*c)[description].str());
			}
		}
	}
	return res;
}

// Weapon specials

void attack_type::set_combat_context(const map_location& attacker_loc, const map_location& defender_loc,
	const game_data* gamedata, const unit_map* units, const gamemap* map, const gamestatus* status,
	const std::vector<team>* teams, bool is_attacker, const attack_type* other_attack)
{
	// The pointers are stored as given, so the units, map, sides and other weapon must outlive the
	// use of this binding. is_attacker later decides which of the two hexes is the weapon's own.
	attacker_loc_ = attacker_loc;
	defender_loc_ = defender_loc;
	is_attacker_ = is_attacker;
	game_data_ = gamedata;
	unitmap_ = units;
	map_ = map;
	game_status_ = status;
	teams_ = teams;
	other_attack_ = other_attack;
}

void attack_type::set_combat_context_from_unit(const map_location& attacker_loc, const map_location& defender_loc,
	const unit& u, bool is_attacker)
{
	// With no opposing weapon bound, the other side's specials are not walked, and a condition
	// with a [filter_weapon] on the opponent fails.
	set_combat_context(attacker_loc, defender_loc, u.gamedata_, u.units_, u.map_, u.gamestatus_, u.teams_, is_attacker,
		nullptr);
}

bool attack_type::special_affects_self(const config& node) const
{
	// An absent apply_to means the wielder alone: it passes here and fails in
	// special_affects_opponent. "attacker" and "defender" are fixed roles, so "attacker" on a
	// defender's weapon falls on the opponent.
	const std::string& apply_to = node["apply_to"].str();
	return apply_to.empty() || apply_to == "both" || apply_to == "self" || (apply_to == "attacker" && is_attacker_)
		   || (apply_to == "defender" && !is_attacker_);
}

bool attack_type::special_affects_opponent(const config& node) const
{
	const std::string& apply_to = node["apply_to"].str();
	return apply_to == "both" || apply_to == "opponent" || (apply_to == "defender" && is_attacker_)
		   || (apply_to == "attacker" && !is_attacker_);
}

// The node is always one of this weapon's own; self chooses whether the question is about its
// effect on the wielder or on the opponent.
bool attack_type::special_active(const config& node, bool self, bool ignore_active_on) const
{
	if(unitmap_ == nullptr) {
		return false; // not bound to a fight
	}
	if(!(self ? special_affects_self(node) : special_affects_opponent(node))) {
		return false;
	}
	if(!ignore_active_on) {
		const std::string& active_on = node["active_on"].str();
		// A text other than "offense" or "defense" matches neither role and leaves the special
		// inactive.
		if(!active_on.empty() && active_on != (is_attacker_ ? "offense" : "defense")) {
			return false;
		}
	}
	const auto attacker = unitmap_->find(attacker_loc_);
	const auto defender = unitmap_->find(defender_loc_);
	// Either may be end() when its hex is empty. That matters only if a filter asks about that
	// unit, and the loop tests for it before dereferencing.
	const auto self_unit = is_attacker_ ? attacker : defender;
	const auto other_unit = is_attacker_ ? defender : attacker;
	const map_location& self_loc = is_attacker_ ? attacker_loc_ : defender_loc_;
	const map_location& other_loc = is_attacker_ ? defender_loc_ : attacker_loc_;
	// Two rows go by ownership and two by role, so one fighter appears twice. For an attacker,
	// filter_self and filter_attacker both test the attacker with this weapon; for a defender,
	// filter_self pairs with filter_defender.
	const struct
	{
		const char* tag;
		unit_map::const_iterator who;
		const map_location& at;
		const attack_type* weapon;
	} conditions[] = {
		{"filter_self", self_unit, self_loc, this},
		{"filter_opponent", other_unit, other_loc, other_attack_},
		{"filter_attacker", attacker, attacker_loc_, is_attacker_ ? this : other_attack_},
		{"filter_defender", defender, defender_loc_, is_attacker_ ? other_attack_ : this},
	};
	for(const auto& c : conditions) {
		const config* f = node.child(c.tag);
		if(f == nullptr) {
			continue;
		}
		if(c.who == unitmap_->end() || !c.who->second.matches_filter(variable_config(f), c.at)) {
			return false;
		}
		if(const config* w = f->child("filter_weapon")) {
			if(c.weapon == nullptr || !c.weapon->matches_filter(*w, true)) {
				return false;
			}
		}
	}
	if(node.child("filter_adjacent") == nullptr && node.child("filter_adjacent_location") == nullptr) {
		return true;
	}
	return adjacent_filters_pass(node, self_loc, *unitmap_, map_, game_status_, false);
}

namespace {

template<typename Found>
void walk_specials(const attack_type& a, const std::string& tag, const attack_type* other, const map_location& self_loc,
	const map_location& other_loc, Found found)
{
	// The weapon's own specials come first, asked whether they affect the wielder; then the other
	// weapon's, asked whether they affect their opponent, which is this wielder.
	if(const config* specials = a.get_cfg().child("specials")) {
		for(const config* c : specials->get_children(tag)) {
			if(a.special_active(*c, true, false) && !found(*c, self_loc)) {
				return;
			}
		}
	}
	if(other != nullptr) {
		if(const config* specials = other->get_cfg().child("specials")) {
			for(const config* c : specials->get_children(tag)) {
				// This test uses the other weapon's own binding, so that weapon needs its own
				// set_combat_context call; unbound, it contributes nothing.
				if(other->special_active(*c, false, false) && !found(*c, other_loc)) {
					return;
				}
			}
		}
	}
}

} // namespace

ability_list attack_type::get_specials(const std::string& tag) const
{
	ability_list res;
	walk_specials(*this, tag, other_attack_, is_attacker_ ? attacker_loc_ : defender_loc_,
		is_attacker_ ? defender_loc_ : attacker_loc_, [&res](const config& c, const map_location& l) {
			res.push_back(c, l);
			return true;
		});
	return res;
}

bool attack_type::get_special_bool(const std::string& tag, bool simple_check) const
{
	// The simple check reports only that the tag is present, without filters, so it also works on
	// a weapon not bound to a fight. It does not look at the opposing weapon.
	if(simple_check) {
		const config* specials = cfg_.child("specials");
		return specials != nullptr && specials->child(tag) != nullptr;
	}
	bool res = false;
	// The callback ignores the hexes, so they need not be swapped by role as get_specials does.
	walk_specials(*this, tag, other_attack_, attacker_loc_, defender_loc_, [&res](const config&, const map_location&) {
		res = true;
		return false;
	});
	return res;
}

std::string attack_type::weapon_specials(bool force) const
{
	std::string res;
	if(const config* specials = cfg_.child("specials")) {
		for(const auto& [tag, c] : children_by_tag(*specials)) {
			(void)tag;
			// The last argument leaves active_on out of the test, unlike in special_tooltips: an
			// "offense" special on a defending weapon can still show its active name here. force
			// skips the test altogether, which suits a weapon outside a fight.
			const bool on = force || special_active(*c, true, true);
			const std::string& name = (*c)[on ? "name" : "name_inactive"].str();
			if(!name.empty()) {
				res += res.empty() ? "" : ",";
				res += name;
			}
		}
	}
	return res;
}

std::vector<std::string> attack_type::special_tooltips(bool force) const
{
	std::vector<std::string> res;
	if(const config* specials = cfg_.child("specials")) {
		for(const auto& [tag, c] : children_by_tag(*specials)) {
			(void)tag;
			// Here active_on counts, so a special meant for the other role gets its inactive
			// texts, or no entry when name_inactive is empty.
			const bool on = force || special_active(*c, true, false);
			const char* name = on ? "name" : "name_inactive";
			const char* description = on ? "description" : "description_inactive";
			if(!(*c)[name].str().empty()) {
				res.push_back((*c)[name].str());
				res.push_back((*c)[description].str());
			}
		}
	}
	return res;
}
