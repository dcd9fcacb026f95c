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
#include "rules/attack.hpp"
#include "rules/command_disabler.hpp"
#include "rules/display_interface.hpp"
#include "rules/end_level_exception.hpp"
#include "rules/unit_animator.hpp"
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

bool ai_interface::visible_on_path(const std::vector<map_location>& steps, const unit& u) const
{
	const std::size_t viewer = static_cast<std::size_t>(info_.disp->viewing_side());
	if(viewer >= info_.teams.size()) {
		return true;
	}
	const team& t = info_.teams[viewer];
	for(const map_location& step : steps) {
		if(!t.fogged(step) && (!t.is_enemy(u.side()) || !u.invisible_at(step, info_.units, info_.teams))) {
			return true;
		}
	}
	return false;
}

map_location ai_interface::move_unit(map_location from, map_location to, possible_moves& moves)
{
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

	int moves_after = planned_on->routes.at(to).move_left;
	std::vector<map_location> steps = planned_on->steps_to(to);

	// The destination is taken: end on the last free hex of the route before it.
	while(!steps.empty() && units.count(to) != 0 && to != from) {
		INF_LOG(log_ai) << "AI attempting illegal move. Attempting to move onto existing unit\n";
		INF_LOG(log_ai) << "\t" << units.find(to)->second.description() << " already on " << to << "\n";
		INF_LOG(log_ai) << "\tremoving " << steps.back() << "\n";
		to = steps.back();
		steps.pop_back();
		INF_LOG(log_ai) << "\tresetting to " << from << " -> " << to << "\n";
	}

	if(steps.size() > 1) {
		const unit_map::const_iterator blocker = units.find(steps[1]);
		if(blocker != units.end() && side.is_enemy(blocker->second.side())) {
			ERR_LOG(log_ai) << "AI tried to move onto existing enemy unit at" << steps[1] << "\n";
		}
	}

	// Ambushes and zones of control on the way stop the unit there.
	bool stopped = false;
	for(std::size_t i = 1; i < steps.size() && !stopped; ++i) {
		map_location adj[6];
		hex_neighbours(steps[i], adj);
		for(const map_location& n : adj) {
			const unit_map::const_iterator enemy = units.find(n);
			if(enemy == units.end() || !enemy->second.emits_zoc() || !side.is_enemy(enemy->second.side())) {
				continue;
			}
			if(enemy->second.invisible_at(n, units, info_.teams)) {
				to = steps[i];
				steps.resize(i);
			} else if(u->second.has_active_ability("skirmisher", steps[i])) {
				continue;
			} else {
				ERR_LOG(log_ai) << "AI tried to skirmish with non-skirmisher\n";
				INF_LOG(log_ai) << "\tresetting destination from " << to;
				to = steps[i];
				INF_LOG(log_ai) << " to " << to;
				steps.resize(i);
			}
			// An ambush, like a zone of control, may stop the unit where one
			// of its own side stands: it walks back to a free hex.
			walk_back(units, from, to, steps);
			moves_after = 0;
			stopped = true;
			break;
		}
	}

	if(to == from) {
		INF_LOG(log_ai) << "the unit at " << from << " cannot leave its hex; not moved\n";
		return from;
	}
	const auto real = reach.routes.find(to);
	if(real == reach.routes.end() || units.count(to) != 0) {
		ERR_LOG(log_ai) << "AI tried to move the unit at " << from << " to " << to
						<< ", which it cannot reach; not moved\n";
		return from;
	}
	// A route planned over other units than the real ones may promise more
	// movement than the real one leaves.
	moves_after = std::min(moves_after, real->second.move_left);

	steps.push_back(to);
	if(show && visible_on_path(steps, u->second)) {
		unit_display::move_unit(steps, u->second);
	}
	u->second.set_movement(moves_after);

	std::unique_ptr<unit_pair> moving = units.extract(from);
	moving->first = to;
	units.insert(std::move(moving));
	unit::clear_visibility_caches();
	u = units.find(to);
	u->second.set_standing(to);

	if(info_.map.on_board(to) && info_.map.is_village(to)) {
		const std::size_t index = static_cast<std::size_t>(info_.team_num - 1);
		if(!side.owns_village(to)) {
			u->second.set_movement(0);
			get_village(to, disp, info_.teams, index, units, nullptr);
		}
	}
	if(show) {
		disp->invalidate(to);
		disp->draw(true, false);
	}

	recorder.add_movement(from, to);

	const game_events::entity_location nowhere(map_location::null_location);
	game_events::fire("moveto", game_events::entity_location(to), nowhere, config());
	if(!info_.teams.empty() && (info_.teams[0].uses_fog() || info_.teams[0].uses_shroud())
		&& !info_.teams[0].fogged(to)) {
		game_events::fire("sighted", game_events::entity_location(to), nowhere, config());
	}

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
	if(u == target) {
		ERR_LOG(log_ai) << "attempt to attack a unit with itself at " << u << "\n";
		return;
	}
	if(defender->second.is_stoned()) {
		ERR_LOG(log_ai) << "attempt to attack unit that is turned to stone\n";
		return;
	}
	if(attacker->second.attacks_left() == 0 || attacker->second.is_stoned()) {
		ERR_LOG(log_ai) << "attempt to attack twice with the same unit\n";
		return;
	}
	if(weapon >= static_cast<int>(attacker->second.attacks().size())
		|| def_weapon >= static_cast<int>(defender->second.attacks().size())) {
		ERR_LOG(log_ai) << "attempt to attack with a weapon the units do not have: " << weapon << " against "
						<< def_weapon << "\n";
		return;
	}

	if(weapon >= 0) {
		recorder.add_attack(u, target, weapon, def_weapon);
	}
	// An end of the scenario raised during the fight waits until the
	// advancements are recorded: the replay expects them after the attack.
	std::unique_ptr<end_level_exception> ended;
	try {
		const attack fight(info_.disp, info_.map, info_.teams, u, target, weapon, def_weapon, units, info_.state,
			info_.gameinfo, true);
	} catch(const end_level_exception& e) {
		ended = std::make_unique<end_level_exception>(e);
	}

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
	team& side = current_team();
	const std::set<std::string>& recruits = side.recruits();
	const auto chosen = recruits.find(unit_type_id);
	if(chosen == recruits.end()) {
		return false;
	}
	recorder.add_recruit(static_cast<int>(std::distance(recruits.begin(), chosen)), loc);

	const auto type = info_.gameinfo.unit_types.find(unit_type_id);
	const int cost = type != info_.gameinfo.unit_types.end() ? std::atoi(type->second.get_cfg()["cost"].c_str()) : 0;
	if(type == info_.gameinfo.unit_types.end() || cost > side.gold()) {
		recorder.undo();
		return false;
	}
	INF_LOG(log_ai) << "trying recruit: team=" << info_.team_num << " type=" << unit_type_id << " cost=" << cost
					<< " loc=(" << loc << ")"
					<< " gold=" << side.gold() << " (-> " << (side.gold() - cost) << ")\n";

	const unit new_unit(&info_.gameinfo, &info_.units, &info_.map, &info_.state, &info_.teams, &type->second,
		info_.team_num, true, false);
	unit placed = new_unit;
	const bool show = info_.disp != nullptr && preferences::show_ai_moves();
	const std::string err = recruit_unit(info_.map, info_.team_num, info_.units, placed, loc, show, true, false, false);

	auto confirmation = [&](const char* what) {
		const team_data data = calculate_team_data(side, info_.team_num, info_.units);
		INF_LOG(log_ai) << what << "team=" << info_.team_num << " units=" << data.units << " gold=" << data.gold
						<< (data.net_income < 0 ? "" : "+") << data.net_income << "\n";
	};
	if(err.empty()) {
		statistics_recruit_unit(new_unit);
		side.spend_gold(cost);
		unit_recruited_.notify_observers();
		confirmation("recruit confirmed: ");
		recorder.add_checksum_check(loc);
		return true;
	}
	INF_LOG(log_ai) << err << "\n";
	confirmation("recruit UNconfirmed: ");
	recorder.undo();
	return false;
}

