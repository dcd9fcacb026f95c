// The questions the rules ask a unit (terrain costs, defense, resistance,
// hiding), the figures of a side's units, the recall order and the refresh
// at the start and end of a side's turn.

#include "units/unit_queries.hpp"

#include "base/lexical_cast.hpp"
#include "base/log.hpp"
#include "map/map.hpp"
#include "sides/team.hpp"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>

// Answers the rules' questions about units from their node, states and abilities. Movement cost
// and defense are resolved through the map's terrain aliases and cached per terrain, while
// resistance is worked out at each call. Hiding has a cache of its own for the case where
// everything is seen, and the visible-unit searches use it after checking the viewer's fog. The
// side figures walk the whole unit map, and new_turn and end_turn set the states and counters that
// the other answers depend on.
#define ERR_CF ERR_LOG(lg::log_domain_config)

namespace {

// Small enough to survive the doubling for a slowed unit: 20000000 still fits an int.
constexpr int unreachable = 10000000;
constexpr int recursion_limit = 100;
// Below the recursion limit, so a runaway alias chain shows up in the log before it is cut off.
constexpr int defense_warning_depth = 90;

[[noreturn]] void assertion_failed(const char* expr)
{
	std::fprintf(stderr, "src/units/unit_queries.cpp: Assertion failed: %s\n", expr);
	std::abort();
}

bool is_marker(const t_translation::terrain_code& t, const t_translation::terrain_code& marker)
{
	// Only the base part is compared; whatever else the code carries is ignored.
	return t.base == marker.base;
}

int leading_int(const std::string& text)
{
	// Text that cannot be converted counts as 0, which movement cost then treats as unreachable
	// and defense replaces with 50.
	return lexical_cast_default<int>(text, 0);
}

/**
 * The value of an alias list: the least of its terrains' values (from
 * @a ceiling), or after a minus marker the greatest (from 0) until a plus
 * marker turns it back.
 */
template<typename ValueOf>
int combine_aliases(const t_translation::terrain_list& underlying, int ceiling, const ValueOf& value_of)
{
	// The list must not be empty; both callers abort before that can happen. The start value suits
	// the first mode: 0 loses to any greater value, the ceiling to any smaller one.
	bool revert = is_marker(underlying.front(), t_translation::MINUS_CODE);
	int res = revert ? 0 : ceiling;
	for(const t_translation::terrain_code& u : underlying) {
		if(is_marker(u, t_translation::PLUS_CODE)) {
			revert = false;
			continue;
		}
		if(is_marker(u, t_translation::MINUS_CODE)) {
			revert = true;
			continue;
		}
		const int v = value_of(u);
		// The result carries over when a marker changes the mode. Values 1 and 3 give 1; with a
		// minus marker in front they give 3; with the marker between them, 1 is kept first and
		// then raised to 3.
		res = revert ? std::max(res, v) : std::min(res, v);
	}
	return res;
}

} // namespace

// Terrain and damage

int unit::movement_cost_internal(const t_translation::terrain_code& t, int d) const
{
	// The cache holds costs without the slowed state, which movement_cost applies outside. A unit
	// can thus be slowed and recover without the cache being cleared.
	const auto cached = movement_cost_cache_.find(t);
	if(cached != movement_cost_cache_.end()) {
		return cached->second;
	}
	if(map_ == nullptr) {
		assertion_failed("map_ != NULL");
	}
	const t_translation::terrain_list& underlying = map_->underlying_mvt_terrain(t);
	if(underlying.empty()) {
		assertion_failed("!underlying.empty()");
	}
	// A terrain that is its own only alias ends the recursion, and its cost is looked up by its
	// id.
	if(underlying.size() == 1 && underlying.front() == t) {
		int cost = unreachable;
		if(const config* costs = node_.child("movement_costs")) {
			const translatable_string& v = (*costs)[map_->get_terrain_info(t).id()];
			if(!v.empty()) {
				const int c = leading_int(v.str());
				// A cost of zero or less bars the terrain, just as a missing entry does; free
				// movement cannot be expressed.
				cost = c <= 0 ? unreachable : c;
			}
		}
		movement_cost_cache_[t] = cost;
		return cost;
	}
	// Ends alias lists that lead back to themselves. The value is the ceiling, so a least-of
	// choice passes over it if another alias gives a real cost.
	if(d >= recursion_limit) {
		return unreachable;
	}
	const int res = combine_aliases(underlying, unreachable,
		[&](const t_translation::terrain_code& u) { return movement_cost_internal(u, d + 1); });
	movement_cost_cache_[t] = res;
	return res;
}

