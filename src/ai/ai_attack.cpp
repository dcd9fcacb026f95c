// The default AI's combat phase: the prediction and rating of an attack
// combination, the search for combinations around every visible enemy, the
// choice of the best one, and the attack of a unit that cannot get away.

#include "ai/ai_attack.hpp"

#include "ai/ai.hpp"
#include "base/game_config.hpp"
#include "base/log.hpp"
#include "map/map.hpp"
#include "map/terrain.hpp"
#include "rules/actions.hpp"
#include "rules/attack_prediction.hpp"
#include "rules/battle_context.hpp"
#include "sides/game_error.hpp"
#include "sides/team.hpp"
#include "units/unit.hpp"
#include "units/unit_map.hpp"
#include "units/unit_queries.hpp"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <sstream>

namespace {

// The floor of 1 lets the result serve as a divisor and keeps a type with no experience limit from
// breaking the cost formulas.
int experience_needed(const unit& u)
{
	return std::max(1, u.max_experience());
}

// Experience raises the worth of a unit up to about double its cost: a unit of cost 20 with 30 of
// 60 experience counts as 20 * 1.5 = 30.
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
		// Going backwards matters when a later attacker took the hex an earlier one had left. With
		// A moved 1 to 2 and then B moved 3 to 1, B has to leave hex 1 before A can return to it.
		for(auto it = moved_.rbegin(); it != moved_.rend(); ++it) {
			shift(it->second, it->first);
		}
	}
	attacker_placement(const attacker_placement&) = delete;
	attacker_placement& operator=(const attacker_placement&) = delete;

	void move(const map_location& from, const map_location& to)
	{
		// An attacker already beside the target stays put. Without this exit the check for a taken
		// hex would find the attacker itself and throw.
		if(from == to) {
			return;
		}
		// Both checks come before anything is changed, so a refused move leaves the map alone and
		// adds nothing to the list the destructor undoes.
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

	// The hex is the key of the pair, so the pair has to be out of the map while it is rewritten.
	// It is handed over by pointer and goes back as the same entry.
	void shift(const map_location& from, const map_location& to)
	{
		std::unique_ptr<unit_pair> p = units_.extract(from);
		p->first = to;
		units_.insert(std::move(p));
	}

	unit_map& units_;
	std::vector<std::pair<map_location, map_location>> moved_;
};

} // namespace

