#pragma once

// The play screen's one-line text entry for chat, console commands and the
// search. The least the play controller needs: its mode, its text, opening
// and closing; the text box widget on screen and the completion list are not
// built yet (tab completes from the names of the sides and units alone).
// Main thread only.

#include <string>
#include <vector>

class display;
class team;
class unit_map;

namespace gui {

enum TEXTBOX_MODE
{
	TEXTBOX_NONE = 0,
	TEXTBOX_SEARCH = 1,
	TEXTBOX_MESSAGE = 2,
	TEXTBOX_COMMAND = 3
};

class floating_textbox
{
public:
	floating_textbox() = default;
	floating_textbox(const floating_textbox&) = delete;
	floating_textbox& operator=(const floating_textbox&) = delete;

	TEXTBOX_MODE mode() const { return mode_; }
	bool active() const { return mode_ != TEXTBOX_NONE; }
	/** Opens the box in @a mode with @a label; it starts empty. */
	void show(TEXTBOX_MODE mode, const std::string& label);
	void close(display& gui);
	const std::string& text() const { return text_; }
	void set_text(const std::string& text) { text_ = text; }
	const std::string& label() const { return label_; }
	/**
	 * Completes the last word of the text from the sides' player names and
	 * the units' names, when exactly one starts with it.
	 */
	void tab(const std::vector<team>& teams, const unit_map& units, display& gui);

private:
	TEXTBOX_MODE mode_ = TEXTBOX_NONE;
	std::string text_;
	std::string label_;
};

} // namespace gui
