/*
 * Collects candidate attackers and visible enemies, then walks depth first through the attack
 * orders on each enemy, storing one rated analysis for every prefix and not just for the longest
 * sequences. A run sets up the move maps and lists; for each target it fills the tile array and
 * clears the marks, and the recursion relies on both. Each step picks a tile, extends the shared
 * analysis, stores a copy, recurses and then undoes its changes, so sibling branches start from
 * the same state.
 */
#pragma once

// The brute-force counterpart of the combat search: every ordered sequence of
// distinct candidate attackers, up to the attack depth, around every visible
// enemy, each attacker on the hex the search's tile rule picks for it given
// the hexes taken before it. Each sequence is analysed with an empty
// statistics cache and rated with the same operations the search uses. Kept
// apart from the search's own code on purpose: only analyze, rating and the
// AI's small ratings are shared.

#include "ai/ai.hpp"
#include "ai/ai_attack.hpp"
#include "map/map.hpp"
#include "rules/actions.hpp"
#include "sides/gamestatus.hpp"
#include "sides/team.hpp"
#include "support/ai_combat_board.hpp"
#include "units/unit.hpp"
#include "units/unit_map.hpp"

#include <algorithm>
#include <vector>

namespace korvane::test {

struct reference_combination
{
	attack_analysis analysis;
	double rating = 0.0;
};

// Holds references to the board and player, which must outlive it.
class attack_reference
{
public:
	attack_reference(combat_ai& player, const gamemap& map, unit_map& units, std::vector<team>& teams,
		const gamestatus& status, const game_data& data)
		: ai_(player), map_(map), units_(units), teams_(teams), status_(status), data_(data)
	{
	}

	// The three maps are kept by pointer for the recursion, so they need only live until this
	// returns. Results come grouped by target.
	std::vector<reference_combination> run(const ai::move_map& srcdst, const ai::move_map& dstsrc,
		const ai::move_map& enemy_dstsrc)
	{
		srcdst_ = &srcdst;
		dstsrc_ = &dstsrc;
		enemy_dstsrc_ = &enemy_dstsrc;
		ai::possible_move_map ignored;
		full_srcdst_.clear();
		full_dstsrc_.clear();
		ai_.calculate_possible_moves(ignored, full_srcdst_, full_dstsrc_, false, true);

		candidates_.clear();
		for(auto u = units_.begin(); u != units_.end(); ++u) {
			if(u->second.side() == ai_.get_info().team_num && u->second.attacks_left() > 0 && !u->second.is_stoned()) {
				candidates_.push_back(u->first);
			}
		}
		std::vector<map_location> targets;
		for(auto u = units_.begin(); u != units_.end(); ++u) {
			if(teams_[ai_.get_info().team_num - 1].is_enemy(u->second.side()) && !u->second.is_stoned()
				&& !u->second.invisible_at(u->first, units_, teams_)) {
				targets.push_back(u->first);
			}
		}
		results_.clear();
		for(const map_location& t : targets) {
			attack_analysis a;
			a.target = t;
			hex_neighbours(t, tiles_);
			std::fill(std::begin(used_), std::end(used_), false);
			taken_.assign(candidates_.size(), false);
			grow(a);
		}
		return results_;
	}

private:
	struct tile_choice
	{
		int index = -1;
		double vulnerability = 0.0;
		double support = 0.0;
	};

	// Adds each free candidate in turn to the sequence in a. With two candidates A and B that
	// always find a tile and a depth of 2, the results are A, AB, B, BA.
	void grow(attack_analysis& a)
	{
		if(a.movements.size() >= static_cast<std::size_t>(ai_.attack_depth())) {
			return;
		}
		for(std::size_t c = 0; c != candidates_.size(); ++c) {
			if(taken_[c]) {
				continue;
			}
			const tile_choice tile = choose_tile(candidates_[c], a.target);
			if(tile.index < 0) {
				continue;
			}
			// Restoring this copy undoes the sums and whatever analyze wrote, without the rounding
			// that subtracting doubles could leave.
			const attack_analysis before = a;
			a.movements.emplace_back(candidates_[c], tiles_[tile.index]);
			a.vulnerability += tile.vulnerability;
			a.support += tile.support;
			// Overwritten at each step, so it describes the latest attacker at its starting hex,
			// not at the chosen tile.
			a.is_surrounded = surrounded(candidates_[c]);
			ai_.stats_cache().clear();
			a.analyze(map_, units_, teams_, status_, data_, ai_, *dstsrc_, *srcdst_, *enemy_dstsrc_,
				teams_[ai_.get_info().team_num - 1].aggression());
			ai_.stats_cache().clear();
			results_.push_back({a, a.rating(teams_[ai_.get_info().team_num - 1].aggression(), ai_)});

			taken_[c] = true;
			used_[tile.index] = true;
			grow(a);
			used_[tile.index] = false;
			taken_[c] = false;
			a = before;
		}
	}

