#pragma once

// The play screen's one-line text entry over the map, for the search, chat
// and console commands: a prompt (a floating label) at the bottom left of the
// map area, the entry beside it and, for chat, an optional check box below.
// The play controller routes Escape, Tab and Enter to it; other keys reach
// the entry widget through the event context. Main thread only.

#include "widgets/button.hpp"
#include "widgets/textbox.hpp"

#include <memory>
#include <string>
#include <vector>

class game_display;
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
	~floating_textbox();
	floating_textbox(const floating_textbox&) = delete;
	floating_textbox& operator=(const floating_textbox&) = delete;

	TEXTBOX_MODE mode() const { return mode_; }
	/** Open exactly while the entry exists. */
	bool active() const { return box_ != nullptr; }
	/**
	 * Opens the box in @a mode with the prompt @a label, an empty entry and,
	 * when @a check_label is not empty, a check box starting @a checked.
	 */
	void show(TEXTBOX_MODE mode, const std::string& label, const std::string& check_label, bool checked,
		game_display& gui);
	/** Closes it; a chat box's check state becomes the message-privacy preference. */
	void close(game_display& gui);
	/** Places the prompt, the entry and the check box in the map area. */
	void relayout(game_display& gui);
	/** Completes the last word from the players' and observers' names; several candidates are listed. */
	void tab(const std::vector<team>& teams, const unit_map& units, game_display& gui);

	/** The typed text; empty while closed. */
	std::string text() const;
	/** Replaces the typed text; nothing while closed. */
	void set_text(const std::string& text);
	const std::string& label() const { return label_string_; }
	textbox* box() const { return box_.get(); }
	button* check() const { return check_.get(); }
	/** The floating label showing the prompt; 0 when none. */
	int label_handle() const { return label_; }

private:
	void remove_label();

	std::unique_ptr<textbox> box_;
	std::unique_ptr<button> check_;
	TEXTBOX_MODE mode_ = TEXTBOX_NONE;
	std::string label_string_;
	int label_ = 0;
};

} // namespace gui
