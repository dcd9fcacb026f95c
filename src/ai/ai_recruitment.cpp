/*
 * Recruits for the AI's side: scouts first, up to a number drawn from the free villages, then
 * usages picked at random from the side's recruitment pattern until a recruit fails. Before any
 * gold is spent, one analysis rates how cheaply each recruitable type reaches the targets and a
 * second how well it fares against the enemies on the map. Both put poor types into
 * not_recommended_units, which every pick consults. Their scores stay in members, and an analysis
 * is skipped while its score map has entries.
 */
#include "ai/ai.hpp"

#include "base/config.hpp"
#include "base/game_config.hpp"
#include "base/gettext.hpp"
#include "base/kvl_exception.hpp"
#include "base/log.hpp"
#include "map/astar.hpp"
#include "map/map.hpp"
#include "rules/actions.hpp"
#include "rules/pathfind.hpp"
#include "serialization/string_utils.hpp"
#include "sides/team.hpp"
#include "units/game_data.hpp"
#include "units/unit.hpp"
#include "units/unit_type.hpp"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#define LOG_AI INF_LOG(lg::log_domain_ai)
#define WRN_AI WRN_LOG(lg::log_domain_ai)
#define ERR_AI ERR_LOG(lg::log_domain_ai)

void ai::do_recruitment()
{
	const auto leader = find_side_leader();
	if(leader == units_.end()) {
		return;
	}
	const location keep = nearest_keep(leader->first);

	// Movement has to come first: the combat analysis passes over the types ruled out here, and
	// the movement analysis ends by comparing the size of the shared set with its own scores.
	analyze_potential_recruit_movements();
	analyze_potential_recruit_combat();

	// Scouts for the free villages that lie nearer to this keep than to any
	// other side's start.
	int free_villages = 0;
	const int sides = static_cast<int>(teams_.size());
	for(const location& v : map_.villages()) {
		if(village_owner(v, teams_) != -1) {
			continue;
		}
		const unsigned distance = hex_distance(keep, v);
		bool nearer_start = false;
		for(int s = 1; s <= sides && !nearer_start; ++s) {
			const location& start = map_.starting_position(s);
			// The comparison is strict, so a village equally far from both still counts for this
			// keep.
			nearer_start = start.valid() && start != keep && hex_distance(start, v) < distance;
		}
		if(!nearer_start) {
			++free_villages;
		}
	}
	const team& own = teams_[static_cast<std::size_t>(team_num_ - 1)];
	// With villages_per_scout 8 and 9 free villages, half is 4 and 2 scouts are wanted. A setting
	// of 0 or 1 gives a half of 0, hence no scouts and no division by zero.
	const int half = own.villages_per_scout() / 2;
	const int scouts_wanted = half > 0 ? free_villages / half : 0;
	LOG_AI << "scouts_wanted: " << free_villages << "/" << half << " = " << scouts_wanted << "\n";

	std::map<std::string, int> usages;
	for(auto u = units_.begin(); u != units_.end(); ++u) {
		if(u->second.side() == team_num_) {
			++usages[u->second.get_cfg()["usage"].str()];
		}
	}
	int scouts = usages["scout"];
	LOG_AI << "we have " << scouts << " scouts already and we want " << scouts_wanted << " in total\n";
	// Scouts already on the map count toward the total, so with 3 wanted and 2 present one is
	// tried. The break matters: a failed recruit would fail again without end.
	while(scouts < scouts_wanted) {
		if(!recruit_usage("scout")) {
			break;
		}
		++scouts;
	}

	// The pattern's usages drawn with the C library's generator: the recorded
	// recruits carry the choice to the other machines.
	std::vector<std::string> pattern = own.recruitment_pattern();
	// An empty usage passes the filter in recruit_usage, so a side without a pattern draws from
	// all its types. The entry also keeps the modulo below from dividing by zero.
	if(pattern.empty()) {
		pattern.emplace_back();
	}
	// A usage listed twice is drawn twice as often. The first failure ends recruitment.
	while(recruit_usage(pattern[static_cast<std::size_t>(std::rand()) % pattern.size()])) {
	}
}

