#include "ai/ai.hpp"

#include "map/map.hpp"
#include "sides/gamestatus.hpp"
#include "units/unit.hpp"

#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace {

typedef std::int64_t rating_t;

/** a x b, held at the int64 limits: data can make a unit as strong as it likes. */
rating_t saturating_mul(rating_t a, rating_t b)
{
	rating_t res;
	if(__builtin_mul_overflow(a, b, &res)) {
		return (a < 0) != (b < 0) ? std::numeric_limits<rating_t>::min() : std::numeric_limits<rating_t>::max();
	}
	return res;
}

rating_t saturating_add(rating_t a, rating_t b)
{
	rating_t res;
	if(__builtin_add_overflow(a, b, &res)) {
		return b < 0 ? std::numeric_limits<rating_t>::min() : std::numeric_limits<rating_t>::max();
	}
	return res;
}

/** The best damage x strikes x (100 + the hour's modifier) over the unit's attacks; 0 without attacks. */
rating_t best_damage(const unit& u, int lawful_bonus)
{
	int tod_modifier = 0;
	if(u.alignment() == unit_type::LAWFUL) {
		tod_modifier = lawful_bonus;
	} else if(u.alignment() == unit_type::CHAOTIC) {
		tod_modifier = -lawful_bonus;
	}
	rating_t best = 0;
	for(const attack_type& a : u.attacks()) {
		const rating_t damage =
			saturating_mul(saturating_mul(a.damage(), a.num_attacks()), 100 + rating_t(tod_modifier));
		if(damage > best) {
			best = damage;
		}
	}
	return best;
}

/** Hit points per mille of the maximum; a maximum of 0 or less counts as no health at all. */
rating_t health(const unit& u)
{
	if(u.max_hitpoints() <= 0) {
		return 0;
	}
	return rating_t(u.hitpoints()) * 1000 / u.max_hitpoints();
}

} // namespace

double ai::power_projection(const location& loc, const move_map& dstsrc, bool use_terrain) const
{
	location locs[6];
	hex_neighbours(loc, locs);
	const int lawful_bonus = state_.get_time_of_day().lawful_bonus;

	// Each unit is counted once, on the neighbour where it rates best. The
	// ratings are 64-bit: strong units pass 2^31 on good terrain.
	std::vector<std::pair<location, rating_t>> used;
	rating_t total = 0;
	const auto find_used = [&used](const location& l) {
		for(std::size_t n = 0; n != used.size(); ++n) {
			if(used[n].first == l) {
				return static_cast<int>(n);
			}
		}
		return -1;
	};

	bool changed;
	do {
		changed = false;
		for(const location& hex : locs) {
			if(!map_.on_board(hex)) {
				continue;
			}
			const auto range = dstsrc.equal_range(hex);
			if(range.first == range.second) {
				continue;
			}
			const t_translation::terrain_code terrain = map_.get_terrain(hex);
			const bool village = use_terrain && map_.is_village(hex);

			location best_unit;
			rating_t best_rating = 0;
			for(auto it = range.first; it != range.second; ++it) {
				const auto u = units_.find(it->second);
				if(u == units_.end()) {
					continue;
				}
				const unit& un = u->second;
				const rating_t defense = use_terrain ? 100 - un.defense_modifier(terrain) : 50;
				const rating_t village_factor = village ? 3 : 2;
				const rating_t rating = saturating_mul(saturating_mul(defense, village_factor),
											saturating_mul(best_damage(un, lawful_bonus), health(un)))
										/ 200;
				if(rating <= best_rating) {
					continue;
				}
				const int n = find_used(it->second);
				if(n < 0 || rating >= used[static_cast<std::size_t>(n)].second) {
					best_unit = it->second;
					best_rating = rating;
				}
			}
			if(best_rating == 0) {
				continue;
			}
			const int n = find_used(best_unit);
			if(n < 0) {
				used.emplace_back(best_unit, best_rating);
				total = saturating_add(total, best_rating);
			} else if(used[static_cast<std::size_t>(n)].second != best_rating) {
				// Only a higher rating gets here: every pass raises some rating, so the loop ends.
				total = saturating_add(total, best_rating - used[static_cast<std::size_t>(n)].second);
				used[static_cast<std::size_t>(n)].second = best_rating;
				changed = true;
			}
		}
	} while(changed);

	return static_cast<double>(total) / 100000.0;
}
