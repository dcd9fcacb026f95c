#pragma once

// The play screen's dialogs that the controller opens. The objectives are
// only logged; their dialog is not built yet.

#include <string>
#include <vector>

class config;
class display;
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

} // namespace dialogs
