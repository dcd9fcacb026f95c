/*
 * Runs the modal help window and the dialog button that opens it. The public entry points and the
 * button all end in show_help(), which sizes the frame, refreshes the help tree, builds a browser
 * on it and pumps events until Escape or Close. The button reaches it by a press, through
 * action(), or by the help hotkey, through help(), which works while a handler exists between
 * join() and leave().
 */
#include "help/help_window.hpp"

#include "base/gettext.hpp"
#include "help/help.hpp"
#include "help/help_browser.hpp"
#include "help/help_markup.hpp"
#include "media/events.hpp"
#include "media/key.hpp"
#include "media/map_screen.hpp"
#include "media/video.hpp"
#include "widgets/dialog_frame.hpp"

#include <algorithm>
#include <vector>

namespace help {

// On a 1024 x 768 screen the width is min(900, 1004) = 900 and the height min(800, 618) = 618, so
// a centred window starts at (62, 75). One negative coordinate is enough to centre both axes.
SDL_Rect help_window_rect(int screen_w, int screen_h, int x, int y)
{
	const int width = std::min(max_window_width, screen_w - window_margin_x);
	const int height = std::min(max_window_height, screen_h - window_margin_y);
	if(x < 0 || y < 0) {
		x = screen_w / 2 - width / 2;
		y = screen_h / 2 - height / 2;
	}
	// The sizes go negative on a screen smaller than the margins; clamping to 0 keeps the cast to
	// Uint16 from wrapping to a huge value.
	return SDL_Rect{static_cast<Sint16>(x), static_cast<Sint16>(y), static_cast<Uint16>(std::max(0, width)),
		static_cast<Uint16>(std::max(0, height))};
}

void show_help(map_screen& disp, const section& toplevel_sec, const std::string& show_topic, int xloc, int yloc)
{
	// These three scope objects are declared first, so they are destroyed last, after the frame,
	// the button and the browser.
	const events::event_context dialog_events_context;
	const gui::dialog_manager manager;
	const resize_lock prevent_resizing;

	CVideo& screen = disp.video();
	const SDL_Rect r = help_window_rect(screen.width(), screen.height(), xloc, yloc);

	gui::button close_button(screen, _("Close"));
	std::vector<gui::button*> buttons{&close_button};
	gui::dialog_frame frame(screen, _("The Korvane Chronicles Help"), gui::dialog_frame::default_style, true, &buttons);
	frame.layout(r.x, r.y, r.w, r.h);
	frame.draw();

	// Comes before the browser is built, so the topic is looked up in the refreshed tree.
	rebuild_if_changed();

	// The try block spans the event loop as well as the first page, because topics are parsed only
	// when shown: following a link can raise parse_error long after opening.
	try {
		help_browser browser(disp, toplevel_sec);
		browser.set_location(SDL_Rect{static_cast<Sint16>(r.x + 10), static_cast<Sint16>(r.y + 10),
			static_cast<Uint16>(std::max(0, r.w - 20)), static_cast<Uint16>(std::max(0, r.h - 20))});
		browser.show_topic_by_id(show_topic.empty() ? default_topic : show_topic);
		browser.set_dirty(true);
		events::raise_draw_event();
		disp.flip();
		disp.invalidate_all();

		const CKey key;
		for(;;) {
			events::pump();
			events::raise_process_event();
			events::raise_draw_event();
			if(key[SDLK_ESCAPE] || close_button.pressed()) {
				break;
			}
			disp.flip();
			// Pauses between rounds so that waiting for input does not keep a processor core busy.
			events::delay(10);
		}
	} catch(const parse_error& e) {
		gui::message_dialog dlg(disp, "",
			std::string(_("Parse error when parsing help text: ")) + "'" + e.message + "'");
		(void)dlg.show();
	}
}

void show_help_toplevel(map_screen& disp, const std::string& show_topic, int x, int y)
{
	show_help(disp, toplevel, show_topic, x, y);
}

void show_unit_help(map_screen& disp, const std::string& unit_id, bool hidden, int x, int y)
{
	// A hidden type's topic id carries a leading dot before unit_prefix, so the flag passed here
	// has to match how the page was registered.
	show_help(disp, toplevel, (hidden ? "." : "") + unit_prefix + unit_id, x, y);
}

help_button::help_button(map_screen& disp, const std::string& help_topic)
	: gui::dialog_button(disp.video(), _("Help"), gui::button::PRESS, -2, nullptr), disp_(disp), topic_(help_topic)
{
}

help_button::~help_button() = default;

int help_button::action(gui::dialog_process_info& info)
{
	// With an empty topic the press opens nothing, yet the result is the same -2.
	if(!topic_.empty()) {
		show_help_button_help();
		info.clear_buttons = true;
	}
	return -2;
}

void help_button::show_help_button_help()
{
	show_help(disp_, toplevel, topic_, -1, -1);
}

void help_button::help()
{
	show_help_button_help();
}

bool help_button::can_execute_command(hotkey::HOTKEY_COMMAND cmd, int) const
{
	// Help needs a topic, while the screenshot hotkey works even on a button without one.
	return (cmd == hotkey::HOTKEY_HELP && !topic_.empty()) || cmd == hotkey::HOTKEY_SCREENSHOT;
}

void help_button::join()
{
	gui::dialog_button::join();
	// The old handler leaves its level before the new one joins the top one.
	hotkey_handler_.reset();
	hotkey_handler_ = std::make_unique<hotkey::basic_handler>(&disp_, this);
}

void help_button::leave()
{
	gui::dialog_button::leave();
	hotkey_handler_.reset();
}

} // namespace help
