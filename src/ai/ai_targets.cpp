/*
 * Builds the list of hexes worth advancing on and sends units toward them until no move is left.
 * find_targets rates threats to the leader, villages, enemy leaders and the side's explicit
 * targets, while add_protection_targets puts enemies near protected places into the shared
 * additional_targets. move_to_targets joins both lists, then alternates choose_move and
 * execute_move on them. Reach tables go stale as units move, so it returns early when a move does
 * not end as planned.
 */
#include "ai/ai.hpp"

#include "base/config.hpp"
#include "base/lexical_cast.hpp"
#include "base/log.hpp"
#include "map/map.hpp"
#include "rules/actions.hpp"
#include "rules/battle_context.hpp"
#include "scenario/game_events.hpp"
#include "scenario/variable.hpp"
#include "sides/game_state.hpp"
#include "sides/team.hpp"
#include "units/unit.hpp"
#include "units/unit_queries.hpp"

#include <cstdlib>
#include <tuple>

#define LOG_AI INF_LOG(lg::log_domain_ai)
#define WRN_AI WRN_LOG(lg::log_domain_ai)

namespace {

double double_attribute(const config& cfg, const std::string& key, double def)
{
	// A missing or unparsable attribute gives the default instead of an error.
	return lexical_cast_default<double>(cfg[key].str(), def);
}

int int_attribute(const config& cfg, const std::string& key, int def)
{
	return lexical_cast_default<int>(cfg[key].str(), def);
}

} // namespace

void ai::add_protection_targets()
{
	// additional_targets outlives this call, so without the flag a second call would append every
	// protection target again.
	if(protection_targets_added) {
		return;
	}
	protection_targets_added = true;

	const config& params = current_parameters();
	// (value, radius, place)
	std::vector<std::tuple<double, int, location>> places;
	const unit_map::const_iterator leader = find_side_leader();
	if(leader != units_.end()) {
		// The leader is protected even when nothing is configured, with value 1 and radius 20.
		places.emplace_back(double_attribute(params, "protect_leader", 1.0),
			int_attribute(params, "protect_leader_radius", 20), leader->first);
	}
	for(const config* loc : params.get_children("protect_location")) {
		places.emplace_back(double_attribute(*loc, "value", 1.0), int_attribute(*loc, "radius", 20),
			location::from_config(*loc, &info_.game_state));
	}
	for(const config* filter : params.get_children("protect_unit")) {
		const variable_config vfilter(filter);
		const double value = double_attribute(*filter, "value", 1.0);
		const int radius = int_attribute(*filter, "radius", 20);
		for(auto u = units_.begin(); u != units_.end(); ++u) {
			if(game_events::unit_matches_filter(*u, vfilter)) {
				places.emplace_back(value, radius, u->first);
			}
		}
	}

	const team& own = current_team();
	for(const auto& place : places) {
		const double value = std::get<0>(place);
		const int radius = std::get<1>(place);
		const location& where = std::get<2>(place);
		if(radius <= 0) {
			continue;
		}
		for(auto u = units_.begin(); u != units_.end(); ++u) {
			if(!own.is_enemy(u->second.side())) {
				continue;
			}
			const int d = static_cast<int>(hex_distance(u->first, where));
			if(d < radius) {
				// The value falls off linearly with distance: with value 1 and radius 20, an enemy
				// 5 hexes away gives 15 * 1 / 20 = 0.75. An enemy near several places is added
				// once for each of them.
				additional_targets.emplace_back(u->first, (radius - d) * value / radius, target::threat);
			}
		}
	}
}

