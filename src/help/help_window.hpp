#pragma once

// The help's outer face: the modal help window at a topic, its shortcuts to
// the toplevel and to a unit's page, and the "Help" button that dialogs carry,
// which also answers the help hotkey while its dialog is open. The help tree
// needs the game data a help_manager installs; callers make one before they
// open help. Main thread only.

#include "media/command_executor.hpp"
#include "widgets/dialog.hpp"

#include <memory>
#include <string>

class map_screen;

namespace help {

struct section;

/** The window's largest size and how much of the screen it leaves free. */
constexpr int max_window_width = 900, max_window_height = 800;
constexpr int window_margin_x = 20, window_margin_y = 150;

/** Where the window goes on a @a screen_w x @a screen_h screen; a negative x or y centres it. */
SDL_Rect help_window_rect(int screen_w, int screen_h, int x = -1, int y = -1);

/**
 * Opens the modal help window over @a toplevel at the topic @a show_topic
 * (the introduction when empty), its top-left corner at (x, y) or centred
 * when either is negative; returns when it closes. A markup error in a shown
 * topic ends the window with a message.
 */
void show_help(map_screen& disp, const section& toplevel, const std::string& show_topic = "", int x = -1, int y = -1);

/** show_help over the whole help tree. */
void show_help_toplevel(map_screen& disp, const std::string& show_topic = "", int x = -1, int y = -1);

/** The help at the page of unit type @a unit_id; @a hidden: the type is hidden from the help. */
void show_unit_help(map_screen& disp, const std::string& unit_id, bool hidden = false, int x = -1, int y = -1);

/**
 * A dialog's "Help" button: pressed, it opens the help at its topic and keeps
 * the dialog open; while joined it also runs the help and screenshot hotkeys.
 */
class help_button : public gui::dialog_button, public hotkey::command_executor
{
public:
	help_button(map_screen& disp, const std::string& help_topic);
	~help_button() override;

	int action(gui::dialog_process_info& info) override;
	void join() override;
	void leave() override;

	void help() override;
	bool can_execute_command(hotkey::HOTKEY_COMMAND cmd, int index) const override;

	const std::string& topic() const { return topic_; }
	bool has_hotkey_handler() const { return hotkey_handler_ != nullptr; }

private:
	void show_help_button_help();

	map_screen& disp_;
	const std::string topic_;
	std::unique_ptr<hotkey::basic_handler> hotkey_handler_;
};

} // namespace help
