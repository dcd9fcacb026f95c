#pragma once

// The numbers of one prospective fight. Building them from units, weapons
// and the map, and choosing weapons, are not built yet: the record of one
// side is filled by its owner for now.

#include <string>

class attack_type;

class battle_context
{
public:
	/** Everything one side brings into one fight with one weapon. A plain value. */
	struct unit_stats
	{
		/** The weapon of this side, not owned; null for none. */
		const attack_type* weapon = nullptr;
		/** Index of the weapon in the unit's attack list, -1 for none. */
		int attack_num = -1;
		bool is_attacker = false;
		/** Poisoned at the start. */
		bool is_poisoned = false;
		/** Slowed at the start. */
		bool is_slowed = false;
		/** A hit slows the opponent. */
		bool slows = false;
		/** A hit heals this unit by half the damage dealt. */
		bool drains = false;
		/** A hit turns the opponent to stone. */
		bool stones = false;
		/** A killing hit turns the victim into a unit of plague_type. */
		bool plagues = false;
		/** A hit poisons the opponent. */
		bool poisons = false;
		/** This side attacks from backstab position. */
		bool backstab_pos = false;
		/** The blow count depends on hit points. */
		bool swarm = false;
		/** Strikes first even when defending. */
		bool firststrike = false;

		/** Rounds of blows the fight lasts at most (berserk). */
		unsigned rounds = 1;
		/** Hit points at the start, between 0 and max_hp. */
		unsigned hp = 0;
		unsigned max_hp = 0;
		/** Percentage chance that each blow hits. */
		unsigned chance_to_hit = 0;
		/** Damage of each hit, all modifiers applied. */
		int damage = 0;
		/** Damage of each hit once this unit is slowed. */
		int slow_damage = 0;
		/** Blows per round. */
		unsigned num_blows = 0;
		/** Blow count at 0 hit points. */
		unsigned swarm_min = 0;
		/** Blow count at full hit points. */
		unsigned swarm_max = 0;

		/** Type a plague victim becomes; empty when the weapon does not plague. */
		std::string plague_type;
	};
};
