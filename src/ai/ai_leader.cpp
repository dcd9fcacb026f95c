#include "ai/ai.hpp"

#include "base/config.hpp"
#include "base/log.hpp"
#include "map/astar.hpp"
#include "map/map.hpp"
#include "rules/actions.hpp"
#include "rules/battle_context.hpp"
#include "rules/pathfind.hpp"
#include "sides/game_state.hpp"
#include "sides/team.hpp"
#include "units/unit.hpp"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#define LOG_AI INF_LOG(lg::log_domain_ai)
#define WRN_AI WRN_LOG(lg::log_domain_ai)
#define ERR_AI ERR_LOG(lg::log_domain_ai)

namespace {

/** Gold below this lets the leader walk out to defend its villages. */
const int village_defence_gold = 20;
/** The safety the leader weighs before a desperate attack. */
const double leader_caution = 0.5;
/** The A* limit of the walk toward the leader's goal. */
const double goal_search_limit = 1000.0;

} // namespace

paths ai::leader_paths(const location& loc)
{
	return paths(map_, units_, loc, teams_, false, false, teams_[static_cast<std::size_t>(team_num_ - 1)], 0, false,
		false);
}

ai::location ai::execute_move(const location& from_hex, const location& to, possible_move_map& planned)
{
	possible_move_map* moves = &planned;
	possible_move_map fresh_moves;
	location from = from_hex;

	const auto u = units_.find(from);
	if(u != units_.end() && u->second.can_recruit()) {
		const location keep = nearest_keep(from);
		if(leader_can_detour_to_keep(from, to, keep, *moves)) {
			// Not stopped on its keep: the leader recruits, then goes on with what
			// the route there left it. Only that is in the recorded stream, so
			// more movement given here would be a walk no replay could follow.
			const location at = move_unit(from, keep, *moves);
			if(at != keep) {
				return move_unit_and_stop(at, at, *moves);
			}
			move_map srcdst, dstsrc;
			calculate_possible_moves(fresh_moves, srcdst, dstsrc, false);
			moves = &fresh_moves;
			from = keep;
		}
		do_recruitment();
	}

	if(units_.count(to) != 0 && from != to) {
		return from;
	}

	const location res = move_unit_and_stop(from, to, *moves);
	if(res == to || units_.count(res) == 0) {
		return res;
	}

	// Cut short by an ambush or a newly seen enemy: fight the first one beside us.
	const team& own = teams_[static_cast<std::size_t>(team_num_ - 1)];
	location adj[6];
	hex_neighbours(res, adj);
	for(const location& a : adj) {
		const auto enemy = units_.find(a);
		if(enemy == units_.end() || !own.is_enemy(enemy->second.side()) || enemy->second.is_stoned()) {
			continue;
		}
		battle_context bc(map_, teams_, units_, state_, gameinfo_, res, a, -1, -1, own.aggression());
		attack_enemy(res, a, bc.get_attacker_stats().attack_num, bc.get_defender_stats().attack_num);
		break;
	}
	return res;
}

bool ai::leader_can_detour_to_keep(const location& from, const location& to, const location& keep,
	const possible_move_map& planned)
{
	const auto leader = units_.find(from);
	if(leader == units_.end() || from == keep || to == keep || units_.count(keep) != 0) {
		return false;
	}
	LOG_AI << "when seeing if leader can move from " << from << " -> " << to << " seeing if can detour to keep at "
		   << keep << "\n";
	const auto moves = planned.find(from);
	if(moves == planned.end()) {
		return false;
	}
	LOG_AI << "found leader moves..\n";
	const auto route = moves->second.routes.find(keep);
	if(route == moves->second.routes.end()) {
		return false;
	}
	const int left = route->second.move_left;
	LOG_AI << "can make it to keep with " << left << " movement left\n";

	unit copy = leader->second;
	copy.set_movement(left);
	const temp_unit_placement placed(units_, keep, copy);
	const paths from_keep = leader_paths(keep);
	LOG_AI << "found " << from_keep.routes.size() << " moves for temp leader\n";
	if(from_keep.routes.count(to) != 0) {
		LOG_AI << "can make it back to the keep\n";
		return true;
	}
	return false;
}

bool ai::leader_can_reach_keep()
{
	const auto leader = find_side_leader();
	if(leader == units_.end() || leader->second.is_stoned()) {
		return false;
	}
	const location keep = nearest_keep(leader->first);
	if(keep.x < 0 || keep.y < 0) {
		return false;
	}
	if(leader->first == keep) {
		return true;
	}
	return leader_paths(leader->first).routes.count(keep) != 0;
}

void ai::move_leader_to_keep(const move_map& enemy_dstsrc)
{
	const auto leader = find_side_leader();
	if(leader == units_.end() || leader->second.is_stoned()) {
		return;
	}
	const location start = leader->first;
	possible_move_map moves;
	const paths& reach = moves.emplace(start, leader_paths(start)).first->second;
	const location keep = nearest_keep(start);
	// Without a usable keep there is nowhere to go (and the null hex is no direction).
	if(!keep.valid() || start == keep) {
		return;
	}
	if(reach.routes.count(keep) != 0 && units_.count(keep) == 0) {
		execute_move(start, keep, moves);
		return;
	}

	// As close as it safely gets: nearer hexes first, location order among equals.
	const unsigned present = hex_distance(start, keep);
	std::vector<std::pair<unsigned, location>> closer;
	for(const auto& r : reach.routes) {
		const unsigned d = hex_distance(r.first, keep);
		if(d < present) {
			closer.emplace_back(d, r.first);
		}
	}
	std::stable_sort(closer.begin(), closer.end(),
		[](const std::pair<unsigned, location>& a, const std::pair<unsigned, location>& b) {
			return a.first < b.first;
		});
	for(const auto& c : closer) {
		if(enemy_dstsrc.count(c.second) == 0) {
			execute_move(start, c.second, moves);
			return;
		}
	}
}

