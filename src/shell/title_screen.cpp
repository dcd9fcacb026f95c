// Paints the title picture, the logo, the version and the menu, then polls buttons and keys until
// one choice can be handed back as a title_result. show_title drives it: it repeats fade_logo
// until the logo stands, then has draw_tip_of_day ask read_tips_of_day for a tip and paint its
// box. The tips form a ring in the caller's config: the tip shown is the first [tip] child and
// next_tip_of_day turns the ring, so the order lasts from one visit to the next. The logo_faded
// flag also outlives a call, and logo_fade_scope sets it for a while.
#define GETTEXT_DOMAIN "korvane"

#include "shell/title_screen.hpp"

#include "base/config.hpp"
#include "base/filesystem.hpp"
#include "base/game_config.hpp"
#include "base/gettext.hpp"
#include "base/lexical_cast.hpp"
#include "base/log.hpp"
#include "display/display.hpp"
#include "media/command_executor.hpp"
#include "media/cursor.hpp"
#include "media/events.hpp"
#include "media/floating_label.hpp"
#include "media/font.hpp"
#include "media/image.hpp"
#include "media/key.hpp"
#include "media/map_screen.hpp"
#include "media/marked-up_text.hpp"
#include "media/video.hpp"
#include "preferences/display/preferences_display.hpp"
#include "preferences/game/game_preferences.hpp"
#include "preferences/general.hpp"
#include "serialization/parser.hpp"
#include "serialization/preprocessor.hpp"
#include "serialization/string_utils.hpp"
#include "serialization/unicode.hpp"
#include "widgets/button.hpp"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#define ERR_DP ERR_LOG(lg::log_domain_display)
#define LOG_DP INF_LOG(lg::log_domain_display)
#define ERR_CONFIG ERR_LOG(lg::log_domain_config)
#define LOG_CONFIG INF_LOG(lg::log_domain_config)
#define ERR_NG ERR_LOG(lg::log_domain_engine)

