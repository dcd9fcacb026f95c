#pragma once

// One attack combination of the default AI: several of the side's units
// attack one enemy, one after another, each from its own hex beside it.
// analyze() predicts the chained fights exactly and rating() turns the
// prediction into one number.

#include "ai/hex_pairs.hpp"
#include "map/location.hpp"
#include "rules/battle_context.hpp"

#include <map>
#include <string>
#include <utility>
#include <vector>

class ai;
class gamemap;
class gamestatus;
class team;
class unit_map;
class unit_type;
struct game_data;

/**
 * Fight numbers by (defender hex, attacker's unit type): the attack hex is not
 * part of the key, so the numbers of one hex stand for every hex of that type
 * against that defender. Emptied at the start of every combat search.
 */
typedef std::map<std::pair<map_location, const unit_type*>,
	std::pair<battle_context::unit_stats, battle_context::unit_stats>>
	unit_stats_cache_map;

struct attack_analysis
{
	/** ai_interface::move_map. */
	typedef hex_pairs move_map;

	map_location target;
	/** (present hex, attack hex) of each attacker, in attack order. */
	std::vector<std::pair<map_location, map_location>> movements;

	/** The defender's cost scaled by its experience. */
	double target_value = 0.0;
	/** Expected value the attackers lose, in cost units. */
	double avg_losses = 0.0;
	double chance_to_kill = 0.0;
	double avg_damage_inflicted = 0.0;
	int target_starting_damage = 0;
	/** Summed over the attackers. */
	double avg_damage_taken = 0.0;
	/** The attackers' costs, each scaled by its experience. */
	double resources_used = 0.0;
	/** Cost-weighted mean chance to be hit at the attack hexes (lower is better). */
	double terrain_quality = 0.0;
	/** The same at the attackers' best defensive hexes. */
	double alternative_terrain_quality = 0.0;
	/** Set by the search: the enemies' power on the attack hexes. */
	double vulnerability = 0.0;
	/** Set by the search: the side's own power on the attack hexes. */
	double support = 0.0;
	/** A leader of the side or an ally stands next to the defender. */
	bool leader_threat = false;
	/** One attacker is the side's leader. */
	bool uses_leader = false;
	/** Set by the search: the last attacker added is surrounded where it stands. */
	bool is_surrounded = false;

	/**
	 * Fills every field but target, movements, vulnerability, support and
	 * is_surrounded. Moves the attackers onto their attack hexes in @a units
	 * for the prediction and always puts them back. Throws game::game_error
	 * when no unit stands on the target or movements is empty.
	 */
	void analyze(const gamemap& map, unit_map& units, const std::vector<team>& teams, const gamestatus& status,
		const game_data& gamedata, ai& ai_obj, const move_map& dstsrc, const move_map& srcdst,
		const move_map& enemy_dstsrc, double aggression);

	/** The combination's worth for the side; above 0 it is worth making. Changes nothing but the log. */
	double rating(double aggression, ai& ai_obj) const;
};
