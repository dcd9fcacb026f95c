#pragma once

// One computer player's turn as the play controller runs it, without a
// display: the side's AI made by its algorithm name, the observer attached to
// its four events, its turn played, the end of the turn recorded and the
// side's shroud and fog cleared. An end of the scenario passes through, as it
// does in play (nothing after play_turn happens then).

#include "ai/ai_interface.hpp"
#include "replay/replay.hpp"
#include "rules/actions.hpp"
#include "sides/gamestatus.hpp"
#include "sides/team.hpp"
#include "widgets/generic_event.hpp"

#include <memory>
#include <string>

namespace korvane::test {

/**
 * The AI named @a algorithm plays side info.team_num's turn, with the side's
 * AI parameters of this turn and hour in force; @a obs (may be null) hears
 * its events.
 */
inline void play_ai_side(const ai_interface::info& info, const std::string& algorithm, events::observer* obs = nullptr)
{
	info.teams[static_cast<std::size_t>(info.team_num - 1)].set_time_of_day(static_cast<int>(info.state.turn()),
		info.state.get_time_of_day().id);
	const std::unique_ptr<ai_interface> ai = create_ai(algorithm, info);
	if(obs != nullptr) {
		ai->user_interact().attach_handler(obs);
		ai->unit_recruited().attach_handler(obs);
		ai->unit_moved().attach_handler(obs);
		ai->enemy_attacked().attach_handler(obs);
	}
	ai->play_turn();
}

/** play_ai_side, then the end of the turn recorded and the side's shroud and fog cleared. */
inline void run_ai_turn(const ai_interface::info& info, const std::string& algorithm, events::observer* obs = nullptr)
{
	play_ai_side(info, algorithm, obs);
	recorder.end_turn();
	clear_shroud(info.disp, info.map, info.units, info.teams, info.team_num - 1);
}

/** run_ai_turn with the side's own "ai_algorithm". */
inline void run_ai_turn(const ai_interface::info& info, events::observer* obs = nullptr)
{
	const std::string algorithm = info.teams[static_cast<std::size_t>(info.team_num - 1)].ai_algorithm();
	run_ai_turn(info, algorithm, obs);
}

} // namespace korvane::test