int unit::movement_cost(const t_translation::terrain_code& terrain) const
{
	const int res = movement_cost_internal(terrain, 0);
	// Asked at every step of every route: a unit without states builds and parses no string.
	return !status_.empty() && utils::parse_bool(get_state("slowed"), false) ? res * 2 : res;
}

int unit::defense_modifier(const t_translation::terrain_code& terrain, int recursion_count) const
{
	// Only a question asked from depth 0 uses the cache. One that starts deeper reaches the
	// recursion limit sooner and may get a shortened answer, which must not be kept for others.
	if(recursion_count == 0) {
		const auto cached = defense_cache_.find(terrain);
		if(cached != defense_cache_.end()) {
			return cached->second;
		}
	}
	// Within one question each terrain is walked once: alias lists that name
	// several terrains per level would otherwise be walked once per path.
	std::map<t_translation::terrain_code, int> resolved;
	const int res = defense_modifier_internal(terrain, recursion_count, resolved);
	if(recursion_count == 0) {
		defense_cache_[terrain] = res;
	}
	return res;
}

int unit::defense_modifier_internal(const t_translation::terrain_code& t, int d,
	std::map<t_translation::terrain_code, int>& resolved) const
{
	const auto known = resolved.find(t);
	if(known != resolved.end()) {
		return known->second;
	}
	if(map_ == nullptr) {
		assertion_failed("map_ != NULL");
	}
	const t_translation::terrain_list& underlying = map_->underlying_def_terrain(t);
	if(underlying.empty()) {
		assertion_failed("underlying.size() > 0");
	}
	if(underlying.size() == 1 && underlying.front() == t) {
		// The -1 makes a missing entry take the same path as a zero or negative one: logged and
		// replaced by 50.
		int value = -1;
		if(const config* defense = node_.child("defense")) {
			const translatable_string& v = (*defense)[map_->get_terrain_info(t).id()];
			if(!v.empty()) {
				value = leading_int(v.str());
			}
		}
		if(value <= 0) {
			ERR_CF << "Defence '" << value << "' is '<= 0' reset to 50.\n";
			value = 50;
		}
		// Recording the value also means that a bad entry is logged once per question, however
		// many alias paths lead to it.
		resolved[t] = value;
		return value;
	}
	if(d >= defense_warning_depth) {
		ERR_CF << "infinite defense_modifier recursion: " << t_translation::write_terrain_code(t) << " depth " << d
			   << "\n";
	}
	// Returns the ceiling without recording it, because this answer comes from the depth reached
	// and not from the terrain.
	if(d >= recursion_limit) {
		return 100;
	}
	const int res = combine_aliases(underlying, 100,
		[&](const t_translation::terrain_code& u) { return defense_modifier_internal(u, d + 1, resolved); });
	resolved[t] = res;
	return res;
}

