#pragma once

// The chooser of the screen-layout theme, from the preferences window and
// the play screen's console.

class display;

namespace preferences {

/** Lets the player pick one of the known themes and stores it; true when one was chosen. */
bool show_theme_dialog(display& disp);

} // namespace preferences
