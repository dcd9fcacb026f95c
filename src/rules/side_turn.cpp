#include "rules/side_turn.hpp"

#include "rules/actions.hpp"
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

void start_side_turn(display_interface* disp, const game_board& board, int side, bool first_turn, bool show)
{
	board.state.set_variable("side_number", std::to_string(side));
	if(first_turn) {
		game_events::fire("turn 1");
		game_events::fire("new turn");
	}
	game_events::fire("side turn");
	if(board.status.turn() > 1) {
		for(auto it = board.units.begin(); it != board.units.end(); ++it) {
			if(it->second.side() == side) {
				it->second.new_turn();
			}
		}
		team& t = *board.side(side);
		t.new_turn();
		// Each village carries one unit's upkeep.
		const int upkeep = side_upkeep(board.units, side) - static_cast<int>(t.villages().size());
		if(upkeep > 0) {
			t.spend_gold(upkeep);
		}
		calculate_healing(disp, board.map, board.units, side, board.teams, show);
		reset_resting(board.units, side);
	}
	game_events::fire("turn refresh");
	if(show) {
		clear_shroud(disp, board.map, board.units, board.teams, side - 1);
	}
}

void end_side_turn(display_interface* disp, const game_board& board, int side)
{
	for(auto it = board.units.begin(); it != board.units.end(); ++it) {
		if(it->second.side() == side) {
			it->second.end_turn();
		}
	}
	game_events::pump();
	check_victory(board.units, board.teams, disp);
}
