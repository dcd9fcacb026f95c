#pragma once

// The play screen's dialogs that the controller opens. The least it needs:
// the objectives are logged; the dialog itself is not built yet.

#include <string>

class config;
class display;

namespace dialogs {

/** Shows the side's @a objectives of @a level (its "name" as the title). */
void show_objectives(display& disp, const config& level, const std::string& objectives);

} // namespace dialogs
