// The checked actions of the computer players and their move maps: every
// change an AI makes to the game goes through here, is recorded in the
// command stream exactly as the replay plays it back, and is announced
// through the AI's events.

#include "ai/ai_interface.hpp"

#include "base/log.hpp"
#include "map/map.hpp"
#include "preferences/general.hpp"
#include "replay/replay.hpp"
#include "rules/actions.hpp"
#include "rules/advancement.hpp"
#include "rules/command_disabler.hpp"
#include "rules/commands.hpp"
#include "rules/display_interface.hpp"
#include "rules/end_level_exception.hpp"
#include "rules/unit_display_hooks.hpp"
#include "rules/victory.hpp"
#include "scenario/game_events.hpp"
#include "sides/statistics.hpp"
#include "sides/team.hpp"
#include "units/game_data.hpp"
#include "units/unit.hpp"
#include "units/unit_map.hpp"
#include "units/unit_queries.hpp"
#include "units/unit_type.hpp"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

namespace {

const lg::log_domain& log_ai = lg::log_domain_ai;

/**
 * Walks @a to back along @a steps while another unit stands on it, so that
 * the move never ends on an occupied hex; at worst it ends on @a from.
 */
void walk_back(const unit_map& units, const map_location& from, map_location& to, std::vector<map_location>& steps)
{
	while(!steps.empty() && units.count(to) != 0 && to != from) {
		to = steps.back();
		steps.pop_back();
		INF_LOG(log_ai) << "\tresetting to " << from << " -> " << to << "\n";
	}
}

} // namespace

map_location ai_interface::move_unit(map_location from, map_location to, possible_moves& moves)
{
	pass_paths_ = nullptr;
	INF_LOG(log_ai) << "ai_interface::move_unit " << from << " -> " << to << "\n";
	const command_disabler disable_commands;
	display_interface* const disp = info_.disp;
	if(disp != nullptr) {
		disp->display_unit_hex(from);
		disp->update_display();
	}
	LOG_SCOPE(log_ai, "move_unit");

	unit_map& units = info_.units;
	unit_map::iterator u = units.find(from);
	if(u == units.end()) {
		ERR_LOG(log_ai) << "Could not find unit at " << from << "\n";
		return from;
	}
	if(from == to) {
		INF_LOG(log_ai) << "moving unit at " << from << " on spot. resetting moves\n";
		return to;
	}
	const bool show = disp != nullptr && preferences::show_ai_moves();
	team& side = current_team();

	// What the unit really reaches: the replay accepts nothing else, so the
	// move maps the AI planned with (perhaps over units it only remembers)
	// are checked against it.
	const bool teleport = u->second.has_active_ability("teleport", from);
	const paths reach(info_.map, units, from, info_.teams, false, teleport, side, 0, false, false);

	const paths* planned_on = &reach;
	const auto planned = moves.find(from);
	if(planned != moves.end() && planned->second.routes.count(to) != 0) {
		planned_on = &planned->second;
	} else if(reach.routes.count(to) == 0) {
		ERR_LOG(log_ai) << "AI tried to move the unit at " << from << " to " << to
						<< ", which it cannot reach; not moved\n";
		return from;
	}

	std::vector<map_location> steps = planned_on->steps_to(to);
	steps.push_back(to);

	// The unit goes along the planned route as far as it really reaches: up
	// to a hex it cannot reach, or one that ends its moves (a zone of control
	// it did not plan for), and never onto a hex that another unit holds.
	// The walk itself stops it at ambushes and sightings.
	for(std::size_t i = 1; i < steps.size(); ++i) {
		const auto real = reach.routes.find(steps[i]);
		if(real == reach.routes.end()) {
			ERR_LOG(log_ai) << "AI planned a route from " << from << " to " << to << " beyond its reach at " << steps[i]
							<< "\n";
			steps.resize(i);
			break;
		}
		if(real->second.move_left == 0) {
			steps.resize(i + 1);
			break;
		}
	}
	to = steps.back();
	steps.pop_back();
	walk_back(units, from, to, steps);

	if(to == from) {
		INF_LOG(log_ai) << "the unit at " << from << " cannot leave its hex; not moved\n";
		return from;
	}
	steps = reach.steps_to(to);
	steps.push_back(to);
	const bool animate = show && unit_display::unit_visible_on_path(*disp, steps, u->second, units, info_.teams);
	map_location reached = from;
	const std::string refused =
		move_command(disp, board(), info_.team_num, from, to, &recorder, animate, nullptr, &reached);
	if(!refused.empty()) {
		ERR_LOG(log_ai) << "AI move refused: " << refused;
		return from;
	}
	to = reached;
	unit_moved_.notify_observers();
	return to;
}

