#pragma once

// One attack, fought out strike by strike inside the constructor: one
// synchronised random number per strike, one results record per strike left
// in the bound command (or checked against the one it already holds), the
// fight's scenario events, deaths, plague and experience.
//
// The caller records the attack command first (replay::add_attack), so that
// the random source is bound to it; afterwards it advances the units and
// checks for victory. Differences from recorded results are raised as
// replay::error after the fight; an end of the scenario raised by a handler
// during the fight is held back and thrown when the fight is over.

#include "map/location.hpp"
#include "rules/battle_context.hpp"
#include "rules/end_level_exception.hpp"
#include "units/unit_map.hpp"

#include <memory>
#include <sstream>
#include <string>
#include <vector>

class attack_statistics;
class config;
class display_interface;
class gamemap;
class gamestatus;
class team;
struct game_data;

namespace game_events {
struct entity_location;
}

class attack
{
public:
	/** A fight event has left one of the fight's hexes empty: the fight stops. */
	struct attack_end_exception
	{
	};

	/**
	 * Fights the unit at @a attacker against the one at @a defender with the
	 * given weapon indexes (the defender's -1: its best answer; the
	 * attacker's negative: it only spends its attack and its movement).
	 * @a gui may be null; with @a update_display false nothing is shown
	 * while every rule, event and record stays the same. Nothing happens
	 * when either hex is empty.
	 */
	attack(display_interface* gui, const gamemap& map, std::vector<team>& teams, map_location attacker,
		map_location defender, int attack_with, int defend_with, unit_map& units, const gamestatus& state,
		const game_data& info, bool update_display = true);
	~attack();
	attack(const attack&) = delete;
	attack& operator=(const attack&) = delete;

private:
	/** Fires a fight event and finds the units again; may throw attack_end_exception. */
	void fire_event(const std::string& name);
	/** Finds the units again and rebuilds the fight numbers when both hexes hold one. */
	void refresh_fight();
	/** game_events::fire, keeping the first end of level raised. */
	void fire_keeping_end(const std::string& name, const game_events::entity_location& loc1,
		const game_events::entity_location& loc2, const config& data);
	void find_units();

	/** The strike loop and the end of the fight. */
	void fight(attack_statistics& stats);
	/** One strike; true when it ended the fight. */
	bool strike(bool attacker_strikes, attack_statistics& stats);
	void defender_dies();
	void attacker_dies();
	void plague(const battle_context::unit_stats& killer, int side, const map_location& hex,
		const std::string& undead_variation, bool encountered);
	void end_of_fight();

	/** The unit label of the out-of-sync report. */
	std::string label(const unit_map::iterator& it, const map_location& loc) const;
	int kill_award(int level) const;

	display_interface* gui_;
	const gamemap& map_;
	std::vector<team>& teams_;
	const map_location attacker_;
	const map_location defender_;
	const int attack_with_;
	const int defend_with_;
	unit_map& units_;
	const gamestatus& state_;
	const game_data& info_;
	unit_map::iterator a_, d_;
	std::string a_id_, d_id_;
	std::ostringstream errbuf_;
	std::unique_ptr<battle_context> bc_;
	const battle_context::unit_stats* a_stats_ = nullptr;
	const battle_context::unit_stats* d_stats_ = nullptr;
	/** The weapon ids of the fight numbers held ("none": no weapon); kept apart from units that events replace. */
	std::string a_weapon_id_, d_weapon_id_;
	int orig_attacks_ = 0, orig_defends_ = 0;
	int n_attacks_ = 0, n_defends_ = 0;
	int attacker_cth_ = 0, defender_cth_ = 0;
	int attacker_damage_ = 0, defender_damage_ = 0;
	int attackerxp_ = 0, defenderxp_ = 0;
	int swing_ = 0;
	bool update_display_;
	bool out_of_sync_ = false;
	std::unique_ptr<end_level_exception> delayed_exception_;
};
