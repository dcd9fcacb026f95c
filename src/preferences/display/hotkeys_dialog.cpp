/*
 * Runs the window that lists the visible hotkeys and rebinds them. The main loop watches the
 * buttons and the menu; a change request blocks in capture_key until a key is released, and
 * bind_line then clears, sets or refuses the binding. Bindings are edited in place while the
 * window is open and saved once after the loop. Menu lines are numbered like the visible hotkeys,
 * which lets a line number be used to look up its command.
 */
#include "preferences/display/preferences_display.hpp"

#define GETTEXT_DOMAIN "korvane-lib"

#include "base/config.hpp"
#include "base/gettext.hpp"
#include "base/log.hpp"
#include "display/display.hpp"
#include "media/events.hpp"
#include "media/font.hpp"
#include "media/hotkeys.hpp"
#include "media/marked-up_text.hpp"
#include "media/preferences_media.hpp"
#include "media/video.hpp"
#include "widgets/button.hpp"
#include "widgets/dialog.hpp"
#include "widgets/dialog_frame.hpp"
#include "widgets/menu.hpp"

#include <string>
#include <vector>

namespace preferences {

namespace {

constexpr int escape_key = 27;

/** Notices an Escape press among the events of the window's context. */
class escape_handler : public events::handler
{
public:
	escape_handler() : events::handler(true) {}

	void handle_event(const SDL_Event& event) override
	{
		if(event.type == SDL_KEYDOWN && event.key.keysym.sym == escape_key) {
			escape_pressed = true;
		}
	}

