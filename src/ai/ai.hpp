#pragma once

// The default computer player, which a side gets for any algorithm name the
// factory does not know.
//
// Its turn, a loop of phases over fresh move maps (combat, villages, healing,
// retreat, targets, recruitment, leader moves), is not built yet: for now it
// announces its turn to the scenario and does nothing else. The combat
// phase's slots are here with the least of the members and shared
// operations they read; the moves are plain moves that end the unit's move.

#include "ai/ai_interface.hpp"
#include "ai/attack_analysis.hpp"
#include "map/location.hpp"

#include <map>
#include <set>
#include <string>
#include <vector>

class unit;

class ai : public ai_interface
{
public:
	typedef ai_interface::possible_moves moves_map;

	/** A movement target of the target phase. */
	struct target
	{
		enum TYPE
		{
			VILLAGE,
			LEADER,
			EXPLICIT,
			THREAT,
			BATTLE_AID,
			MASS,
			SUPPORT
		};
		target(const map_location& pos, double val, TYPE target_type = VILLAGE) : loc(pos), value(val), type(target_type)
		{
		}
		map_location loc;
		double value;
		TYPE type;
	};

	struct defensive_position
	{
		map_location loc;
		int chance_to_hit = 0;
		double vulnerability = 0.0;
		double support = 0.0;
	};

	explicit ai(const info& i);
	void play_turn() override;

	virtual bool do_combat(moves_map& moves, const move_map& srcdst, const move_map& dstsrc,
		const move_map& enemy_srcdst, const move_map& enemy_dstsrc);
	virtual bool desperate_attack(const map_location& loc);
	virtual void do_attack_analysis(const map_location& loc, const move_map& srcdst, const move_map& dstsrc,
		const move_map& fullmove_srcdst, const move_map& fullmove_dstsrc, const move_map& enemy_srcdst,
		const move_map& enemy_dstsrc, const map_location* tiles, bool* used_locations,
		std::vector<map_location>& units, std::vector<attack_analysis>& result, attack_analysis& cur_analysis);
	virtual double power_projection(const map_location& loc, const move_map& dstsrc, bool use_terrain = true) const;
	virtual std::vector<attack_analysis> analyze_targets(const move_map& srcdst, const move_map& dstsrc,
		const move_map& enemy_srcdst, const move_map& enemy_dstsrc);
	virtual int rate_terrain(const unit& u, const map_location& loc);

	int side() const { return team_num_; }
	double aggression() const;
	double caution() const;
	int attack_depth();

	bool has_attack_near(const map_location& loc) const;
	const defensive_position& best_defensive_position(const map_location& unit, const move_map& dstsrc,
		const move_map& srcdst, const move_map& enemy_dstsrc);
	bool leader_can_reach_keep();
	/** Whether the AI's leader may move to its keep at all. */
	void set_leader_can_reach_keep(bool can) { leader_can_reach_keep_ = can; }

	/** Remembers the attacker's hex, then attacks. */
	void attack_enemy(const map_location& u, const map_location& target_loc, int weapon, int def_weapon);
	map_location execute_move(const map_location& from, const map_location& to, moves_map& moves);

	unit_stats_cache_map& unit_stats_cache() { return unit_stats_cache_; }

	std::set<map_location> attacked_from;
	std::vector<target> additional_targets;

protected:
	const gamemap& map_;
	const game_data& gameinfo_;
	unit_map& units_;
	std::vector<team>& teams_;
	int team_num_;
	const gamestatus& state_;

private:
	std::map<map_location, defensive_position> defensive_position_cache_;
	unit_stats_cache_map unit_stats_cache_;
	int attack_depth_ = 0;
	bool leader_can_reach_keep_ = false;
};
