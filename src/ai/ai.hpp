#pragma once

// The default computer player: a turn is a loop of passes, each on fresh move
// maps, that tries the phases in a fixed order until one pass moves nothing.
// Every phase is a virtual slot so that a subclass (the tests' scripted one)
// can replace any of them; the phases call one another through the slots.

#include "ai/ai_attack.hpp"
#include "ai/ai_interface.hpp"
#include "map/location.hpp"
#include "map/pathfind.hpp"
#include "rules/battle_context.hpp"
#include "units/unit_map.hpp"

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

class config;
class display_interface;
class gamemap;
class gamestatus;
class team;
class unit;
class unit_type;
struct game_data;

class ai : public ai_interface
{
	// The prediction reads and fills the fight statistics cache.
	friend struct attack_analysis;

public:
	typedef map_location location;
	typedef ai_interface::possible_moves possible_move_map;

	/** Where a unit is safest among its destinations; see best_defensive_position. */
	struct defensive_position
	{
		location loc;
		/** The unit's chance to be hit there, percent: lower is better. */
		int chance_to_hit = 0;
		/** Power the enemies can bring onto the hex. */
		double vulnerability = 0.0;
		/** Power the side's own units can bring onto it. */
		double support = 0.0;
	};

	/** A hex the side's units move toward. The kinds are stored numbers. */
	struct target
	{
		enum kind
		{
			village = 0,
			enemy_leader = 1,
			explicit_target = 2, ///< a unit the scenario names ("explicit")
			threat = 3,
			battle_aid = 4,
			mass = 5,
			support = 6
		};
		target(const location& pos, double val, int kind_ = village) : loc(pos), value(val), type(kind_) {}
		location loc;
		double value;
		int type;
	};

	explicit ai(const info& arg);
	~ai() override;

	void play_turn() override;

	// The phase slots, in their order.

	/** One pass of the phase loop; true when it made a move (the loop then starts another). */
	virtual bool do_move();
	virtual bool do_combat(possible_move_map& moves, const move_map& srcdst, const move_map& dstsrc,
		const move_map& enemy_srcdst, const move_map& enemy_dstsrc);
	virtual bool get_villages(possible_move_map& moves, const move_map& dstsrc, const move_map& enemy_dstsrc,
		unit_map::iterator leader);
	virtual bool healing_phase(possible_move_map& moves, const move_map& srcdst, const move_map& enemy_dstsrc);
	virtual bool retreat_phase(possible_move_map& moves, const move_map& srcdst, const move_map& dstsrc,
		const move_map& enemy_dstsrc, unit_map::const_iterator leader);
	virtual bool move_to_targets(possible_move_map& moves, move_map& srcdst, move_map& dstsrc,
		const move_map& enemy_dstsrc, unit_map::const_iterator leader);
	/** Whether @a u is in too much danger at @a loc for the side's @a caution. */
	virtual bool should_retreat(const location& loc, const unit_map::const_iterator& u, const move_map& srcdst,
		const move_map& dstsrc, const move_map& enemy_dstsrc, double caution);
	virtual void do_recruitment();
	virtual void move_leader_to_keep(const move_map& enemy_dstsrc);
	virtual void move_leader_after_recruit(const move_map& srcdst, const move_map& dstsrc,
		const move_map& enemy_dstsrc);
	virtual void move_leader_to_goal(const move_map& enemy_dstsrc);
	/** Recruits one unit of @a usage (any usage when empty); true when one was recruited. */
	virtual bool recruit_usage(const std::string& usage);
	/** The attack of a unit in danger; true when it attacked. */
	virtual bool desperate_attack(const location& loc);
	virtual void do_attack_analysis(const location& loc, const move_map& srcdst, const move_map& dstsrc,
		const move_map& fullmove_srcdst, const move_map& fullmove_dstsrc, const move_map& enemy_srcdst,
		const move_map& enemy_dstsrc, const location* tiles, bool* used_locations, std::vector<location>& units,
		std::vector<attack_analysis>& result, attack_analysis& cur_analysis);
	/**
	 * The damage the units of @a dstsrc (keyed by reachable hex) can bring onto
	 * the hexes around @a loc next turn, each unit counted once where it fights
	 * best; 0 when nobody reaches them.
	 */
	virtual double power_projection(const location& loc, const move_map& dstsrc, bool use_terrain = true) const;
	/**
	 * power_projection, remembered per hex and move map while the combat
	 * search runs (the units stand still then); asked afresh at other times.
	 */
	double searched_power_projection(const location& loc, const move_map& dstsrc, bool use_terrain = true);
	virtual std::vector<attack_analysis> analyze_targets(const move_map& srcdst, const move_map& dstsrc,
		const move_map& enemy_srcdst, const move_map& enemy_dstsrc);
	virtual std::vector<target> find_targets(unit_map::const_iterator leader, const move_map& enemy_dstsrc);
	virtual location form_group(const std::vector<location>& route, const move_map& dstsrc, std::set<location>& res);
	virtual void collect_threats_near_path(const std::vector<location>& route, const move_map& moves,
		std::set<location>& res);
	virtual bool move_group(const location& dst, const std::vector<location>& route, const std::set<location>& units);
	virtual double group_strength(const std::set<location>& group, const std::set<location>& battlefield);
	virtual double group_strength_ratio(const std::set<location>& group, const std::set<location>& other,
		const std::set<location>& battlefield);
	virtual std::pair<location, location> choose_move(std::vector<target>& targets, const move_map& srcdst,
		const move_map& dstsrc, const move_map& enemy_dstsrc);
	/** The unit's destinations in @a srcdst from which @a target_loc lies within one full move, into @a out. */
	void positions_near_target(const move_map& srcdst, const location& unit_loc, const location& target_loc,
		std::vector<location>& out);
	/** How good @a loc is for @a u: defence, healing and villages. */
	virtual int rate_terrain(const unit& u, const location& loc) const;
	virtual void analyze_potential_recruit_movements();
	virtual void analyze_potential_recruit_combat();
	/** How much better @a a fares against @a b than @a b against @a a. */
	virtual int compare_unit_types(const unit_type& a, const unit_type& b) const;
	/** The damage rating of @a attacker's attacks against @a defender. */
	virtual int type_damage_rating(const unit_type& defender, const unit_type& attacker) const;

