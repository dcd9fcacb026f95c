#pragma once

// Copy and paste of plain text. Inside the program lines end with a line feed
// alone; on the clipboard they end with carriage return and line feed.
//
// Not yet: the X11 CLIPBOARD selection. For now the clipboard is a buffer of
// this process, so text copied here pastes here only.

#include <string>

/** Puts @a text on the clipboard; an empty text leaves the clipboard as it was. */
void clipboard_copy(const std::string& text);

/** The text on the clipboard, carriage returns removed; empty when there is none. */
std::string clipboard_paste();

namespace clipboard_detail {
/** The raw bytes on the clipboard (with its line ends), for tests and other backends. */
const std::string& raw_contents();
/** Puts raw bytes on the clipboard as another program would. */
void set_raw_contents(const std::string& bytes);
} // namespace clipboard_detail