int unit::resistance_against(const std::string& damage_name, bool attacker, const map_location& loc) const
{
	long long res = 0;
	// The first entry with a value for this damage type decides. The node stores the share of
	// damage taken, so 80 becomes a resistance of 20, and no entry leaves 0.
	for(const config* r : node_.get_children("resistance")) {
		const translatable_string& v = (*r)[damage_name];
		if(!v.empty()) {
			res = 100 - static_cast<long long>(leading_int(v.str()));
			break;
		}
	}
	const ability_list all = active_abilities("resistance", loc);
	ability_list list;
	for(const ability_list::entry& e : all) {
		if(resistance_filter_matches(*e.first, attacker, damage_name)) {
			list.push_back(*e.first, e.second);
		}
	}
	if(!list.empty()) {
		const int base = static_cast<int>(std::clamp<long long>(res, INT_MIN, INT_MAX));
		// Abilities work on the base resistance and their result is capped. If they bring 20 up to
		// 50 while the highest max_value is 30, the resistance is 30 and the function returns 70.
		res = std::min(ability_effect(list, base, false).composite_value, list.highest("max_value", 0).first);
	}
	// Turned back into the share of damage taken. The sum is kept in long long until here, so
	// extreme node values are clamped and do not overflow.
	return static_cast<int>(std::clamp<long long>(100 - res, INT_MIN, INT_MAX));
}

// The raw node values, without abilities; a unit without a resistance node gives an empty map.
utils::string_map unit::base_resistances() const
{
	utils::string_map res;
	if(const config* r = node_.child("resistance")) {
		for(const auto& v : r->values()) {
			res.emplace(std::string(v.first), v.second);
		}
	}
	return res;
}

bool resistance_filter_matches(const config& cfg, bool attacker, const std::string& damage_name)
{
	const translatable_string& active_on = cfg["active_on"];
	if(!(active_on.empty() || (attacker && active_on == "offense") || (!attacker && active_on == "defense"))) {
		return false;
	}
	const std::string& apply_to = cfg["apply_to"].str();
	if(apply_to.empty() || apply_to == damage_name) {
		return true;
	}
	// The substring search spares most calls the splitting of the list. It can also hit part of a
	// longer name, so the whole-item comparison has the final word.
	if(apply_to.find(',') != std::string::npos && apply_to.find(damage_name) != std::string::npos) {
		const std::vector<std::string> vals = utils::split(apply_to);
		return std::find(vals.begin(), vals.end(), damage_name) != vals.end();
	}
	return false;
}

// Hiding and visibility

const team* unit::own_team(const std::vector<team>& teams) const
{
	// A dummy unit may carry a side the scenario lacks: it has no enemies.
	if(side_ < 1 || static_cast<std::size_t>(side_) > teams.size()) {
		return nullptr;
	}
	// Sides count from 1, the list from 0.
	return &teams[static_cast<std::size_t>(side_) - 1];
}

bool unit::invisible_at(const map_location& loc, const unit_map& units, const std::vector<team>& teams,
	bool see_all) const
{
	// Only answers given under see_all are cached; the others depend on what the unit's own side
	// has in fog.
	if(see_all) {
		const auto it = invisibility_cache_.find(loc);
		if(it != invisibility_cache_.end()) {
			return it->second;
		}
	}
	// The "hides" ability's own filters may ask whether this unit is hidden
	// here again (a [filter_vision], a neighbour's filter): inside, it is not.
	static std::vector<std::pair<const unit*, map_location>> asking;
	const std::pair<const unit*, map_location> question(this, loc);
	// Returns before the cache is written, so this provisional answer is never stored.
	if(std::find(asking.begin(), asking.end(), question) != asking.end()) {
		return false;
	}
	bool hidden = false;
	if(utils::parse_bool(get_state("hides"), false)) {
		asking.push_back(question);
		// The destructor takes the question off the list even if the ability check throws; a
		// leftover entry would make the unit count as visible here from then on.
		struct pop
		{
			std::vector<std::pair<const unit*, map_location>>& v;
			~pop() { v.pop_back(); }
		} done{asking};
		hidden = has_active_ability("hides", loc);
	}
	const team* own = own_team(teams);
	if(hidden && own != nullptr) {
		for(auto it = units.begin(); it != units.end(); ++it) {
			// Only an enemy on a neighbouring hex can uncover the unit. Under see_all its presence
			// is enough; otherwise the unit's own side must be able to see that enemy.
			if(!own->is_enemy(it->second.side()) || !hexes_adjacent(loc, it->first)) {
				continue;
			}
			if(see_all) {
				hidden = false;
				break;
			}
			// Asks with see_all set, a mode that never asks whether the neighbours are hidden
			// themselves. Two hidden enemies side by side therefore cannot send the question back
			// and forth.
			if(!own->fogged(it->first) && !it->second.invisible_at(it->first, units, teams, true)) {
				return false;
			}
		}
	}
	if(see_all) {
		cache_invisibility(loc, hidden);
	}
	return hidden;
}

