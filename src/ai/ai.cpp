#include "ai/ai.hpp"

#include "base/config.hpp"
#include "base/lexical_cast.hpp"
#include "map/map.hpp"
#include "rules/actions.hpp"
#include "scenario/game_events.hpp"
#include "sides/gamestatus.hpp"
#include "sides/team.hpp"
#include "units/unit.hpp"
#include "units/unit_map.hpp"

#include <algorithm>
#include <cstdint>

ai::ai(const info& i)
	: ai_interface(i)
	, map_(i.map)
	, gameinfo_(i.gameinfo)
	, units_(i.units)
	, teams_(i.teams)
	, team_num_(i.team_num)
	, state_(i.state)
{
}

void ai::play_turn()
{
	const game_events::entity_location nowhere(map_location::null_location);
	game_events::fire("ai turn", nowhere, nowhere, config());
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
	ai_interface::attack_enemy(u, target_loc, weapon, def_weapon);
}

map_location ai::execute_move(const map_location& from, const map_location& to, moves_map& moves)
{
	return move_unit_and_stop(from, to, moves);
}