// Picks evenly among the types of this usage that the side may recruit, can pay for and has not
// ruled out. False means that nothing was recruited, which is what stops the caller's loops.
bool ai::recruit_usage(const std::string& usage)
{
	raise_user_interact();
	LOG_SCOPE(lg::log_domain_ai, "recruiting troops");
	LOG_AI << "recruiting '" << usage << "'\n";

	const team& own = teams_[static_cast<std::size_t>(team_num_ - 1)];
	std::vector<std::string> options;
	bool found = false;
	for(const auto& t : gameinfo_.unit_types) {
		const unit_type& type = t.second;
		if(!usage.empty() && type.usage() != usage) {
			continue;
		}
		found = true;
		// At least 1 gold must remain: with 20 gold, a type costing 20 is passed over.
		if(own.recruits().count(t.first) != 0 && own.gold() - type.cost() > 0
			&& not_recommended_units.count(t.first) == 0) {
			LOG_AI << "recommending '" << t.first << "'\n";
			options.push_back(t.first);
		}
	}
	if(!options.empty()) {
		const std::string& choice = options[static_cast<std::size_t>(std::rand()) % options.size()];
		return recruit(choice, location());
	}
	if(found) {
		LOG_AI << "No available units to recruit that come under the price.\n";
	} else {
		WRN_AI << "Trying to recruit a: " << usage << " but no unit of that type (usage=) is available.\n";
	}
	return false;
}

// Scores each recruitable type by its routes from the keep to the targets; lower is better. A type
// is ruled out if it misses too many targets or scores far above the best of its own usage.
void ai::analyze_potential_recruit_movements()
{
	if(!unit_movement_scores.empty()
		|| utils::parse_bool(current_parameters()["recruitment_ignore_bad_movement"].str(), false)) {
		return;
	}
	const auto leader = find_side_leader();
	if(leader == units_.end()) {
		return;
	}
	const location keep = nearest_keep(leader->first);
	if(!map_.on_board(keep)) {
		return;
	}
	LOG_SCOPE(lg::log_domain_ai, "analyze_potential_recruit_movements()");

	std::vector<target> targets = find_targets(leader, move_map());
	// Every type needs one search per target, so the limit bounds the work: 10 types make at most
	// 50 searches.
	if(targets.size() > 5) {
		// Stable, so that equally distant targets keep the order they were found in.
		std::stable_sort(targets.begin(), targets.end(), [&keep](const target& a, const target& b) {
			return hex_distance(keep, a.loc) < hex_distance(keep, b.loc);
		});
		targets.erase(targets.begin() + 5, targets.end());
	}
	LOG_AI << "targets: " << targets.size() << "\n";

	const team& own = teams_[static_cast<std::size_t>(team_num_ - 1)];
	std::map<std::string, int> best_usage;
	for(const std::string& id : own.recruits()) {
		const auto type_it = gameinfo_.unit_types.find(id);
		if(type_it == gameinfo_.unit_types.end()) {
			continue;
		}
		// A probe with its description set draws nothing from the synchronised
		// random source: the analysis must not change the recorded stream.
		config probe_cfg;
		probe_cfg["type"] = id;
		probe_cfg["side"] = std::to_string(team_num_);
		probe_cfg["description"] = "recruit-probe";
		probe_cfg["random_traits"] = "no";
		probe_cfg["random_gender"] = "no";
		// The calculator is given this map, which holds none of the game's units, so the present
		// positions on the board do not sway the routes.
		unit_map empty;
		const unit probe(&gameinfo_, &empty, &map_, &state_, &teams_, probe_cfg);
		const temp_unit_placement placed(empty, keep, probe);
		const shortest_path_calculator calc(probe, own, empty, teams_, map_);

		int hits = 0;
		int misses = 0;
		int sum = 0;
		for(const target& t : targets) {
			LOG_AI << "analyzing '" << id << "' getting to target...\n";
			const paths::route route = a_star_search(keep, t.loc, 100.0, &calc, static_cast<std::size_t>(map_.width()),
				static_cast<std::size_t>(map_.height()));
			if(route.steps.empty()) {
				LOG_AI << "failed\n";
				++misses;
			} else {
				LOG_AI << "made it: " << route.move_left << "\n";
				sum += route.move_left;
				++hits;
			}
		}
		// Of five targets, 2 reached and 3 missed is enough; 1 and 4 is not. Testing for no hits
		// also protects the divisions below. The continue keeps the penalty score out of
		// best_usage.
		if(hits == 0 || misses >= 2 * hits) {
			unit_movement_scores[id] = 100000;
			not_recommended_units.insert(id);
			continue;
		}
		// The average route, scaled up for misses: 4 hits summing to 40 and 1 miss give 5 * 10 / 4
		// = 12, against 10 without the miss.
		const int score = ((hits + misses) * (sum / hits)) / hits;
		unit_movement_scores[id] = score;
		const std::string& usage = type_it->second.usage();
		const auto best = best_usage.find(usage);
		if(best == best_usage.end() || score < best->second) {
			best_usage[usage] = score;
		}
	}

	for(auto& entry : unit_movement_scores) {
		const auto type_it = gameinfo_.unit_types.find(entry.first);
		if(type_it == gameinfo_.unit_types.end()) {
			continue;
		}
		const auto best = best_usage.find(type_it->second.usage());
		if(best == best_usage.end() || best->second <= 0) {
			continue;
		}
		// Rescaled so that the best of a usage gets 10. With a best of 12, a score of 19 becomes
		// 15 and stays, while 20 becomes 16 and is ruled out.
		entry.second = entry.second * 10 / best->second;
		if(entry.second > 15) {
			LOG_AI << "recommending against recruiting '" << entry.first << "' (score: " << entry.second << ")\n";
			not_recommended_units.insert(entry.first);
		} else {
			LOG_AI << "recommending recruit of '" << entry.first << "' (score: " << entry.second << ")\n";
		}
	}

	// When movement rules out every type, none is ruled out.
	if(not_recommended_units.size() == unit_movement_scores.size()) {
		// This also covers a map without targets, where every type misses and would otherwise be
		// refused.
		not_recommended_units.clear();
	}
}

