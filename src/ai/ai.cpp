#include "ai/ai.hpp"

#include "base/config.hpp"
#include "base/lexical_cast.hpp"
#include "map/map.hpp"
#include "rules/actions.hpp"
#include "rules/attack.hpp"
#include "sides/gamestatus.hpp"
#include "sides/team.hpp"
#include "units/unit.hpp"
#include "units/unit_map.hpp"

#include <algorithm>
#include <cstdint>
#include <memory>

ai::ai(const gamemap& map, const game_data& gameinfo, unit_map& units, std::vector<team>& teams, int team_num,
	const gamestatus& state)
	: map_(map), gameinfo_(gameinfo), units_(units), teams_(teams), team_num_(team_num), state_(state)
{
}

ai::~ai() = default;

team& ai::current_team()
{
	return teams_[team_num_ - 1];
}

const team& ai::current_team() const
{
	return teams_[team_num_ - 1];
}

double ai::aggression() const
{
	return current_team().aggression();
}

double ai::caution() const
{
	return current_team().caution();
}

int ai::attack_depth()
{
	if(attack_depth_ == 0) {
		attack_depth_ = std::max(1, lexical_cast_default<int>(current_team().ai_parameters()["attack_depth"].str(), 5));
	}
	return attack_depth_;
}

bool ai::has_attack_near(const map_location& loc) const
{
	for(const map_location& from : attacked_from) {
		if(hex_distance(loc, from) <= 3) {
			return true;
		}
	}
	return false;
}

bool ai::leader_can_reach_keep()
{
	return leader_can_reach_keep_;
}

const ai::defensive_position& ai::best_defensive_position(const map_location& loc, const move_map& dstsrc,
	const move_map& srcdst, const move_map& enemy_dstsrc)
{
	static const defensive_position none;
	const unit_map::const_iterator it = units_.find(loc);
	if(it == units_.end()) {
		return none;
	}
	const auto cached = defensive_position_cache_.find(loc);
	if(cached != defensive_position_cache_.end()) {
		return cached->second;
	}
	defensive_position pos;
	pos.chance_to_hit = 100;
	pos.vulnerability = 10000.0;
	const auto range = srcdst.equal_range(loc);
	for(auto i = range.first; i != range.second; ++i) {
		const int cth = it->second.defense_modifier(map_.get_terrain(i->second));
		if(cth > pos.chance_to_hit) {
			continue;
		}
		const double vulnerability = power_projection(i->second, enemy_dstsrc);
		const double support = power_projection(i->second, dstsrc);
		if(cth < pos.chance_to_hit || support - vulnerability > pos.support - pos.vulnerability) {
			pos.loc = i->second;
			pos.chance_to_hit = cth;
			pos.vulnerability = vulnerability;
			pos.support = support;
		}
	}
	return defensive_position_cache_[loc] = pos;
}

double ai::power_projection(const map_location& loc, const move_map& dstsrc, bool use_terrain) const
{
	map_location locs[6];
	hex_neighbours(loc, locs);
	const int lawful_bonus = state_.get_time_of_day().lawful_bonus;
	std::vector<std::pair<map_location, std::int64_t>> used;
	std::int64_t total = 0;
	bool changed = true;
	while(changed) {
		changed = false;
		for(const map_location& hex : locs) {
			if(!map_.on_board(hex)) {
				continue;
			}
			const t_translation::terrain_code terrain = map_.get_terrain(hex);
			std::int64_t best_rating = 0;
			map_location best_unit;
			const auto range = dstsrc.equal_range(hex);
			for(auto i = range.first; i != range.second; ++i) {
				const unit_map::const_iterator u = units_.find(i->second);
				if(u == units_.end()) {
					continue;
				}
				const unit& un = u->second;
				int tod_modifier = 0;
				if(un.alignment() == unit_type::LAWFUL) {
					tod_modifier = lawful_bonus;
				} else if(un.alignment() == unit_type::CHAOTIC) {
					tod_modifier = -lawful_bonus;
				}
				std::int64_t best_damage = 0;
				for(const attack_type& a : un.attacks()) {
					best_damage =
						std::max<std::int64_t>(best_damage, std::int64_t{a.damage()} * a.num_attacks() * (100 + tod_modifier));
				}
				const std::int64_t health = un.max_hitpoints() > 0 ? un.hitpoints() * 1000LL / un.max_hitpoints() : 0;
				std::int64_t defense = 50;
				std::int64_t village_factor = 2;
				if(use_terrain) {
					defense = 100 - un.defense_modifier(terrain);
					village_factor = map_.get_terrain_info(terrain).is_village() ? 3 : 2;
				}
				const std::int64_t rating = defense * village_factor * (best_damage * health) / 200;
				if(rating <= best_rating) {
					continue;
				}
				const auto known = std::find_if(
					used.begin(), used.end(), [&](const auto& e) { return e.first == u->first; });
				if(known == used.end() || rating >= known->second) {
					best_rating = rating;
					best_unit = u->first;
				}
			}
			if(best_rating == 0) {
				continue;
			}
			const auto known =
				std::find_if(used.begin(), used.end(), [&](const auto& e) { return e.first == best_unit; });
			if(known == used.end()) {
				used.emplace_back(best_unit, best_rating);
				total += best_rating;
			} else if(known->second != best_rating) {
				total += best_rating - known->second;
				known->second = best_rating;
				changed = true;
			}
		}
	}
	return total / 100000.0;
}

