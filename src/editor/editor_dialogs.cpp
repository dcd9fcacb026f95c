// Runs the editor's modal windows and the small questions, messages and file choices its commands
// need. Each entry point first looks at the answers pointer and, when the innermost scope holds a
// matching callback, returns what it gives without opening a window. Otherwise the preferences,
// resize and new-map windows run loops of their own: test the buttons, repaint if something
// changed, let events run, wait 20 ms. The resize and new-map windows share a frame holder, a
// painter for labels and values, and an end-of-pass step. The random map generator and the last
// blank map size outlive the windows in function-local statics.
#define GETTEXT_DOMAIN "korvane-lib"

#include "editor/editor_dialogs.hpp"

#include "base/config.hpp"
#include "base/gettext.hpp"
#include "base/tstring.hpp"
#include "display/display.hpp"
#include "editor/map_manip.hpp"
#include "map/map.hpp"
#include "mapgen/map_generator.hpp"
#include "media/events.hpp"
#include "media/marked-up_text.hpp"
#include "media/sdl_utils.hpp"
#include "media/video.hpp"
#include "preferences/display.hpp"
#include "preferences/display/preferences_display.hpp"
#include "preferences/general.hpp"
#include "widgets/button.hpp"
#include "widgets/dialog.hpp"
#include "widgets/dialog_frame.hpp"
#include "widgets/file_dialog.hpp"
#include "widgets/slider.hpp"

#include <algorithm>
#include <memory>

