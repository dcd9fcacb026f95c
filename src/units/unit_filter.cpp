#include "units/unit.hpp"

#include "base/lexical_cast.hpp"
#include "map/map.hpp"
#include "scenario/terrain_filter.hpp"
#include "scenario/variable.hpp"
#include "serialization/string_utils.hpp"
#include "sides/gamestatus.hpp"
#include "sides/team.hpp"
#include "units/unit_map.hpp"

#include <algorithm>
#include <cassert>
#include <optional>

namespace {

/** Whether the comma list @a value holds @a wanted as one of its parts. */
bool in_list(const std::string& value, const std::string& wanted)
{
	if(value.find(',') == std::string::npos) {
		return false;
	}
	const std::vector<std::string> parts = utils::split(value);
	return std::find(parts.begin(), parts.end(), wanted) != parts.end();
}

/**
 * lexical_cast_default to int for the numbers filters compare; plain digits
 * (the usual case) are read without a string stream, which would cost more
 * than the rest of a one-key filter.
 */
int filter_number(const std::string& text, int def)
{
	if(!text.empty() && text.size() <= 9
		&& std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
		int v = 0;
		for(const char c : text) {
			v = v * 10 + (c - '0');
		}
		return v;
	}
	return lexical_cast_default<int>(text, def);
}

/** The side with number @a n is an enemy of @a side; false for either outside the sides. */
bool sides_are_enemies(const std::vector<team>* teams, int side, int n)
{
	if(teams == nullptr || side < 1 || static_cast<std::size_t>(side) > teams->size()) {
		return false;
	}
	return (*teams)[side - 1].is_enemy(n);
}

} // namespace

bool unit::matches_filter(const variable_config& filter, const map_location& loc, bool use_flat_tod) const
{
	filter_budget_scope budget;
	const bool m = matches_filter_unbudgeted(filter, loc, use_flat_tod);
	return m && !filter_budget_scope::exhausted();
}

bool unit::matches_filter_unbudgeted(const variable_config& filter, const map_location& loc, bool use_flat_tod) const
{
	if(!filter_budget_scope::charge()) {
		return false;
	}
	bool m;
	if(loc.x >= 0 && loc.y >= 0) {
		assert(units_ != NULL);
		std::optional<scoped_xy_unit> this_unit;
		if(variable_repository() != nullptr) {
			this_unit.emplace("this_unit", loc, *units_);
		}
		m = internal_matches_filter(filter, loc, use_flat_tod);
	} else {
		m = internal_matches_filter(filter, loc, use_flat_tod);
	}

	const config& cfg = filter.get_config();
	for(auto it = cfg.ordered_begin(); it != cfg.ordered_end(); ++it) {
		const std::string& key = it.get_key();
		const variable_config child(&it.get_child());
		if(key == "and") {
			if(m && !matches_filter_unbudgeted(child, loc, use_flat_tod)) {
				m = false;
			}
		} else if(key == "or") {
			if(!m && matches_filter_unbudgeted(child, loc, use_flat_tod)) {
				m = true;
			}
		} else if(key == "not") {
			if(m && matches_filter_unbudgeted(child, loc, use_flat_tod)) {
				m = false;
			}
		}
	}
	return m;
}

