/*
 * Holds two passes over the side's units: healing_phase sends a hurt unit to healing terrain, and
 * retreat_phase pulls back a unit that should_retreat picks out, or lets it make a desperate
 * attack when no other hex is better. Each returns right after its first move, because a move
 * changes the unit map and outdates the reach tables passed in. Both judge the danger of a hex by
 * power_projection over enemy_dstsrc.
 */
#include "ai/ai.hpp"

#include "base/game_config.hpp"
#include "base/log.hpp"
#include "map/map.hpp"
#include "sides/team.hpp"
#include "units/unit.hpp"

#include <algorithm>

#define LOG_AI INF_LOG(lg::log_domain_ai)

bool ai::healing_phase(possible_move_map& moves, const move_map& srcdst, const move_map& enemy_dstsrc)
{
	for(auto u = units_.begin(); u != units_.end(); ++u) {
		const unit& un = u->second;
		if(un.side() != team_num_ || un.max_hitpoints() - un.hitpoints() < game_config::poison_amount / 2
			|| un.has_active_ability("regenerate", u->first)) {
			continue;
		}
		location chosen;
		double best_vulnerability = 100000.0;
		const auto range = srcdst.equal_range(u->first);
		for(auto i = range.first; i != range.second; ++i) {
			const location& d = i->second;
			if(!map_.on_board(d) || map_.get_terrain_info(map_.get_terrain(d)).heals() == 0
				|| (d != u->first && units_.count(d) != 0)) {
				continue;
			}
			const double vulnerability = power_projection(d, enemy_dstsrc);
			LOG_AI << "found village with vulnerability: " << vulnerability << "\n";
			// The valid() test accepts the first usable hex however exposed it is; a later one
			// must be strictly less exposed, so the earlier hex wins a tie.
			if(!chosen.valid() || vulnerability < best_vulnerability) {
				chosen = d;
				best_vulnerability = vulnerability;
				LOG_AI << "chose village " << d << "\n";
			}
		}
		if(chosen.valid()) {
			LOG_AI << "moving unit to village for healing...\n";
			execute_move(u->first, chosen, moves);
			return true;
		}
	}
	return false;
}

bool ai::retreat_phase(possible_move_map& moves, const move_map& srcdst, const move_map& dstsrc,
	const move_map& enemy_dstsrc, unit_map::const_iterator leader)
{
	possible_move_map full_moves;
	move_map full_srcdst, full_dstsrc;
	// These tables feed only should_retreat; the destination itself is picked from the srcdst
	// passed in.
	calculate_moves(units_, full_moves, full_srcdst, full_dstsrc, false, true, &avoided_locations());

	location leader_adj[6];
	const bool has_leader = leader != units_.end();
	if(has_leader) {
		hex_neighbours(leader->first, leader_adj);
	}
	const double caution = current_team().caution();

	for(auto u = units_.begin(); u != units_.end(); ++u) {
		const unit& un = u->second;
		if(un.side() != team_num_ || (has_leader && u->first == leader->first)
			|| un.movement_left() != un.total_movement() || un.is_stoned()
			|| !should_retreat(u->first, u, full_srcdst, full_dstsrc, enemy_dstsrc, caution)) {
			continue;
		}

		location fallback = u->first;
		int fallback_value = un.defense_modifier(map_.get_terrain(u->first));
		location retreat;
		bool beside_leader = false;
		const auto range = srcdst.equal_range(u->first);
		if(range.first != range.second) {
			if(map_.is_village(u->first)) {
				fallback_value -= 10;
			}
			double best_rating = 0.0;
			for(auto i = range.first; i != range.second; ++i) {
				const location& d = i->second;
				// One reachable hex beside the leader is enough to keep the unit back, and it
				// overrides any retreat hex found earlier in the scan.
				if(has_leader && std::find(leader_adj, leader_adj + 6, d) != leader_adj + 6) {
					beside_leader = true;
					break;
				}
				const int defense = un.defense_modifier(map_.get_terrain(d));
				// A lower defense modifier is better, as it scales the enemy's power. Own power 25
				// against 50 at modifier 40 rates 25 - 20 = 5; ratings of 0 or less never qualify.
				const double rating = power_projection(d, dstsrc) - defense * power_projection(d, enemy_dstsrc) / 100.0;
				if(rating > best_rating) {
					best_rating = rating;
					retreat = d;
				}
				// A village counts ten points better, so one at 50 beats plain terrain at 45.
				const int value = defense - (map_.is_village(d) ? 10 : 0);
				if(value < fallback_value) {
					fallback_value = value;
					fallback = d;
				}
			}
		}
		if(beside_leader) {
			// Next to its leader it stays to defend it.
			continue;
		}

		const location goal = retreat.valid() ? retreat : fallback;
		if(goal == u->first) {
			if(un.attacks_left() > 0 && !un.is_stoned()) {
				return desperate_attack(u->first);
			}
			return false;
		}
		LOG_AI << "retreating '" << un.type_id() << "' " << u->first << " -> " << goal << "\n";
		execute_move(u->first, goal, moves);
		return true;
	}
	return false;
}
