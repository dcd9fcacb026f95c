#pragma once

// The simple computer players: ai2 does nothing at all, idle_ai only tells
// the scenario that its turn came, and sample_ai attacks from the best
// defended hex next to an enemy, takes villages, sends the rest toward the
// first enemy leader and recruits at random.

#include "ai/ai_interface.hpp"

class ai2 : public ai_interface
{
public:
	explicit ai2(const info& i) : ai_interface(i) {}
	void play_turn() override {}
};

class idle_ai : public ai_interface
{
public:
	explicit idle_ai(const info& i) : ai_interface(i) {}
	/** Fires "ai turn", nothing more. */
	void play_turn() override;
};

class sample_ai : public ai_interface
{
public:
	explicit sample_ai(const info& i) : ai_interface(i) {}
	void play_turn() override;

	/** Attacks from the hex of least chance to be hit next to an enemy, again while any attack is found. */
	void do_attacks();
	/** Sends a unit to every village it can reach that the side does not own. */
	void get_villages();
	/** Moves each unit that can still move as near as it gets to the first enemy leader. */
	void move_to_enemy_leader();
	/** Recruits random types of the side's list until a recruit fails. */
	void do_recruitment();
};
