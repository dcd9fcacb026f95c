#pragma once

// The steps around the turn of a side, in the order the turn loop runs them:
// start_turn when a new turn begins, then for each side start_side_turn, the
// side's commands, and end_side_turn. The headless turn loop of the tests
// calls them; the play controller's side start and end are to call them too.
// Main thread only.

#include "rules/game_board.hpp"

class display_interface;

/** A new turn begins: "turn_number" is set, "turn N" and "new turn" fire. */
void start_turn(const game_board& board);

/**
 * The turn of side @a side (1-based) begins: "side_number" is set; on the
 * scenario's @a first_turn "turn 1" and "new turn" fire first; then "side
 * turn". From the second turn on the side's units get their new turn, the
 * side its income, pays its upkeep beyond its villages, and its units heal
 * and start resting. Then "turn refresh", and with @a show the side's shroud
 * and fog are cleared and the healing is shown.
 */
void start_side_turn(display_interface* disp, const game_board& board, int side, bool first_turn, bool show);

/**
 * The turn of side @a side ends: its units end their turn, the queued events
 * run, and the victory check may end the scenario (end_level_exception).
 */
void end_side_turn(display_interface* disp, const game_board& board, int side);
