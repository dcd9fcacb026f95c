/*
 * Forecasts how one combination of attackers would fare against the unit on the target hex, then
 * turns the forecast into a single score. analyze must run before rating, because it fills the
 * members rating reads; vulnerability, support and is_surrounded are set by neither method. The
 * fights are predicted one after another in the order of movements, the defender's hit point
 * distribution passing from each to the next. For that the attackers really are moved in the
 * shared unit map, and they are put back when analyze returns or throws. Battle stats are also
 * kept in the AI's cache, so later calls can reuse them.
 */
#include "ai/attack_analysis.hpp"

#include "ai/ai.hpp"
#include "base/game_config.hpp"
#include "base/log.hpp"
#include "map/map.hpp"
#include "map/terrain.hpp"
#include "rules/attack_prediction.hpp"
#include "sides/game_error.hpp"
#include "sides/team.hpp"
#include "units/unit.hpp"
#include "units/unit_map.hpp"

#include <algorithm>
#include <memory>
#include <sstream>

namespace {

// At least 1, since callers divide by it and a unit's maximum experience may be 0.
int experience_needed(const unit& u)
{
	return std::max(1, u.max_experience());
}

// Cost raised by the share of experience already gathered: a unit of cost 20 with 15 of 30 points
// counts as 20 * 1.5 = 30.
double scaled_cost(const unit& u)
{
	return u.cost() * (1.0 + static_cast<double>(u.experience()) / experience_needed(u));
}

bool can_advance(const unit& u)
{
	return !u.advances_to().empty() || !u.available_advancements().empty();
}

// Sums of costs come from data and may be 0; a zero divisor counts as 1 so
// that no rating becomes infinite or NaN.
double divisor(double d)
{
	return d == 0.0 ? 1.0 : d;
}

// Moves attackers onto their attack hexes for a prediction; puts every one
// back, in reverse order, however the prediction ends.
class attacker_placement
{
public:
	explicit attacker_placement(unit_map& units) : units_(units) {}
	~attacker_placement()
	{
		// The order matters when one attacker takes the hex another has left. After a to b and
		// then c to a, undoing the first move first would put a unit on a while the second still
		// stands there.
		for(auto it = moved_.rbegin(); it != moved_.rend(); ++it) {
			shift(it->second, it->first);
		}
	}
	attacker_placement(const attacker_placement&) = delete;
	attacker_placement& operator=(const attacker_placement&) = delete;

	void move(const map_location& from, const map_location& to)
	{
		// An attacker already on its attack hex needs no move, and would otherwise be reported
		// below as standing on a taken hex.
		if(from == to) {
			return;
		}
		if(units_.count(from) == 0) {
			throw game::game_error("attack analysis: no attacker at " + text(from));
		}
		if(units_.count(to) != 0) {
			throw game::game_error("attack analysis: attack hex " + text(to) + " is taken");
		}
		shift(from, to);
		moved_.emplace_back(from, to);
	}

private:
	static std::string text(const map_location& loc)
	{
		std::ostringstream s;
		s << loc;
		return s.str();
	}

	void shift(const map_location& from, const map_location& to)
	{
		// The map is keyed by location, so the pair is taken out before its key changes and
		// inserted again under the new one.
		std::unique_ptr<unit_pair> p = units_.extract(from);
		p->first = to;
		units_.insert(std::move(p));
	}

	unit_map& units_;
	std::vector<std::pair<map_location, map_location>> moved_;
};

} // namespace

