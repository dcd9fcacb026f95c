// The default generator's settings dialog "Map Generator": a slider per
// setting with its label and value, a check box for the roads, drawn by hand
// inside a dialog frame with a loop of its own.

#define GETTEXT_DOMAIN "korvane-lib"

#include "mapgen/mapgen.hpp"

#include "base/gettext.hpp"
#include "display/display.hpp"
#include "media/events.hpp"
#include "media/font.hpp"
#include "media/marked-up_text.hpp"
#include "media/sdl_utils.hpp"
#include "media/video.hpp"
#include "widgets/button.hpp"
#include "widgets/dialog_frame.hpp"
#include "widgets/slider.hpp"

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int text_size = 14;

// Negative sizes become 0 before the cast to Uint16, where -1 would wrap to 65535.
SDL_Rect rect(int x, int y, int w, int h)
{
	return SDL_Rect{static_cast<Sint16>(x), static_cast<Sint16>(y), static_cast<Uint16>(std::max(w, 0)),
		static_cast<Uint16>(std::max(h, 0))};
}

SDL_Rect draw_label(CVideo& video, const std::string& text, int x, int y)
{
	return font::draw_text(&video, video.screen_area(), text_size, font::colour_text, text, x, y);
}

// Uses the same font size and clip area as draw_label, so the sizes the layout is built on fit the
// text drawn later.
SDL_Rect measure(CVideo& video, const std::string& text)
{
	return font::draw_text(nullptr, video.screen_area(), text_size, font::colour_text, text, 0, 0);
}

} // namespace

void default_map_generator::user_config(display& disp)
{
	// The layout below is computed once from the present screen size and never again while the
	// loop runs.
	const resize_lock no_resizing;
	const events::event_context dialog_events;
	CVideo& video = disp.video();

	const int xpos = video.width() / 2 - 300;
	const int ypos = video.height() / 2 - 200;
	const int width = 600, height = 400;

	gui::button close_button(video, _("Close Window"));
	std::vector<gui::button*> buttons{&close_button};
	gui::dialog_frame frame(video, _("Map Generator"), gui::dialog_frame::default_style, true, &buttons);
	frame.layout(xpos, ypos, width, height);
	frame.draw();
	const SDL_Rect dialog_rect = rect(xpos, ypos, width, height);
	// Taken after frame.draw(), so that each restore in the loop brings back the empty frame, not
	// what lay behind it.
	const surface_restorer dialog_restorer(&video, dialog_rect);

	const std::array<std::string, 8> labels = {_("Players:"), _("Width:"), _("Height:"), _("Number of Hills:"),
		_("Max Hill Size:"), _("Villages:"), _("Castle Size:"), _("Landform:")};
	std::array<SDL_Rect, 8> sizes;
	int widest = 0;
	for(std::size_t i = 0; i != labels.size(); ++i) {
		sizes[i] = measure(video, labels[i]);
		// The landform's label does not count: it was added after the others were laid out.
		if(i + 1 != labels.size()) {
			widest = std::max<int>(widest, sizes[i].w);
		}
	}
	// Labels are right-aligned to this edge. With a widest label of 120, it is xpos + 135, and the
	// sliders run from xpos + 145 to xpos + 435.
	const int right = xpos + widest + 15;
	const int slider_left = right + 10;
	const int slider_right = xpos + 435;
	const int value_left = xpos + 450;
	std::array<int, 8> rows;
	rows[0] = ypos + 40;
	for(std::size_t i = 1; i != rows.size(); ++i) {
		rows[i] = rows[i - 1] + sizes[i - 1].h + 20;
	}

	// Each slider with its setting and its range; every value is shown beside it.
	struct row_control
	{
		int* setting;
		int lowest, highest;
	};
	// The clamp matches the one the players slider gets, so both size ranges start at the minimum
	// the loop will compute: 20 for 2 players, 34 for 9.
	const int size_minimum = 2 * std::clamp(nplayers_, 2, 9) + 16;
	// Same order as the labels, sizes and rows; the code below also picks entries by number (0, 1,
	// 2, 5 and 7).
	const std::array<row_control, 8> controls = {
		{{&nplayers_, 2, 9}, {&width_, size_minimum, 100}, {&height_, size_minimum, 100}, {&iterations_, 10, 3000},
			{&hill_size_, 1, 50}, {&nvillages_, 0, 50}, {&castle_size_, 2, 14}, {&island_size_, 0, 10}}};
	std::vector<std::unique_ptr<gui::slider>> sliders;
	for(std::size_t i = 0; i != controls.size(); ++i) {
		auto s = std::make_unique<gui::slider>(video);
		s->set_location(rect(slider_left, rows[i], slider_right - slider_left, sizes[i].h));
		s->set_min(controls[i].lowest);
		s->set_max(controls[i].highest);
		s->set_increment(1);
		// A setting outside its range is pulled in here, and the loop's first pass stores it: a
		// width of 150 becomes 100 even if no slider is moved.
		s->set_value(std::clamp(*controls[i].setting, controls[i].lowest, controls[i].highest));
		sliders.push_back(std::move(s));
	}
	gui::slider& players = *sliders[0];

	gui::button roads(video, _("Roads Between Castles"), gui::button::CHECK);
	roads.set_location(slider_left, rows[7] + sizes[7].h + 20);
	roads.set_width(static_cast<unsigned>(slider_right - slider_left));
	roads.set_check(link_castles_);

	for(;;) {
		// Stored before the close button is tested, so the last slider positions, and a size
		// raised by the player count, are kept on leaving.
		for(std::size_t i = 0; i != controls.size(); ++i) {
			*controls[i].setting = sliders[i]->value();
		}
		// Wipes the previous pass's text, which would otherwise show under the new; the widgets
		// are wiped too and so are marked dirty.
		dialog_restorer.restore();
		close_button.set_dirty();
		if(close_button.pressed()) {
			break;
		}
		for(const auto& s : sliders) {
			s->set_dirty();
		}
		roads.set_dirty();

		// No map narrower or shorter than the castles need.
		const int minimum = 2 * players.value() + 16;
		// Going from 2 to 9 players lifts a width of 20 to 34; going back lowers the minimum but
		// leaves the width at 34.
		for(gui::slider* s : {sliders[1].get(), sliders[2].get()}) {
			s->set_min(minimum);
			if(s->value() < minimum) {
				s->set_value(minimum);
			}
		}

		events::raise_process_event();
		events::raise_draw_event();

		for(std::size_t i = 0; i != labels.size(); ++i) {
			draw_label(video, labels[i], right - sizes[i].w, rows[i]);
			const int value = sliders[i]->value();
			std::string text = std::to_string(value);
			if(i == 5) {
				text += _("/1000 tiles");
			} else if(i == 7) {
				text = landform_name(value);
			}
			draw_label(video, text, value_left, rows[i]);
		}

		update_rect(dialog_rect);
		disp.update_display();
		disp.delay(100);
		events::pump();
	}
	// Unlike the sliders' settings, this one is written only once, after the loop.
	link_castles_ = roads.checked();
}
