#pragma once

// The steps around the turn of a side, in the order the turn loop runs them:
// start_turn when a new turn begins, then for each side start_side_turn, the
// side's commands, and end_side_turn. The headless turn loop of the tests and
// the play controller's side start and end both call them. Main thread only.

#include "rules/game_board.hpp"

class display_interface;

/** A new turn begins: "turn_number" is set, "turn N" and "new turn" fire. */
void start_turn(const game_board& board);

/** What the start of one side's turn does besides setting "side_number". */
struct side_turn_start
{
	/** The scenario's first side turn: "turn 1" and "new turn" fire before "side turn". */
	bool first_turn = false;
	/** "side turn" fires; off where a resumed game goes on inside this side's turn. */
	bool side_turn_event = true;
	/** The units' new turn, the side's income and upkeep, healing and rest. */
	bool refresh = false;
	/** Healing is animated. */
	bool show_healing = false;
	/** The sound of the time of day plays (the turn's first side). */
	bool time_of_day_sound = false;
	/** Shroud and fog are cleared around the side's units. */
	bool clear_fog = false;
};

/**
 * The turn of side @a side (1-based) begins: "side_number" is set; the
 * events of @a how fire ("turn 1" and "new turn" on the first turn, then
 * "side turn"); with refresh the side's units get their new turn, the side
 * its income, pays its upkeep beyond its villages, and its units heal and
 * start resting. "turn refresh" fires when anything before it did. Then the
 * side takes the computer-player settings of the turn's time of day, and the
 * side's shroud and fog are cleared as asked. Exceptions of the events pass
 * through; what was done before them stays.
 */
void start_side_turn(display_interface* disp, const game_board& board, int side, const side_turn_start& how);

/**
 * The same for a scenario played from its start: the first turn's events on
 * @a first_turn, refresh from the second turn on, the side's shroud and fog
 * cleared; with @a show healing is animated.
 */
void start_side_turn(display_interface* disp, const game_board& board, int side, bool first_turn, bool show);

/**
 * The units of side @a side end their turn, its fog is that of its units
 * where they stand, and a side that shares its maps takes into its shroud
 * what its allies cleared (the display then rebuilds its minimap and
 * redraws everything).
 */
void end_side_units(display_interface* disp, const game_board& board, int side);

/**
 * The turn of side @a side ends: end_side_units, the queued events run, and
 * the victory check may end the scenario (end_level_exception).
 */
void end_side_turn(display_interface* disp, const game_board& board, int side);