void attack_analysis::analyze(const gamemap& map, unit_map& units, const std::vector<team>& teams,
	const gamestatus& status, const game_data& gamedata, ai& ai_obj, const move_map& dstsrc, const move_map& srcdst,
	const move_map& enemy_dstsrc, double aggression)
{
	const unit_map::const_iterator defend_it = units.find(target);
	if(defend_it == units.end()) {
		std::ostringstream s;
		s << "attack analysis: no defender at " << target;
		throw game::game_error(s.str());
	}
	if(movements.empty()) {
		throw game::game_error("attack analysis: a combination without attackers");
	}
	// unit_map keeps each unit in place while others move: the reference stays good.
	const unit& defender = defend_it->second;
	// Sides count from 1, the vector from 0.
	const team& own_team = teams[ai_obj.side() - 1];

	map_location adj[6];
	hex_neighbours(target, adj);
	// True when a leader on a side not hostile to ours stands next to the target. The loop over
	// the attackers clears it again if a leader takes part in the attack.
	leader_threat = false;
	for(const map_location& a : adj) {
		const unit_map::const_iterator u = units.find(a);
		if(u != units.end() && u->second.can_recruit() && !own_team.is_enemy(u->second.side())) {
			leader_threat = true;
			break;
		}
	}
	uses_leader = false;

	target_value = scaled_cost(defender);
	target_starting_damage = defender.max_hitpoints() - defender.hitpoints();

	double cost_sum = 0.0;
	double weighted_hit_chance = 0.0;
	// The attackers still stand on their starting hexes here, so they are looked up by m.first;
	// after placement they are found under m.second.
	for(const auto& m : movements) {
		const unit_map::const_iterator att = units.find(m.first);
		if(att == units.end()) {
			throw game::game_error("attack analysis: an attacker is missing");
		}
		const int cth = ai_obj.best_defensive_position(m.first, dstsrc, srcdst, enemy_dstsrc).chance_to_hit;
		cost_sum += att->second.cost();
		weighted_hit_chance += static_cast<double>(att->second.cost()) * cth;
	}
	// Mean chance to be hit on the best defensive hexes, weighted by cost, from 0 to 1 and lower
	// when better. Costs 10 and 30 at 60 and 40 percent give (600 + 1200) / 4000 = 0.45.
	alternative_terrain_quality = weighted_hit_chance / divisor(cost_sum * 100.0);

	avg_damage_inflicted = 0.0;
	avg_damage_taken = 0.0;
	resources_used = 0.0;
	terrain_quality = 0.0;
	avg_losses = 0.0;
	chance_to_kill = 0.0;

	double def_avg_experience = 0.0;
	double first_chance_kill = 0.0;
	double prob_dead_already = 0.0;
	std::unique_ptr<battle_context> prev_bc;
	const combatant* prev_def = nullptr;
	const int kill_xp = game_config::kill_experience;
	unit_stats_cache_map& cache = ai_obj.unit_stats_cache();

	attacker_placement placement(units);
	for(auto m = movements.begin(); m != movements.end(); ++m) {
		placement.move(m->first, m->second);
		const unit& att = units.find(m->second)->second;
		if(att.can_recruit()) {
			uses_leader = true;
			leader_threat = false;
		}

		std::unique_ptr<battle_context> bc;
		const unit_type* type = att.type();
		if(type != nullptr) {
			const auto cached = cache.find(std::make_pair(target, type));
			// The key holds only the unit type, and two units of one type may have different
			// numbers of attacks. A cached weapon index past this unit's list is not used; the
			// context is then computed afresh and replaces the entry.
			if(cached != cache.end() && cached->second.first.attack_num < static_cast<int>(att.attacks().size())) {
				bc = std::make_unique<battle_context>(cached->second.first, cached->second.second);
			}
		}
		if(!bc) {
			bc = std::make_unique<battle_context>(map, teams, units, status, gamedata, m->second, target, -1, -1,
				aggression, prev_def);
			if(type != nullptr) {
				cache[std::make_pair(target, type)] =
					std::make_pair(bc->get_attacker_stats(), bc->get_defender_stats());
			}
		}
		// Passing prev_def makes this fight start from the hit points the earlier ones left. It
		// points into prev_bc, which therefore has to live until both combatants have been read.
		const combatant& att_c = bc->get_attacker_combatant(prev_def);
		const combatant& def_c = bc->get_defender_combatant(prev_def);

		// Chance that the defender is still alive when this attacker's turn comes. def_death is
		// cumulative, so this attacker's own share of the kill is def_death - prob_dead_already.
		const double prob_fought = 1.0 - prob_dead_already;
		const double prob_died = att_c.hp_dist[0];
		const double def_death = def_c.hp_dist[0];

		const double cost = scaled_cost(att);
		resources_used += cost;
		avg_losses += cost * prob_died;

		const double def_hit_chance = bc->get_defender_stats().chance_to_hit / 100.0;
		if(map.on_board(m->second) && map.is_village(m->second)) {
			// Village healing is credited as negative damage, for the case that the attacker
			// fights and survives. The hex also counts with half its hit chance: 0.5 * 0.4 = 0.2
			// instead of 0.4.
			avg_damage_taken -= 2.0 * game_config::poison_amount * (1.0 - prob_died) * prob_fought;
			terrain_quality += 0.5 * cost * def_hit_chance;
		} else {
			terrain_quality += cost * def_hit_chance;
		}

		double damage_weight = 1.0;
		if(can_advance(att)) {
			int needed = experience_needed(att) - att.experience();
			if(needed <= 0) {
				needed = 1;
			}
			const long long level = defender.level();
			const double prob_killed = def_death - prob_dead_already;
			double advance_chance = 0.0;
			// With a level 2 defender and kill_xp 8, an attacker lacking 2 points advances by
			// fighting at all, one lacking 10 only by the kill (2 * 8 = 16), and one lacking 20
			// not in this fight.
			if(needed <= level) {
				advance_chance = prob_fought;
			} else if(needed <= level * kill_xp) {
				advance_chance = prob_killed;
			}
			const long long plain_cost = att.cost();
			avg_losses -= plain_cost * advance_chance;
			// Progress short of advancing is credited in whole numbers, as the division is done on
			// integers. Level 2, cost 14 and 10 points needed give 28 / 40 = 0 for a fight, and
			// with kill_xp 8 give 224 / 40 = 5 for a kill.
			avg_losses -= static_cast<double>(level * plain_cost / (4LL * needed)) * (prob_fought - prob_killed);
			avg_losses -= static_cast<double>(level * kill_xp * plain_cost / (4LL * needed)) * prob_killed;
			if(bc->get_attacker_stats().plagues) {
				avg_losses -= prob_killed * plain_cost;
			}
			// Damage is counted only as far as the attacker does not advance.
			damage_weight = 1.0 - advance_chance;
		}

		avg_damage_taken += (att.hitpoints() - att_c.average_hp()) * damage_weight;
		// Experience the defender can expect: a level 1 attacker who dies with chance 0.25 brings
		// 0.75 + 0.25 * 8 = 2.75 when kill_xp is 8.
		def_avg_experience += att.level() * (1.0 - prob_died + prob_died * kill_xp);
		if(m == movements.begin()) {
			first_chance_kill = def_death;
		}
		prob_dead_already = def_death;

		// The defender's outcome is the next fight's start; the old fight goes.
		prev_bc = std::move(bc);
		prev_def = &prev_bc->get_defender_combatant();
	}

	if(can_advance(defender) && def_avg_experience >= experience_needed(defender) - defender.experience()) {
		// It advances and is healed: only the first blow's kill counts.
		chance_to_kill = first_chance_kill;
		// Zero or negative: a defender at 20 of 35 hit points who advances counts as 15 points of
		// damage undone.
		avg_damage_inflicted = defender.hitpoints() - defender.max_hitpoints();
	} else {
		chance_to_kill = prev_def->hp_dist[0];
		// Negative healing is cut to 0 because the cast to unsigned below would make it a huge
		// number.
		const int heals = map.on_board(target) ? std::max(0, map.get_terrain_info(target).heals()) : 0;
		avg_damage_inflicted = defender.hitpoints() - prev_def->average_hp(static_cast<unsigned>(heals));
	}

	terrain_quality /= divisor(resources_used);
}