int ai::rate_terrain(const unit& u, const map_location& loc)
{
	const t_translation::terrain_code terrain = map_.get_terrain(loc);
	int rating = 100 - u.defense_modifier(terrain);
	if(map_.get_terrain_info(terrain).heals() != 0 && !u.has_active_ability("regenerate", loc)) {
		rating += 10;
	}
	if(map_.get_terrain_info(terrain).is_village()) {
		const int owner = village_owner(loc, teams_);
		if(owner + 1 == team_num_) {
			rating += 5;
		} else if(owner >= 0) {
			rating += 15;
		} else {
			rating += 10;
		}
	}
	return rating;
}

void ai::attack_enemy(const map_location& u, const map_location& target_loc, int weapon, int def_weapon)
{
	attacked_from.insert(u);
	const unit_map::iterator att = units_.find(u);
	const unit_map::iterator def = units_.find(target_loc);
	if(att == units_.end() || def == units_.end() || def->second.is_stoned() || att->second.attacks_left() <= 0
		|| att->second.is_stoned()) {
		return;
	}
	attack(nullptr, map_, teams_, u, target_loc, weapon, def_weapon, units_, state_, gameinfo_, false);
}

map_location ai::execute_move(const map_location& from, const map_location& to, moves_map&)
{
	if(from == to || units_.count(from) == 0 || units_.count(to) != 0) {
		return from;
	}
	std::unique_ptr<unit_pair> p = units_.extract(from);
	p->first = to;
	p->second.set_movement(0);
	units_.insert(std::move(p));
	return to;
}

void ai::calculate_possible_moves(moves_map& moves, move_map& srcdst, move_map& dstsrc, bool enemy,
	bool assume_full_movement)
{
	const team& own = current_team();
	for(unit_map::iterator u = units_.begin(); u != units_.end(); ++u) {
		unit& un = u->second;
		const bool hostile = own.is_enemy(un.side());
		if(enemy ? !hostile : (assume_full_movement ? hostile : un.side() != team_num_)) {
			continue;
		}
		if(un.is_stoned() || (enemy && un.invisible_at(u->first, units_, teams_, false))) {
			continue;
		}
		const int moves_left = un.movement_left();
		if(enemy || assume_full_movement) {
			un.set_movement(un.total_movement());
		}
		if(un.movement_left() == un.total_movement()) {
			srcdst.emplace(u->first, u->first);
			dstsrc.emplace(u->first, u->first);
		}
		moves.emplace(u->first, paths(map_, units_, u->first, teams_, false, false, own));
		un.set_movement(moves_left);
	}
	for(const auto& m : moves) {
		for(const auto& r : m.second.routes) {
			const map_location& dst = r.first;
			if(!enemy && map_.is_village(dst)) {
				const int owner = village_owner(dst, teams_);
				if(owner >= 0 && owner + 1 != team_num_ && !own.is_enemy(owner + 1)) {
					continue;
				}
			}
			if(dst == m.first || units_.count(dst) != 0) {
				continue;
			}
			srcdst.emplace(m.first, dst);
			dstsrc.emplace(dst, m.first);
		}
	}
}
