#pragma once

// Everything known about one prospective fight: the numbers of both sides
// (hit points, chance to hit, damage, blows, rounds and the specials that act
// on hits) and, on demand, the predicted outcome of both. Building one also
// chooses the weapons that are not given.

#include <memory>
#include <string>
#include <vector>

class attack_type;
class combatant;
class gamemap;
class gamestatus;
class team;
class unit;
class unit_map;
struct game_data;
struct map_location;

/**
 * The damage of @a base at @a multiplier / @a divisor, never below 1: exact
 * halves round towards the base damage, other fractions to the nearest
 * integer. Computed in 64 bits; a result beyond int is the largest int.
 */
int round_damage(int base, int multiplier, int divisor);

/**
 * The strikes of @a weapon (bound to its fight) for an owner at @a hp of
 * @a max_hp: its "attacks" specials scale them between their minimum and
 * maximum, given back in @a lo and @a hi; at 0 maximum hit points, the minimum.
 * Whether such specials are in force goes to @a swarm.
 */
unsigned int weapon_strikes(const attack_type& weapon, int hp, int max_hp, unsigned int* lo = nullptr,
	unsigned int* hi = nullptr, bool* swarm = nullptr);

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

		/** No weapon, nobody's numbers: for records filled by hand. */
		unit_stats() = default;
		/**
		 * The numbers of @a u at @a u_loc with its weapon @a u_attack_num (-1:
		 * none) against @a opp at @a opp_loc with @a opp_weapon (null: none).
		 * Binds both weapons to this fight. The index must be below the
		 * unit's number of attacks.
		 */
		unit_stats(const unit& u, const map_location& u_loc, int u_attack_num, bool attacking, const unit& opp,
			const map_location& opp_loc, const attack_type* opp_weapon, const unit_map& units,
			const std::vector<team>& teams, const gamestatus& status, const gamemap& map, const game_data& gamedata);
	};

	/**
	 * The fight of the unit at @a attacker_loc against the one at
	 * @a defender_loc, both of which must hold units. A weapon index of -1
	 * lets the fight choose: the attacker's best weapon with harm weight
	 * 1 - @a aggression, the defender's best answer to it. @a prev_def is an
	 * earlier prediction of the defender in a chain of attacks, or null.
	 * Throws tkvl_exception for a weapon index beyond a unit's attacks.
	 */
	battle_context(const gamemap& map, const std::vector<team>& teams, const unit_map& units, const gamestatus& status,
		const game_data& gamedata, const map_location& attacker_loc, const map_location& defender_loc,
		int attacker_weapon = -1, int defender_weapon = -1, double aggression = 0.0,
		const combatant* prev_def = nullptr);
	/** A fight from ready numbers; predictions are computed when asked for. */
	battle_context(const unit_stats& att, const unit_stats& def);
	battle_context(const battle_context& other);
	battle_context& operator=(const battle_context& other);
	~battle_context();

	const unit_stats& get_attacker_stats() const { return *attacker_stats_; }
	const unit_stats& get_defender_stats() const { return *defender_stats_; }

	/**
	 * The predicted outcome of the attacker, computed with the defender's on
	 * first use (the defender's from @a prev_def when given); later calls
	 * return the same predictions whatever they pass.
	 */
	const combatant& get_attacker_combatant(const combatant* prev_def = nullptr);
	const combatant& get_defender_combatant(const combatant* prev_def = nullptr);

	/** Whether this fight is better for the attacker than @a that one. */
	bool better_attack(battle_context& that, double harm_weight);

	/**
	 * Whether fight A (@a us_a against @a them_a) is better for "us" than
	 * fight B: kills first, then average hit points. Equal fights give false.
	 */
	static bool better_combat(const combatant& us_a, const combatant& them_a, const combatant& us_b,
		const combatant& them_b, double harm_weight);

private:
	struct fight_context;

	int choose_attacker_weapon(const fight_context& ctx, double harm_weight, int& defender_weapon,
		const combatant* prev_def);
	int choose_defender_weapon(const fight_context& ctx, unsigned attacker_weapon, const combatant* prev_def);

	std::unique_ptr<unit_stats> attacker_stats_;
	std::unique_ptr<unit_stats> defender_stats_;
	std::unique_ptr<combatant> attacker_combatant_;
	std::unique_ptr<combatant> defender_combatant_;
};
