#pragma once

// The frames shown while the program waits on the network: connecting to a
// server (the attempt runs on a thread of its own) and waiting for a whole
// message with a progress bar. "Cancel" gives up; a transport error reaches
// the caller as network::error. Main thread only.

#include "network/network.hpp"
#include "network/statistics.hpp"

#include <functional>
#include <string>

class config;
class display;
class map_screen;

namespace dialogs {

using statistics_function = network::statistics (*)(network::connection);

/** The bar's fill in percent and its text "done/sizeKB" for a message in progress; 64-bit, whatever its size. */
int progress_percent(const network::statistics& stats);
std::string progress_text(const network::statistics& stats);

/**
 * Connects to @a hostname:@a port; 0 when the player cancelled (the button or
 * Escape). Callers pass "Connecting to Server..."
 */
network::connection network_connect_dialog(map_screen& disp, const std::string& msg, const std::string& hostname,
	int port);

/**
 * Empties @a cfg and waits until a whole message from @a connection_num (0:
 * any) is in it, polling every 100 ms, with the progress @a get_stats reads
 * under a frame titled @a msg with a "Cancel" button; the connection it came
 * from, or 0 when the player cancelled with the button or Escape (@a cfg
 * stays empty then). A message that does not decode ends the wait with a
 * config::error that says so. On a faked screen it only polls.
 */
network::connection network_data_dialog(map_screen& disp, const std::string& msg, config& cfg,
	network::connection connection_num, statistics_function get_stats);
network::connection network_receive_dialog(map_screen& disp, const std::string& msg, config& cfg,
	network::connection connection_num = 0);
network::connection network_send_dialog(map_screen& disp, const std::string& msg, config& cfg,
	network::connection connection_num = 0);

/** Answers network_receive_dialog instead of the network: (message, document, connection). */
using network_receive_function = std::function<network::connection(const std::string&, config&, network::connection)>;
/** Empty unless a test installed one. */
network_receive_function& network_receive_hook();

} // namespace dialogs