map_location ai_interface::move_unit_and_stop(const map_location& from, const map_location& to, possible_moves& moves)
{
	const map_location end = move_unit(from, to, moves);
	const unit_map::iterator u = info_.units.find(end);
	if(u != info_.units.end()) {
		if(u->second.movement_left() == u->second.total_movement()) {
			u->second.set_movement(0);
			u->second.set_state("not_moved", "yes");
		} else {
			u->second.set_movement(0);
		}
	}
	return end;
}

void ai_interface::attack_enemy(const map_location& u_at, const map_location& target_at, int weapon, int def_weapon)
{
	pass_paths_ = nullptr;
	// Copies: the callers' hexes may be the keys of the fighting units, gone with them.
	const map_location u = u_at;
	const map_location target = target_at;
	const command_disabler disable_commands;
	unit_map& units = info_.units;
	const unit_map::iterator attacker = units.find(u);
	const unit_map::iterator defender = units.find(target);
	if(attacker == units.end() || defender == units.end()) {
		return;
	}
	// An end of the scenario raised during the fight waits until the
	// advancements are recorded: the replay expects them after the attack.
	attack_outcome fought =
		attack_command(info_.disp, board(), info_.team_num, u, target, weapon, def_weapon, &recorder, true);
	if(!fought.refused.empty()) {
		ERR_LOG(log_ai) << "AI attack refused: " << fought.refused;
		return;
	}
	std::unique_ptr<end_level_exception> ended = std::move(fought.ended);
	if(units.count(u) != 0) {
		dialogs::advance_unit(info_.gameinfo, info_.map, units, u, info_.disp, true, false);
	}
	const unit_map::const_iterator defended = units.find(target);
	if(defended != units.end()) {
		const std::size_t side = static_cast<std::size_t>(static_cast<unsigned>(defended->second.side())) - 1;
		if(side < info_.teams.size()) {
			dialogs::advance_unit(info_.gameinfo, info_.map, units, target, info_.disp, !info_.teams[side].is_human(),
				false);
		}
	}
	if(ended) {
		throw *ended;
	}
	check_victory(units, info_.teams, info_.disp);
	enemy_attacked_.notify_observers();
}

bool ai_interface::recruit(const std::string& unit_type_id, map_location loc)
{
	pass_paths_ = nullptr;
	team& side = current_team();
	const std::set<std::string>& recruits = side.recruits();
	const auto chosen = recruits.find(unit_type_id);
	if(chosen == recruits.end()) {
		return false;
	}
	INF_LOG(log_ai) << "trying recruit: team=" << info_.team_num << " type=" << unit_type_id << " loc=(" << loc
					<< ") gold=" << side.gold() << "\n";
	const bool show = info_.disp != nullptr && preferences::show_ai_moves();
	const std::string refused = recruit_command(info_.disp, board(), info_.team_num,
		static_cast<int>(std::distance(recruits.begin(), chosen)), loc, &recorder, show);

	const team_data data = calculate_team_data(side, info_.team_num, info_.units);
	INF_LOG(log_ai) << (refused.empty() ? "recruit confirmed: " : "recruit UNconfirmed: ") << refused
					<< "team=" << info_.team_num << " units=" << data.units << " gold=" << data.gold
					<< (data.net_income < 0 ? "" : "+") << data.net_income << "\n";
	if(!refused.empty()) {
		return false;
	}
	unit_recruited_.notify_observers();
	return true;
}

void ai_interface::calculate_moves(unit_map& units, possible_moves& moves, move_map& destinations_by_unit,
	move_map& units_by_destination, bool enemy, bool assume_full_movement,
	const std::set<map_location>* remove_destinations, bool see_all)
{
	fill_move_maps(units, moves, destinations_by_unit, units_by_destination, enemy, assume_full_movement,
		remove_destinations, see_all, nullptr);
}

