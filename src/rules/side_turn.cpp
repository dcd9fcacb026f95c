/*
 * Runs the rule steps around a side's turn on the units, teams, state and status reached through
 * one game_board. Variables are set before the events fire, so handlers read the new values. The
 * five-argument start_side_turn only fills a side_turn_start and hands it to the four-argument
 * one, which does the work. Sides count from 1 here, while the shroud and fog calls take side - 1.
 */
#include "rules/side_turn.hpp"

#include "rules/actions.hpp"
#include "rules/display_interface.hpp"
#include "rules/sound_hooks.hpp"
#include "rules/victory.hpp"
#include "scenario/game_events.hpp"
#include "sides/game_state.hpp"
#include "sides/gamestatus.hpp"
#include "sides/team.hpp"
#include "units/unit.hpp"
#include "units/unit_map.hpp"
#include "units/unit_queries.hpp"

#include <string>

void start_turn(const game_board& board)
{
	const std::string turn = std::to_string(board.status.turn());
	board.state.set_variable("turn_number", turn);
	game_events::fire("turn " + turn);
	game_events::fire("new turn");
}

void start_side_turn(display_interface* disp, const game_board& board, int side, const side_turn_start& how)
{
	board.state.set_variable("side_number", std::to_string(side));
	bool fired = false;
	// start_turn fires the same two names, so calling it for turn 1 as well would run their
	// handlers twice.
	if(how.first_turn) {
		game_events::fire("turn 1");
		game_events::fire("new turn");
	}
	if(how.first_turn || how.side_turn_event) {
		game_events::fire("side turn");
		fired = true;
	}
	team& t = *board.side(side);
	if(how.refresh) {
		for(auto it = board.units.begin(); it != board.units.end(); ++it) {
			if(it->second.side() == side) {
				it->second.new_turn();
			}
		}
		t.new_turn();
		// Each village carries one unit's upkeep.
		const int upkeep = side_upkeep(board.units, side) - static_cast<int>(t.villages().size());
		// With an upkeep of 5 and 3 villages the side pays 2; with 2 and 3 the result is -1 and
		// nothing is charged. The cast keeps the subtraction signed.
		if(upkeep > 0) {
			t.spend_gold(upkeep);
		}
		// Healing runs before reset_resting, so what that changes cannot affect this turn's
		// healing.
		calculate_healing(disp, board.map, board.units, side, board.teams, how.show_healing);
		reset_resting(board.units, side);
	}
	if(how.refresh || fired) {
		game_events::fire("turn refresh");
	}
	const time_of_day tod = board.status.get_time_of_day();
	t.set_time_of_day(static_cast<int>(board.status.turn()), tod.id);
	if(how.time_of_day_sound && !tod.sound.empty()) {
		sound_hooks::current_player().play_sound(tod.sound, 0);
	}
	if(how.clear_fog) {
		clear_shroud(disp, board.map, board.units, board.teams, side - 1);
	}
}

void start_side_turn(display_interface* disp, const game_board& board, int side, bool first_turn, bool show)
{
	side_turn_start how;
	how.first_turn = first_turn;
	// Turn 1 skips new_turn, upkeep and healing, yet "turn refresh" still fires, because
	// side_turn_event keeps its default of true.
	how.refresh = board.status.turn() > 1;
	how.show_healing = show;
	// Skipping or not: the game's replays start every side's turn from its cleared fog, as live play does.
	how.clear_fog = true;
	start_side_turn(disp, board, side, how);
}

void end_side_units(display_interface* disp, const game_board& board, int side)
{
	for(auto it = board.units.begin(); it != board.units.end(); ++it) {
		if(it->second.side() == side) {
			it->second.end_turn();
		}
	}
	team* t = board.side(side);
	// On every machine and in every replay: until its next turn the side,
	// and the allies sharing its view, see what its units see from where
	// they stand.
	if(t != nullptr && t->uses_fog()) {
		recalculate_fog(board.map, board.units, board.teams, side - 1);
	}
	// copy_ally_shroud() does the sharing itself, so it stands before the display test: headless
	// games must update the shroud too.
	if(t != nullptr && t->copy_ally_shroud() && disp != nullptr) {
		disp->rebuild_minimap();
		disp->invalidate_all();
	}
}

void end_side_turn(display_interface* disp, const game_board& board, int side)
{
	end_side_units(disp, board, side);
	// Queued events run first, so what they change on the board counts in the victory check.
	game_events::pump();
	check_victory(board.units, board.teams, disp);
}
