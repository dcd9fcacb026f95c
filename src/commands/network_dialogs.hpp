#pragma once

// The frames shown while the program waits on the network: connecting to a
// server (the attempt runs on a thread of its own) and waiting for a whole
// message with a progress bar. "Cancel" gives up; a transport error reaches
// the caller as network::error. Main thread only.

#include "network/network.hpp"
#include "network/statistics.hpp"

#include <string>

class config;
class display;

namespace dialogs {

using statistics_function = network::statistics (*)(network::connection);

/** The bar's fill in percent and its text "done/sizeKB" for a message in progress; 64-bit, whatever its size. */
int progress_percent(const network::statistics& stats);
std::string progress_text(const network::statistics& stats);

/** Connects to @a hostname:@a port; 0 when the player cancelled. Callers pass "Connecting to Server..." */
network::connection network_connect_dialog(display& disp, const std::string& msg, const std::string& hostname,
	int port);

/**
 * Empties @a cfg and waits until a whole message from @a connection_num (0:
 * any) is in it, showing the progress @a get_stats reads; the connection it
 * came from, or 0 when the player cancelled (@a cfg stays empty then).
 */
network::connection network_data_dialog(display& disp, const std::string& msg, config& cfg,
	network::connection connection_num, statistics_function get_stats);
network::connection network_receive_dialog(display& disp, const std::string& msg, config& cfg,
	network::connection connection_num = 0);
network::connection network_send_dialog(display& disp, const std::string& msg, config& cfg,
	network::connection connection_num = 0);

} // namespace dialogs
