#pragma once

// The game summaries' upload hooks over the real upload thread: while a scope
// lives, a finished summary starts a pass over the upload folder, with the
// player's stored consent, and shut-down stops a running pass.

#include "network/upload_thread.hpp"
#include "sides/upload_log.hpp"

#include <functional>

namespace network_adapter {

/** The upload thread over @a state as upload_log's hooks, for its lifetime. */
class upload_thread_scope
{
public:
	/** @a settings is asked at every start (the game's: upload_settings_from_game_config). */
	upload_thread_scope(upload_thread_state& state, std::function<upload_settings()> settings);
	/** The run's state and the game's settings. */
	upload_thread_scope();
	~upload_thread_scope() = default;
	upload_thread_scope(const upload_thread_scope&) = delete;
	upload_thread_scope& operator=(const upload_thread_scope&) = delete;

private:
	upload_thread_hooks_scope hooks_;
};

} // namespace network_adapter
