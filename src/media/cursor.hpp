#pragma once

// The mouse cursor. For now it only records whether the window has the focus;
// the shapes, hardware and colour cursors and their drawing around each flip
// are not built yet.

namespace cursor {

/** Records whether the window has the mouse or keyboard focus (the event pump tells). */
void set_focus(bool focus);

/** Whether the window has the focus, as last recorded; true at start. */
bool has_focus();

} // namespace cursor