	// Neighbours d and d + 3 lie opposite each other. With six hexes on the board, three foes
	// suffice if two are opposite; without such a pair it takes five. Near the edge the second
	// test loosens: three hexes on the board need two foes.
	bool surrounded(const map_location& loc) const
	{
		map_location adj[6];
		hex_neighbours(loc, adj);
		int foes = 0;
		int open = 0;
		bool flanked = false;
		for(int d = 0; d != 3; ++d) {
			int pair_foes = 0;
			for(const int k : {d, d + 3}) {
				if(!map_.on_board(adj[k])) {
					continue;
				}
				++open;
				const auto u = units_.find(adj[k]);
				if(u != units_.end() && u->second.side() != ai_.get_info().team_num) {
					++foes;
					++pair_foes;
				}
			}
			flanked = flanked || pair_foes == 2;
		}
		return (flanked && foes > 2) || foes >= open - 1;
	}

	// Highest terrain rating wins, then the lowest vulnerability minus support; on a full tie the
	// earlier tile stays. An index of -1 means no tile is left for this unit.
	tile_choice choose_tile(const map_location& from, const map_location& target)
	{
		unit& u = units_.find(from)->second;
		bool backstabs = false;
		for(const attack_type& a : u.attacks()) {
			const_cast<attack_type&>(a).set_combat_context(map_location::null_location, map_location::null_location,
				&data_, &units_, &map_, &status_, &teams_, true, nullptr);
			backstabs = backstabs || a.get_special_bool("backstab") || a.has_special("backstab");
		}
		tile_choice best;
		int best_rating = 0;
		for(int j = 0; j != 6; ++j) {
			const map_location& tile = tiles_[j];
			if(used_[j]) {
				continue;
			}
			// A unit already beside the target may stay put; the occupancy test would otherwise
			// reject its own hex.
			if(tile != from) {
				const auto range = dstsrc_->equal_range(tile);
				const bool reachable =
					std::any_of(range.first, range.second, [&](const auto& e) { return e.second == from; });
				if(!reachable || units_.count(tile) != 0) {
					continue;
				}
			}
			// The attacker cannot flank with itself, so the hex it leaves does not count.
			const map_location& opposite = tiles_[(j + 3) % 6];
			const bool flank =
				opposite != from && units_.count(opposite) != 0 && backstab_check(tile, target, units_, teams_);
			// When flanking, projections of 12 against and 10 for become 10 and 12.
			const double factor = flank ? 1.2 : 1.0;
			const int rating = ai_.rate_terrain(u, tile) * (flank && backstabs ? 2 : 1);
			const double vulnerability = ai_.power_projection(tile, *enemy_dstsrc_) / factor;
			const double support = ai_.power_projection(tile, full_dstsrc_, false) * factor;
			const bool better =
				best.index < 0 || rating > best_rating
				|| (rating == best_rating && vulnerability - support < best.vulnerability - best.support);
			if(better) {
				best = {j, vulnerability, support};
				best_rating = rating;
			}
		}
		return best;
	}

	combat_ai& ai_;
	const gamemap& map_;
	unit_map& units_;
	std::vector<team>& teams_;
	const gamestatus& status_;
	const game_data& data_;
	const ai::move_map* srcdst_ = nullptr;
	const ai::move_map* dstsrc_ = nullptr;
	const ai::move_map* enemy_dstsrc_ = nullptr;
	ai::move_map full_srcdst_, full_dstsrc_;
	std::vector<map_location> candidates_;
	// Runs parallel to candidates_, as used_ does to tiles_.
	std::vector<bool> taken_;
	map_location tiles_[6];
	bool used_[6] = {};
	std::vector<reference_combination> results_;
};

} // namespace korvane::test