// Scores each type still allowed by its average matchup against the enemy units on the map,
// leaving out those that can recruit. Higher is better here, the reverse of the movement scores.
void ai::analyze_potential_recruit_combat()
{
	if(!unit_combat_scores.empty()
		|| utils::parse_bool(current_parameters()["recruitment_ignore_bad_combat"].str(), false)) {
		return;
	}
	LOG_SCOPE(lg::log_domain_ai, "analyze_potential_recruit_combat()");

	const team& own = teams_[static_cast<std::size_t>(team_num_ - 1)];
	std::map<std::string, int> best_usage;
	for(const std::string& id : own.recruits()) {
		const auto type_it = gameinfo_.unit_types.find(id);
		if(type_it == gameinfo_.unit_types.end() || not_recommended_units.count(id) != 0) {
			continue;
		}
		int score = 0;
		int weighting = 0;
		for(auto j = units_.begin(); j != units_.end(); ++j) {
			if(j->second.can_recruit() || !own.is_enemy(j->second.side())) {
				continue;
			}
			const auto enemy_info = gameinfo_.unit_types.find(j->second.type_id());
			VALIDATE(enemy_info != gameinfo_.unit_types.end(),
				translatable_string(_("Unknown unit type : ")) + j->second.type_id());
			// A unit without maximum hit points weighs nothing instead of dividing by zero.
			const int max_hp = j->second.max_hitpoints();
			// A unit counts by its cost and remaining health: one costing 20 with 15 of 30 hit
			// points weighs 10.
			const int weight =
				max_hp > 0 ? static_cast<int>(static_cast<long long>(j->second.hitpoints()) * j->second.cost() / max_hp)
						   : 0;
			weighting += weight;
			score += compare_unit_types(type_it->second, enemy_info->second) * weight;
		}
		// Without enemies to weigh, every score stays 0 and the pass below rules out nothing.
		if(weighting != 0) {
			score /= weighting;
		}
		LOG_AI << "combat score of '" << id << "': " << score << "\n";
		unit_combat_scores[id] = score;
		const std::string& usage = type_it->second.usage();
		const auto best = best_usage.find(usage);
		if(best == best_usage.end() || score > best->second) {
			best_usage[usage] = score;
		}
	}

	// A second pass, because the best of a usage is known only once all types are scored.
	for(const std::string& id : own.recruits()) {
		const auto type_it = gameinfo_.unit_types.find(id);
		if(type_it == gameinfo_.unit_types.end() || not_recommended_units.count(id) != 0) {
			continue;
		}
		const int score = unit_combat_scores[id];
		const int best = best_usage[type_it->second.usage()];
		// Against a best of 700, a score of 100 stays and 99 goes. The best type of a usage is not
		// ruled out by this test.
		if(score + 600 < best) {
			LOG_AI << "recommending not to use '" << id << "' because of poor combat performance " << score << "/"
				   << best << "\n";
			not_recommended_units.insert(id);
		}
	}
}

