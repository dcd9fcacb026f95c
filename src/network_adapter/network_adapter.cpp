/*
 * Forwards the engine's hook calls to the transport through plain functions that the scope
 * constructors register, converting the ping time-out between unsigned and int.
 */
#include "network_adapter/network_adapter.hpp"

#include "base/config.hpp"
#include "network/network.hpp"

#include <algorithm>
#include <climits>

namespace network_adapter {

namespace {

int count_connections()
{
	return network::connection_count();
}

void send(const config& cfg, int connection, bool gzipped)
{
	network::send_data(cfg, connection, gzipped);
}

void relay(const config& cfg, int except, bool gzipped)
{
	network::send_data_all_except(cfg, except, gzipped);
}

void set_ping_timeout(unsigned int seconds)
{
	// Capped first: 3000000000 would turn negative as an int and read back as 0.
	network::ping_timeout = static_cast<int>(std::min<unsigned int>(seconds, INT_MAX));
}

unsigned int get_ping_timeout()
{
	// A negative value reads as 0; cast directly, -1 would become 4294967295.
	return network::ping_timeout < 0 ? 0u : static_cast<unsigned int>(network::ping_timeout);
}

} // namespace

hooks_scope::hooks_scope() : count_(&count_connections), send_(&send), relay_(&relay) {}

ping_timeout_scope::ping_timeout_scope()
	: previous_(preferences::install_ping_timeout_hooks({&set_ping_timeout, &get_ping_timeout}))
{
}

ping_timeout_scope::~ping_timeout_scope()
{
	// Puts back the hooks that construction replaced, so nested scopes must end in reverse order.
	preferences::install_ping_timeout_hooks(previous_);
}

} // namespace network_adapter
