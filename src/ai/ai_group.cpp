/*
 * Masses units for an advance along a route too dangerous for one. choose_move has form_group pick
 * the members and a gathering hex, weighs them against the enemies from collect_threats_near_path,
 * and calls move_group only when the ratio exceeds the side's caution plus 0.5. Members are passed
 * as hexes, so an entry goes stale once its unit moves.
 */
#include "ai/ai.hpp"

#include "base/log.hpp"
#include "map/map.hpp"
#include "units/unit.hpp"

#include <algorithm>
#include <cstdint>
#include <deque>

#define LOG_AI INF_LOG(lg::log_domain_ai)

// Walks the route, adding units to res, until a step that some earlier member cannot reach.
// Occupied steps are skipped, and while res is empty a step nobody reaches does not end the walk.
ai::location ai::form_group(const std::vector<location>& route, const move_map& dstsrc, std::set<location>& res)
{
	if(route.empty()) {
		return location();
	}
	for(std::size_t i = 0; i != route.size(); ++i) {
		const location& step = route[i];
		if(units_.count(step) != 0) {
			continue;
		}
		// Taken before this step adds anyone, so only earlier members must reach it: if 2 of 3 do,
		// 2 < 3 ends the walk.
		const std::size_t before = res.size();
		std::size_t counted = 0;
		const auto range = dstsrc.equal_range(step);
		for(auto d = range.first; d != range.second; ++d) {
			if(res.count(d->second) != 0) {
				++counted;
				continue;
			}
			const auto u = units_.find(d->second);
			if(u != units_.end() && !u->second.can_recruit()
				&& u->second.movement_left() >= u->second.total_movement()) {
				res.insert(d->second);
			}
		}
		// Some of the group cannot follow this far: they gather on the step before.
		if(counted < before) {
			return i == 0 ? route.front() : route[i - 1];
		}
	}
	return route.back();
}

// Adds to res without clearing it; the set holds a unit's hex once, however many steps it
// threatens.
void ai::collect_threats_near_path(const std::vector<location>& route, const move_map& moves, std::set<location>& res)
{
	for(const location& step : route) {
		location adj[6];
		hex_neighbours(step, adj);
		for(const location& a : adj) {
			const auto range = moves.equal_range(a);
			for(auto i = range.first; i != range.second; ++i) {
				res.insert(i->second);
			}
		}
	}
}

double ai::group_strength(const std::set<location>& group, const std::set<location>& battlefield)
{
	double sum = 0.0;
	if(battlefield.empty()) {
		return sum;
	}
	for(const location& member : group) {
		const auto u = units_.find(member);
		if(u == units_.end()) {
			continue;
		}
		const unit& un = u->second;
		// A unit without hit points in its data adds nothing; 64 bits keep big
		// numbers from wrapping.
		if(un.max_hitpoints() <= 0) {
			continue;
		}
		std::int64_t defense = 0;
		for(const location& hex : battlefield) {
			defense += un.defense_modifier(map_.get_terrain(hex));
		}
		// Both divisions drop fractions: modifiers 60 and 45 average 52, and 30 of 40 hit points
		// with a best attack of 7 x 3 add 30 * 21 * 52 / 4000 = 8.
		const std::int64_t average = defense / static_cast<std::int64_t>(battlefield.size());
		std::int64_t best = 0;
		for(const attack_type& a : un.attacks()) {
			best = std::max(best, static_cast<std::int64_t>(a.damage()) * a.num_attacks());
		}
		sum += static_cast<double>((static_cast<std::int64_t>(un.hitpoints()) * best * average)
								   / (static_cast<std::int64_t>(un.max_hitpoints()) * 100));
	}
	return sum;
}

double ai::group_strength_ratio(const std::set<location>& group, const std::set<location>& other,
	const std::set<location>& battlefield)
{
	// The floor keeps the division defined when the other side has no strength: 8 against 0 gives
	// 800.
	return group_strength(group, battlefield) / std::max(group_strength(other, battlefield), 0.01);
}

bool ai::move_group(const location& dst, const std::vector<location>& route, const std::set<location>& group)
{
	const auto at = std::find(route.begin(), route.end(), dst);
	if(at == route.end()) {
		return false;
	}
	LOG_AI << "group has " << group.size() << " members\n";

	// At the route's end the step before serves as well, because the spreading below leaves out
	// both the direction and its opposite: 1 rules out 1 and 4.
	location next;
	if(at + 1 != route.end()) {
		next = *(at + 1);
	} else if(at != route.begin()) {
		next = *(at - 1);
	}
	int direction = 0;
	if(next.x >= 0 && next.y >= 0) {
		location adj[6];
		hex_neighbours(dst, adj);
		direction = static_cast<int>(std::find(adj, adj + 6, next) - adj);
	}

	std::deque<location> preferred(1, dst);
	possible_move_map moves;
	move_map srcdst, dstsrc;
	calculate_possible_moves(moves, srcdst, dstsrc, false);

	bool moved = false;
	for(const location& member : group) {
		const auto u = units_.find(member);
		if(u == units_.end()) {
			continue;
		}
		auto best = preferred.end();
		int best_defense = 0;
		for(auto p = preferred.begin(); p != preferred.end(); ++p) {
			// The move maps are computed once for the whole group, so hexes taken since then are
			// caught here.
			if(units_.count(*p) != 0) {
				continue;
			}
			bool reachable = false;
			const auto range = dstsrc.equal_range(*p);
			for(auto i = range.first; i != range.second && !reachable; ++i) {
				reachable = i->second == member;
			}
			if(!reachable) {
				continue;
			}
			const int defense = u->second.defense_modifier(map_.get_terrain(*p));
			// The lower modifier wins; on a tie the entry nearer the front stays, which is the one
			// added later.
			if(best == preferred.end() || defense < best_defense) {
				best = p;
				best_defense = defense;
			}
		}
		if(best == preferred.end()) {
			LOG_AI << "Could not move group member to any of " << preferred.size() << " locations\n";
			continue;
		}

		const location hex = *best;
		// A member that ends elsewhere stops the whole group's move; those after it stay where
		// they are.
		if(execute_move(member, hex, moves) != hex) {
			return true;
		}
		preferred.erase(best);
		// The line spreads across the route, never along it.
		location adj[6];
		hex_neighbours(hex, adj);
		for(int i = 0; i != 6; ++i) {
			if(i == direction || (i + 3) % 6 == direction) {
				continue;
			}
			const location& n = adj[i];
			if(!map_.on_board(n) || units_.count(n) != 0
				|| std::find(preferred.begin(), preferred.end(), n) != preferred.end()) {
				continue;
			}
			LOG_AI << "added moves: " << n << "\n";
			preferred.push_front(n);
		}
		moved = true;
	}
	return moved;
}