void ai_interface::calculate_full_moves(possible_moves& moves, move_map& destinations_by_unit,
	move_map& units_by_destination)
{
	fill_move_maps(info_.units, moves, destinations_by_unit, units_by_destination, false, true, nullptr, false,
		pass_paths_);
}

void ai_interface::fill_move_maps(unit_map& units, possible_moves& moves, move_map& destinations_by_unit,
	move_map& units_by_destination, bool enemy, bool assume_full_movement,
	const std::set<map_location>* remove_destinations, bool see_all, const possible_moves* known)
{
	const team& side = current_team();
	// Paths taken from @a known: a unit with all its moves searched the same
	// game with the same movement there.
	std::vector<std::pair<map_location, const paths*>> borrowed;
	// The units with all their moves, who may stay where they are: in map order.
	std::vector<map_location> staying;
	for(unit_map::iterator it = units.begin(); it != units.end(); ++it) {
		unit& u = it->second;
		const bool hostile = side.is_enemy(u.side());
		if(enemy ? !hostile : (assume_full_movement ? hostile : u.side() != info_.team_num)) {
			continue;
		}
		if(u.is_stoned()) {
			continue;
		}
		if(enemy && !see_all && u.invisible_at(it->first, units, info_.teams)) {
			continue;
		}

		if(known != nullptr && u.movement_left() == u.total_movement() && moves.count(it->first) == 0) {
			const auto k = known->find(it->first);
			if(k != known->end()) {
				staying.push_back(it->first);
				borrowed.emplace_back(it->first, &k->second);
				continue;
			}
		}

		const int moves_before = u.movement_left();
		const bool hold = u.hold_position();
		const bool ended = u.user_end_turn();
		const bool full = enemy || assume_full_movement;
		if(full) {
			u.set_movement(u.total_movement());
		}
		if(u.movement_left() == u.total_movement()) {
			staying.push_back(it->first);
		}
		const bool teleport = u.has_active_ability("teleport", it->first);
		if(keeping_reaches_ && !teleport) {
			if(moves.count(it->first) == 0) {
				kept_reach& k = kept_reaches_[{it->first, u.movement_left()}];
				if(!reach_unchanged(k.record, info_.map, units, it->first, info_.teams, false, side, 0, see_all)) {
					k.reach = noted_reach(info_.map, units, it->first, info_.teams, false, side, 0, see_all, k.record);
				}
				moves.emplace(it->first, k.reach);
			}
		} else {
			moves.try_emplace(it->first, info_.map, units, it->first, info_.teams, false, teleport, side, 0, see_all,
				false);
		}
		if(full) {
			u.set_movement(moves_before);
			u.set_hold_position(hold);
			u.set_user_end_turn(ended);
		}
	}

	// The pairs come out ordered by unit, then destination (a unit's own hex
	// first): they go in at the end of the first map, and sorted by
	// destination at the end of the second.
	// Destinations on the map are sorted by counting them per hex (unless the
	// map is large beside the pairs): the units of one destination stay in map
	// order, as inserting them one by one would keep them.
	const int width = info_.map.width();
	const int height = info_.map.height();
	const auto on_grid = [width, height](
							 const map_location& l) { return l.x >= 0 && l.y >= 0 && l.x < width && l.y < height; };
	const auto hex_index = [height](const map_location& l) {
		return static_cast<std::size_t>(l.x) * static_cast<std::size_t>(height) + static_cast<std::size_t>(l.y);
	};
	const std::size_t hexes =
		static_cast<std::size_t>(std::max(width, 0)) * static_cast<std::size_t>(std::max(height, 0));
	// Per hex of the map: 1 where a unit stands, 2 where a unit does not and the
	// hex was judged a destination, 3 where it was judged none; 0 not yet asked,
	// 4 a village not yet asked (the map's list of villages tells them apart
	// more cheaply than each hex's terrain).
	std::vector<unsigned char> verdict(hexes, 0);
	const unsigned char unjudged_village = enemy ? 0 : 4;
	for(const map_location& v : info_.map.villages()) {
		if(on_grid(v)) {
			verdict[hex_index(v)] = unjudged_village;
		}
	}
	for(auto it = units.begin(); it != units.end(); ++it) {
		if(on_grid(it->first)) {
			verdict[hex_index(it->first)] = 1;
		}
	}
	const auto kept = [&](const map_location& dst) {
		return remove_destinations == nullptr || remove_destinations->count(dst) == 0;
	};
	// Not a village of an ally.
	const auto village_open = [&](const map_location& dst) {
		const int owner = village_owner(dst, info_.teams);
		return owner == -1 || owner + 1 == info_.team_num || side.is_enemy(owner + 1);
	};
	const auto allowed = [&](const map_location& dst) {
		return kept(dst) && (enemy || !info_.map.is_village(dst) || village_open(dst));
	};

	// Every unit's paths in location order, whether made here or borrowed.
	std::vector<std::pair<map_location, const paths*>> sources;
	sources.reserve(moves.size() + borrowed.size());
	for(const auto& entry : moves) {
		sources.emplace_back(entry.first, &entry.second);
	}
	if(!borrowed.empty()) {
		sources.insert(sources.end(), borrowed.begin(), borrowed.end());
		std::sort(sources.begin(), sources.end(),
			[](const std::pair<map_location, const paths*>& a, const std::pair<map_location, const paths*>& b) {
				return a.first < b.first;
			});
	}
	std::size_t total = 0;
	for(const auto& entry : sources) {
		total += entry.second->routes.size();
	}
	std::vector<std::pair<map_location, map_location>> reversed;
	bool all_on_grid = true;
	reversed.reserve(total + staying.size());
	destinations_by_unit.reserve(destinations_by_unit.size() + total + staying.size());
	for(const auto& entry : sources) {
		const map_location& src = entry.first;
		if(std::binary_search(staying.begin(), staying.end(), src)) {
			destinations_by_unit.emplace_hint(destinations_by_unit.end(), src, src);
			reversed.emplace_back(src, src);
		}
		for(const auto& route : entry.second->routes) {
			const map_location& dst = route.first;
			if(dst == src) {
				continue;
			}
			if(on_grid(dst)) {
				unsigned char& v = verdict[hex_index(dst)];
				if(v == 0) {
					v = kept(dst) ? 2 : 3;
				} else if(v == 4) {
					v = kept(dst) && village_open(dst) ? 2 : 3;
				}
				if(v != 2) {
					continue;
				}
			} else {
				if(units.count(dst) != 0 || !allowed(dst)) {
					continue;
				}
				all_on_grid = false;
			}
			destinations_by_unit.emplace_hint(destinations_by_unit.end(), src, dst);
			reversed.emplace_back(dst, src);
		}
	}
	if(all_on_grid && hexes <= 16 * reversed.size()) {
		// Hex indices run in location order (x, then y).
		std::vector<unsigned> starts(hexes + 1, 0);
		for(const auto& pair : reversed) {
			++starts[hex_index(pair.first) + 1];
		}
		for(std::size_t i = 1; i <= hexes; ++i) {
			starts[i] += starts[i - 1];
		}
		std::vector<std::pair<map_location, map_location>> sorted(reversed.size());
		for(const auto& pair : reversed) {
			sorted[starts[hex_index(pair.first)]++] = pair;
		}
		reversed.swap(sorted);
	} else {
		std::stable_sort(reversed.begin(), reversed.end(),
			[](const std::pair<map_location, map_location>& a, const std::pair<map_location, map_location>& b) {
				return a.first < b.first;
			});
	}
	units_by_destination.reserve(units_by_destination.size() + reversed.size());
	for(const auto& pair : reversed) {
		units_by_destination.emplace_hint(units_by_destination.end(), pair.first, pair.second);
	}
}

void ai_interface::calculate_possible_moves(possible_moves& moves, move_map& destinations_by_unit,
	move_map& units_by_destination, bool enemy, bool assume_full_movement,
	const std::set<map_location>* remove_destinations)
{
	calculate_moves(info_.units, moves, destinations_by_unit, units_by_destination, enemy, assume_full_movement,
		remove_destinations, false);
}