void ai_interface::calculate_moves(unit_map& units, possible_moves& moves, move_map& destinations_by_unit,
	move_map& units_by_destination, bool enemy, bool assume_full_movement,
	const std::set<map_location>* remove_destinations, bool see_all)
{
	const team& side = current_team();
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

		const int moves_before = u.movement_left();
		const bool hold = u.hold_position();
		const bool ended = u.user_end_turn();
		const bool full = enemy || assume_full_movement;
		if(full) {
			u.set_movement(u.total_movement());
		}
		if(u.movement_left() == u.total_movement()) {
			destinations_by_unit.emplace(it->first, it->first);
			units_by_destination.emplace(it->first, it->first);
		}
		const bool teleport = u.has_active_ability("teleport", it->first);
		moves.try_emplace(it->first, info_.map, units, it->first, info_.teams, false, teleport, side, 0, see_all,
			false);
		if(full) {
			u.set_movement(moves_before);
			u.set_hold_position(hold);
			u.set_user_end_turn(ended);
		}
	}

	// The pairs come out ordered by unit, then destination: they go in at the
	// end of the first map, and sorted by destination into the second, so
	// that neither searches its tree for each pair.
	std::vector<std::pair<map_location, map_location>> reversed;
	for(const auto& entry : moves) {
		const map_location& src = entry.first;
		for(const auto& route : entry.second.routes) {
			const map_location& dst = route.first;
			if(dst == src || units.count(dst) != 0) {
				continue;
			}
			if(remove_destinations != nullptr && remove_destinations->count(dst) != 0) {
				continue;
			}
			if(!enemy && info_.map.is_village(dst)) {
				const int owner = village_owner(dst, info_.teams);
				if(owner != -1 && owner + 1 != info_.team_num && !side.is_enemy(owner + 1)) {
					continue;
				}
			}
			destinations_by_unit.emplace_hint(destinations_by_unit.end(), src, dst);
			reversed.emplace_back(dst, src);
		}
	}
	// A stable sort keeps the units of one destination in map order, as
	// inserting them one by one would.
	std::stable_sort(reversed.begin(), reversed.end(),
		[](const std::pair<map_location, map_location>& a, const std::pair<map_location, map_location>& b) {
			return a.first < b.first;
		});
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