// The fights are chained: each attacker meets the hit point distribution the previous fight left
// to the defender, so the order of movements affects the result. The search calls this again on
// the same object whenever the combination changes, and rating() reads what it leaves behind.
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
	// Side numbers start at 1, the vector of teams at 0.
	const team& own_team = teams[ai_obj.get_info().team_num - 1];

	map_location adj[6];
	hex_neighbours(target, adj);
	leader_threat = false;
	// This looks at the board before any attacker is placed, so a leader who would only step next
	// to the target as part of this attack does not count as threatened.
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
	// Runs before the attackers are placed because it looks them up at their present hexes. The
	// mean is weighted by plain cost and turned from percent into a fraction: cost 10 at 40% and
	// cost 30 at 60% give (400 + 1800) / 4000 = 0.55.
	for(const auto& m : movements) {
		const unit_map::const_iterator att = units.find(m.first);
		if(att == units.end()) {
			throw game::game_error("attack analysis: an attacker is missing");
		}
		const int cth = ai_obj.best_defensive_position(m.first, dstsrc, srcdst, enemy_dstsrc).chance_to_hit;
		cost_sum += att->second.cost();
		weighted_hit_chance += static_cast<double>(att->second.cost()) * cth;
	}
	alternative_terrain_quality = weighted_hit_chance / divisor(cost_sum * 100.0);

	// The loop below only adds to these sums, so figures from an earlier call on the same object
	// must be cleared first.
	avg_damage_inflicted = 0.0;
	avg_damage_taken = 0.0;
	resources_used = 0.0;
	terrain_quality = 0.0;
	avg_losses = 0.0;
	chance_to_kill = 0.0;

	double def_avg_experience = 0.0;
	double first_chance_kill = 0.0;
	double prob_dead_already = 0.0;
	// Owns the fight that prev_def points into, so it has to live until the next fight has been
	// computed from that pointer.
	std::unique_ptr<battle_context> prev_bc;
	const combatant* prev_def = nullptr;
	const int kill_xp = game_config::kill_experience;
	unit_stats_cache_map& cache = ai_obj.unit_stats_cache;

	// From here to the end of the function the attackers stand on their attack hexes one after
	// another, so a later fight is predicted with the earlier attackers already in place.
	attacker_placement placement(units);
	for(auto m = movements.begin(); m != movements.end(); ++m) {
		placement.move(m->first, m->second);
		const unit& att = units.find(m->second)->second;
		// A leader who attacks is no longer treated as someone to rescue. The two flags are
		// therefore never both true, and rating() gets either the bold or the cautious aggression.
		if(att.can_recruit()) {
			uses_leader = true;
			leader_threat = false;
		}

		std::unique_ptr<battle_context> bc;
		const unit_type* type = att.type();
		if(type != nullptr) {
			const auto cached = cache.find(std::make_pair(target, type));
			// Two units of one type can carry different attack lists, so a stored weapon index is
			// used only if this unit has that many attacks. Otherwise the fight is set up afresh
			// and the entry overwritten.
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
		// Passing prev_def makes the fight start from the defender's state after the earlier
		// attackers. It is null for the first attacker.
		const combatant& att_c = bc->get_attacker_combatant(prev_def);
		const combatant& def_c = bc->get_defender_combatant(prev_def);

		// Entry 0 of a hit point distribution is the chance of being dead. For the defender it
		// accumulates: 0.3 after the first fight and 0.5 after the second means the second
		// attacker makes the kill with a chance of 0.2.
		const double prob_fought = 1.0 - prob_dead_already;
		const double prob_died = att_c.hp_dist[0];
		const double def_death = def_c.hp_dist[0];

		const double cost = scaled_cost(att);
		resources_used += cost;
		avg_losses += cost * prob_died;

		const double def_hit_chance = bc->get_defender_stats().chance_to_hit / 100.0;
		// A village hex earns credit for healing, weighted by the chance that the attacker fought
		// and lived, and counts only half as exposed. With cost 20 and a 60% chance to be hit it
		// adds 6 to the terrain sum instead of 12.
		if(map.on_board(m->second) && map.is_village(m->second)) {
			avg_damage_taken -= 2.0 * game_config::poison_amount * (1.0 - prob_died) * prob_fought;
			terrain_quality += 0.5 * cost * def_hit_chance;
		} else {
			terrain_quality += cost * def_hit_chance;
		}

		double damage_weight = 1.0;
		// Damage matters less to a unit likely to advance, so the weight falls by its chance of
		// doing so. Units that cannot advance keep the full weight.
		if(can_advance(att)) {
			int needed = experience_needed(att) - att.experience();
			if(needed <= 0) {
				needed = 1;
			}
			const long long level = defender.level();
			const double prob_killed = def_death - prob_dead_already;
			double advance_chance = 0.0;
			// A fight yields the defender's level in experience, a kill that level times kill_xp.
			// Against level 2 with a kill_xp of 8, a unit needing 2 advances by merely fighting,
			// one needing 16 only by the kill, and one needing 17 not at all.
			if(needed <= level) {
				advance_chance = prob_fought;
			} else if(needed <= level * kill_xp) {
				advance_chance = prob_killed;
			}
			const long long plain_cost = att.cost();
			avg_losses -= plain_cost * advance_chance;
			// Experience short of an advancement also offsets losses, at a quarter of the cost
			// share. The division is between integers, so small gains vanish: level 1, cost 15 and
			// 20 needed give 15 / 80 = 0, while a kill with a kill_xp of 8 gives 120 / 80 = 1.
			avg_losses -= static_cast<double>(level * plain_cost / (4LL * needed)) * (prob_fought - prob_killed);
			avg_losses -= static_cast<double>(level * kill_xp * plain_cost / (4LL * needed)) * prob_killed;
			if(bc->get_attacker_stats().plagues) {
				avg_losses -= prob_killed * plain_cost;
			}
			damage_weight = 1.0 - advance_chance;
		}

		avg_damage_taken += (att.hitpoints() - att_c.average_hp()) * damage_weight;
		// The defender's expected gain: the attacker's level for a fight it survives, kill_xp
		// times that for one it dies in. Level 2, a 0.25 chance of dying and a kill_xp of 8 give 2
		// * (0.75 + 2) = 5.5.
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
		// Zero or negative, since the healing works against the attackers: a defender at 30 of 40
		// hit points gives -10.
		avg_damage_inflicted = defender.hitpoints() - defender.max_hitpoints();
	} else {
		chance_to_kill = prev_def->hp_dist[0];
		// Healing from the target's terrain is taken into its average hit points. The floor of 0
		// is needed because the value is cast to unsigned, where a negative one would become huge.
		const int heals = map.on_board(target) ? std::max(0, map.get_terrain_info(target).heals()) : 0;
		avg_damage_inflicted = defender.hitpoints() - prev_def->average_hp(static_cast<unsigned>(heals));
	}

	// Turns the sum into a mean weighted by the experience-scaled costs, which is why it has to
	// wait until resources_used is complete.
	terrain_quality /= divisor(resources_used);
}