// Visits only the units on the shared list, which is then emptied along with their caches. The
// list holds plain pointers, so a unit that ceases to exist must be off it before this runs.
void unit::clear_visibility_caches()
{
	for(const unit* u : units_with_cache) {
		u->invisibility_cache_.clear();
	}
	units_with_cache.clear();
}

namespace {

// One body for the constant and the changeable map, so both give the same answer. Off the board,
// under see_all or without a viewer, the unit at the hex is returned unfiltered.
template<typename Map, typename It>
It find_visible(Map& units, const map_location& loc, const gamemap& map, const std::vector<team>& teams,
	const team* viewer, bool see_all)
{
	It u = units.find(loc);
	if(map.on_board(loc) && !see_all && u != units.end() && viewer != nullptr) {
		// Fog hides every unit on the hex, the viewer's own included; hiding is asked about only
		// for enemies.
		if(viewer->fogged(loc)) {
			return units.end();
		}
		if(viewer->is_enemy(u->second.side()) && u->second.invisible_at(loc, units, teams, true)) {
			return units.end();
		}
	}
	return u;
}

/** The side list's entry of @a viewing_side, or null (a viewer beyond the list sees everything). */
const team* viewer_of(const std::vector<team>& teams, int viewing_side)
{
	if(viewing_side < 1 || static_cast<std::size_t>(viewing_side) > teams.size()) {
		return nullptr;
	}
	return &teams[static_cast<std::size_t>(viewing_side) - 1];
}

} // namespace

unit_map::iterator find_visible_unit(unit_map& units, const map_location& loc, const gamemap& map,
	const std::vector<team>& teams, int viewing_side, bool see_all)
{
	return find_visible<unit_map, unit_map::iterator>(units, loc, map, teams, viewer_of(teams, viewing_side), see_all);
}

unit_map::const_iterator find_visible_unit(const unit_map& units, const map_location& loc, const gamemap& map,
	const std::vector<team>& teams, int viewing_side, bool see_all)
{
	return find_visible<const unit_map, unit_map::const_iterator>(units, loc, map, teams,
		viewer_of(teams, viewing_side), see_all);
}

unit_map::const_iterator find_visible_unit(const unit_map& units, const map_location& loc, const gamemap& map,
	const std::vector<team>& teams, const team& viewer, bool see_all)
{
	return find_visible<const unit_map, unit_map::const_iterator>(units, loc, map, teams, &viewer, see_all);
}

// Portrait and upkeep

std::string unit::profile() const
{
	const translatable_string& p = node_["profile"];
	// A translatable value is taken as it stands. Plain text that is empty or "unit_image" falls
	// back to the unit's image.
	if(p.translatable() || (!p.value().empty() && p.value() != "unit_image")) {
		return p.str();
	}
	return node_["image"].str();
}

int unit::upkeep() const
{
	// Comes before the node is read, so a leader costs nothing whatever its upkeep says.
	if(can_recruit()) {
		return 0;
	}
	const translatable_string& u = node_["upkeep"];
	if(!u.translatable() && u.value() == "full") {
		return level_;
	}
	if(!u.translatable() && u.value() == "loyal") {
		return 0;
	}
	// Any other text is read as a fixed amount, and text that is no number costs 0.
	return leading_int(u.str());
}