double attack_analysis::rating(double aggression, ai& ai_obj) const
{
	// Aggression 1 makes the factor 1 - aggression zero, so losses, exposure and damage taken no
	// longer lower the value.
	if(leader_threat) {
		aggression = 1.0;
	}
	// At -4 the same factor is 5, so a leader's own risks weigh five times. A value already below
	// -4 is kept.
	if(uses_leader && aggression > -4.0) {
		INF_LOG(lg::log_domain_ai) << "uses leader..\n";
		aggression = -4.0;
	}

	double value = chance_to_kill * target_value - avg_losses * (1.0 - aggression);

	if(terrain_quality > alternative_terrain_quality) {
		// The attack hexes are worse than the attackers' best defensive ones.
		const double exposure_mod = uses_leader ? 2.0 : ai_obj.caution();
		// With caution 0.25, resources 40, qualities 0.6 and 0.4, vulnerability 30 and support 15,
		// the exposure is 0.25 * 40 * 0.2 * 2 = 4. The floor of 0.01 keeps zero support from
		// dividing by zero.
		const double exposure = exposure_mod * resources_used * (terrain_quality - alternative_terrain_quality)
								* vulnerability / std::max<double>(0.01, support);
		INF_LOG(lg::log_domain_ai) << "attack option has base value " << value << " with exposure " << exposure << ": "
								   << vulnerability << "/" << support << " = "
								   << (vulnerability / std::max<double>(support, 0.1)) << "\n";
		if(uses_leader) {
			std::ostringstream s;
			s << "attack option has value " << value << " with exposure " << exposure << ": " << vulnerability << "/"
			  << support;
			ai_obj.log_message(s.str());
		}
		value -= exposure * (1.0 - aggression);
	}

	// A leader who could reach a keep gives up recruiting by attacking: 100 gold costs the attack
	// 50 points, 20 gold or less nothing.
	if(uses_leader && ai_obj.leader_can_reach_keep() && ai_obj.current_team().gold() > 20) {
		value -= ai_obj.current_team().gold() * 0.5;
	}

	// Leave a hopeless, exposed attack alone unless something else is being done near it.
	if(!is_surrounded || (support != 0 && avg_damage_taken != 0)) {
		// All the conditions must hold together. An attack that relieves a threatened leader is
		// not dropped here, since its aggression was set to 1.
		if(vulnerability > 50.0 && vulnerability > support * 2.0 && chance_to_kill < 0.02 && aggression < 0.75
			&& !ai_obj.has_attack_near(target)) {
			return -1.0;
		}
	}

	value += ((target_starting_damage / 3) + avg_damage_inflicted - (1.0 - aggression) * avg_damage_taken) / 10.0;

	if(!leader_threat && vulnerability * terrain_quality > 0.0) {
		// Scales by support against the danger on the hexes taken: support 20, vulnerability 40
		// and quality 0.5 leave the value as it is. The test above keeps the divisor from being
		// zero.
		value *= support / (vulnerability * terrain_quality);
	}

	// Value per cost committed, with worse terrain making the units dearer: resources 40 at
	// quality 0.5 divide by 20 + 10 = 30.
	value /= divisor(0.5 * resources_used + 0.5 * resources_used * terrain_quality);

	if(leader_threat) {
		value *= 5.0;
	}

	INF_LOG(lg::log_domain_ai) << "attack on " << target << ": attackers: " << movements.size() << " value: " << value
							   << " chance to kill: " << chance_to_kill << " damage inflicted: " << avg_damage_inflicted
							   << " damage taken: " << avg_damage_taken << " vulnerability: " << vulnerability
							   << " support: " << support << " quality: " << terrain_quality
							   << " alternative quality: " << alternative_terrain_quality << "\n";
	return value;
}