// Positive when a hurts b more than b hurts a.
int ai::compare_unit_types(const unit_type& a, const unit_type& b) const
{
	const int x = type_damage_rating(b, a);
	const int y = type_damage_rating(a, b);
	LOG_AI << "comparison of '" << a.id() << " vs " << b.id() << ": " << x << " - " << y << " = " << (x - y) << "\n";
	return x - y;
}

// Rates the attacker's damage against the defender in relation to its hit points. One attack of 20
// total damage at 50% to hit and resistance 100 against 40 hit points gives 50 * 100 * 400 / 40 /
// 20 = 2500.
int ai::type_damage_rating(const unit_type& defender, const unit_type& attacker) const
{
	const movement_type& mt = defender.movement_type();
	const std::map<t_translation::terrain_code, std::uint32_t>& frequencies = map_.get_weighted_terrain_frequencies();
	long long weighted = 0;
	long long weights = 0;
	for(const auto& [terrain, weight] : frequencies) {
		// Terrain costing 99 or more is left out of the average, as the defender would hardly
		// stand there. If that leaves nothing, the loop below averages over all terrain.
		if(mt.movement_cost(map_, terrain) < 99) {
			weighted += static_cast<long long>(weight) * mt.defense_modifier(map_, terrain);
			weights += weight;
		}
	}
	if(weights == 0) {
		for(const auto& [terrain, weight] : frequencies) {
			weighted += static_cast<long long>(weight) * mt.defense_modifier(map_, terrain);
			weights += weight;
		}
	}
	int defense = 0;
	if(weights != 0) {
		// Used below as the percentage chance to be hit, so a higher value is worse for the
		// defender. Weights of 30 at 40 and 10 at 60 average to 45.
		defense = static_cast<int>(weighted / weights);
	} else {
		ERR_AI << "The weighting sum is 0 and is ignored.\n";
	}
	LOG_AI << "average defense of '" << defender.id() << "': " << defense << "\n";

	const bool steadfast = defender.has_ability_by_id("steadfast");
	const bool living = !defender.not_living();
	long long sum = 0;
	long long total_damage = 0;
	for(const attack_type& att : attacker.attacks()) {
		int resistance = mt.resistance_against(att);
		if(steadfast && resistance < 100) {
			// Resistance is the percentage of damage taken. Steadfast doubles the reduction down
			// to a floor of 50: 80 becomes 60, and 70 becomes 50 instead of 40.
			resistance = std::max(2 * resistance - 100, 50);
		}
		const int cth = att.get_special_bool("chance_to_hit", true) ? 70 : defense;
		long long damage = static_cast<long long>(att.damage()) * att.num_attacks();
		if(living && cth != 0 && att.get_special_bool("poison", true)) {
			long long miss = 100;
			// Finds the chance that every strike misses. At 50% and 3 strikes, miss goes 50, 25,
			// 12, so poison counts at 88%.
			for(int i = 0; i < att.num_attacks(); ++i) {
				miss = miss * (100 - cth) / 100;
			}
			const long long p = att.num_attacks() > 0 ? 100 - miss : 0;
			damage += p * game_config::poison_amount / 100;
		}
		total_damage += damage;
		// Squaring the damage and later dividing by total_damage weights each attack by its own
		// damage: with equal chances, attacks of 10 and 30 average to 25, not 20.
		sum += static_cast<long long>(cth) * resistance * damage * damage;
	}
	const int hp = std::min(defender.hitpoints(), 1000);
	sum /= std::max(1, hp);
	if(total_damage != 0) {
		sum /= total_damage;
	}
	// The sum is kept in 64 bits and clamped, so an extreme rating ends at the int limits instead
	// of wrapping.
	return static_cast<int>(std::clamp<long long>(sum, INT_MIN, INT_MAX));
}
