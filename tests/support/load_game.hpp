#pragma once

// Loading a saved game for the tests of what runs after it (the campaign
// loop, the replay viewer): the save read into a game state, then readied
// with the global recorder as the shell's load_game readies it.

#include "replay/replay.hpp"
#include "shell/game_controller.hpp"
#include "sides/game_state.hpp"
#include "sides/savegame.hpp"

#include <string>
#include <utility>

namespace korvane::test {

/**
 * Loads the save @a name (as listed) into @a state, to be watched from its
 * start with @a show_replay; the global recorder is then rebuilt from its
 * replay data, rewound and not skipping. With a snapshot to resume from (one
 * with sides) and @a show_replay false it is moved to its end, so the
 * campaign loop resumes from the snapshot instead of replaying. Throws
 * game::load_game_failed; @a state and the recorder are then unchanged.
 */
inline void load_game(const game_data& data, const std::string& name, game_state& state, bool show_replay = false)
{
	game_state loaded;
	::load_game(&data, name, loaded, nullptr, show_replay);
	prepare_loaded_game(loaded, show_replay);
	state = std::move(loaded);
}

} // namespace korvane::test