namespace gui {

namespace {

// Set once the columns have been drawn, or when a mode change breaks the fade off; from then on
// fade_logo draws the logo without pauses.
bool logo_faded = false;

const SDL_Color normal_colour = {221, 221, 221, 0};
constexpr int version_font_size = 10;
constexpr int tip_font_size = 14;
// The menu buttons' row pitch.
constexpr int menu_pitch = 35;

// Positions are given for a screen 1024 wide. The product comes before the division, or small
// values would vanish: for width 1280 and value 100 this gives 128000 / 1024 = 125, while 100 /
// 1024 alone would be 0.
int scaled_x(int width, int value)
{
	return width * value / 1024;
}

// The same for a height of 768, rounded down: height 720 and value 100 give 93.
int scaled_y(int height, int value)
{
	return height * value / 768;
}

/** Translated; an untranslated label keeps only what follows its last '^'. */
std::string title_button_label(const char* msgid)
{
	return _(msgid);
}

} // namespace

// The old flag is saved in the initialiser, before the body overwrites it. Nested scopes have to
// end in reverse order for the first value to come back.
logo_fade_scope::logo_fade_scope(bool faded) : previous_(logo_faded)
{
	logo_faded = faded;
}

logo_fade_scope::~logo_fade_scope()
{
	logo_faded = previous_;
}

// Blits the logo one column at a time, with a flip and a short pause at every fifth column while
// it still fades. The early exits for a missing logo, a missing surface or a logo that does not
// fit return true, because false would make show_title try again without end.
bool fade_logo(map_screen& screen, int xpos, int ypos)
{
	const surface logo = image::get_image(image::locator(game_config::logo), image::UNSCALED);
	if(logo.null()) {
		ERR_DP << "Could not find game logo\n";
		return true;
	}
	CVideo& video = screen.video();
	surface fb = video.get_surface();
	if(fb.null()) {
		return true;
	}
	// The logo is drawn whole or not at all: one that would cross an edge of the frame buffer is
	// left out.
	if(xpos < 0 || ypos < 0 || xpos + logo->w > fb->w || ypos + logo->h > fb->h) {
		return true;
	}

	const CKey key;
	// Escape or Space still held from the previous screen counts as already down, so it has to be
	// released and pressed again to cut the fade short.
	bool last_button = key[SDLK_ESCAPE] || key[SDLK_SPACE];
	LOG_DP << "fading logo in....\n";
	LOG_DP << "logo size: " << logo->w << "," << logo->h << "\n";

	bool faded = logo_faded;
	for(int x = 0; x != logo->w; ++x) {
		SDL_Rect src = {static_cast<Sint16>(x), 0, 1, static_cast<Uint16>(logo->h)};
		SDL_Rect dst = {static_cast<Sint16>(xpos + x), static_cast<Sint16>(ypos), 1, static_cast<Uint16>(logo->h)};
		SDL_BlitSurface(logo.get(), &src, fb.get(), &dst);
		update_rect(xpos + x, ypos, 1, logo->h);

		// A logo 400 wide pauses at x = 0, 5, ... 395, which makes 80 pauses. Once faded is true
		// the block is skipped, and the columns reach the screen with the caller's next flip.
		if(!faded && x % 5 == 0) {
			const bool new_button = key[SDLK_ESCAPE] || key[SDLK_SPACE] || key[SDLK_RETURN] || key[SDLK_KP_ENTER];
			if(new_button && !last_button) {
				// The rest of the columns at once, without pauses.
				faded = true;
				continue;
			}
			last_button = new_button;
			screen.flip();
			screen.delay(10);
			events::pump();
			if(video.mode_changed()) {
				// Set before giving up, so that the caller's second call takes the path without
				// pauses, which cannot return false; the redraw loop in show_title thus runs at
				// most twice.
				logo_faded = true;
				return false;
			}
		}
	}
	LOG_DP << "logo faded in\n";
	logo_faded = true;
	return true;
}

// Returns the first [tip] that may be shown, turning the ring until one stands in front. The
// pointer leads into tips and must not be used after the next turn, which removes and adds
// children.
const config* read_tips_of_day(config& tips, bool to_back)
{
	if(tips.empty()) {
		tips.clear();
		LOG_CONFIG << "Loading tips of day\n";
		try {
			scoped_istream in = preprocess_file("data/hardwired/tips.cfg");
			read_kvl(tips, *in);
		} catch(const config::error&) {
			ERR_CONFIG << "Could not read data/hardwired/tips.cfg\n";
		}
		// The C library's generator: the shuffle is purely visual.
		std::vector<config> all;
		// The tips are copied out first, since clear_children below destroys the nodes these
		// pointers lead to.
		for(const config* tip : tips.get_children("tip")) {
			all.push_back(*tip);
		}
		// Each tip swaps with one at a random index from 0 to i, itself included, so the first
		// pass has j in 0..1 and a list of one tip is left alone.
		for(std::size_t i = 1; i < all.size(); ++i) {
			const std::size_t j = static_cast<std::size_t>(std::rand()) % (i + 1);
			std::swap(all[i], all[j]);
		}
		tips.clear_children("tip");
		for(const config& tip : all) {
			tips.add_child("tip", tip);
		}
	}

	const std::size_t count = tips.get_children("tip").size();
	// One turn per tip at most. If none of three tips can be shown, three turns bring the ring
	// back to its first order and the result is null.
	for(std::size_t tries = 0; tries < count; ++tries) {
		const config* tip = tips.child("tip");
		const std::vector<std::string> needed = utils::split((*tip)["encountered_units"].str());
		// A tip that names no units has no condition.
		if(needed.empty()) {
			return tip;
		}
		const std::set<std::string>& met = preferences::encountered_units();
		// One fulfilled entry is enough. A number asks for at least that many encountered units,
		// so "5" passes once the set holds five; text that is not a number is looked up as a unit
		// in the set.
		for(const std::string& entry : needed) {
			const int number = lexical_cast_default<int>(entry, -1);
			if(number != -1) {
				if(number <= static_cast<int>(met.size())) {
					return tip;
				}
			} else if(met.count(entry) != 0) {
				return tip;
			}
		}
		next_tip_of_day(tips, to_back);
	}
	return nullptr;
}

// The two directions undo each other: from A B C, to_back gives B C A, and the other way gives C A
// B. With fewer than two tips there is nothing to turn.
void next_tip_of_day(config& tips, bool to_back)
{
	const std::size_t count = tips.get_children("tip").size();
	if(count < 2) {
		return;
	}
	if(to_back) {
		// Copied before the removal, which would leave a pointer to the removed node dangling.
		const config first = *tips.get_children("tip").front();
		tips.remove_child("tip", 0);
		tips.add_child("tip", first);
	} else {
		const config last = *tips.get_children("tip").back();
		tips.remove_child("tip", count - 1);
		tips.add_child_at("tip", last, 0);
	}
}

// Lays the box out upwards from the menu frame's bottom edge, so its height follows the length of
// the tip. The restorer belongs to the caller and carries the pixels under the box from one call
// to the next.
void draw_tip_of_day(map_screen& screen, config& tips, const dialog_frame::style& style, button* previous, button* next,
	button* help, const SDL_Rect& main_dialog_area, surface_restorer& tip_of_day_restorer)
{
	if(!preferences::show_tip_of_day()) {
		return;
	}
	// Takes the previous box away before anything else, since the new one may be smaller and would
	// leave its rim behind. If no tip can be shown, the screen is left without a box.
	tip_of_day_restorer.restore();

	const config* tip = read_tips_of_day(tips);
	if(tip == nullptr) {
		return;
	}
	const std::string text = (*tip)["text"].str();
	const std::string source = (*tip)["source"].str();
	if(!utils::valid_utf8(text) || !utils::valid_utf8(source)) {
		ERR_NG << "Invalid utf-8 found, tips of day aren't drawn.\n";
		return;
	}

	CVideo& video = screen.video();
	const int pad = game_config::tip_padding;
	const int tip_width = scaled_x(video.width(), game_config::tip_width);
	if(tip_width < 1) {
		return;
	}
	const std::string wrapped_text = word_wrap_text(text, tip_font_size, tip_width);
	const std::string wrapped_source = word_wrap_text(source, tip_font_size, tip_width);
	const SDL_Rect text_size = font::text_area(wrapped_text, tip_font_size);
	const SDL_Rect source_size = font::text_area(wrapped_source, tip_font_size, TTF_STYLE_ITALIC);

	// The source is measured in italics, a style the wrapping is not told of, so it may come out
	// wider than tip_width and then widens the box.
	const int box_w = std::max<int>(tip_width, source_size.w) + 2 * pad;
	// The three pads lie above the text, between source and buttons, and below the buttons. With
	// pad 10, text 60, buttons 20 and source 20 the height is 130: text from 10 to 70, source from
	// 70 to 90, buttons from 100 to 120.
	const int box_h = text_size.h + static_cast<int>(next->height()) + source_size.h + 3 * pad;
	const int box_x = main_dialog_area.x - scaled_x(video.width(), game_config::tip_x) - box_w;
	const int box_y = main_dialog_area.y + main_dialog_area.h - box_h;
	const SDL_Rect area = {static_cast<Sint16>(box_x), static_cast<Sint16>(box_y), static_cast<Uint16>(box_w),
		static_cast<Uint16>(box_h)};

	const int button_y = box_y + box_h - pad - static_cast<int>(next->height());
	// Placed before the previous button, whose position is reckoned from this one's.
	next->set_location(box_x + box_w - pad - static_cast<int>(next->width()), button_y);
	previous->set_location(next->location().x - pad - static_cast<int>(previous->width()), button_y);
	help->set_location(box_x + pad, button_y);
	// The frame painted below covers the buttons, so they are marked to be drawn again on top of
	// it.
	next->set_dirty();
	previous->set_dirty();
	help->set_dirty();

	dialog_frame frame(video, "", style, false);
	frame.layout_rect(area);
	// The pixels have to be saved before the background is painted, and over the frame's exterior
	// so that the border is covered too.
	tip_of_day_restorer = surface_restorer(&video, frame.get_layout().exterior);
	frame.draw_background();
	frame.draw_border();

	font::draw_text(&video, area, tip_font_size, normal_colour, wrapped_text, box_x + pad, box_y + pad);
	const int source_x = box_x + box_w - pad - source_size.w;
	const int source_y = button_y - pad - source_size.h;
	font::draw_text(&video, area, tip_font_size, normal_colour, wrapped_source, source_x, source_y, false,
		TTF_STYLE_ITALIC);
	LOG_DP << "drew tip of day\n";
}

// Positions are worked out once from the current video size, which is why a later mode change ends
// the call with redraw instead of being handled in place.
title_result show_title(map_screen& screen, config& tips)
{
	cursor::set(cursor::NORMAL);
	CVideo& video = screen.video();

	// These three objects stay alive until the function returns. The cast gives null when the
	// screen is not a display.
	const preferences::display_manager prefs_display(dynamic_cast<display*>(&screen));
	const hotkey::basic_handler key_handler(&screen);
	const font::floating_label_context label_manager;
	// Called without using the result: a mode change reported before this point is already in the
	// sizes read below and must not end the menu loop with redraw.
	video.mode_changed();

	// The background and the logo, again after a mode change during the fade.
	for(;;) {
		// Read again on each pass, as the video size may have changed during the fade.
		const int logo_x = scaled_x(video.width(), game_config::logo_x);
		const int logo_y = scaled_y(video.height(), game_config::logo_y);
		const surface title_surface = scale_surface(
			image::get_image(image::locator(game_config::title), image::UNSCALED), video.width(), video.height());
		// A missing title image is only logged; logo and menu are drawn without it.
		if(title_surface.null()) {
			ERR_DP << "Could not find title image\n";
		} else {
			video.blit_surface(0, 0, title_surface);
			update_whole_screen();
			LOG_DP << "displayed title image\n";
		}
		if(fade_logo(screen, logo_x, logo_y)) {
			break;
		}
	}
	LOG_DP << "faded logo\n";

	std::string version_str = std::string(_("Version")) + " " + game_config::version;
	if(!game_config::revision.empty()) {
		version_str += " (" + game_config::revision + ")";
	}
	const SDL_Rect version_area = font::text_area(version_str, version_font_size);
	if(version_area.h > 0 && version_area.h <= video.height()) {
		font::draw_text(&video, video.screen_area(), version_font_size, normal_colour, version_str, 0,
			video.height() - version_area.h);
	}
	LOG_DP << "drew version number\n";

	// The order has to match title_result, because the index of the pressed button is cast to it:
	// "Load" at index 3 becomes title_result::load. N_ only marks the texts, which are translated
	// when the buttons are made.
	static const char* const button_labels[] = {N_("TitleScreen button^Tutorial"), N_("TitleScreen button^Campaign"),
		N_("TitleScreen button^Multiplayer"), N_("TitleScreen button^Load"), N_("TitleScreen button^Add-ons"),
		N_("TitleScreen button^Language"), N_("TitleScreen button^Preferences"), N_("TitleScreen button^Credits"),
		N_("TitleScreen button^Quit")};
	// Runs parallel to button_labels and needs the same order and length, since nbuttons is
	// counted from the labels alone.
	static const char* const help_button_labels[] = {N_("Start a tutorial to familiarize yourself with the game"),
		N_("Start a new single player campaign"),
		N_("Play multiplayer (hotseat, LAN, or Internet), or a single scenario against the AI"),
		N_("Load a saved game"), N_("Download usermade campaigns, eras, or map packs"), N_("Change the language"),
		N_("Configure the game's settings"), N_("View the credits"), N_("Quit the game")};
	constexpr std::size_t nbuttons = sizeof(button_labels) / sizeof(*button_labels);

	const int menu_xbase = scaled_x(video.width(), game_config::buttons_x);
	const int menu_ybase = scaled_y(video.height(), game_config::buttons_y);
	const int padding = game_config::buttons_padding;

	// Created before they are placed: the widest label sets the common width, and the frame needs
	// that width too.
	std::vector<std::unique_ptr<button>> buttons;
	unsigned max_width = 0;
	for(std::size_t b = 0; b != nbuttons; ++b) {
		buttons.push_back(std::make_unique<button>(video, title_button_label(button_labels[b])));
		buttons.back()->set_help_string(_(help_button_labels[b]));
		max_width = std::max(max_width, buttons.back()->width());
	}
	// Eight pitches plus one button and the padding: with buttons 30 high and a padding of 10 the
	// frame is 280 + 30 + 20 = 330 high.
	const SDL_Rect main_dialog_area = {static_cast<Sint16>(menu_xbase - padding),
		static_cast<Sint16>(menu_ybase - padding), static_cast<Uint16>(max_width + padding * 2),
		static_cast<Uint16>(menu_pitch * (nbuttons - 1) + buttons.back()->height() + padding * 2)};

	dialog_frame main_frame(video, "", dialog_frame::titlescreen_style, false);
	main_frame.layout_rect(main_dialog_area);
	main_frame.draw_background();
	main_frame.draw_border();
	for(std::size_t b = 0; b != nbuttons; ++b) {
		buttons[b]->set_width(max_width);
		buttons[b]->set_location(menu_xbase, menu_ybase + static_cast<int>(b) * menu_pitch);
	}

	button previous_tip(video, title_button_label(N_("TitleScreen button^Previous")), button::PRESS, "lite_small");
	button next_tip(video, title_button_label(N_("TitleScreen button^Next")), button::PRESS, "lite_small");
	button help_tip(video, title_button_label(N_("TitleScreen button^Help")), button::PRESS, "lite_small");
	previous_tip.set_help_string(title_button_label(N_("TitleScreen button^Previous")));
	next_tip.set_help_string(title_button_label(N_("TitleScreen button^Next")));
	help_tip.set_help_string(title_button_label(N_("TitleScreen button^Help")));
	button beg_button(video, "Help Korvane", button::IMAGE, "menu-button", button::FIT_CAPTION);
	beg_button.set_help_string(_("Help Korvane by sending us information"));

	// Turned on entry so that a later visit opens with another tip. On the first visit tips is
	// empty, the turn does nothing, and the drawing call loads the file.
	next_tip_of_day(tips, false);
	surface_restorer tip_of_day_restorer;
	draw_tip_of_day(screen, tips, dialog_frame::titlescreen_style, &previous_tip, &next_tip, &help_tip,
		main_dialog_area, tip_of_day_restorer);

	const int pad = game_config::tip_padding;
	beg_button.set_location(video.width() - pad - static_cast<int>(beg_button.width()),
		video.height() - pad - static_cast<int>(beg_button.height()));

	// The buttons are drawn here, after the two frames, which would otherwise cover them.
	events::raise_draw_event();
	LOG_DP << "drew buttons dialog\n";

	const CKey key;
	// An Escape still held from whatever was closed before does not quit; the loop reacts only to
	// a fresh press.
	bool last_escape = key[SDLK_ESCAPE] != 0;
	update_whole_screen();
	LOG_DP << "entering interactive loop...\n";

	title_result result = title_result::quit;
	for(;;) {
		bool chosen = false;
		for(std::size_t b = 0; b != nbuttons; ++b) {
			if(buttons[b]->pressed()) {
				result = static_cast<title_result>(b);
				chosen = true;
				break;
			}
		}
		if(chosen) {
			break;
		}
		if(previous_tip.pressed()) {
			// Past the tips not unlocked yet the same way, or they would turn it back.
			next_tip_of_day(tips, true);
			read_tips_of_day(tips, true);
			draw_tip_of_day(screen, tips, dialog_frame::titlescreen_style, &previous_tip, &next_tip, &help_tip,
				main_dialog_area, tip_of_day_restorer);
		}
		if(next_tip.pressed()) {
			// No skipping is needed here: draw_tip_of_day passes over locked tips in this same
			// direction.
			next_tip_of_day(tips, false);
			draw_tip_of_day(screen, tips, dialog_frame::titlescreen_style, &previous_tip, &next_tip, &help_tip,
				main_dialog_area, tip_of_day_restorer);
		}
		if(help_tip.pressed()) {
			result = title_result::help;
			break;
		}
		if(beg_button.pressed()) {
			result = title_result::statistics_consent;
			break;
		}

		events::raise_process_event();
		events::raise_draw_event();
		screen.flip();

		if(!last_escape && key[SDLK_ESCAPE]) {
			result = title_result::quit;
			break;
		}
		last_escape = key[SDLK_ESCAPE] != 0;

		events::pump();
		// The picture and the positions belong to the old size, so the caller is told to show the
		// screen anew.
		if(video.mode_changed()) {
			result = title_result::redraw;
			break;
		}
		screen.delay(20);
	}
	tip_of_day_restorer.restore();
	// The window opened next (Help, a dialog) is drawn over the title as it stands: the corner
	// button is not left in it, to show through or over the window's corner.
	beg_button.hide(true);
	return result;
}

} // namespace gui
