// The host set-up screen's exchange with the joining players.
//
// Not built yet: side requests, drops, faction changes and observers are
// ignored, a network error is passed to the base screen and nobody is kicked.

#include "multiplayer/multiplayer_connect.hpp"

namespace mp {

void connect::process_network_data(const config& data, const network::connection sock)
{
	ui::process_network_data(data, sock);
}

void connect::process_network_error(network::error& error)
{
	ui::process_network_error(error);
}

void connect::kick_player(const std::string& name)
{
	(void)name;
}

} // namespace mp
