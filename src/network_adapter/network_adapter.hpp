#pragma once

// Connects the engine's network hooks to the transport: while a scope lives,
// the sides count the transport's connections, and the replay sender's [turn]
// documents and the play layer's messages and relays go out through it. The game installs it for a network game.

#include "preferences/general.hpp"
#include "sides/network_hooks.hpp"

namespace network_adapter {

/** The transport's connection count, send_data and send_data_all_except as the engine's hooks, for its lifetime. */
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
	sides::send_data_except_scope relay_;
};

/**
 * The transport's ping time-out behind the preferences' "ping_timeout", for
 * its lifetime; the game holds one from start-up, before its preferences scope.
 */
class ping_timeout_scope
{
public:
	ping_timeout_scope();
	~ping_timeout_scope();
	ping_timeout_scope(const ping_timeout_scope&) = delete;
	ping_timeout_scope& operator=(const ping_timeout_scope&) = delete;

private:
	preferences::ping_timeout_hooks previous_;
};

} // namespace network_adapter