namespace map_editor {

namespace {

// The innermost living scope, or null when there is none. Only this one is consulted: a callback
// it leaves empty leads to the real dialog, not to the scope around it.
dialog_answers_scope* answers = nullptr;

const SDL_Color text_colour{221, 221, 221, 0};
// Texts are measured and drawn with the same size constant; if the two differed, centring and
// right alignment would be off.
constexpr int title_size_px = 24;
constexpr int label_size = 14;

/**
 * What a window of its own holds while it runs: no window resizing, its own
 * events, the dialog state, the screen under it (put back at the end) and its
 * frame, 600 wide and @a height high at (x, y), drawn.
 */
struct sized_window
{
	// Expects x to be video.width() / 2 - 300, because the saved area is worked out from the video
	// width and not from x. On a screen 1024 wide x is 212, and the saved area runs from 202 to
	// 822, 10 pixels past the frame on each side.
	sized_window(CVideo& video, int x, int y, int height)
		: restorer(&video, SDL_Rect{static_cast<Sint16>(video.width() / 2 - 310), static_cast<Sint16>(y - 10), 620,
							   static_cast<Uint16>(height + 20)})
		, frame(video, "", gui::dialog_frame::default_style, false)
	{
		frame.layout(x, y, 600, height);
		frame.draw_background();
		frame.draw_border();
	}
	// The order of these members matters. They are built from top to bottom, so the screen is
	// saved before the constructor's body draws the frame, and destroyed from bottom to top, so
	// the screen is put back while the event context and the resize lock still hold.
	const resize_lock prevent_resizing;
	const events::event_context dialog_events;
	const gui::dialog_manager manager;
	const surface_restorer restorer;
	gui::dialog_frame frame;
};

/** A value row of a sized window: its label, the label's size and its top. */
struct value_row
{
	std::string label;
	SDL_Rect size;
	// Starts at 0 because rows are first listed with label and size; the tops depend on the
	// measured heights and are filled in afterwards.
	int top = 0;
};

/** The frame drawn anew with the title centred, the labels right-aligned to @a right and the values at x + 500. */
void draw_value_window(CVideo& video, gui::dialog_frame& frame, const std::string& title, const SDL_Rect& title_size,
	int x, int y, int right, const std::vector<value_row>& rows, const std::vector<std::string>& values)
{
	// The background covers the old numbers, which would otherwise show through the new ones. It
	// covers the widgets too, so finish_pass must follow to repaint them.
	frame.draw_background();
	frame.draw_border();
	const SDL_Rect area = video.screen_area();
	font::draw_text(&video, area, title_size_px, text_colour, title, (600 - title_size.w) / 2 + x, y + 10);
	// Values are matched to rows by index, so there must be at least as many values as rows. With
	// labels 50 and 70 wide, right is x + 75 and they start at x + 25 and x + 5.
	for(std::size_t i = 0; i < rows.size(); ++i) {
		font::draw_text(&video, area, label_size, text_colour, rows[i].label, right - rows[i].size.w, rows[i].top);
		font::draw_text(&video, area, label_size, text_colour, values[i], x + 500, rows[i].top);
	}
}

/** A 1 to 200 slider (or @a low to 200) at the row's top, from @a left to x + 495, as high as @a height. */
void place_slider(gui::slider& s, int left, int x, int top, int height, int low, int value)
{
	// The width is held at 0 or more before the cast, since a negative number would wrap to a huge
	// Uint16. With left at x + 85 the slider is 410 wide and ends 5 pixels before the value text.
	s.set_location(SDL_Rect{static_cast<Sint16>(left), static_cast<Sint16>(top),
		static_cast<Uint16>(std::max(x + 495 - left, 0)), static_cast<Uint16>(height)});
	s.set_min(low);
	s.set_max(200);
	s.set_value(value);
}

/** The end of a pass of a sized window's loop; @a redraw queues the window. */
void finish_pass(display& disp, const std::vector<gui::widget*>& widgets, bool redraw, const SDL_Rect& window)
{
	// Marking comes before the draw event, so that the widgets paint themselves over a background
	// drawn earlier in the same pass.
	for(gui::widget* w : widgets) {
		w->set_dirty();
	}
	events::raise_process_event();
	events::raise_draw_event();
	if(redraw) {
		update_rect(window);
	}
	disp.update_display();
	// Holds the loop to at most about 50 passes a second; the pump after it gathers the input that
	// the next pass's button tests see.
	events::delay(20);
	events::pump();
}

} // namespace

// Takes just two of the answers; the others start empty and are set by assigning to the public
// members. The former scope is kept in outer_ before the body replaces the pointer.
dialog_answers_scope::dialog_answers_scope(resize_answer resize_with, flip_answer flip_with)
	: resize(std::move(resize_with)), flip(std::move(flip_with)), outer_(answers)
{
	answers = this;
}

dialog_answers_scope::~dialog_answers_scope()
{
	// Gives control back to the enclosing scope, or to none. This holds only if scopes end in the
	// reverse order of their making, as local variables do.
	answers = outer_;
}

int ask_question(display& disp, const std::string& message, int type)
{
	if(answers != nullptr && answers->question) {
		return answers->question(message);
	}
	gui::dialog d(disp, "", message, type);
	return d.show();
}

void show_message(display& disp, const std::string& message)
{
	// An installed receiver takes the place of the window, so nothing is shown and nothing waits
	// for a click.
	if(answers != nullptr && answers->message) {
		answers->message(message);
		return;
	}
	gui::message_dialog d(disp, "", message);
	d.show(300);
}

int choose_file(display& disp, std::string& path, const std::string& title)
{
	if(answers != nullptr && answers->file) {
		return answers->file(path, title);
	}
	return dialogs::show_file_chooser_dialog(disp, path, title);
}

bool confirm_modification_disposal(display& disp)
{
	// Index 0 is the OK button. The question goes through ask_question, so a scope's question
	// callback decides here as well.
	return ask_question(disp, _("Your modifications to the map will be lost. Continue?"), gui::dialog::OK_CANCEL) == 0;
}

void preferences_dialog(display& disp, config& hotkeys_cfg)
{
	if(answers != nullptr && answers->preferences) {
		answers->preferences(hotkeys_cfg);
		return;
	}
	const events::event_context dialog_events;
	const gui::dialog_manager manager;
	CVideo& video = disp.video();
	const int x = video.width() / 2 - 300, y = video.height() / 2 - 100;

	gui::button close(video, _("Close Window"));
	// The frame is handed a pointer to the close button, so the button is declared first and
	// outlives the frame.
	std::vector<gui::button*> frame_buttons{&close};
	gui::dialog_frame frame(video, _("Preferences"), gui::dialog_frame::default_style, true, &frame_buttons);
	frame.layout(x, y, 600, 200);
	frame.draw();

	const std::string speed_label = _("Scroll Speed:");
	const int slider_x = x + 5 + font::text_area(speed_label, label_size).w + 10;
	// Without this test a very long translated label would make the slider's width zero or
	// negative, and the Uint16 cast would wrap it. A label 90 wide gives slider_x = x + 105 and a
	// width of 490; from 580 on the window is given up.
	if(slider_x >= x + 595) {
		return;
	}
	gui::slider speed(video);
	speed.set_location(SDL_Rect{static_cast<Sint16>(slider_x), static_cast<Sint16>(y + 20),
		static_cast<Uint16>(x + 595 - slider_x), 10});
	speed.set_min(1);
	speed.set_max(100);
	speed.set_value(preferences::scroll_speed());

	gui::button fullscreen(video, _("Toggle Full Screen"), gui::button::CHECK);
	gui::button grid(video, _("Show Grid"), gui::button::CHECK);
	gui::button video_mode(video, _("Video Mode"));
	gui::button hotkeys(video, _("Hotkeys"));
	fullscreen.set_check(preferences::fullscreen());
	grid.set_check(preferences::grid());
	const int second_column = slider_x + static_cast<int>(fullscreen.width()) + 100;
	fullscreen.set_location(slider_x, y + 100);
	grid.set_location(second_column, y + 100);
	video_mode.set_location(slider_x, y + 150);
	hotkeys.set_location(second_column, y + 150);

	bool redraw = true;
	for(;;) {
		if(close.pressed()) {
			return;
		}
		// Read once into a variable because two tests below depend on the same press.
		const bool fullscreen_pressed = fullscreen.pressed();
		if(fullscreen_pressed) {
			preferences::set_fullscreen(fullscreen.checked());
		}
		// The whole window is painted on the first pass and after a full screen change; on other
		// passes the widgets look after themselves.
		if(fullscreen_pressed || redraw) {
			frame.draw();
			for(gui::widget* w :
				std::initializer_list<gui::widget*>{&close, &fullscreen, &grid, &video_mode, &hotkeys, &speed}) {
				w->set_dirty();
			}
			font::draw_text(&video, video.screen_area(), label_size, text_colour, speed_label, x + 5, y + 20);
			update_whole_screen();
		}
		if(grid.pressed()) {
			preferences::set_grid(grid.checked());
		}
		// The preferences window does not come back after the video mode or hotkeys dialog: both
		// branches leave the function.
		if(video_mode.pressed()) {
			preferences::show_video_mode_dialog(disp);
			return;
		}
		if(hotkeys.pressed()) {
			preferences::show_hotkeys_dialog(disp, &hotkeys_cfg);
			return;
		}
		events::pump();
		events::raise_process_event();
		events::raise_draw_event();
		// Stored on each pass after the events have run, so the speed takes effect at once and
		// leaving through the close button at the top of the loop loses nothing.
		preferences::set_scroll_speed(speed.value());
		disp.update_display();
		events::delay(20);
		redraw = false;
	}
}

bool resize_dialog(display& disp, unsigned& width, unsigned& height, int& x_offset, int& y_offset, bool& smart)
{
	if(answers != nullptr && answers->resize) {
		return answers->resize(width, height, x_offset, y_offset, smart);
	}
	CVideo& video = disp.video();
	const int x = video.width() / 2 - 300, y = video.height() / 2 - 175;
	// Declared before the buttons and sliders, so they are destroyed first, while its event
	// context and dialog state still exist.
	sized_window window(video, x, y, 350);
	gui::dialog_frame& frame = window.frame;

	const std::string title = _("Resize Map");
	const SDL_Rect title_size = font::text_area(title, title_size_px);
	std::vector<value_row> rows;
	for(const std::string& label : {std::string(_("Width:")), std::string(_("Height:")), std::string(_("X offset:")),
			std::string(_("Y offset:"))}) {
		rows.push_back({label, font::text_area(label, label_size)});
	}
	int right = 0;
	for(const value_row& r : rows) {
		right = std::max(right, x + 5 + r.size.w);
	}
	// The wider gap of 40 sets the offsets apart from the size. With y = 209, a title 30 high and
	// rows 18 high, the tops are 279, 317, 375 and 413.
	rows[0].top = y + title_size.h + 40;
	rows[1].top = rows[0].top + rows[0].size.h + 20;
	rows[2].top = rows[1].top + rows[1].size.h + 40;
	rows[3].top = rows[2].top + rows[2].size.h + 20;

	gui::button cancel(video, _("Cancel"));
	gui::button ok(video, _("OK"));
	cancel.set_location(x + 595 - static_cast<int>(cancel.width()), y + 336 - static_cast<int>(cancel.height()));
	// Placed from the width of Cancel, leaving 20 pixels between them: with Cancel 80 and OK 60
	// wide, OK spans x + 435 to x + 495 and Cancel x + 515 to x + 595.
	ok.set_location(x + 575 - static_cast<int>(cancel.width()) - static_cast<int>(ok.width()),
		y + 336 - static_cast<int>(ok.height()));
	gui::slider width_slider(video), height_slider(video), x_slider(video), y_slider(video);
	const int slider_x = right + 10, row_height = rows[0].size.h;
	place_slider(width_slider, slider_x, x, rows[0].top, row_height, 1, static_cast<int>(width));
	place_slider(height_slider, slider_x, x, rows[1].top, row_height, 1, static_cast<int>(height));
	// Offsets may be negative, hence the lower limit of -200 where the sizes start at 1.
	place_slider(x_slider, slider_x, x, rows[2].top, row_height, -200, x_offset);
	place_slider(y_slider, slider_x, x, rows[3].top, row_height, -200, y_offset);
	gui::button smart_box(video, _("Smart expand"), gui::button::CHECK);
	smart_box.set_location(
		SDL_Rect{static_cast<Sint16>(slider_x), static_cast<Sint16>(rows[3].top + rows[3].size.h + 40),
			static_cast<Uint16>(std::max(x + 495 - slider_x, 0)), static_cast<Uint16>(row_height)});
	smart_box.set_check(smart);

	bool redraw = true;
	for(;;) {
		if(cancel.pressed()) {
			return false;
		}
		// The caller's variables double as the record of what was last drawn. They are written
		// while the user drags, so after a false result they may no longer hold the starting
		// values.
		if(static_cast<int>(width) != width_slider.value() || static_cast<int>(height) != height_slider.value()
			|| x_offset != x_slider.value() || y_offset != y_slider.value() || smart != smart_box.checked() || redraw) {
			width = static_cast<unsigned>(width_slider.value());
			height = static_cast<unsigned>(height_slider.value());
			x_offset = x_slider.value();
			y_offset = y_slider.value();
			smart = smart_box.checked();
			draw_value_window(video, frame, title, title_size, x, y, right, rows,
				{std::to_string(width), std::to_string(height), std::to_string(x_offset), std::to_string(y_offset)});
			redraw = true;
		}
		// Tested after the sliders have been copied, so OK returns the values of this very pass.
		if(ok.pressed()) {
			return true;
		}
		finish_pass(disp, {&cancel, &ok, &width_slider, &height_slider, &x_slider, &y_slider, &smart_box}, redraw,
			SDL_Rect{static_cast<Sint16>(x), static_cast<Sint16>(y), 600, 350});
		redraw = false;
	}
}

flip_axis flip_dialog(display& disp)
{
	if(answers != nullptr && answers->flip) {
		return answers->flip();
	}
	const std::vector<std::string> choices{_("X-Axis"), _("Y-Axis")};
	const std::string message = word_wrap_text(_("Flip around (this may change the dimensions of the map):"), 12, 180);
	gui::dialog d(disp, "", message, gui::dialog::OK_CANCEL);
	d.set_menu(choices);
	// The case numbers follow the order of the choices above and must change with it; any other
	// result counts as cancelled.
	switch(d.show()) {
	case 0:
		return FLIP_X;
	case 1:
		return FLIP_Y;
	default:
		return NO_FLIP;
	}
}

std::unique_ptr<map_generator>& random_map_generator()
{
	// Null until the new-map dialog first fills it. Callers get a reference to the pointer itself,
	// so assigning through it replaces the generator for the rest of the run.
	static std::unique_ptr<map_generator> generator;
	return generator;
}

std::pair<int, int>& new_map_size()
{
	// Holds the size without the border. It changes only when a blank map is made, not on Cancel
	// or for a random map.
	static std::pair<int, int> size{40, 40};
	return size;
}

std::string new_map_dialog(display& disp, const t_translation::terrain_code& fill, bool confirm,
	const config& game_config, bool* generated)
{
	// Cleared up front, so that Cancel, a blank map, a failed generation and an installed answer
	// all report false.
	if(generated != nullptr) {
		*generated = false;
	}
	if(answers != nullptr && answers->new_map) {
		return answers->new_map();
	}
	CVideo& video = disp.video();
	const int x = video.width() / 2 - 300, y = video.height() / 2 - 200;
	sized_window window(video, x, y, 400);
	gui::dialog_frame& frame = window.frame;

	const std::string title = _("Create New Map");
	const SDL_Rect title_area = font::text_area(title, title_size_px);
	std::vector<value_row> rows{{_("Width:"), font::text_area(_("Width:"), label_size)},
		{_("Height:"), font::text_area(_("Height:"), label_size)}};
	const SDL_Rect w_area = rows[0].size, h_area = rows[1].size;
	const int right = x + 5 + std::max(w_area.w, h_area.w);
	const int r1 = y + title_area.h + 40, r2 = r1 + w_area.h + 20;
	rows[0].top = r1;
	rows[1].top = r2;

	gui::button new_map(video, _("Generate New Map"));
	gui::button random_map(video, _("Generate Random Map"));
	gui::button settings(video, _("Random Generator Settings"));
	gui::button cancel(video, _("Cancel"));
	new_map.set_location(x + 5, r2 + h_area.h + 20);
	random_map.set_location(x + 5, y + 352 - static_cast<int>(random_map.height()));
	settings.set_location(x + 5 + static_cast<int>(random_map.width()) + 5,
		y + 352 - static_cast<int>(settings.height()));
	cancel.set_location(x + 595 - static_cast<int>(cancel.width()), y + 386 - static_cast<int>(cancel.height()));

	gui::slider width_slider(video), height_slider(video);
	place_slider(width_slider, right + 10, x, r1, w_area.h, 1, new_map_size().first);
	place_slider(height_slider, right + 10, x, r2, w_area.h, 1, new_map_size().second);

	std::unique_ptr<map_generator>& generator = random_map_generator();
	// Tried again at the next opening if it is still null. Without a matching multiplayer entry
	// the generator is created from a null config, and the uses below test the pointer first.
	if(!generator) {
		const config* random =
			game_config.find_child("multiplayer", "id", translatable_string("multiplayer_Random_Map"));
		const config* generator_cfg = random != nullptr ? random->child("generator") : nullptr;
		generator = create_map_generator("", generator_cfg);
	}

	int shown_width = width_slider.value(), shown_height = height_slider.value();
	bool redraw = true;
	for(;;) {
		if(cancel.pressed()) {
			return "";
		}
		if(new_map.pressed()) {
			if(!confirm || confirm_modification_disposal(disp)) {
				const int border = 1; // the default border size of a map
				new_map_size() = {width_slider.value(), height_slider.value()};
				// The border is added on both sides: sliders at 40 by 40 give a text of 42 by 42
				// hexes.
				return make_filled_map_text(width_slider.value() + 2 * border, height_slider.value() + 2 * border,
					fill);
			}
			// Reached when the user declines to lose the changes: the window stays open and is
			// painted again after the question.
			redraw = true;
		}
		if(settings.pressed()) {
			if(generator && generator->allow_user_config()) {
				generator->user_config(disp);
			}
			redraw = true;
		}
		if(random_map.pressed()) {
			if(!confirm || confirm_modification_disposal(disp)) {
				// A missing generator and one that returns nothing end alike: a message, then an
				// empty text, which callers cannot tell from Cancel.
				const std::string text = generator ? generator->create_map({}) : std::string();
				if(text.empty()) {
					show_message(disp, _("Map creation failed."));
				} else if(generated != nullptr) {
					*generated = true;
				}
				return text;
			}
			redraw = true;
		}
		if(width_slider.value() != shown_width || height_slider.value() != shown_height || redraw) {
			shown_width = width_slider.value();
			shown_height = height_slider.value();
			draw_value_window(video, frame, title, title_area, x, y, right, rows,
				{std::to_string(shown_width), std::to_string(shown_height)});
			// Makes finish_pass queue the window's rectangle also when only a slider moved.
			redraw = true;
		}
		finish_pass(disp, {&new_map, &random_map, &settings, &cancel, &width_slider, &height_slider}, redraw,
			SDL_Rect{static_cast<Sint16>(x), static_cast<Sint16>(y), 600, 400});
		redraw = false;
	}
}

} // namespace map_editor