double attack_analysis::rating(double aggression, ai& ai_obj) const
{
	if(leader_threat) {
		aggression = 1.0;
	}
	if(uses_leader && aggression > -4.0) {
		INF_LOG(lg::log_domain_ai) << "uses leader..\n";
		aggression = -4.0;
	}

	// With a 0.5 chance to kill a target worth 30, expected losses of 4 and an aggression of 0.5,
	// the base value is 15 - 2 = 13.
	double value = chance_to_kill * target_value - avg_losses * (1.0 - aggression);

	if(terrain_quality > alternative_terrain_quality) {
		// The attack hexes are worse than the attackers' best defensive ones.
		const double exposure_mod = uses_leader ? 2.0 : ai_obj.current_team().caution();
		// The floor under support prevents a division by zero. A caution of 0.25, resources of 40,
		// qualities of 0.6 against 0.4, vulnerability 20 and support 10 give 0.25 * 40 * 0.2 * 2 =
		// 4.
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

	// A leader who could be at the keep with money to spend pays for fighting instead: 100 gold
	// takes 50 off the value.
	if(uses_leader && ai_obj.leader_can_reach_keep() && ai_obj.current_team().gold() > 20) {
		value -= ai_obj.current_team().gold() * 0.5;
	}

	// Leave a hopeless, exposed attack alone unless something else is being done near it.
	if(!is_surrounded || (support != 0 && avg_damage_taken != 0)) {
		// The -1 drops the option for good, since do_combat() only acts on a rating above 0.
		if(vulnerability > 50.0 && vulnerability > support * 2.0 && chance_to_kill < 0.02 && aggression < 0.75
			&& !ai_obj.has_attack_near(target)) {
			return -1.0;
		}
	}

	// Damage counts in tenths, so it mostly decides between options of similar value. Earlier
	// damage of 12, 10 inflicted and 8 taken at an aggression of 0.5 add (4 + 10 - 4) / 10 = 1.
	value += ((target_starting_damage / 3) + avg_damage_inflicted - (1.0 - aggression) * avg_damage_taken) / 10.0;

	// Support of 10 against vulnerability 20 at quality 0.5 leaves the value unchanged, and less
	// support shrinks it. The test avoids dividing by zero where no enemy power bears on the
	// attack hexes.
	if(!leader_threat && vulnerability * terrain_quality > 0.0) {
		value *= support / (vulnerability * terrain_quality);
	}

	// Relates the value to what is committed, so a cheap group beats a costly one with the same
	// prospects. Resources of 40 at quality 0.5 divide by 20 + 10 = 30.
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

namespace {

// The best rating seen per number of attackers (1 to 6) in the running search.
double best_results[6];

// Puts a candidate back in the list and the combination as it was, also when
// the prediction throws.
struct candidate_step
{
	// The candidate leaves the shared list while it is part of the combination, so deeper levels
	// of the search cannot use the same unit twice.
	candidate_step(std::vector<map_location>& list, std::size_t index, attack_analysis& current)
		: list_(list), index_(index), current_(current), candidate_(list[index]), surrounded_(current.is_surrounded)
	{
		list_.erase(list_.begin() + static_cast<std::ptrdiff_t>(index_));
	}
	// Reinserting at the old index keeps the caller's loop over the list valid. Nested steps end
	// in reverse order, so the list has the length it had when this step began.
	~candidate_step()
	{
		if(added_) {
			current_.vulnerability -= vulnerability_;
			current_.support -= support_;
			current_.movements.pop_back();
		}
		current_.is_surrounded = surrounded_;
		list_.insert(list_.begin() + static_cast<std::ptrdiff_t>(index_), candidate_);
	}
	candidate_step(const candidate_step&) = delete;
	candidate_step& operator=(const candidate_step&) = delete;

	void add(const map_location& tile, double vulnerability, double support, bool surrounded)
	{
		current_.movements.emplace_back(candidate_, tile);
		current_.vulnerability += vulnerability;
		current_.support += support;
		current_.is_surrounded = surrounded;
		vulnerability_ = vulnerability;
		support_ = support;
		// Set last, so the destructor only takes back an addition that was completed.
		added_ = true;
	}

private:
	std::vector<map_location>& list_;
	std::size_t index_;
	attack_analysis& current_;
	map_location candidate_;
	bool surrounded_;
	bool added_ = false;
	double vulnerability_ = 0.0;
	double support_ = 0.0;
};

// The map is keyed by destination, with one entry for each unit that can get there, so all entries
// of that hex have to be looked through.
bool reaches(const ai::move_map& dstsrc, const map_location& dst, const map_location& src)
{
	const auto range = dstsrc.equal_range(dst);
	return std::any_of(range.first, range.second, [&](const auto& e) { return e.second == src; });
}

} // namespace

// Carries out only the first movement of the best combination and does not keep the rest. True
// means that a move was made, even if no fight followed.
bool ai::do_combat(possible_move_map& moves, const move_map& srcdst, const move_map& dstsrc,
	const move_map& enemy_srcdst, const move_map& enemy_dstsrc)
{
	std::uint32_t ticks = lg::get_ticks();
	std::vector<attack_analysis> analysis = analyze_targets(srcdst, dstsrc, enemy_srcdst, enemy_dstsrc);
	std::uint32_t time_taken = lg::since(ticks);
	INF_LOG(lg::log_domain_ai) << "took " << time_taken << " ticks for " << analysis.size()
							   << " positions. Analyzing...\n";

	ticks = lg::get_ticks();
	// The count of simulations is only reported: the prediction is exact.
	const int num_sims = analysis.empty() ? 20 : std::clamp(static_cast<int>(50000 / analysis.size()), 20, 40);
	INF_LOG(lg::log_domain_ai) << "simulations: " << num_sims << "\n";

	// Thins out very large results: with 60000 options only every second one is rated. Below 60000
	// nothing is skipped, as the quotient is 0 or 1, and options with a single attacker are always
	// rated.
	const std::size_t skip_num = analysis.size() / 30000;
	const double aggr = current_team().aggression();
	std::vector<attack_analysis>::const_iterator choice_it = analysis.end();
	double choice_rating = -1000.0;
	for(auto it = analysis.cbegin(); it != analysis.cend(); ++it) {
		const std::size_t i = static_cast<std::size_t>(it - analysis.cbegin());
		if(skip_num > 0 && i % skip_num != 0 && it->movements.size() > 1) {
			continue;
		}
		const double rating = it->rating(aggr, *this);
		INF_LOG(lg::log_domain_ai) << "attack option rated at " << rating << " (" << aggr << ")\n";
		if(rating > choice_rating) {
			choice_it = it;
			choice_rating = rating;
		}
	}
	time_taken = lg::since(ticks);
	INF_LOG(lg::log_domain_ai) << "analysis took " << time_taken << " ticks\n";

	// Also covers an empty analysis, where choice_it is still the end iterator and must not be
	// read.
	if(choice_rating <= 0.0) {
		return false;
	}

	const map_location from = choice_it->movements.front().first;
	const map_location to = choice_it->movements.front().second;
	const map_location target_loc = choice_it->target;
	const std::size_t attackers = choice_it->movements.size();

	const map_location arrived_at = execute_move(from, to, moves);
	if(arrived_at == to && units_.count(to) != 0) {
		// An event of the move may have taken the defender away.
		if(units_.count(target_loc) == 0) {
			WRN_LOG(lg::log_domain_ai) << "the unit to attack at " << target_loc << " is gone\n";
			return true;
		}
		// The weapons are chosen again on the real board, because the predicted numbers may have
		// been taken from the cache and so belong to another attack hex.
		const battle_context bc(map_, teams_, units_, state_, gameinfo_, to, target_loc, -1, -1, aggr);
		attack_enemy(to, target_loc, bc.get_attacker_stats().attack_num, bc.get_defender_stats().attack_num);
		// A lone attacker left its target standing: draw others towards it.
		if(attackers == 1 && units_.count(target_loc) != 0) {
			additional_targets.emplace_back(target_loc, 3.0, target::battle_aid);
		}
		return true;
	}

	WRN_LOG(lg::log_domain_ai) << "unit moving to attack has ended up unexpectedly at " << arrived_at
							   << " when moving to " << to << " moved from " << from << "\n";
	return true;
}

std::vector<attack_analysis> ai::analyze_targets(const move_map& srcdst, const move_map& dstsrc,
	const move_map& enemy_srcdst, const move_map& enemy_dstsrc)
{
	LOG_SCOPE(lg::log_domain_ai, "analyzing targets...");

	std::vector<attack_analysis> res;
	std::vector<map_location> unit_locs;
	for(unit_map::const_iterator i = units_.begin(); i != units_.end(); ++i) {
		// One list serves all targets. The search takes units out of it and puts them back in the
		// same places.
		if(i->second.side() == team_num_ && i->second.attacks_left() > 0 && !i->second.is_stoned()) {
			unit_locs.push_back(i->first);
		}
	}

	possible_move_map dummy_moves;
	move_map fullmove_srcdst;
	move_map fullmove_dstsrc;
	calculate_full_moves(dummy_moves, fullmove_srcdst, fullmove_dstsrc);

	// The keys name only a hex and a unit type, so entries from an earlier search could describe a
	// defender that has since changed or gone.
	unit_stats_cache.clear();

	// The attackers the search moves about are back before it rates a hex:
	// while it runs, a hex's projection stays what it was.
	struct forget_projections
	{
		ai& player;
		// Tied to the object's lifetime, so the remembered projections are switched off and
		// dropped even if the search throws.
		explicit forget_projections(ai& p) : player(p) { player.remember_projections_ = true; }
		~forget_projections()
		{
			player.remember_projections_ = false;
			player.projection_memos_.clear();
		}
	} remembering(*this);

	// The search moves attackers about and puts them back; the targets never move.
	std::vector<map_location> targets;
	// The targets are listed before the search because it takes units out of the map and puts them
	// back, which would disturb a loop running over the map itself.
	for(unit_map::const_iterator j = units_.begin(); j != units_.end(); ++j) {
		if(current_team().is_enemy(j->second.side()) && !j->second.is_stoned()
			&& !j->second.invisible_at(j->first, units_, teams_)) {
			targets.push_back(j->first);
		}
	}

	for(const map_location& target_loc : targets) {
		map_location adjacent[6];
		hex_neighbours(target_loc, adjacent);
		// Runs parallel to adjacent: entry j is true while an attacker of the current combination
		// has claimed that hex.
		bool used_locations[6] = {false, false, false, false, false, false};

		attack_analysis analysis;
		analysis.target = target_loc;
		analysis.vulnerability = 0.0;
		analysis.support = 0.0;

		do_attack_analysis(target_loc, srcdst, dstsrc, fullmove_srcdst, fullmove_dstsrc, enemy_srcdst, enemy_dstsrc,
			adjacent, used_locations, unit_locs, res, analysis);
	}
	return res;
}

// A depth-first search: each level tries every remaining unit as the next attacker, gives it one
// hex, and goes deeper only if the larger combination rates well enough. On return, the unit list,
// the claimed hexes and the movements are as the caller left them.
void ai::do_attack_analysis(const map_location& loc, const move_map& srcdst, const move_map& dstsrc,
	const move_map& fullmove_srcdst, const move_map& fullmove_dstsrc, const move_map& enemy_srcdst,
	const move_map& enemy_dstsrc, const map_location* tiles, bool* used_locations, std::vector<map_location>& units,
	std::vector<attack_analysis>& result, attack_analysis& cur_analysis)
{
	raise_user_interact();

	if(cur_analysis.movements.size() >= static_cast<std::size_t>(attack_depth())) {
		return;
	}

	// An empty result means that no combination has been kept yet, so the marks start again. After
	// that they carry over from one target to the next.
	if(result.empty()) {
		std::fill(std::begin(best_results), std::end(best_results), 0.0);
	}

	const double aggr = current_team().aggression();
	double cur_rating = -1.0;
	// Beyond 1000 results combinations no longer grow, but a call without attackers goes on, so
	// the remaining targets still get their single-attacker options.
	if(result.size() > 1000) {
		if(!cur_analysis.movements.empty()) {
			INF_LOG(lg::log_domain_ai) << "cut analysis short with number of positions\n";
			return;
		}
	} else if(!cur_analysis.movements.empty()) {
		// Relies on the caller having just run analyze() on this very combination.
		cur_rating = cur_analysis.rating(aggr, *this);
	}

	double rating_to_beat = cur_rating;
	if(!cur_analysis.movements.empty()) {
		// The bar is the best rating seen for this number of attackers, not this combination's
		// own. If the best single attack has 0.8, one rated 0.5 must exceed 0.8 with its second
		// attacker to be kept.
		double& best = best_results[std::min<std::size_t>(cur_analysis.movements.size(), 6) - 1];
		best = std::max(best, cur_rating);
		rating_to_beat = best;
	}

	for(std::size_t i = 0; i != units.size(); ++i) {
		const map_location current_unit = units[i];
		const unit_map::iterator unit_itor = units_.find(current_unit);
		if(unit_itor == units_.end()) {
			std::ostringstream s;
			s << "attack search: candidate attacker missing at " << current_unit;
			throw game::game_error(s.str());
		}
		const unit& attacker = unit_itor->second;

		bool backstab = false;
		bool slow = false;
		for(const attack_type& a : attacker.attacks()) {
			// Binding sets the context the specials are read in, no part of the unit's value.
			const_cast<attack_type&>(a).set_combat_context(map_location::null_location, map_location::null_location,
				&gameinfo_, &units_, &map_, &state_, &teams_, true, nullptr);
			// Backstab is a damage special known by its id, not a tag of its own.
			backstab = backstab || a.get_special_bool("backstab") || a.has_special("backstab");
			slow = slow || a.get_special_bool("slow");
		}

		// A slowing unit goes first, so that its slow helps everyone after it.
		if(slow && !cur_analysis.movements.empty()) {
			continue;
		}

		// Surrounded where it stands: then its retreat is no real alternative.
		map_location adj[6];
		hex_neighbours(current_unit, adj);
		bool is_flanked = false;
		int enemy_units_around = 0;
		int accessible_tiles = 0;
		// Hexes j and j + 3 lie opposite each other, so the six neighbours are visited as three
		// pairs. Units of other sides on both ends of a pair mean flanked.
		for(int j = 0; j != 3; ++j) {
			bool foe_in_pair = false;
			for(int k = j; k < 6; k += 3) {
				if(!map_.on_board(adj[k])) {
					continue;
				}
				++accessible_tiles;
				const unit_map::const_iterator other = units_.find(adj[k]);
				if(other != units_.end() && other->second.side() != team_num_) {
					++enemy_units_around;
					if(foe_in_pair) {
						is_flanked = true;
					}
					foe_in_pair = true;
				}
			}
		}
		// Either flanked with at least three such units around, or with at most one neighbouring
		// hex on the board free of them: five of six in the open, three of four at the map's edge.
		const bool is_surrounded = (is_flanked && enemy_units_around > 2) || enemy_units_around >= accessible_tiles - 1;

		int best_rating = 0;
		int cur_position = -1;
		double best_vulnerability = 0.0;
		double best_support = 0.0;
		// Settles on a single hex per unit, by terrain rating first and by the balance of enemy
		// and own power on a tie, which keeps the search from branching over hexes as well.
		for(int j = 0; j != 6; ++j) {
			if(used_locations[j]) {
				continue;
			}
			// The unit's own hex always qualifies; others must be reachable and empty. Attackers
			// chosen earlier are back on their present hexes here, so those count as occupied, and
			// only used_locations guards the hexes they are meant to take.
			if(tiles[j] != current_unit && (!reaches(dstsrc, tiles[j], current_unit) || units_.count(tiles[j]) != 0)) {
				continue;
			}

			int backstab_bonus = 1;
			double surround_bonus = 1.0;
			const map_location& opposite = tiles[(j + 3) % 6];
			// The attacker cannot be its own partner: it will have left the opposite hex when it
			// strikes.
			if(opposite != current_unit && units_.count(opposite) != 0
				&& backstab_check(tiles[j], loc, units_, teams_)) {
				if(backstab) {
					backstab_bonus = 2;
				}
				surround_bonus = 1.2;
			}

			const int rating = rate_terrain(attacker, tiles[j]) * backstab_bonus;
			if(cur_position >= 0 && rating < best_rating) {
				continue;
			}

			const double vulnerability = searched_power_projection(tiles[j], enemy_dstsrc);
			const double support = searched_power_projection(tiles[j], fullmove_dstsrc, false);
			// On equal terrain the new hex must be strictly better. With a bonus of 1.2,
			// vulnerability 12 and support 5 compare as 10 - 6 = 4.
			if(cur_position >= 0 && rating == best_rating
				&& vulnerability / surround_bonus - support * surround_bonus >= best_vulnerability - best_support) {
				continue;
			}

			cur_position = j;
			best_rating = rating;
			best_vulnerability = vulnerability / surround_bonus;
			best_support = support * surround_bonus;
		}

		if(cur_position == -1) {
			continue;
		}

		// Lives until the end of this pass of the loop, so every way out, including an exception,
		// takes the attacker back out of the combination.
		candidate_step step(units, i, cur_analysis);
		step.add(tiles[cur_position], best_vulnerability, best_support, is_surrounded);

		cur_analysis.analyze(map_, units_, teams_, state_, gameinfo_, *this, dstsrc, srcdst, enemy_dstsrc, aggr);
		const double rating = cur_analysis.rating(aggr, *this);

		if(rating > rating_to_beat) {
			// Stores a copy, because the deeper search goes on changing cur_analysis.
			result.push_back(cur_analysis);
			used_locations[cur_position] = true;
			try {
				do_attack_analysis(loc, srcdst, dstsrc, fullmove_srcdst, fullmove_dstsrc, enemy_srcdst, enemy_dstsrc,
					tiles, used_locations, units, result, cur_analysis);
			} catch(...) {
				used_locations[cur_position] = false;
				throw;
			}
			used_locations[cur_position] = false;
		}
	}
}

// Looks for the weapon and neighbour with the best chance to kill, and failing that strikes the
// most dangerous neighbour. Returns false if the hex is empty or no fitting enemy is found.
bool ai::desperate_attack(const map_location& unit_loc)
{
	// A copy: the caller may name the hex by the unit map's own entry, which
	// goes when the unit dies in the fight.
	const map_location loc = unit_loc;
	const unit_map::const_iterator it = units_.find(loc);
	if(it == units_.end()) {
		return false;
	}
	const unit& u = it->second;
	INF_LOG(lg::log_domain_ai) << "desperate attack by '" << u.type_id() << "' " << loc << "\n";

	map_location adj[6];
	hex_neighbours(loc, adj);

	// The enemies worth looking at: seen by the side, not turned to stone.
	auto enemy_at = [&](const map_location& hex) -> const unit* {
		const unit_map::const_iterator e = find_visible_unit(units_, hex, map_, teams_, current_team());
		if(e == units_.end() || !current_team().is_enemy(e->second.side()) || e->second.is_stoned()) {
			return nullptr;
		}
		return &e->second;
	};

	double best_kill_prob = 0.0;
	int best_weapon = -1;
	int best_def_weapon = -1;
	int best_dir = -1;
	for(int n = 0; n != 6; ++n) {
		if(enemy_at(adj[n]) == nullptr) {
			continue;
		}
		for(std::size_t i = 0; i != u.attacks().size(); ++i) {
			if(u.attacks()[i].attack_weight() <= 0) {
				continue;
			}
			// The unit's weapon is fixed to i while -1 leaves the enemy's answer to the battle
			// context. That answer is kept with the best result so that the real fight uses the
			// same pair.
			const battle_context bc(map_, teams_, units_, state_, gameinfo_, loc, adj[n], static_cast<int>(i), -1, 0.0);
			combatant att(bc.get_attacker_stats());
			combatant def(bc.get_defender_stats());
			att.fight(def);
			if(def.hp_dist[0] > best_kill_prob) {
				best_kill_prob = def.hp_dist[0];
				best_weapon = static_cast<int>(i);
				best_def_weapon = bc.get_defender_stats().attack_num;
				best_dir = n;
			}
		}
	}

	// A chance above 0 implies that direction and weapons were all set together in the loop.
	if(best_kill_prob > 0.0) {
		attack_enemy(loc, adj[best_dir], best_weapon, best_def_weapon);
		return true;
	}

	// Nothing to kill: hit the one that would hurt this unit most.
	double least_hp = u.hitpoints() + 1;
	// The roles are swapped: each enemy is simulated attacking this unit. The mark starts one
	// above the present hit points, 21 for a unit with 20, so even an enemy expected to do no
	// damage can be chosen.
	for(int n = 0; n != 6; ++n) {
		const unit* enemy = enemy_at(adj[n]);
		if(enemy == nullptr) {
			continue;
		}
		for(std::size_t i = 0; i != enemy->attacks().size(); ++i) {
			if(enemy->attacks()[i].attack_weight() <= 0) {
				continue;
			}
			const battle_context bc(map_, teams_, units_, state_, gameinfo_, adj[n], loc, static_cast<int>(i), -1, 0.0);
			combatant att(bc.get_attacker_stats());
			combatant def(bc.get_defender_stats());
			att.fight(def);
			if(def.average_hp() < least_hp) {
				least_hp = def.average_hp();
				best_dir = n;
			}
		}
	}

	// The first pass sets a direction only along with a kill chance, and then returns. Here -1
	// therefore means that no neighbour qualified in the second pass.
	if(best_dir == -1) {
		return false;
	}
	const battle_context bc(map_, teams_, units_, state_, gameinfo_, loc, adj[best_dir], -1, -1, 0.5);
	attack_enemy(loc, adj[best_dir], bc.get_attacker_stats().attack_num, bc.get_defender_stats().attack_num);
	return true;
}
