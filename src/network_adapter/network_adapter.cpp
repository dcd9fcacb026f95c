#include "network_adapter/network_adapter.hpp"

#include "base/config.hpp"
#include "network/network.hpp"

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

} // namespace

hooks_scope::hooks_scope() : count_(&count_connections), send_(&send) {}

} // namespace network_adapter
