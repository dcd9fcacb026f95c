#pragma once

// The program shell's loading of a saved game, for the tests of what runs
// after it (the campaign loop, the replay viewer): the save read into a game
// state and the global recorder set up from it. The shell's own
// game_controller::load_game does not exist yet; the work on saved games
// moves this into it, so that one version remains.

#include "replay/replay.hpp"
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
	recorder = replay(loaded.replay_data);
	recorder.rewind();
	recorder.set_skip(false);
	if(!show_replay && loaded.snapshot.child("side") != nullptr) {
		recorder.seek_end();
	}
	state = std::move(loaded);
}

} // namespace korvane::test
