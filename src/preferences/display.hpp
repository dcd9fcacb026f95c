#pragma once

// The display-related setters. For now they only store the setting; applying
// it to a running display (switching the video mode, the hardware cursor)
// comes with the preferences dialogs, which complete these in place.

#include <utility>

namespace preferences {

/** Stores the size as xresolution/yresolution when full screen, else xwindowsize/ywindowsize. Never throws. */
void set_resolution(const std::pair<int, int>& size);
void set_fullscreen(bool on);
void set_turbo(bool on);
void set_colour_cursors(bool on);

} // namespace preferences