// Sides

unit_map::iterator find_side_leader(int side, unit_map& units)
{
	// Both overloads return the first match in map order, so a side with several leaders gets the
	// same one from either.
	for(auto it = units.begin(); it != units.end(); ++it) {
		if(it->second.can_recruit() && it->second.side() == side) {
			return it;
		}
	}
	return units.end();
}

unit_map::const_iterator find_side_leader(int side, const unit_map& units)
{
	for(auto it = units.begin(); it != units.end(); ++it) {
		if(it->second.can_recruit() && it->second.side() == side) {
			return it;
		}
	}
	return units.end();
}

int count_side_units(const unit_map& units, int side)
{
	int res = 0;
	for(auto it = units.begin(); it != units.end(); ++it) {
		if(it->second.side() == side) {
			++res;
		}
	}
	return res;
}

int side_upkeep(const unit_map& units, int side)
{
	int res = 0;
	for(auto it = units.begin(); it != units.end(); ++it) {
		if(it->second.side() == side) {
			res += it->second.upkeep();
		}
	}
	return res;
}

team_data calculate_team_data(const team& tm, int side, const unit_map& units)
{
	team_data res;
	res.units = count_side_units(units, side);
	res.upkeep = side_upkeep(units, side);
	res.villages = static_cast<int>(tm.villages().size());
	// Each village pays for one point of upkeep. An upkeep of 8 with 5 villages leaves 3 to pay,
	// so an income of 10 becomes 7; villages beyond the upkeep add nothing here.
	res.expenses = std::max(0, res.upkeep - res.villages);
	const long long net = static_cast<long long>(tm.income()) - res.expenses;
	res.net_income = static_cast<int>(std::clamp<long long>(net, INT_MIN, INT_MAX));
	res.gold = tm.gold();
	res.teamname = tm.team_name();
	return res;
}

// Recall order

bool compare_unit_level_xp(const unit& a, const unit& b)
{
	// Higher levels come first, and within a level the unit closest to advancing: 40 of 50
	// experience needs 10 and precedes 5 of 30, which needs 25. Full ties compare as equal, which
	// leaves their order to the stable sort.
	if(a.level() != b.level()) {
		return a.level() > b.level();
	}
	const long long needed_a = static_cast<long long>(a.max_experience()) - a.experience();
	const long long needed_b = static_cast<long long>(b.max_experience()) - b.experience();
	return needed_a < needed_b;
}

void sort_units(std::vector<unit>& units)
{
	// Stable: peers with other standard libraries must recall the same unit
	// from one recorded position.
	std::stable_sort(units.begin(), units.end(), compare_unit_level_xp);
}

// Turn

void unit::new_turn()
{
	turn_ended_ = false;
	moves_ = max_moves_;
	attacks_left_ = max_attacks_;
	// invisible_at looks for this state before it considers the ability, so a unit without it
	// cannot hide.
	set_state("hides", "yes");
	// Must follow the refill above, which would otherwise give a stoned unit its attacks back.
	if(is_stoned()) {
		attacks_left_ = 0;
	}
	if(hold_position_) {
		turn_ended_ = true;
	}
}

void unit::end_turn()
{
	set_state("slowed", "");
	// Rest is lost only if moves were spent and "not_moved" is not set. A healthy unit is more
	// lenient: it may move and keep its rest as long as it has used no attack. This needs the
	// turn's counters, so it has to run before new_turn refills them.
	if(moves_ != max_moves_ && !utils::parse_bool(get_state("not_moved"), false)
		&& (!is_healthy_ || attacks_left_ < max_attacks_)) {
		resting_ = false;
	}
	// Cleared only after the test above has read it, so it excuses a single turn.
	set_state("not_moved", "");
	interrupted_move_ = map_location();
}
