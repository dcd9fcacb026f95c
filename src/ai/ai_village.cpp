/*
 * Decides which unit takes which village and carries out the moves. ai::get_villages resets the
 * shared dispatch_state, lists the units able to move and has choose_wanted_villages fill in their
 * villages; dispatch_villages then settles the easy cases and passes the rest to
 * dispatch_contested, and the two call each other on ever smaller remainders. Assignments are
 * appended to the dispatch list while their units leave the reach map, so the map holds what is
 * still undecided. The moves come last, with the leader's after all others.
 */
#include "ai/ai_village.hpp"

#include "ai/ai.hpp"
#include "base/config.hpp"
#include "base/log.hpp"
#include "map/map.hpp"
#include "rules/actions.hpp"
#include "serialization/string_utils.hpp"
#include "sides/team.hpp"
#include "units/unit.hpp"
#include "units/unit_map.hpp"

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <numeric>
#include <stdexcept>
#include <string>

#define DBG_AI DBG_LOG(lg::log_domain_ai)
#define LOG_AI INF_LOG(lg::log_domain_ai)
#define ERR_AI ERR_LOG(lg::log_domain_ai)

namespace village_dispatch {

namespace {

/** The most units and villages one arrangement search takes part in. */
const std::size_t max_search = 8;

void check(bool condition, const char* text)
{
	if(!condition) {
		throw std::logic_error(std::string("village dispatch: assertion failed: ") + text);
	}
}

void log_dispatch(const map_location& unit, const map_location& village)
{
	DBG_AI << "Dispatched unit at " << unit << " to village " << village << "\n";
}

// Takes the village first, while log_dispatch takes the unit first. Both are plain locations, so
// the compiler cannot catch a swap.
void append(village_dispatch_list& dispatched, const map_location& village, const map_location& unit)
{
	dispatched.emplace_back(village, unit);
}

/**
 * The arrangements of 0 .. n-1 in lexicographic order after the identity,
 * then the identity itself (left out, a full assignment that only the
 * identity gives would leave a village untaken). @a offer(p) gives an
 * arrangement's candidate; a longer one replaces the best, and one of
 * @a full pairs ends the search. True when it ended so.
 */
template<typename Offer>
bool search_arrangements(std::size_t n, std::size_t full, Offer offer, village_dispatch_list& best)
{
	std::vector<std::size_t> p(n);
	std::iota(p.begin(), p.end(), 0);
	const std::vector<std::size_t> identity = p;
	// next_permutation returns false when it wraps round to sorted order. For n = 3 the order
	// tried is 021, 102, 120, 201, 210, then 012; for n = 1 it wraps at once and only the identity
	// is tried.
	bool wrapped = !std::next_permutation(p.begin(), p.end());
	for(;;) {
		if(wrapped) {
			p = identity;
		}
		village_dispatch_list candidate = offer(p);
		// Only a strictly longer candidate replaces the best, so among equals the first one found
		// stays.
		if(candidate.size() > best.size()) {
			best = std::move(candidate);
			if(best.size() >= full) {
				return true;
			}
		}
		if(wrapped) {
			return false;
		}
		wrapped = !std::next_permutation(p.begin(), p.end());
	}
}

} // namespace

dispatch_state& state()
{
	static dispatch_state s;
	return s;
}

// Walks dstsrc, which is sorted by destination, so all units that reach one village follow one
// another. Each pair has to pass the tests on ownership, danger and the unit's state before the
// village is either assigned at once or noted in the unit's list. The sorted walk also leaves each
// list in location order.
void choose_wanted_villages(ai& player, village_reach_map& reachmap, village_dispatch_list& dispatched,
	const ai_interface::move_map& dstsrc, const ai_interface::possible_moves& moves,
	const ai_interface::move_map& enemy_dstsrc)
{
	dispatch_state& st = state();
	const ai_interface::info& info = player.get_info();
	const gamemap& map = info.map;
	const std::vector<team>& teams = info.teams;
	const team& own = teams[static_cast<std::size_t>(info.team_num - 1)];
	const bool passive_leader = utils::parse_bool(player.current_parameters()["passive_leader"].str(), false);

	unsigned best_leader_distance = 100000;
	std::vector<map_location> already_dispatched;
	std::map<map_location, double> vulnerability;

	for(auto j = dstsrc.begin(); j != dstsrc.end(); ++j) {
		const map_location& d = j->first;
		const map_location& s = j->second;
		// This runs before the village tests, so any hex the leader reaches can become its step
		// toward the keep. A passive leader is skipped altogether: it gets neither a step nor a
		// village.
		if(s == st.leader_location) {
			if(passive_leader) {
				continue;
			}
			const unsigned distance = hex_distance(st.keep_location, d);
			if(distance < best_leader_distance) {
				st.leader_step_toward_keep = d;
				best_leader_distance = distance;
			}
		}
		// A unit that already got an uncontested village must not gather others, or it would enter
		// the later stages a second time.
		if(std::find(already_dispatched.begin(), already_dispatched.end(), s) != already_dispatched.end()) {
			continue;
		}
		if(!map.on_board(d) || !map.is_village(d)) {
			continue;
		}

		bool want = false;
		bool owned = false;
		for(std::size_t n = 0; n < teams.size(); ++n) {
			if(teams[n].owns_village(d)) {
				owned = true;
				// Team indexes start at 0 and side numbers at 1. A village held by the own side or
				// an ally is not wanted.
				want = own.is_enemy(static_cast<int>(n) + 1);
				break;
			}
		}
		if(!owned) {
			// Unowned villages are wanted only while the side has a leader; those of enemies are
			// wanted either way.
			want = st.leader_location.valid();
		}
		if(!want) {
			continue;
		}

		if(own.gold() > 20 && d == st.leader_location && st.leader_location != st.keep_location
			&& !player.leader_can_detour_to_keep(s, d, st.keep_location, moves)) {
			continue;
		}

		// Several units may reach the same village, so its enemy power is worked out once and
		// reused.
		auto cached = vulnerability.find(d);
		if(cached == vulnerability.end()) {
			cached = vulnerability.emplace(d, player.power_projection(d, enemy_dstsrc, true)).first;
		}
		const double v = cached->second;

		const unit_map::const_iterator u = info.units.find(s);
		if(u == info.units.end() || utils::parse_bool(u->second.get_state("guardian"), false)) {
			continue;
		}
		const double m = u->second.defense_modifier(map.get_terrain(d));
		// The unit is held back when twice the expected damage exceeds its hitpoints. Power 30 at
		// modifier 60 gives 2 * 30 * 60 / 100 = 36, so a unit with 35 hitpoints stays away and one
		// with 36 may go.
		if(2.0 * v * m / 100.0 > u->second.hitpoints()) {
			continue;
		}

		// Equal destinations are adjacent, so looking at both neighbours is enough. A neighbour
		// counts even if its unit fails the tests above; such a village can end up in a single
		// list, and dispatch_village_simple then settles it.
		const bool contested = (j != dstsrc.begin() && std::prev(j)->first == d)
							   || (std::next(j) != dstsrc.end() && std::next(j)->first == d);
		if(contested) {
			reachmap[s].push_back(d);
		} else {
			log_dispatch(s, d);
			append(dispatched, d, s);
			// Drops the villages noted earlier for this unit, as it now has its own.
			reachmap.erase(s);
			already_dispatched.push_back(s);
		}
	}
	DBG_AI << dispatched.size() << " units already dispatched, " << reachmap.size() << " left to evaluate.\n";
}

village_reach_map::iterator drop_reach_entry(village_reach_map& reachmap, village_dispatch_list& dispatched,
	village_reach_map::iterator entry)
{
	check(entry->second.empty(), "unit->second.empty()");
	const dispatch_state& st = state();
	// The hex added here is usually no village, so readers of the dispatch list must not assume
	// that every destination is one.
	if(entry->first == st.leader_location && st.leader_step_toward_keep.valid()) {
		DBG_AI << "Dispatch leader at " << st.leader_location << " closer to the keep at " << st.leader_step_toward_keep
			   << "\n";
		append(dispatched, st.leader_step_toward_keep, st.leader_location);
	}
	// Erasing from a std::map invalidates only the erased entry, so callers can go on from the
	// returned iterator.
	return reachmap.erase(entry);
}

bool drop_village_from_reach(village_reach_map& reachmap, village_dispatch_list& dispatched,
	const map_location& village)
{
	bool dropped = false;
	for(auto entry = reachmap.begin(); entry != reachmap.end();) {
		std::vector<map_location>& list = entry->second;
		list.erase(std::remove(list.begin(), list.end(), village), list.end());
		if(list.empty()) {
			entry = drop_reach_entry(reachmap, dispatched, entry);
			dropped = true;
		} else {
			++entry;
		}
	}
	return dropped;
}

// Settles units that have no choice left, repeating as far as one assignment forces the next. With
// A {v1}, B {v1} and C {v1, v2}, A takes v1, B is dropped and C, left with v2 alone, takes that.
// False has two meanings: with an empty map everything is settled, otherwise nothing could be
// assigned.
bool dispatch_unit_simple(village_reach_map& reachmap, village_dispatch_list& dispatched)
{
	bool result = false;
	for(auto entry = reachmap.begin(); entry != reachmap.end();) {
		if(entry->second.size() != 1) {
			++entry;
			continue;
		}
		const map_location unit = entry->first;
		const map_location village = entry->second.front();
		log_dispatch(unit, village);
		append(dispatched, village, unit);
		entry = reachmap.erase(entry);
		result = true;
		if(drop_village_from_reach(reachmap, dispatched, village)) {
			// The drop may have erased the very entry that the iterator points at, so the scan
			// restarts. Lists that shrink to one village without a drop may lie behind the scan;
			// the result of true makes the caller run another pass for them.
			entry = reachmap.begin();
		}
	}

	if(reachmap.empty()) {
		return false;
	}
	// With no rival left, the last unit simply takes the first village in its list.
	if(reachmap.size() == 1) {
		const auto last = reachmap.begin();
		check(!last->second.empty(), "!reachmap.begin()->second.empty()");
		DBG_AI << "Dispatched _last_ unit at " << last->first << " to village " << last->second.front() << "\n";
		append(dispatched, last->second.front(), last->first);
		reachmap.clear();
		return false;
	}
	return result;
}

bool dispatch_village_simple(village_reach_map& reachmap, village_dispatch_list& dispatched, std::size_t& village_count)
{
	bool result = false;
	for(;;) {
		// The inverse table is rebuilt after each assignment, because removing a unit also frees
		// its other villages. With A {v1, v2}, B {v2, v3} and C {v2, v3}, only A reaches v1 and
		// gets it, which leaves v2 and v3 to B and C.
		std::map<map_location, std::vector<map_location>> reached_by;
		for(const auto& entry : reachmap) {
			for(const map_location& village : entry.second) {
				reached_by[village].push_back(entry.first);
			}
		}
		// Set on every round, so the caller gets the count from the last one, in which nothing was
		// assigned.
		village_count = reached_by.size();

		bool found = false;
		for(const auto& [village, units] : reached_by) {
			if(units.size() != 1) {
				continue;
			}
			const map_location unit = units.front();
			log_dispatch(unit, village);
			append(dispatched, village, unit);
			reachmap.erase(unit);
			drop_village_from_reach(reachmap, dispatched, village);
			result = true;
			found = true;
			// The table no longer matches the reach map after an assignment, so the loop over it
			// must end here.
			break;
		}
		if(!found) {
			return result;
		}
	}
}

void dispatch_villages(village_reach_map& reachmap, village_dispatch_list& dispatched)
{
	DBG_AI << "Starting simple dispatch.\n";
	for(;;) {
		const bool by_unit = dispatch_unit_simple(reachmap, dispatched);
		if(!by_unit) {
			if(reachmap.empty()) {
				DBG_AI << "dispatch_unit_simple() found a final solution.\n";
				break;
			}
			DBG_AI << "dispatch_unit_simple() couldn't dispatch more units.\n";
		}

		std::size_t village_count = 0;
		const bool by_village = dispatch_village_simple(reachmap, dispatched, village_count);
		if(!by_village) {
			if(reachmap.empty()) {
				DBG_AI << "dispatch_village_simple() found a final solution.\n";
				break;
			}
			DBG_AI << "dispatch_village_simple() couldn't dispatch more units.\n";
		}

		if(!reachmap.empty()) {
			// Only when both passes are stuck does every unit have at least two villages and every
			// village at least two units, which dispatch_contested checks for. After any progress
			// the simple passes run again, since they may have new forced cases.
			if(!by_unit && !by_village) {
				DBG_AI << reachmap.size() << " units left for complex dispatch with " << village_count
					   << " villages left.\n";
				log_reach_lists(reachmap);
				dispatch_contested(reachmap, dispatched, village_count);
				return;
			}
			DBG_AI << reachmap.size() << " unit(s) left restarting simple dispatching.\n";
			log_reach_lists(reachmap);
		} else if(!by_unit && !by_village) {
			break;
		}
	}
	DBG_AI << "No units left after simple dispatcher.\n";
}

void dispatch_contested(village_reach_map& reachmap, village_dispatch_list& dispatched, std::size_t village_count)
{
	const dispatch_state& st = state();
	const std::size_t unit_count = reachmap.size();
	check(unit_count >= 2 && village_count >= 2, "unit_count >= 2 && village_count >= 2");

	// Each unit has at least two villages and there are only two, so both reach both and any
	// pairing is complete.
	if(unit_count == 2 && village_count == 2) {
		DBG_AI << "Every unit can reach every village for 2 units, dispatch them.\n";
		dispatch_in_list_order(reachmap, dispatched);
		return;
	}

	// The tables: units in reach-map order, villages in order of first appearance.
	std::vector<map_location> units;
	std::vector<map_location> villages;
	std::map<map_location, std::size_t> village_index;
	for(const auto& entry : reachmap) {
		check(entry.second.size() >= 2, "itor->second.size() >= 2");
		units.push_back(entry.first);
		for(const map_location& v : entry.second) {
			// emplace fails for a village seen before, so it keeps the index of its first
			// appearance.
			if(village_index.emplace(v, villages.size()).second) {
				villages.push_back(v);
			}
		}
	}
	check(villages.size() == village_count, "villages.size() == village_count");
	const std::size_t U = units.size();
	const std::size_t V = villages.size();
	std::vector<std::size_t> villages_per_unit(U);
	std::vector<std::size_t> units_per_village(V);
	std::vector<std::vector<bool>> matrix(U, std::vector<bool>(V, false));
	std::multimap<std::size_t, std::size_t> units_by_count;
	{
		std::size_t u = 0;
		// Walks the map in the same order as the loop that filled units, so u names the same unit
		// in every table.
		for(const auto& entry : reachmap) {
			villages_per_unit[u] = entry.second.size();
			units_by_count.emplace(entry.second.size(), u);
			for(const map_location& v : entry.second) {
				const std::size_t i = village_index[v];
				matrix[u][i] = true;
				++units_per_village[i];
			}
			++u;
		}
	}
	for(const std::size_t n : units_per_village) {
		check(n >= 2, "*upv_it >=2");
	}

	if(st.reach_debug) {
		std::cerr << "Reach matrix:\n\nvillage";
		for(const map_location& v : villages) {
			std::cerr << "\t" << v;
		}
		std::cerr << "\ttotal\nunit\n";
		for(std::size_t u = 0; u < U; ++u) {
			std::cerr << units[u];
			for(std::size_t v = 0; v < V; ++v) {
				std::cerr << "\t" << (matrix[u][v] ? "1" : "0");
			}
			std::cerr << "\t" << villages_per_unit[u] << "\n";
		}
		std::cerr << "total";
		for(const std::size_t n : units_per_village) {
			std::cerr << "\t" << n;
		}
		std::cerr << "\n";
	}

	const std::size_t reach_sum = std::accumulate(villages_per_unit.begin(), villages_per_unit.end(), std::size_t(0));
	// A unit reaches at most V villages, so the sum hits U * U only if every cell is set: 9 for
	// three units and three villages. All lists are then equal, and taking position i from list i
	// gives distinct villages.
	if(U == V && reach_sum == U * U) {
		DBG_AI << "Every unit can reach every village, dispatch them\n";
		dispatch_in_list_order(reachmap, dispatched);
		reachmap.clear();
		return;
	}

	// Squares: two units that share exactly two villages, one of them reaching only those.
	for(const auto& [count, a] : units_by_count) {
		// The multimap is sorted by count, so no unit after this one can have only two villages.
		if(count > 2) {
			break;
		}
		for(const auto& [b_count, b] : units_by_count) {
			if(b == a) {
				continue;
			}
			std::vector<std::size_t> shared;
			for(std::size_t v = 0; v < V; ++v) {
				if(matrix[a][v] && matrix[b][v]) {
					shared.push_back(v);
				}
			}
			// If a reaches villages 0 and 1 and b reaches 0, 1 and 2, they share two: a takes 0
			// and b takes 1.
			if(shared.size() != 2) {
				continue;
			}
			const std::size_t i = shared[0];
			const std::size_t j = shared[1];
			const bool perfect = b_count == 2 && units_per_village[i] == 2 && units_per_village[j] == 2;
			DBG_AI << "Found a square.\nDispatched unit at " << units[a] << " to village " << villages[i] << "\n";
			append(dispatched, villages[i], units[a]);
			log_dispatch(units[b], villages[j]);
			append(dispatched, villages[j], units[b]);
			reachmap.erase(units[a]);
			reachmap.erase(units[b]);
			if(perfect) {
				DBG_AI << "Perfect dispatch, do complex again.\n";
				// No other unit reaches these two villages, so the other lists are untouched and
				// still meet the conditions checked at the top, with two villages fewer.
				dispatch_contested(reachmap, dispatched, V - 2);
			} else {
				DBG_AI << "NON Perfect dispatch, do dispatch again.\n";
				// Other units may still list these villages. Taking them out can leave a unit with
				// one village or none, so the simple passes have to run again.
				drop_village_from_reach(reachmap, dispatched, villages[i]);
				drop_village_from_reach(reachmap, dispatched, villages[j]);
				dispatch_villages(reachmap, dispatched);
			}
			// The tables still describe the two units just removed, so the loops must not go on.
			return;
		}
	}

	const std::size_t full = std::min(U, V);
	village_dispatch_list best;
	// The smaller side then has at most seven members, which bounds the search at 5040
	// arrangements.
	if(U < max_search || V < max_search) {
		bool ended = false;
		if(V < U) {
			DBG_AI << "Village major\n";
			ended = search_arrangements(
				V, full,
				[&](const std::vector<std::size_t>& p) {
					village_dispatch_list candidate;
					for(std::size_t v = 0; v < V; ++v) {
						// p holds numbers below V, which is less than U, so the unit index stays
						// in range and the first V units of the map take part. An arrangement may
						// pair a village with a unit that cannot reach it; that pair is left out
						// and the candidate gets shorter.
						if(matrix[p[v]][v]) {
							candidate.emplace_back(villages[v], units[p[v]]);
						}
					}
					return candidate;
				},
				best);
		} else {
			DBG_AI << "Unit major\n";
			ended = search_arrangements(
				U, full,
				[&](const std::vector<std::size_t>& p) {
					village_dispatch_list candidate;
					for(std::size_t u = 0; u < U; ++u) {
						if(matrix[u][p[u]]) {
							candidate.emplace_back(villages[p[u]], units[u]);
						}
					}
					return candidate;
				},
				best);
		}
		dispatched.insert(dispatched.end(), best.begin(), best.end());
		if(!ended) {
			for(const auto& pair : best) {
				reachmap.erase(pair.second);
			}
			const auto leader = reachmap.find(st.leader_location);
			if(leader != reachmap.end()) {
				// drop_reach_entry insists on an empty list. Clearing it lets a leader who got no
				// village go toward its keep instead of standing idle.
				leader->second.clear();
				drop_reach_entry(reachmap, dispatched, leader);
			}
		}
		reachmap.clear();
		return;
	}

	DBG_AI << "Too many units " << U << " and villages " << V << " found, evaluate only the first " << max_search
		   << " options;\n";
	// Both sides have at least eight members here, so the search can end early only when the
	// smaller has exactly eight.
	search_arrangements(
		max_search, full,
		[&](const std::vector<std::size_t>& p) {
			village_dispatch_list candidate;
			for(std::size_t i = 0; i < max_search; ++i) {
				if(matrix[i][p[i]]) {
					candidate.emplace_back(villages[p[i]], units[i]);
				}
			}
			return candidate;
		},
		best);
	// Villages are numbered by first appearance, so unit 0 always reaches village 0 and the best
	// arrangement has at least one pair. Each round thus removes a unit, and the recursion ends.
	dispatched.insert(dispatched.end(), best.begin(), best.end());
	for(const auto& pair : best) {
		reachmap.erase(pair.second);
	}
	dispatch_villages(reachmap, dispatched);
}

void dispatch_in_list_order(const village_reach_map& reachmap, village_dispatch_list& dispatched)
{
	std::size_t i = 0;
	for(const auto& entry : reachmap) {
		// A unit whose list is shorter than its position gets nothing: the third unit with two
		// villages is passed over.
		if(i < entry.second.size()) {
			log_dispatch(entry.first, entry.second[i]);
			append(dispatched, entry.second[i], entry.first);
		}
		++i;
	}
}

void log_reach_lists(const village_reach_map& reachmap)
{
	if(!state().reach_debug) {
		return;
	}
	for(const auto& entry : reachmap) {
		std::cerr << "Reachlist for unit at " << entry.first;
		if(entry.second.empty()) {
			std::cerr << "\tNone";
		}
		for(const map_location& v : entry.second) {
			std::cerr << "\t" << v;
		}
		std::cerr << "\n";
	}
}

} // namespace village_dispatch

