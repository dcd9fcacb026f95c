#include "ai/ai.hpp"

#include "base/config.hpp"
#include "base/log.hpp"
#include "map/map.hpp"
#include "rules/actions.hpp"
#include "sides/team.hpp"
#include "units/game_data.hpp"
#include "units/unit.hpp"
#include "units/unit_type.hpp"

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#define LOG_AI INF_LOG(lg::log_domain_ai)
#define WRN_AI WRN_LOG(lg::log_domain_ai)

void ai::do_recruitment()
{
	const auto leader = find_side_leader();
	if(leader == units_.end()) {
		return;
	}
	const location keep = nearest_keep(leader->first);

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
			nearer_start = start.valid() && start != keep && hex_distance(start, v) < distance;
		}
		if(!nearer_start) {
			++free_villages;
		}
	}
	const team& own = teams_[static_cast<std::size_t>(team_num_ - 1)];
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
	while(scouts < scouts_wanted) {
		if(!recruit_usage("scout")) {
			break;
		}
		++scouts;
	}

	// The pattern's usages drawn with the C library's generator: the recorded
	// recruits carry the choice to the other machines.
	std::vector<std::string> pattern = own.recruitment_pattern();
	if(pattern.empty()) {
		pattern.emplace_back();
	}
	while(recruit_usage(pattern[static_cast<std::size_t>(std::rand()) % pattern.size()])) {
	}
}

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

void ai::analyze_potential_recruit_movements()
{
	// Not built yet: no recruit type is ruled out by how it reaches the targets.
}

void ai::analyze_potential_recruit_combat()
{
	// Not built yet: no recruit type is ruled out by how it fares in combat.
}

int ai::compare_unit_types(const unit_type& a, const unit_type& b) const
{
	const int x = type_damage_rating(b, a);
	const int y = type_damage_rating(a, b);
	LOG_AI << "comparison of '" << a.id() << " vs " << b.id() << ": " << x << " - " << y << " = " << (x - y) << "\n";
	return x - y;
}
