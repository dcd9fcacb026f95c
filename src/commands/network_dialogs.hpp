#pragma once

// The small windows that keep the screen alive while the network works: one
// while a connection is made, one while a document arrives or goes out. Each
// has a Cancel button (Escape too) and no time-out of its own.
//
// Not built yet: the progress bar counts bytes of the whole connection, not
// of the one document under way.

#include "network/network.hpp"

#include <string>

class config;
class map_screen;

namespace dialogs {

/**
 * Connects to @a hostname:@a port on a thread of its own while a 250 x 20
 * box with @a msg shows. The new connection, or 0 when the player cancelled;
 * a failed connection raises network::error.
 */
network::connection network_connect_dialog(map_screen& disp, const std::string& msg, const std::string& hostname,
	int port);

/**
 * Empties @a cfg, then polls @a connection_num (0: any) every 100 ms until a
 * whole document has arrived in @a cfg. Its connection, or 0 when cancelled.
 */
network::connection network_receive_dialog(map_screen& disp, const std::string& msg, config& cfg,
	network::connection connection_num = 0);

/** The same while a document that was queued goes out; it waits for the reply, shown in @a cfg. */
network::connection network_send_dialog(map_screen& disp, const std::string& msg, config& cfg,
	network::connection connection_num = 0);

} // namespace dialogs
