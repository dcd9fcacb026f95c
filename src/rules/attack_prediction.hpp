#pragma once

// Exact prediction of a fight's outcome: probability arithmetic over the
// blows of both sides, not a simulation.

#include "rules/battle_context.hpp"

#include <vector>

/**
 * The predicted outcome of a fight for one side. Refers to the side's
 * unit_stats, which must outlive it.
 */
class combatant
{
public:
	/**
	 * A side about to fight. With @a prev (the prediction of the same unit's
	 * previous fight in a chain), the fight starts from that outcome.
	 */
	explicit combatant(const battle_context::unit_stats& u, const combatant* prev = nullptr);
	/** The combatant refers to its stats: they must not be a temporary. */
	combatant(battle_context::unit_stats&&, const combatant* = nullptr) = delete;
	/** A copy of @a that bound to @a u instead of its own stats. */
	combatant(const combatant& that, const battle_context::unit_stats& u);
	combatant(const combatant&, battle_context::unit_stats&&) = delete;
	combatant(const combatant&) = delete;
	combatant& operator=(const combatant&) = delete;
	~combatant();

	/** Predicts the fight of this side against @a opponent and fills both. */
	void fight(combatant& opponent);

	/** Expected hit points after the fight, each outcome healed by @a healing up to the maximum. */
	double average_hp(unsigned int healing = 0) const;

	/** Entry h: probability of ending with h hit points (entry 0: dead). */
	std::vector<double> hp_dist;
	/** Probability that the hit points never changed. */
	double untouched;
	/** Probability of being poisoned after the fight. */
	double poisoned;
	/** Probability of being slowed after the fight. */
	double slowed;

	const battle_context::unit_stats& get_stats() const { return stats; }
	/** Per blow of a round, the chance that it hits. */
	const std::vector<double>& hit_chances() const { return hit_chances_; }

private:
	friend void predict_general_fight(combatant& a, combatant& b, unsigned int rounds);

	static unsigned int distribution_size(const battle_context::unit_stats& u, const combatant* prev);
	void recompute_swarm_hit_chances();
	unsigned int lowest_possible_hp() const;
	void predict_single_blow_fight(combatant& opp);
	void predict_no_death_fight(combatant& opp);
	void finish_fight(combatant& opp);

	const battle_context::unit_stats& stats;
	std::vector<double> hit_chances_;
	/** The last fight's outcome: [0] while not slowed, [1] slowed; both empty before any fight. */
	std::vector<double> summary[2];
};

/**
 * Predicts any fight of @a a (striking first in every round) against @a b
 * over a joint probability matrix: berserk rounds, slowing, draining,
 * stoning and blows that can kill. Fills both sides' summaries.
 */
void predict_general_fight(combatant& a, combatant& b, unsigned int rounds);