bool ai::get_villages(possible_move_map& moves, const move_map& dstsrc, const move_map& enemy_dstsrc,
	unit_map::iterator leader)
{
	using namespace village_dispatch;
	DBG_AI << "deciding which villages we want...\n";
	const std::uint32_t ticks = lg::get_ticks();

	dispatch_state& st = state();
	// The state survives from the previous call, so an old step would otherwise send the leader to
	// a hex chosen for an earlier position.
	st.leader_step_toward_keep = location();
	if(leader == units_.end()) {
		st.keep_location = location();
		st.leader_location = location();
	} else {
		st.keep_location = nearest_keep(leader->first);
		st.leader_location = leader->first;
	}
	st.reach_debug = !lg::logger_debug.dont_log(lg::log_domain_ai);

	village_reach_map reachmap;
	for(auto u = units_.begin(); u != units_.end(); ++u) {
		if(u->second.side() == team_num_ && u->second.movement_left() != 0
			&& !utils::parse_bool(u->second.get_state("stoned"), false)) {
			// Units start with an empty list, so those that reach no wanted village can be found
			// and dropped below, the leader then getting its step toward the keep.
			reachmap.emplace(u->first, std::vector<location>());
		}
	}
	DBG_AI << reachmap.size() << " units found who can try to capture a village.\n";

	village_dispatch_list dispatched;
	choose_wanted_villages(*this, reachmap, dispatched, dstsrc, moves, enemy_dstsrc);

	// The later stages rely on there being no empty lists; dispatch_unit_simple throws if its last
	// unit has one.
	for(auto entry = reachmap.begin(); entry != reachmap.end();) {
		if(entry->second.empty()) {
			entry = drop_reach_entry(reachmap, dispatched, entry);
		} else {
			++entry;
		}
	}
	if(reachmap.empty()) {
		DBG_AI << "No more units left after removing the ones who can't reach a village.\n";
	} else {
		DBG_AI << reachmap.size()
			   << " units left after removing the ones who can't reach a village, send the to the dispatcher.\n";
		log_reach_lists(reachmap);
		dispatch_villages(reachmap, dispatched);
	}
	LOG_AI << "Village assignment done: " << lg::since(ticks) << " ms, resulted in " << dispatched.size()
		   << " units being dispatched.\n";

	std::pair<location, location> leader_move;
	bool leader_remembered = false;
	for(const auto& [village, from] : dispatched) {
		// The leader's move is put off until the others are done.
		if(leader != units_.end() && from == leader->first) {
			leader_move = std::make_pair(village, from);
			leader_remembered = true;
			continue;
		}
		if(units_.count(village) != 0) {
			continue;
		}
		const unit_map::const_iterator mover = units_.find(from);
		const int moves_before = mover != units_.end() ? mover->second.movement_left() : 0;
		const location ended = execute_move(from, village, moves);
		// The move may have changed the unit map, so the leader is looked up afresh before the
		// next comparison reads it.
		leader = find_side_leader();
		if(ended != village) {
			const unit_map::const_iterator still = units_.find(from);
			if(ended == from && still != units_.end() && still->second.movement_left() == moves_before) {
				// A refused move changed nothing: reporting a change would only
				// start the same pass again, for ever.
				ERR_AI << "the unit at " << from << " could not move to the village at " << village << "\n";
				continue;
			}
			// The unit stopped somewhere unplanned, so the remaining assignments rest on outdated
			// tables and are abandoned.
			return true;
		}
		const unit_map::const_iterator there = units_.find(village);
		// A unit with 40 hitpoints asks for support once the enemy can bring a power of 10 or more
		// against its village. move_to_targets later picks the entry up from additional_targets.
		if(there != units_.end() && power_projection(village, enemy_dstsrc, true) >= there->second.hitpoints() / 4) {
			additional_targets.emplace_back(village, 1.0, target::support);
		}
	}

	// Another unit may stand on the leader's hex by now, as its step toward the keep was chosen
	// without regard to the other assignments.
	if(leader_remembered && leader_move.second.x >= 0 && leader_move.second.y >= 0
		&& units_.count(leader_move.first) == 0) {
		const location ended = execute_move(leader_move.second, leader_move.first, moves);
		leader = units_.find(ended);
	}
	// False does not mean that nobody moved: it is returned whenever the list was worked through
	// without a unit ending up elsewhere.
	return false;
}