void ai::move_leader_after_recruit(const move_map& /*srcdst*/, const move_map& /*dstsrc*/, const move_map& enemy_dstsrc)
{
	LOG_AI << "moving leader after recruit...\n";
	auto leader = find_side_leader();
	if(leader == units_.end() || leader->second.is_stoned()) {
		return;
	}
	const location start = leader->first;
	possible_move_map moves;
	const paths& reach = moves.emplace(start, leader_paths(start)).first->second;
	team& own = teams_[static_cast<std::size_t>(team_num_ - 1)];

	// Village defence: a poor side sends its leader toward an owned village the
	// enemy can reach, when it can get there without standing in reach itself.
	if(own.gold() < village_defence_gold && !is_accessible(start, enemy_dstsrc)) {
		const unsigned reach_limit = 2u * static_cast<unsigned>(std::max(0, leader->second.total_movement()));
		for(const auto& e : enemy_dstsrc) {
			const location& v = e.first;
			if(!map_.on_board(v) || !map_.is_village(v) || !own.owns_village(v)
				|| hex_distance(v, start) > reach_limit) {
				continue;
			}
			location best;
			unsigned best_distance = hex_distance(start, v);
			for(const auto& r : reach.routes) {
				const unsigned d = hex_distance(r.first, v);
				if(d < best_distance && !is_accessible(r.first, enemy_dstsrc)) {
					best = r.first;
					best_distance = d;
				}
			}
			if(!best.valid()) {
				continue;
			}
			LOG_AI << "considering movement to " << best << "\n";
			// From there, would the leader reach the village? Other units neither block nor hold it back.
			const unit_map alone(best, leader->second);
			const paths onward(map_, alone, best, teams_, false, false, own, 0, false, false);
			if(onward.routes.count(v) != 0) {
				execute_move(start, best, moves);
				return;
			}
		}
	}

	// Leaving a shared keep: when another leader could reach this keep, step aside.
	const location keep = nearest_keep(start);
	if(keep.valid() && start == keep) {
		possible_move_map full_moves;
		move_map full_srcdst, full_dstsrc;
		{
			// Out of the map while the others' reach is computed, back in even when that throws.
			struct put_back
			{
				unit_map& units;
				std::unique_ptr<unit_pair> pair;
				~put_back() { units.insert(std::move(pair)); }
			} taken{units_, units_.extract(start)};
			calculate_possible_moves(full_moves, full_srcdst, full_dstsrc, false, true);
		}
		bool wanted = false;
		const auto range = full_dstsrc.equal_range(keep);
		for(auto i = range.first; i != range.second && !wanted; ++i) {
			const auto other = units_.find(i->second);
			wanted = other != units_.end() && i->second != start && other->second.can_recruit();
		}
		if(wanted) {
			location adj[6];
			hex_neighbours(keep, adj);
			for(const location& a : adj) {
				if(map_.on_board(a) && reach.routes.count(a) != 0 && !is_accessible(a, enemy_dstsrc)) {
					execute_move(start, a, moves);
					return;
				}
			}
		}
	}

	// An endangered leader that has not moved yet strikes first.
	leader = find_side_leader();
	if(leader == units_.end()) {
		return;
	}
	if(leader->second.movement_left() == leader->second.total_movement() && leader->second.attacks_left() > 0) {
		possible_move_map full_moves;
		move_map full_srcdst, full_dstsrc;
		calculate_possible_moves(full_moves, full_srcdst, full_dstsrc, false, true, &avoided_locations());
		if(should_retreat(leader->first, leader, full_srcdst, full_dstsrc, enemy_dstsrc, leader_caution)) {
			desperate_attack(leader->first);
		}
	}
}

void ai::move_leader_to_goal(const move_map& enemy_dstsrc)
{
	const config* goal = current_parameters().child("leader_goal");
	if(goal == nullptr) {
		LOG_AI << "No goal found\n";
		return;
	}
	const location dst = location::from_config(*goal, &info_.game_state);
	if(dst.x < 0 || dst.y < 0) {
		ERR_AI << "Invalid goal\n";
		return;
	}
	auto leader = find_side_leader();
	if(leader == units_.end() || leader->second.is_stoned()) {
		WRN_AI << "Leader not found\n";
		return;
	}
	LOG_AI << "Doing recruitment before goals\n";
	do_recruitment();
	leader = find_side_leader();
	if(leader == units_.end()) {
		return;
	}

	const team& own = teams_[static_cast<std::size_t>(team_num_ - 1)];
	const shortest_path_calculator calc(leader->second, own, units_, teams_, map_);
	const paths::route route = a_star_search(leader->first, dst, goal_search_limit, &calc,
		static_cast<std::size_t>(map_.width()), static_cast<std::size_t>(map_.height()));
	if(route.steps.empty()) {
		LOG_AI << "route empty";
		return;
	}

	const location start = leader->first;
	possible_move_map moves;
	const paths& reach = moves.emplace(start, leader_paths(start)).first->second;
	// The last step of the route that is reachable now and where the enemy
	// could not bring half the leader's hit points to bear.
	const int safe_limit = leader->second.hitpoints() / 2;
	location chosen;
	for(const location& step : route.steps) {
		if(reach.routes.count(step) != 0 && power_projection(step, enemy_dstsrc) < safe_limit) {
			chosen = step;
		}
	}
	if(chosen.valid()) {
		LOG_AI << "Moving leader to goal\n";
		execute_move(start, chosen, moves);
	}
}
