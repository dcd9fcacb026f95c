#pragma once

// Connects the engine's network hooks to the transport: while a scope lives,
// the sides count the transport's connections and the replay sender's [turn]
// documents go out through it. The game installs it for a network game.

#include "sides/network_hooks.hpp"

namespace network_adapter {

/** The transport's connection count and send_data as the engine's hooks, for its lifetime. */
class hooks_scope
{
public:
	hooks_scope();
	~hooks_scope() = default;
	hooks_scope(const hooks_scope&) = delete;
	hooks_scope& operator=(const hooks_scope&) = delete;

private:
	sides::connection_count_scope count_;
	sides::send_data_scope send_;
};

} // namespace network_adapter