	// The shared operations of the phases.

	/** Attacks from @a u and remembers the hex in attacked_from. */
	void attack_enemy(const location& u, const location& target_loc, int weapon, int def_weapon);
	/** Keeps with a castle beside them; scanned again while there are none. */
	const std::set<location>& keeps();
	/** The keep nearest to @a loc, the first in location order on ties; the null location without keeps. */
	const location& nearest_keep(const location& loc);
	/** Whether the side attacked this turn from within 3 hexes of @a loc. */
	bool has_attack_near(const location& loc) const;
	/** Whether @a loc or a neighbour of it is a key of @a dstsrc. */
	bool is_accessible(const location& loc, const move_map& dstsrc) const;
	/** Takes the unit at @a loc out of both maps. */
	void remove_unit_from_moves(const location& loc, move_map& srcdst, move_map& dstsrc);
	/** The best hex for the unit at @a loc among its destinations; cached for the pass. */
	const defensive_position& best_defensive_position(const location& loc, const move_map& dstsrc,
		const move_map& srcdst, const move_map& enemy_dstsrc);
	/** The side's "attack_depth", 5 when not given, at least 1. */
	int attack_depth();
	/** The hexes of the side's "avoid" children, clipped to the map; only the null location when none. */
	const std::set<location>& avoided_locations();

	// The move operation and the leader.

	/**
	 * Moves the unit at @a from toward @a to and returns where it ended. A
	 * leader first detours onto its keep when it can, and recruits; a move cut
	 * short next to an enemy ends with one attack.
	 */
	location execute_move(const location& from, const location& to, possible_move_map& moves);
	/** Whether the leader at @a from can step onto @a keep and still reach @a to this turn. */
	bool leader_can_detour_to_keep(const location& from, const location& to, const location& keep,
		const possible_move_map& moves);
	/** Whether the side's leader stands on its nearest keep or can reach it this turn. */
	bool leader_can_reach_keep();

	/** Adds the threats to protected places once per turn (the target phase owns it). */
	void add_protection_targets();

	/** The side's AI parameters for this turn. */
	const config& current_parameters() const;

	/** The number of passes the last play_turn made. */
	int passes() const { return passes_; }

protected:
	/** The side's leader, or the end of the unit map. */
	unit_map::iterator find_side_leader();
	/** The leader's reach with the options every leader operation uses. */
	paths leader_paths(const location& loc);

	std::map<location, defensive_position> defensive_position_cache;
	/** The projections searched_power_projection remembers: per move map and way of rating, per hex. */
	struct projection_memo
	{
		const move_map* dstsrc;
		bool use_terrain;
		std::vector<double> values; ///< NaN where not asked yet; x then y
	};
	/** Filled while analyze_targets runs, empty at other times. */
	std::vector<projection_memo> projection_memos_;
	bool remember_projections_ = false;
	bool protection_targets_added;
	std::set<location> attacked_from;
	display_interface* disp_;
	const gamemap& map_;
	const game_data& gameinfo_;
	unit_map& units_;
	std::vector<team>& teams_;
	int team_num_;
	gamestatus& state_;
	bool consider_combat;
	std::vector<target> additional_targets;
	std::map<std::string, int> unit_movement_scores;
	std::set<std::string> not_recommended_units;
	std::map<std::string, int> unit_combat_scores;
	std::set<location> keeps_;
	std::set<location> avoid_;
	std::map<std::pair<location, const unit_type*>, std::pair<battle_context::unit_stats, battle_context::unit_stats>>
		unit_stats_cache;
	int attack_depth_;

private:
	int passes_ = 0;
};
