#pragma once

// A test-only fight drawn strike by strike over two fight records, in the
// order of the attack resolution: the attacker's blow then the defender's,
// a first-striking defender leading every round, berserk rounds repeated in
// full, a kill or a stoning ending the fight at once. Events, experience and
// the unit map play no part. Many seeded fights of it give the frequencies
// that the exact prediction must match.

#include "rules/battle_context.hpp"

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace korvane::test {

struct strike_loop_rules
{
	/** The resolution heals a drainer by half its damage per hit also on a kill; false: by half the hit points taken.
	 */
	bool drain_full_damage_on_kill = true;
	/** When above 0, the fight lasts at most this many rounds whatever berserk says. */
	unsigned rounds_limit = 0;
};

/** The end of one drawn fight. */
struct strike_loop_outcome
{
	int attacker_hp;
	int defender_hp;
	bool attacker_slowed, defender_slowed;
	bool attacker_poisoned, defender_poisoned;
	bool attacker_stoned, defender_stoned;
};

class strike_loop
{
public:
	strike_loop(const battle_context::unit_stats& attacker, const battle_context::unit_stats& defender,
		std::uint32_t seed, strike_loop_rules rules = {})
		: a_(attacker), d_(defender), gen_(seed), rules_(rules)
	{
	}

	strike_loop_outcome fight()
	{
		side att{a_, static_cast<int>(a_.hp), a_.damage, a_.is_slowed, a_.is_poisoned, false};
		side def{d_, static_cast<int>(d_.hp), d_.damage, d_.is_slowed, d_.is_poisoned, false};

		const int att_blows = static_cast<int>(a_.num_blows);
		const int def_blows = static_cast<int>(d_.num_blows);
		int att_left = att_blows;
		int def_left = def_blows;
		const bool defender_leads = d_.firststrike && !a_.firststrike;
		bool defender_first = defender_leads;
		unsigned rounds = std::max(std::max(a_.rounds, d_.rounds), 1u);
		if(rules_.rounds_limit > 0) {
			rounds = std::min(rounds, rules_.rounds_limit);
		}
		unsigned rounds_left = rounds - 1;

		while(att_left > 0 || def_left > 0) {
			if(att_left > 0 && !defender_first) {
				if(strike(att, def, att_left, def_left)) {
					break;
				}
				--att_left;
			}
			if(def_left > 0) {
				if(strike(def, att, def_left, att_left)) {
					break;
				}
				--def_left;
			}
			defender_first = false;
			if(rounds_left > 0 && att_left == 0 && def_left == 0) {
				att_left = att_blows;
				def_left = def_blows;
				defender_first = defender_leads;
				--rounds_left;
			}
		}
		return {att.hp, def.hp, att.slowed, def.slowed, att.poisoned, def.poisoned, att.stoned, def.stoned};
	}

	/** Frequencies of the end hit points over @a fights fights, indexed by hit points (0: dead). */
	void frequencies(unsigned fights, std::vector<double>& attacker, std::vector<double>& defender)
	{
		attacker.assign(a_.max_hp + 1, 0.0);
		defender.assign(d_.max_hp + 1, 0.0);
		for(unsigned i = 0; i < fights; ++i) {
			const strike_loop_outcome o = fight();
			count(attacker, o.attacker_hp);
			count(defender, o.defender_hp);
		}
		for(double& f : attacker) {
			f /= fights;
		}
		for(double& f : defender) {
			f /= fights;
		}
	}

private:
	struct side
	{
		const battle_context::unit_stats& stats;
		int hp;
		int damage;
		bool slowed;
		bool poisoned;
		bool stoned;
	};

	static void count(std::vector<double>& counts, int hp)
	{
		const std::size_t h = static_cast<std::size_t>(std::max(hp, 0));
		if(h >= counts.size()) {
			counts.resize(h + 1, 0.0);
		}
		counts[h] += 1.0;
	}

	// One strike; true when it ends the fight by a death.
	bool strike(side& s, side& t, int& s_left, int& t_left)
	{
		const int roll = static_cast<int>(gen_() % 100u);
		const bool hit = roll < static_cast<int>(s.stats.chance_to_hit);
		const int damage = hit ? s.damage : 0;
		const int hp_before = t.hp;
		t.hp -= damage;
		const bool dies = t.hp <= 0;
		if(!hit && !dies) {
			return false;
		}
		if(s.stats.drains) {
			const int amount = rules_.drain_full_damage_on_kill || !dies ? s.damage / 2 : hp_before / 2;
			if(amount >= 1) {
				s.hp = std::min(s.hp + amount, static_cast<int>(s.stats.max_hp));
			}
		}
		if(dies) {
			return true;
		}
		if(s.stats.poisons && !t.poisoned) {
			t.poisoned = true;
		}
		if(s.stats.slows && !t.slowed) {
			t.slowed = true;
			t.damage = t.stats.slow_damage;
		}
		if(s.stats.stones) {
			t.stoned = true;
			s_left = 0;
			t_left = 0;
		}
		return false;
	}

	const battle_context::unit_stats& a_;
	const battle_context::unit_stats& d_;
	std::mt19937 gen_;
	strike_loop_rules rules_;
};

} // namespace korvane::test
