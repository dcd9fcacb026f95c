#pragma once

// The one path of every game command, whoever gives it: a player, a computer
// player, a peer's turn or a replay. Each command is a check, then the change:
// the check answers why the command is refused (empty when it is allowed),
// and a refused command changes nothing. A command of the side in turn is
// held to what live play allows, so that a received or replayed stream can do
// no more than the game itself records.
//
// Where a recorder is given, the command is recorded before it draws a
// random number (a recruit's traits, a fight's strikes, a move's events), so
// that the numbers are bound to it; a replay passes none, its source already
// holds the command.
// Main thread only.

#include "map/location.hpp"
#include "map/pathfind.hpp"
#include "rules/actions.hpp"
#include "rules/end_level_exception.hpp"
#include "rules/game_board.hpp"

#include <memory>
#include <string>
#include <vector>

class config;
class display_interface;
class replay;
class unit_type;

// Recruiting and recalling. A hex off the map lets the game choose a free
// castle hex; a hex on the map must be a free castle hex connected to the
// keep the side's leader stands on.

/**
 * Why side @a side (1-based) may not recruit the entry @a index of its recruit
 * list (ascending ids) at @a loc, or empty; @a type and @a cost, when given,
 * get the unit type and its cost.
 */
std::string check_recruit(const game_board& board, int side, int index, const map_location& loc,
	const unit_type** type = nullptr, int* cost = nullptr);

/**
 * Checks and carries out a recruit: the unit is placed (firing "prerecruit"
 * and "recruit"), counted, and its cost taken from the side. @a loc becomes
 * the hex it was placed on. @a show animates the recruit. @a handlers_ran,
 * when given, tells whether a handler of those events ran without
 * [allow_undo] or changed any side's gold (then the recruit cannot be
 * taken back). The side's shroud and fog are then cleared from
 * its units unless @a clear_shroud is false (it delays its updates);
 * @a cleared, when given, tells whether that uncovered a hex.
 */
std::string recruit_command(display_interface* disp, const game_board& board, int side, int index, map_location& loc,
	replay* record, bool show = false, bool* handlers_ran = nullptr, bool clear_shroud = true, bool* cleared = nullptr);

/** Why side @a side may not recall the entry @a index of its sorted recall list to @a loc, or empty. Sorts the list. */
std::string check_recall(const game_board& board, int side, int index, const map_location& loc);

/** Checks and carries out a recall: the unit is placed, counted, taken off the list and paid for; @a handlers_ran,
 * @a clear_shroud and @a cleared as for a recruit. */
std::string recall_command(display_interface* disp, const game_board& board, int side, int index, map_location& loc,
	replay* record, bool* handlers_ran = nullptr, bool clear_shroud = true, bool* cleared = nullptr);

// Moving.

/**
 * Why side @a side may not move the unit at @a src to @a dst, or empty: the
 * unit must be the side's own and reach @a dst this turn, zones of control
 * and the units in the way counted. @a route, when given, gets the route.
 * With @a walk (a recorded route, @a src to @a dst) the unit must walk those
 * hexes: each next to the last (or a teleport it may take), affordable, not
 * into an enemy the side sees, not on from where a zone of control held it.
 */
std::string check_move(const game_board& board, int side, const map_location& src, const map_location& dst,
	paths::route* route = nullptr, const std::vector<map_location>* walk = nullptr);

/**
 * Checks and carries out a move along the unit's route to @a dst with the
 * walk of every move (move_unit): zones of control, ambushes, sightings,
 * shroud and fog, the village at the end and the events. A live move
 * (@a record given) stops where the walk stops, like a player's; a replayed
 * one walks on past what it sights, since its destination is where the live
 * walk stopped, and is refused when anything else stops it short. @a animate
 * shows the walk. @a undos, when given, receives the move's undo entry;
 * @a reached, when given, the hex where the unit ended (@a src when it did
 * not move). The checksums of the @a replayed command, when given, are
 * compared once the move is done. @a walk, when given, is the recorded route
 * to walk (see check_move); without it the unit takes the route of paths.
 * @a clear_shroud false walks without clearing shroud and fog, and so
 * sights nothing: a side that delays its shroud updates.
 */
std::string move_command(display_interface* disp, const game_board& board, int side, const map_location& src,
	const map_location& dst, replay* record, bool animate, undo_stack* undos = nullptr, map_location* reached = nullptr,
	const config* replayed = nullptr, const std::vector<map_location>* walk = nullptr, bool clear_shroud = true);

// Attacking.

/**
 * Why side @a side may not attack the unit at @a dst with the one at @a src
 * and its weapon @a weapon (the defender answering with @a defender_weapon,
 * -1 for its best), or empty: the attacker is the side's own, not stoned,
 * has attacks left and stands next to a unit of an enemy side that is not
 * stoned, and both weapons exist.
 */
std::string check_attack(const game_board& board, int side, const map_location& src, const map_location& dst,
	int weapon, int defender_weapon);

/** What an attack command left to its caller. */
struct attack_outcome
{
	/** Why it was refused; empty when the fight took place. */
	std::string refused;
	/** An end of the scenario raised during the fight, held for the caller to throw once advancements are done. */
	std::unique_ptr<end_level_exception> ended;
	/** Whether the attacker's side uncovered a hex after the fight. */
	bool cleared = false;
};

/**
 * Checks and carries out the fight, after which the attacker's side sees
 * what its units see from where they stand. Advancement and the victory
 * check stay with the caller: a live side chooses, a replay reads the
 * recorded choices.
 */
attack_outcome attack_command(display_interface* disp, const game_board& board, int side, const map_location& src,
	const map_location& dst, int weapon, int defender_weapon, replay* record, bool update_display);

// The side's own commands.

/**
 * Why side @a side may not rename the unit at @a loc, or empty (also when no
 * unit stands there: the command then does nothing).
 */
std::string check_rename(const game_board& board, int side, const map_location& loc);
std::string rename_command(const game_board& board, int side, const map_location& loc, const std::string& name,
	replay* record);

/** Why side @a side may not dismiss the entry @a index of its sorted recall list, or empty. Sorts the list. */
std::string check_disband(const game_board& board, int side, int index);
std::string disband_command(const game_board& board, int side, int index, replay* record);

/** Why side @a side may not set the clock of side @a clock_side to @a value, or empty: only its own clock. */
std::string check_countdown(const game_board& board, int side, int clock_side, int value);
std::string countdown_command(const game_board& board, int side, int clock_side, int value, replay* record);
