#pragma once

// The play screen's dialogs that the controller opens.

#include <functional>
#include <string>
#include <vector>

class config;
class display;
class unit;

namespace dialogs {

/**
 * The objectives box's text: "*~" the scenario's name (" - " its campaign in
 * display form), a line break and @a objectives, or "No objectives available".
 */
std::string objectives_message(const config& level, const std::string& objectives);
/** Shows the message of the objectives box instead of the box (for programs without a player). */
using objectives_function = std::function<void(const std::string& message)>;
/** The installed answer; empty: the box is shown. */
objectives_function& objectives_hook();

/** Shows the side's @a objectives of @a level in a message box that ignores input for 300 ms. */
void show_objectives(display& disp, const config& level, const std::string& objectives);

/**
 * The "Advance Unit" question: the row of @a rows (menu rows, "&" image "="
 * text) the player picks, the pane beside it showing the unit of @a samples
 * as that row would make it. Only OK closes it, so a row is always picked;
 * -1 when no dialog can be shown (no real screen, updates locked).
 */
int advancement_dialog(display& disp, const std::vector<std::string>& rows, const std::vector<unit>& samples);

} // namespace dialogs