std::vector<ai::target> ai::find_targets(unit_map::const_iterator leader, const move_map& enemy_dstsrc)
{
	LOG_SCOPE(lg::log_domain_ai, "finding targets...");
	std::vector<target> targets;
	const team& own = current_team();

	if(leader != units_.end()) {
		const double p = power_projection(leader->first, enemy_dstsrc);
		if(p > 0.0) {
			location adj[6];
			hex_neighbours(leader->first, adj);
			// A set, because one enemy often reaches several of the six hexes and must count once
			// when the power is shared out.
			std::set<location> threats;
			for(const location& a : adj) {
				const auto range = enemy_dstsrc.equal_range(a);
				for(auto i = range.first; i != range.second; ++i) {
					if(units_.count(i->second) != 0) {
						threats.insert(i->second);
					}
				}
			}
			for(const location& t : threats) {
				// The enemy's whole power at the leader's hex is split evenly: 30 over three
				// threats gives 10 each. With no threats the loop body, and so the division, never
				// runs.
				targets.emplace_back(t, p / static_cast<double>(threats.size()), target::threat);
			}
		}
	}

	if(own.village_value() > 0.0) {
		for(const location& v : map_.villages()) {
			const int owner = village_owner(v, teams_);
			// village_owner gives a zero-based team index, negative for an unowned village, while
			// is_enemy takes a side number starting at 1.
			if(owner >= 0 && !own.is_enemy(owner + 1)) {
				continue;
			}
			targets.emplace_back(v, own.village_value(), target::village);
		}
	}

	const std::vector<team::target>& side_targets = own.targets();
	for(auto u = units_.begin(); u != units_.end(); ++u) {
		if(u->second.can_recruit() && own.is_enemy(u->second.side())) {
			targets.emplace_back(u->first, own.leader_value(), target::enemy_leader);
		}
		for(const team::target& t : side_targets) {
			// The filter runs on units of every side, and a unit that matches several targets is
			// added once for each.
			if(u->second.matches_filter(variable_config(&t.criteria), u->first)) {
				LOG_AI << "found explicit target..." << t.value << "\n";
				targets.emplace_back(u->first, t.value, target::explicit_target);
			}
		}
	}

	// Each target gains from its neighbours, by the square of their (Manhattan) distance.
	std::vector<double> spread;
	spread.reserve(targets.size());
	for(const target& t : targets) {
		double value = t.value;
		for(const target& other : targets) {
			// Targets on the same hex are skipped, since their distance of 0 would be a divisor.
			if(other.loc == t.loc) {
				continue;
			}
			const double d = std::abs(other.loc.x - t.loc.x) + std::abs(other.loc.y - t.loc.y);
			// With values 1 and 3 at distance 2, the first becomes 1 + 3/4 = 1.75 and the second 3
			// + 1/4 = 3.25. The sums go to a separate list so that each one uses the unchanged
			// values, whatever the order.
			value += other.value / (d * d);
		}
		spread.push_back(value);
	}
	for(std::size_t i = 0; i != targets.size(); ++i) {
		LOG_AI << "target value: " << targets[i].value << " -> " << spread[i] << "\n";
		targets[i].value = spread[i];
	}
	return targets;
}

bool ai::move_to_targets(possible_move_map& moves, move_map& srcdst, move_map& dstsrc, const move_map& enemy_dstsrc,
	unit_map::const_iterator leader)
{
	LOG_AI << "finding targets...\n";
	std::vector<target> targets;
	for(;;) {
		// The list is kept from one round to the next and built anew only once it is empty.
		// Additional targets join after the neighbour bonus, so they neither give nor receive it.
		if(targets.empty()) {
			targets = find_targets(leader, enemy_dstsrc);
			targets.insert(targets.end(), additional_targets.begin(), additional_targets.end());
			if(targets.empty()) {
				return false;
			}
		}

		LOG_AI << "choosing move...\n";
		const std::pair<location, location> move = choose_move(targets, srcdst, dstsrc, enemy_dstsrc);
		if(move.first.x < 0 || move.first.y < 0) {
			return false;
		}
		// A source without a destination ends the pass with true although nothing was moved here.
		if(move.second.x < 0 || move.second.y < 0) {
			return true;
		}

		LOG_AI << "move: " << move.first << " -> " << move.second << "\n";
		const location arrived = execute_move(move.first, move.second, moves);
		if(arrived != move.second) {
			WRN_AI << "didn't arrive at destination\n";
			return true;
		}

		// The unit is looked up again by hex, as the move may have changed the map or the unit on
		// arrival.
		const unit_map::const_iterator u = units_.find(move.second);
		if(u == units_.end() || u->second.is_stoned()) {
			WRN_AI << "stolen or incapacitated\n";
		} else {
			// An enemy beside us that cannot strike back is a free attack.
			location adj[6];
			hex_neighbours(move.second, adj);
			for(const location& a : adj) {
				const unit_map::const_iterator e = find_visible_unit(units_, a, map_, teams_, current_team());
				if(e == units_.end() || !current_team().is_enemy(e->second.side()) || e->second.is_stoned()) {
					continue;
				}
				battle_context bc(map_, teams_, units_, state_, gameinfo_, move.second, a, -1, -1, 1.0 - 100.0);
				// A negative attack_num means that no weapon was chosen, so there is nothing to
				// attack with.
				if(bc.get_attacker_stats().attack_num >= 0 && bc.get_defender_stats().damage == 0) {
					attack_enemy(move.second, a, bc.get_attacker_stats().attack_num,
						bc.get_defender_stats().attack_num);
					// One attack is enough, and the fight may have changed the units around.
					break;
				}
			}
		}

		// Nobody else is sent to the hex just taken.
		dstsrc.erase(move.second);
	}
}
