#pragma once

// The computer players' common base: the record of the running scenario an AI
// plays in, the four events through which the play controller keeps the
// screen and the network alive while an AI acts, the checked and recorded
// actions (move, attack, recruit) that are the only way an AI changes the
// game, and the move maps every AI decides from. An AI object lives for one
// side turn; what it remembers across turns lives in the game data.
// Main thread only.

#include "ai/hex_pairs.hpp"
#include "map/location.hpp"
#include "map/pathfind.hpp"
#include "rules/game_board.hpp"
#include "rules/pathfind.hpp"
#include "widgets/generic_event.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class display_interface;
class game_state;
class gamemap;
class gamestatus;
class team;
class unit;
class unit_map;
struct game_data;

/** Sends the recorded commands and processes network data during a turn; the play controller's. */
class turn_processor;

class ai_interface
{
public:
	/** The objects of the running scenario; the play controller owns them all. */
	struct info
	{
		info(display_interface* disp_, const gamemap& map_, const game_data& gameinfo_, unit_map& units_,
			std::vector<team>& teams_, int team_num_, gamestatus& state_, turn_processor* turn_data_,
			::game_state& game_state_)
			: disp(disp_)
			, map(map_)
			, gameinfo(gameinfo_)
			, units(units_)
			, teams(teams_)
			, team_num(team_num_)
			, state(state_)
			, turn_data(turn_data_)
			, game_state(game_state_)
		{
		}

		/** The map display; null when nothing is shown (headless games). */
		display_interface* disp;
		const gamemap& map;
		/** The unit-type registry. */
		const game_data& gameinfo;
		unit_map& units;
		/** Every side; index = side number - 1. */
		std::vector<team>& teams;
		/** The AI's side, 1-based. */
		int team_num;
		gamestatus& state;
		/** Null headless; the AIs do not read it. */
		turn_processor* turn_data;
		::game_state& game_state;
	};

	/** For each unit's hex, the hexes it reaches this turn with their routes. */
	typedef std::map<map_location, paths> possible_moves;
	/** Pairs of hexes in the order of their keys (x, then y): unit to destination or the reverse. */
	typedef hex_pairs move_map;

	explicit ai_interface(const info& i);
	virtual ~ai_interface();
	ai_interface(const ai_interface&) = delete;
	ai_interface& operator=(const ai_interface&) = delete;

	/** Plays the side's whole turn; called once per object. */
	virtual void play_turn() = 0;

	/** Notifies "ai_user_interact" at most once per 30 ms; long loops call it. */
	void raise_user_interact();
	/** In debug mode only: shows @a msg as the display's diagnostic label (empty: removes it). */
	void diagnostic(const std::string& msg);
	/** In debug mode only: a chat line from "ai" on the display. */
	void log_message(const std::string& msg);

	events::generic_event& user_interact() { return user_interact_; }
	events::generic_event& unit_recruited() { return unit_recruited_; }
	events::generic_event& unit_moved() { return unit_moved_; }
	events::generic_event& enemy_attacked() { return enemy_attacked_; }

	info& get_info() { return info_; }
	const info& get_info() const { return info_; }
	/** The AI's own side. */
	team& current_team();
	const team& current_team() const;

	// The actions.

	/**
	 * Moves the unit at @a from toward @a to along its route in @a moves (its
	 * real route when @a moves has none). It stops short before a hex another
	 * unit holds, in an enemy's zone of control and at an ambush; captures a
	 * village it ends on; records the move and fires "moveto". Only a move to
	 * a hex the unit really reaches is made; otherwise nothing happens.
	 * Returns the hex where the unit is afterwards.
	 */
	map_location move_unit(map_location from, map_location to, possible_moves& moves);
	/**
	 * move_unit, then the unit has no movement left; a unit that spent none
	 * is marked "not_moved".
	 */
	map_location move_unit_and_stop(const map_location& from, const map_location& to, possible_moves& moves);
	/**
	 * The attack of the unit at @a u on the unit at @a target with the given
	 * weapon indexes (@a weapon negative: nothing is recorded, the attacker
	 * only spends its attack), then advancements and the victory check, which
	 * may throw end_level_exception.
	 */
	void attack_enemy(const map_location& u, const map_location& target, int weapon, int def_weapon);
	/**
	 * Recruits a unit of @a unit_type_id on @a loc (the null location: a free
	 * castle hex by the leader's keep); true when it was placed.
	 */
	bool recruit(const std::string& unit_type_id, map_location loc = map_location::null_location);

