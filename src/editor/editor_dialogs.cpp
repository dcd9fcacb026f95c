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
#include "widgets/button.hpp"
#include "widgets/dialog.hpp"
#include "widgets/dialog_frame.hpp"
#include "widgets/file_dialog.hpp"
#include "widgets/slider.hpp"

#include <algorithm>
#include <memory>

namespace map_editor {

namespace {

dialog_answers_scope* answers = nullptr;

const SDL_Color text_colour{221, 221, 221, 0};
constexpr int title_size = 24;
constexpr int label_size = 14;

} // namespace

dialog_answers_scope::dialog_answers_scope(resize_answer resize_with, flip_answer flip_with)
	: resize(std::move(resize_with)), flip(std::move(flip_with)), outer_(answers)
{
	answers = this;
}

dialog_answers_scope::~dialog_answers_scope()
{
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
	return ask_question(disp, _("Your modifications to the map will be lost. Continue?"), gui::dialog::OK_CANCEL) == 0;
}

void preferences_dialog(display& disp, config& hotkeys_cfg)
{
	// The window comes with its own work; until then the preferences stay as they are.
	(void)disp;
	(void)hotkeys_cfg;
}

bool resize_dialog(display& disp, unsigned& width, unsigned& height, int& x_offset, int& y_offset, bool& smart)
{
	(void)disp;
	if(answers != nullptr && answers->resize) {
		return answers->resize(width, height, x_offset, y_offset, smart);
	}
	return false;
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
	switch(d.show()) {
	case 0:
		return FLIP_X;
	case 1:
		return FLIP_Y;
	default:
		return NO_FLIP;
	}
}

namespace {

/** The generator of the new-map dialog, made on first use and kept until exit. */
std::unique_ptr<map_generator>& random_map_generator()
{
	static std::unique_ptr<map_generator> generator;
	return generator;
}

} // namespace

std::string new_map_dialog(display& disp, const t_translation::terrain_code& fill, bool confirm,
	const config& game_config)
{
	if(answers != nullptr && answers->new_map) {
		return answers->new_map();
	}
	const resize_lock prevent_resizing;
	const events::event_context dialog_events;
	const gui::dialog_manager manager;
	CVideo& video = disp.video();
	const int x = video.width() / 2 - 300, y = video.height() / 2 - 200;
	const surface_restorer restorer(&video,
		SDL_Rect{static_cast<Sint16>(video.width() / 2 - 310), static_cast<Sint16>(y - 10), 620, 420});
	gui::dialog_frame frame(video, "", gui::dialog_frame::default_style, false);
	frame.layout(x, y, 600, 400);
	frame.draw_background();
	frame.draw_border();

	const std::string title = _("Create New Map"), width_label = _("Width:"), height_label = _("Height:");
	const SDL_Rect title_area = font::text_area(title, title_size);
	const SDL_Rect w_area = font::text_area(width_label, label_size),
				   h_area = font::text_area(height_label, label_size);
	const int right = x + 5 + std::max(w_area.w, h_area.w);
	const int r1 = y + title_area.h + 40, r2 = r1 + w_area.h + 20;

	gui::button new_map(video, _("Generate New Map"));
	gui::button random_map(video, _("Generate Random Map"));
	gui::button settings(video, _("Random Generator Settings"));
	gui::button cancel(video, _("Cancel"));
	new_map.set_location(x + 5, r2 + h_area.h + 20);
	random_map.set_location(x + 5, y + 352 - static_cast<int>(random_map.height()));
	settings.set_location(x + 5 + static_cast<int>(random_map.width()) + 5,
		y + 352 - static_cast<int>(settings.height()));
	cancel.set_location(x + 595 - static_cast<int>(cancel.width()), y + 386 - static_cast<int>(cancel.height()));

	const int slider_x = right + 10, slider_w = x + 495 - slider_x;
	gui::slider width_slider(video), height_slider(video);
	for(auto [s, row] : {std::pair<gui::slider*, int>{&width_slider, r1}, {&height_slider, r2}}) {
		s->set_location(SDL_Rect{static_cast<Sint16>(slider_x), static_cast<Sint16>(row),
			static_cast<Uint16>(std::max(slider_w, 0)), static_cast<Uint16>(w_area.h)});
		s->set_min(1);
		s->set_max(200);
		s->set_value(40);
	}

	std::unique_ptr<map_generator>& generator = random_map_generator();
	if(!generator) {
		const config* random =
			game_config.find_child("multiplayer", "id", translatable_string("multiplayer_Random_Map"));
		const config* generator_cfg = random != nullptr ? random->child("generator") : nullptr;
		generator = create_map_generator("", generator_cfg != nullptr ? *generator_cfg : config());
	}

	int shown_width = 40, shown_height = 40;
	bool redraw = true;
	for(;;) {
		if(cancel.pressed()) {
			return "";
		}
		if(new_map.pressed()) {
			if(!confirm || confirm_modification_disposal(disp)) {
				const int border = 1; // the default border size of a map
				return make_filled_map_text(width_slider.value() + 2 * border, height_slider.value() + 2 * border,
					fill);
			}
			redraw = true;
		}
		if(settings.pressed()) {
			// The generators have no settings window yet: nothing to change.
			redraw = true;
		}
		if(random_map.pressed()) {
			if(!confirm || confirm_modification_disposal(disp)) {
				const std::string text = generator ? generator->create_map({}) : std::string();
				if(text.empty()) {
					show_message(disp, _("Map creation failed."));
				}
				return text;
			}
			redraw = true;
		}
		if(width_slider.value() != shown_width || height_slider.value() != shown_height || redraw) {
			shown_width = width_slider.value();
			shown_height = height_slider.value();
			frame.draw_background();
			frame.draw_border();
			const SDL_Rect area = video.screen_area();
			font::draw_text(&video, area, title_size, text_colour, title, (600 - title_area.w) / 2 + x, y + 10);
			font::draw_text(&video, area, label_size, text_colour, width_label, right - w_area.w, r1);
			font::draw_text(&video, area, label_size, text_colour, height_label, right - h_area.w, r2);
			font::draw_text(&video, area, label_size, text_colour, std::to_string(shown_width), x + 500, r1);
			font::draw_text(&video, area, label_size, text_colour, std::to_string(shown_height), x + 500, r2);
			redraw = true;
		}
		for(gui::widget* w : std::initializer_list<gui::widget*>{&new_map, &random_map, &settings, &cancel,
				&width_slider, &height_slider}) {
			w->set_dirty();
		}
		events::raise_process_event();
		events::raise_draw_event();
		if(redraw) {
			update_rect(x, y, 600, 400);
		}
		disp.update_display();
		events::delay(20);
		redraw = false;
		events::pump();
	}
}

} // namespace map_editor