bool unit::internal_matches_filter(const variable_config& filter, const map_location& loc, bool use_flat_tod) const
{
	const std::string description = filter.get_attribute("description").str();
	const std::string speaker = filter.get_attribute("speaker").str();
	const std::string type = filter.get_attribute("type").str();
	const std::string ability = filter.get_attribute("ability").str();
	const std::string side = filter.get_attribute("side").str();
	const std::string weapon = filter.get_attribute("has_weapon").str();
	const std::string role = filter.get_attribute("role").str();
	const std::string ai_special = filter.get_attribute("ai_special").str();
	const std::string race = filter.get_attribute("race").str();
	const std::string gender = filter.get_attribute("gender").str();
	const std::string canrecruit = filter.get_attribute("canrecruit").str();
	const std::string level = filter.get_attribute("level").str();
	const std::string defense = filter.get_attribute("defense").str();
	const std::string movement = filter.get_attribute("movement_cost").str();

	if(!description.empty() && description != description_) {
		return false;
	}
	if(!speaker.empty() && speaker != description_) {
		return false;
	}

	if(filter.has_child("filter_location")) {
		assert(map_ != NULL);
		assert(gamestatus_ != NULL);
		assert(units_ != NULL);
		const terrain_filter tf(filter.child("filter_location"), *map_, *gamestatus_, *units_, use_flat_tod, 65536);
		if(!tf.match(loc)) {
			return false;
		}
	}

	const std::string x = filter.get_attribute("x").str();
	const std::string y = filter.get_attribute("y").str();
	if(!x.empty() || !y.empty()) {
		if(x == "recall" && y == "recall") {
			if(map_ != nullptr ? map_->on_board(loc) : (loc.x >= 0 && loc.y >= 0)) {
				return false;
			}
		} else if(!loc.matches_range(x, y)) {
			return false;
		}
	}

	if(!type.empty() && type != type_id_) {
		if(type.find(',') == std::string::npos || type.find(type_id_) == std::string::npos
			|| !in_list(type, type_id_)) {
			return false;
		}
	}

	if(!ability.empty()) {
		const config* abilities = node_.child("abilities");
		const auto has = [&](const std::string& id) {
			if(abilities == nullptr) {
				return false;
			}
			for(auto it = abilities->ordered_begin(); it != abilities->ordered_end(); ++it) {
				if(it.get_child()["id"].str() == id) {
					return true;
				}
			}
			return false;
		};
		if(!has(ability)) {
			if(ability.find(',') == std::string::npos) {
				return false;
			}
			const std::vector<std::string> parts = utils::split(ability);
			if(std::none_of(parts.begin(), parts.end(), has)) {
				return false;
			}
		}
	}

	if(!race.empty() && (race_ == nullptr || race != race_->id())) {
		return false;
	}
	if(!gender.empty()) {
		const unit_race::GENDER wanted = gender == "female" ? unit_race::FEMALE : unit_race::MALE;
		if(wanted != gender_) {
			return false;
		}
	}

	const bool plain_side = !side.empty() && side.size() <= 9
							&& std::all_of(side.begin(), side.end(), [](char c) { return c >= '0' && c <= '9'; });
	const unsigned wanted_side =
		plain_side ? static_cast<unsigned>(filter_number(side, 0)) : lexical_cast_default<unsigned>(side, 0u);
	if(!side.empty() && wanted_side != static_cast<unsigned>(side_)) {
		if(!in_list(side, std::to_string(side_))) {
			return false;
		}
	}

	if(!weapon.empty()) {
		if(std::none_of(attacks_.begin(), attacks_.end(), [&](const attack_type& a) { return a.id() == weapon; })) {
			return false;
		}
	}
	if(!role.empty() && role != role_) {
		return false;
	}
	if(!ai_special.empty() && ai_special != ai_special_) {
		return false;
	}
	if(!canrecruit.empty()
		&& utils::parse_bool(canrecruit, false) != utils::parse_bool(node_["canrecruit"].str(), false)) {
		return false;
	}
	if(!level.empty() && filter_number(level, -1) != level_) {
		if(!in_list(level, std::to_string(level_))) {
			return false;
		}
	}
	if(!defense.empty()) {
		assert(map_ != NULL);
		if(filter_number(defense, -1) != defense_modifier(map_->get_terrain(loc), 0)) {
			return false;
		}
	}
	if(!movement.empty()) {
		assert(map_ != NULL);
		if(filter_number(movement, -1) != movement_cost(map_->get_terrain(loc))) {
			return false;
		}
	}

	const std::vector<variable_config> kvl_filters = filter.get_children("kvl_filter");
	if(!kvl_filters.empty()) {
		config written;
		write(written);
		for(const variable_config& f : kvl_filters) {
			if(!written.matches(f.expanded_copy())) {
				return false;
			}
		}
	}

	for(const variable_config& vision : filter.get_children("filter_vision")) {
		const bool visible = utils::parse_bool(vision.get_attribute("visible").str(), true);
		const int nsides = teams_ != nullptr ? static_cast<int>(teams_->size()) : 0;
		std::vector<int> viewers;
		if(vision.has_attribute("viewing_side")) {
			for(const auto& r : utils::parse_ranges(vision.get_attribute("viewing_side").str())) {
				for(long n = std::max(r.first, 1); n <= std::min(r.second, nsides); ++n) {
					viewers.push_back(static_cast<int>(n));
				}
			}
		} else {
			for(int n = 1; n <= nsides; ++n) {
				if(sides_are_enemies(teams_, side_, n)) {
					viewers.push_back(n);
				}
			}
		}
		if(viewers.empty()) {
			return false;
		}
		std::sort(viewers.begin(), viewers.end());
		for(const int v : viewers) {
			const bool clear = !(*teams_)[v - 1].fogged(loc);
			const bool hidden = units_ != nullptr && invisible_at(loc, *units_, *teams_, true);
			if(visible != clear && !hidden) {
				return false;
			}
		}
	}

	const std::vector<variable_config> adjacent = filter.get_children("filter_adjacent");
	if(!adjacent.empty()) {
		assert(units_ && map_ && gamestatus_);
		map_location adj[6];
		hex_neighbours(loc, adj);
		for(const variable_config& child : adjacent) {
			std::vector<map_location::direction> parsed;
			const std::vector<map_location::direction>& dirs = adjacent_directions(child, parsed);
			const bool enemy_key = child.has_attribute("is_enemy");
			const bool want_enemy = utils::parse_bool(child.get_attribute("is_enemy").str(), false);
			int count = 0;
			for(const map_location::direction d : dirs) {
				const map_location& n = adj[static_cast<int>(d)];
				const auto u = units_->find(n);
				if(u == units_->end() || !u->second.matches_filter_unbudgeted(child, n, use_flat_tod)) {
					continue;
				}
				if(enemy_key && want_enemy != sides_are_enemies(teams_, side_, u->second.side())) {
					continue;
				}
				++count;
			}
			if(!adjacent_count_matches(child, count)) {
				return false;
			}
		}
	}

	if(filter.has_attribute("find_in")) {
		assert(gamestatus_ != NULL);
		if(variable_repository() == nullptr) {
			return false;
		}
		variable_info vi(filter.get_attribute("find_in").str(), false, variable_kind::container);
		if(!vi.is_valid) {
			return false;
		}
		if(vi.has_index) {
			return vi.as_container()["description"].str() == given_description_;
		}
		const auto arr = vi.as_array();
		return std::any_of(arr.first, arr.second,
			[&](const config* c) { return (*c)["description"].str() == given_description_; });
	}
	return true;
}
