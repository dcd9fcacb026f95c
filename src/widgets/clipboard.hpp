#pragma once

// Copy and paste of plain text. Inside the program lines end with a line feed
// alone; on the clipboard they end with carriage return and line feed.
//
// On SDL's x11 driver the clipboard is the X server's CLIPBOARD selection,
// owned by SDL's window: the pump hands other programs' requests to it, and a
// paste waits at most 200 ms for the program that owns the selection. Without
// an X display it is a buffer of this process. Main thread only.

#include <string>

/** Puts @a text on the clipboard; an empty text leaves the clipboard as it was. */
void clipboard_copy(const std::string& text);

/** The text on the clipboard, carriage returns removed; empty when there is none. */
std::string clipboard_paste();

namespace clipboard_detail {
/** The raw bytes of the text we hold (with its line ends). */
const std::string& raw_contents();
/** Puts raw bytes on the in-process clipboard as another program would (tests). */
void set_raw_contents(const std::string& bytes);
} // namespace clipboard_detail
