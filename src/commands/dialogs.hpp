#pragma once

// The play screen's dialogs that the controller opens, and the wait for a
// whole message from the network. The objectives are only logged; their
// dialog is not built yet.

#include "network/network.hpp"

#include <functional>
#include <string>
#include <vector>

class config;
class display;
class map_screen;
class unit;

namespace dialogs {

/** Shows the side's @a objectives of @a level (its "name" as the title). */
void show_objectives(display& disp, const config& level, const std::string& objectives);

/**
 * The "Advance Unit" question: the row of @a rows (menu rows, "&" image "="
 * text) the player picks, the pane beside it showing the unit of @a samples
 * as that row would make it. Only OK closes it, so a row is always picked;
 * -1 when no dialog can be shown (no real screen, updates locked).
 */
int advancement_dialog(display& disp, const std::vector<std::string>& rows, const std::vector<unit>& samples);

/**
 * Empties @a cfg and waits for a whole message from @a connection_num (0:
 * any) into it, polling every 100 ms (on events::get_ticks) under a frame
 * titled @a message with the received kilobytes and a "Cancel" button. The
 * connection that delivered it, or 0 when the player pressed "Cancel". No
 * time limit of its own: a broken connection ends it with network::error. On
 * a faked screen it only polls.
 */
network::connection network_receive_dialog(map_screen& disp, const std::string& message, config& cfg,
	network::connection connection_num = 0);

/** Answers network_receive_dialog instead of the network: (message, document, connection). */
using network_receive_function = std::function<network::connection(const std::string&, config&, network::connection)>;
/** Empty unless a test installed one. */
network_receive_function& network_receive_hook();

} // namespace dialogs