	// Move maps.

	/**
	 * Fills (does not clear) the move maps from @a units: with @a enemy the
	 * enemies' units at full movement (hidden ones only with @a see_all);
	 * else the side's own units, or with @a assume_full_movement every
	 * non-enemy unit at full movement. A unit that has not moved may stay on
	 * its hex; destinations in @a remove_destinations, on other units and on
	 * allied villages are left out. Units' movement is restored afterwards.
	 */
	void calculate_moves(unit_map& units, possible_moves& moves, move_map& destinations_by_unit,
		move_map& units_by_destination, bool enemy, bool assume_full_movement = false,
		const std::set<map_location>* remove_destinations = nullptr, bool see_all = false);
	/** calculate_moves over the game's units, hidden enemies unseen. */
	void calculate_possible_moves(possible_moves& moves, move_map& destinations_by_unit, move_map& units_by_destination,
		bool enemy, bool assume_full_movement = false, const std::set<map_location>* remove_destinations = nullptr);
	/**
	 * The maps of calculate_possible_moves(moves, ..., false, true): every
	 * non-enemy unit at full movement. A unit that has all its moves takes its
	 * routes from the side's paths of the pass (see remember_pass_paths) when
	 * they hold it, and gets no entry in @a moves then.
	 */
	void calculate_full_moves(possible_moves& moves, move_map& destinations_by_unit, move_map& units_by_destination);

	/**
	 * @a paths: the side's own units' paths, made by calculate_moves (not at
	 * full movement, hidden enemies unseen) on the game as it stands; null to
	 * forget them. Every move, attack and recruit forgets them too: they
	 * describe the game only until something in it changes.
	 */
	void remember_pass_paths(const possible_moves* paths) { pass_paths_ = paths; }

	/**
	 * On: the move maps keep every reach they search with what the search
	 * read, and take a kept one again while all it read reads the same (see
	 * reach_unchanged), so passes of a turn search only the units whose
	 * surroundings changed. Off: forgets them.
	 */
	void keep_reaches(bool on);

protected:
	info info_;

private:
	/** The game the AI plays, for the checked commands. */
	game_board board() const
	{
		return game_board{info_.map, info_.units, info_.teams, info_.state, info_.gameinfo, info_.game_state};
	}

	void fill_move_maps(unit_map& units, possible_moves& moves, move_map& destinations_by_unit,
		move_map& units_by_destination, bool enemy, bool assume_full_movement,
		const std::set<map_location>* remove_destinations, bool see_all, const possible_moves* known);

	const possible_moves* pass_paths_ = nullptr;
	/** A reach searched for the move maps, with what its search read. */
	struct kept_reach
	{
		reach_record record;
		paths reach;
	};
	/** Those kept while keep_reaches is on, by unit hex and movement. */
	std::map<std::pair<map_location, int>, kept_reach> kept_reaches_;
	bool keeping_reaches_ = false;
	std::uint32_t last_interact_ = 0;
	events::generic_event user_interact_;
	events::generic_event unit_recruited_;
	events::generic_event unit_moved_;
	events::generic_event enemy_attacked_;
};

/**
 * The AI the side's algorithm @a name names: "sample_ai", "idle_ai",
 * "tolmer_ai", "ai2", "python_ai"; any other name the default AI (an unknown, non-empty
 * name is logged).
 */
std::unique_ptr<ai_interface> create_ai(const std::string& name, const ai_interface::info& i);

/** The algorithm names offered for computer sides, then the installed scripts. */
std::vector<std::string> get_available_ais();