	bool escape_pressed = false;
};

// Shared by the first fill of the menu and by bind_line, so a changed binding is shown in the same
// form as the others.
std::string binding_column(const hotkey::hotkey_item& item)
{
	return "^" + item.get_name();
}

/**
 * Shows the capture frame and waits for a key: the last key pressed before
 * any key is released counts. Other events are dropped meanwhile.
 */
SDL_keysym capture_key(display& disp, int text_width, int text_height)
{
	CVideo& video = disp.video();
	const int w = video.width(), h = video.height();
	const std::string prompt = _("Press desired Hotkey");
	// The saved area reaches 10 pixels past the frame on each side, so restoring it removes the
	// border too. For a text 200 wide on a 1024 wide screen it spans x 382 to 642, and the frame
	// 392 to 632.
	surface_restorer restorer(&video,
		SDL_Rect{static_cast<Sint16>(w / 2 - text_width / 2 - 30), static_cast<Sint16>(h / 2 - text_height / 2 - 16),
			static_cast<Uint16>(text_width + 60), static_cast<Uint16>(text_height + 32)});
	{
		gui::dialog_frame frame(video, "", gui::dialog_frame::default_style, false);
		frame.layout(w / 2 - text_width / 2 - 20, h / 2 - text_height / 2 - 6, text_width + 40, text_height + 12);
		frame.draw_background();
		frame.draw_border();
	}
	font::draw_text(&video, video.screen_area(), 18, font::colour_text, prompt, w / 2 - text_width / 2 - 10,
		h / 2 - text_height / 2 - 3);
	disp.flip();

	SDL_Event event;
	for(;;) {
		if(SDL_PollEvent(&event) == 0) {
			// Waiting keeps the capture from spinning a core.
			disp.delay(10);
		} else if(event.type == SDL_KEYDOWN) {
			break;
		}
	}
	SDL_keysym key = event.key.keysym;
	// Pressing a modifier is a key press of its own, so the first event may be just Ctrl. Later
	// presses replace it until a release ends the capture: Ctrl down, K down, then either one up
	// gives K with the Ctrl modifier.
	for(;;) {
		if(SDL_PollEvent(&event) == 0) {
			// An empty poll brings no new event, so the type is reset to keep the release test
			// below from reading an old one.
			event.type = SDL_NOEVENT;
		} else if(event.type == SDL_KEYDOWN) {
			key = event.key.keysym;
		}
		disp.flip();
		disp.delay(10);
		if(event.type == SDL_KEYUP) {
			break;
		}
	}
	restorer.restore();
	disp.flip();
	return key;
}

/** Binds the command of line @a line to @a key, or clears it; refuses a key another command holds. */
void bind_line(display& disp, gui::menu& menu, int line, const SDL_keysym& key)
{
	hotkey::hotkey_item& item = hotkey::get_visible_hotkey(line);
	// A null item means that the line stands for no command, so the captured key is dropped.
	if(item.null()) {
		return;
	}
	// Escape clears the binding only when no modifier bit is set; with one, such as Shift, it is
	// bound like an ordinary key.
	if(key.sym == escape_key && key.mod == 0) {
		item.clear();
		menu.change_item(line, 1, binding_column(item));
		return;
	}
	const bool shift = (key.mod & KMOD_SHIFT) != 0;
	const bool ctrl = (key.mod & KMOD_CTRL) != 0;
	const bool alt = (key.mod & KMOD_ALT) != 0;
	// Only the left Meta key is cmd, as in the key dispatch.
	const bool cmd = (key.mod & KMOD_LMETA) != 0;
	hotkey::hotkey_item& holder = hotkey::find_hotkey_for_key(key.unicode, key.sym, shift, ctrl, alt, cmd);
	// The holder is compared by address: finding the same item means the player pressed the key it
	// already has, which is no conflict. When another command holds the key, neither binding
	// changes.
	if(&holder == &item || holder.null()) {
		item.set_key(key.unicode, key.sym, shift, ctrl, alt, cmd);
		menu.change_item(line, 1, binding_column(item));
	} else {
		gui::message_dialog(disp, "", _("This Hotkey is already in use.")).show(300);
	}
}

} // namespace

void show_hotkeys_dialog(display& disp, config* save_config)
{
	const lg::scope_logger log_scope(lg::log_domain_general, "show_hotkeys_dialog");
	const events::event_context dialog_events;

	CVideo& video = disp.video();
	const int xpos = video.width() / 2 - 350;
	const int ypos = video.height() / 2 - 250;
	const int width = 700, height = 500;

	gui::button close_button(video, _("Close Window"));
	std::vector<gui::button*> buttons{&close_button};
	gui::dialog_frame frame(video, _("Hotkey Settings"), gui::dialog_frame::default_style, true, &buttons);
	frame.layout(xpos, ypos, width, height);
	frame.draw();

	std::vector<std::string> lines;
	// The number of visible hotkeys is not asked for; the null item marks the end. Adding lines in
	// index order keeps line n matched to hotkey n, which bind_line relies on.
	for(int n = 0;; ++n) {
		const hotkey::hotkey_item& item = hotkey::get_visible_hotkey(n);
		if(item.null()) {
			break;
		}
		lines.push_back(item.get_description() + "=" + binding_column(item));
	}
	lines.push_back(std::string(1, '\x02') + _("Action") + "=" + _("Binding"));

	gui::menu::basic_sorter sorter;
	sorter.add_alphabetic_column(0).add_alphabetic_column(1);
	gui::menu menu(video, lines, false, height, -1, &sorter);
	menu.sort_by(0);
	menu.reset_selection();
	menu.set_width(400);
	menu.set_location(xpos + 20, ypos);

	gui::button change_button(video, _("Change Hotkey"));
	change_button.set_location(xpos + 670 - static_cast<int>(change_button.width()), ypos + 30);

	const SDL_Rect prompt =
		font::draw_text(nullptr, video.screen_area(), 16, font::colour_text, _("Press desired Hotkey"), 0, 0);

	const escape_handler escape;
	for(;;) {
		// capture_key polls its events directly instead of through events::pump, so an Escape
		// pressed there clears a binding without also closing this window.
		if(close_button.pressed() || escape.escape_pressed) {
			break;
		}
		if(change_button.pressed() || menu.double_clicked()) {
			bind_line(disp, menu, menu.selection(), capture_key(disp, prompt.w, prompt.h));
		}
		menu.click_selection();
		events::pump();
		events::raise_process_event();
		events::raise_draw_event();
		disp.flip();
		disp.delay(10);
	}

	// Closing by the button and by Escape both arrive here, so there is no way to leave the window
	// that discards the changes.
	if(save_config != nullptr) {
		hotkey::save_hotkeys(*save_config);
	} else {
		save_hotkeys();
	}
}

} // namespace preferences
