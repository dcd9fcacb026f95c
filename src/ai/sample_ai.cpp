/*
 * Plays the turns of two simple AIs: one only fires the "ai turn" event, the other then attacks,
 * takes villages, closes in on an enemy leader and recruits. Each movement loop moves one unit per
 * pass and calculates the possible moves anew, since the last move has made the maps stale. Each
 * keeps its own set of used hexes, so a unit picked in one phase may be picked again in the next.
 */
#include "ai/sample_ai.hpp"

#include "base/config.hpp"
#include "map/map.hpp"
#include "rules/battle_context.hpp"
#include "scenario/game_events.hpp"
#include "sides/team.hpp"
#include "units/unit.hpp"
#include "units/unit_map.hpp"

#include <cstdlib>
#include <iterator>
#include <set>

namespace {

void fire_ai_turn()
{
	const game_events::entity_location nowhere(map_location::null_location);
	game_events::fire("ai turn", nowhere, nowhere, config());
}

/** A type id of @a recruits drawn with the C library generator. */
std::string random_recruit(const std::set<std::string>& recruits)
{
	auto it = recruits.begin();
	std::advance(it, static_cast<long>(static_cast<unsigned>(std::rand()) % recruits.size()));
	return *it;
}

} // namespace

void idle_ai::play_turn()
{
	fire_ai_turn();
}

void sample_ai::play_turn()
{
	fire_ai_turn();
	do_attacks();
	get_villages();
	move_to_enemy_leader();
	const std::set<std::string>& recruits = current_team().recruits();
	if(!recruits.empty() && recruit(random_recruit(recruits))) {
		do_recruitment();
	}
}

// Each of the loops below picks a unit at most once per call: a unit that
// cannot move (movement 0) keeps its own hex in the move maps after every
// move, and would be picked again for ever.

void sample_ai::do_attacks()
{
	std::set<map_location> used;
	for(;;) {
		possible_moves moves;
		move_map srcdst, dstsrc;
		calculate_possible_moves(moves, srcdst, dstsrc, false);

		map_location attacker = map_location::null_location, from = map_location::null_location;
		map_location target = map_location::null_location;
		const team& side = current_team();
		// Settles for the first enemy that an unused unit can get next to, not the best one. Among
		// the hexes around it, the lowest defense_modifier wins, and a tie keeps the earlier find.
		for(auto e = info_.units.begin(); e != info_.units.end() && !target.valid(); ++e) {
			if(!side.is_enemy(e->second.side())) {
				continue;
			}
			int best_defense = -1;
			map_location adj[6];
			hex_neighbours(e->first, adj);
			for(const map_location& n : adj) {
				const auto range = dstsrc.equal_range(n);
				for(auto m = range.first; m != range.second; ++m) {
					if(used.count(m->second) != 0) {
						continue;
					}
					const unit_map::const_iterator u = info_.units.find(m->second);
					const int defense = u->second.defense_modifier(info_.map.get_terrain(n));
					if(best_defense == -1 || defense < best_defense) {
						best_defense = defense;
						attacker = m->second;
						from = n;
					}
				}
			}
			if(best_defense != -1) {
				target = e->first;
			}
		}
		if(!target.valid()) {
			return;
		}
		const map_location at = move_unit_and_stop(attacker, from, moves);
		// The set holds hexes, not units, so the hex where the unit stopped must go in as well, or
		// the next pass would pick it again from there.
		used.insert(attacker);
		used.insert(at);
		// The move may have ended elsewhere or the target may be gone; then there is no attack,
		// and the next pass tries another unit.
		if(at != from || info_.units.count(target) == 0) {
			continue;
		}
		battle_context bc(info_.map, info_.teams, info_.units, info_.state, info_.gameinfo, from, target, -1, -1,
			current_team().aggression());
		attack_enemy(from, target, bc.get_attacker_stats().attack_num, bc.get_defender_stats().attack_num);
	}
}

void sample_ai::get_villages()
{
	std::set<map_location> used;
	for(;;) {
		possible_moves moves;
		move_map srcdst, dstsrc;
		calculate_possible_moves(moves, srcdst, dstsrc, false);
		const team& side = current_team();
		bool moved = false;
		for(const auto& m : dstsrc) {
			// Takes the first match in map order, not the nearest village. on_board comes first,
			// so is_village is asked only about hexes on the map.
			if(used.count(m.second) != 0 || !info_.map.on_board(m.first) || !info_.map.is_village(m.first)
				|| side.owns_village(m.first)) {
				continue;
			}
			const map_location at = move_unit_and_stop(m.second, m.first, moves);
			used.insert(m.second);
			used.insert(at);
			moved = true;
			break;
		}
		if(!moved) {
			return;
		}
	}
}

void sample_ai::move_to_enemy_leader()
{
	std::set<map_location> used;
	for(;;) {
		const team& side = current_team();
		map_location leader = map_location::null_location;
		// Looked up again on every pass, as the units may have changed with the last move.
		for(auto u = info_.units.begin(); u != info_.units.end(); ++u) {
			if(u->second.can_recruit() && side.is_enemy(u->second.side())) {
				leader = u->first;
				break;
			}
		}
		if(!leader.valid()) {
			return;
		}
		possible_moves moves;
		move_map srcdst, dstsrc;
		calculate_possible_moves(moves, srcdst, dstsrc, false);
		const move_map::value_type* best = nullptr;
		for(const auto& m : dstsrc) {
			// Picks the closest pair over all unused units, so the unit that can get nearest moves
			// first. For distances 4, 2 and 2 the second entry wins.
			if(used.count(m.second) == 0
				&& (best == nullptr || hex_distance(m.first, leader) < hex_distance(best->first, leader))) {
				best = &m;
			}
		}
		if(best == nullptr) {
			return;
		}
		const map_location unit_hex = best->second;
		const map_location at = move_unit_and_stop(unit_hex, best->first, moves);
		used.insert(unit_hex);
		used.insert(at);
	}
}

void sample_ai::do_recruitment()
{
	const std::set<std::string>& recruits = current_team().recruits();
	// The first recruit call that returns false ends the loop; no other type is drawn after it.
	while(!recruits.empty() && recruit(random_recruit(recruits))) {
	}
}
