// Plays a scenario's story and the closing words by drawing straight onto the video surface.
// show_intro walks the children in order, recursing into the branch an [if] selects, and hands
// each [part] to show_intro_part, whose false result stops that level. A part is laid out once
// from the screen and background sizes; then its pictures appear one by one, and its text is typed
// out by a loop that also polls the keys and buttons. the_end stands apart and takes no input.
#define GETTEXT_DOMAIN "korvane"

#include "shell/intro.hpp"

#include "base/config.hpp"
#include "base/gettext.hpp"
#include "base/language.hpp"
#include "base/lexical_cast.hpp"
#include "base/log.hpp"
#include "media/events.hpp"
#include "media/font.hpp"
#include "media/image.hpp"
#include "media/key.hpp"
#include "media/map_screen.hpp"
#include "media/marked-up_text.hpp"
#include "media/sdl_utils.hpp"
#include "media/sound.hpp"
#include "media/video.hpp"
#include "scenario/game_events.hpp"
#include "scenario/variable.hpp"
#include "serialization/unicode.hpp"
#include "widgets/button.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#define LOG_NG INF_LOG(lg::log_domain_engine)
#define ERR_NG ERR_LOG(lg::log_domain_engine)

namespace {

const SDL_Color title_colour = {255, 255, 255, 0};
const SDL_Color text_colour = {221, 221, 221, 0};
constexpr int title_size = 24;
constexpr int text_size = 16;
constexpr Uint8 box_opacity = 128;
// Each picture's pause is cut into this many steps, between which the keys are read.
constexpr int picture_steps = 50;

SDL_Rect make_rect(int x, int y, int w, int h)
{
	// Width and height are unsigned 16-bit, so a negative value must be raised to 0 first; -1
	// would otherwise become 65535.
	return {static_cast<Sint16>(x), static_cast<Sint16>(y), static_cast<Uint16>(std::max(w, 0)),
		static_cast<Uint16>(std::max(h, 0))};
}

void fill_black(const surface& screen, SDL_Rect r, Uint8 opacity)
{
	fill_rect_alpha(r, SDL_MapRGB(screen->format, 0, 0, 0), opacity, screen);
}

int scaled(int value, double factor)
{
	// Rounds to the nearest pixel, halves away from zero: 101 at a factor of 0.5 gives 51.
	return static_cast<int>(std::lround(value * factor));
}

/** The pause after a picture; a negative one (which an unsigned wait would make weeks) counts as none. */
unsigned picture_delay(const config& picture)
{
	return static_cast<unsigned>(std::max(lexical_cast_default<int>(picture["delay"].str(), 0), 0));
}

bool any_mouse_button()
{
	return input::mouse_state() != 0;
}

} // namespace

void show_intro(map_screen& disp, const config& data, const config& level)
{
	LOG_NG << "showing intro sequence...\n";
	// Held for the whole sequence, because each part computes its positions once from the screen
	// size.
	const resize_lock prevent_resizing;
	const events::event_context context;
	const std::string scenario = level["name"].str();

	bool showing = true;
	for(auto it = data.ordered_begin(); showing && it != data.ordered_end(); ++it) {
		const std::string& tag = it.get_key();
		const config& child = it.get_child();
		if(tag == "part") {
			showing = show_intro_part(disp, child, scenario);
		} else if(tag == "if") {
			const bool passed = game_events::conditional_passed(game_events::state().units, variable_config(&child));
			const config* branch = child.child(passed ? "then" : "else");
			// Without a matching branch this level ends, so parts after the [if] are not shown.
			if(branch == nullptr) {
				LOG_NG << "no intro story this way...\n";
				return;
			}
			// A part skipped inside the branch ends the branch only.
			show_intro(disp, *branch, level);
		}
	}
	LOG_NG << "intro sequence finished...\n";
}

bool show_intro_part(map_screen& disp, const config& part, const std::string& scenario)
{
	LOG_NG << "showing intro part\n";
	CVideo& video = disp.video();
	const std::string& music = part["music"].str();
	// A part that names no music leaves the current track playing.
	if(!music.empty()) {
		sound::play_music_repeatedly(music);
	}
	const CKey key;

	gui::button next_button(video, std::string(_("Next")) + ">>>");
	gui::button skip_button(video, _("Skip"));

	const surface screen = video.get_surface();
	if(screen.null()) {
		return true;
	}
	const SDL_Rect whole = video.screen_area();
	fill_black(screen, whole, 255);

	surface background;
	const std::string& background_name = part["background"].str();
	if(!background_name.empty()) {
		background = image::get_image(image::locator(background_name), image::UNSCALED);
	}
	// A missing or empty picture is replaced by a black one of the screen's size, so that the
	// layout below has a size to work from and never divides by zero.
	if(background.null() || background->w == 0 || background->h == 0) {
		background = surface(SDL_CreateRGBSurface(SDL_SWSURFACE, video.width(), video.height(), 32, 0x00ff0000,
			0x0000ff00, 0x000000ff, 0xff000000));
		if(!background.null()) {
			SDL_FillRect(background.get(), nullptr, 0);
		}
	}
	if(background.null()) {
		return true;
	}
	// The smaller ratio keeps the whole picture visible. A 640x400 background on a 1024x768 screen
	// has ratios 1.6 and 1.92; 1.6 gives 1024x640, centred with dst.y at 64.
	const double factor = std::min(static_cast<double>(video.width()) / background->w,
		static_cast<double>(video.height()) / background->h);
	background = scale_surface(background, scaled(background->w, factor), scaled(background->h, factor));
	const int bg_w = background.null() ? 0 : background->w;
	const int bg_h = background.null() ? 0 : background->h;
	const SDL_Rect dst = make_rect((video.width() - bg_w) / 2, (video.height() - bg_h) / 2, bg_w, bg_h);
	if(!background.null()) {
		video.blit_surface(dst.x, dst.y, background);
	}

	int textx, buttonx;
	// A narrow background has no room for text and buttons, so they are placed by the screen: on
	// one 800 wide, the text starts at 200 and the buttons at 560. A wider one carries them
	// itself: at dst.x 0 and width 1024 they start at 150 and 884.
	if(dst.w <= 500) {
		buttonx = video.width() - 240;
		textx = 200;
	} else {
		textx = dst.x + 150;
		buttonx = dst.x + dst.w - 140;
	}
	int texty = dst.y + dst.h - 200;
	next_button.set_location(buttonx, dst.y + dst.h - 70);
	skip_button.set_location(buttonx, dst.y + dst.h - 40);

	// Exactly "yes": a translated or other true value shows no title.
	if(part["show_title"].str() != "yes") {
		fill_black(screen, make_rect(0, texty, video.width(), video.height() - texty), box_opacity);
	} else {
		const SDL_Rect size = font::text_area(scenario, title_size);
		fill_black(screen, make_rect(dst.x + 15, dst.y + 15, size.w + 10, size.h + 10), box_opacity);
		update_rect(font::draw_text(&video, whole, title_size, title_colour, scenario, dst.x + 20, dst.y + 20));
	}

	events::raise_draw_event();
	update_whole_screen();
	disp.flip();

	// Return, Space or a click only drop the pauses of the pictures still to come.
	bool skip = false;
	for(const config* picture : part.get_children("image")) {
		const std::string& file = (*picture)["file"].str();
		if(file.empty()) {
			continue;
		}
		surface img = image::get_image(image::locator(file), image::UNSCALED);
		if(img.null()) {
			continue;
		}
		if((*picture)["scaled"].str() == "yes") {
			img = scale_surface(img, scaled(img->w, factor), scaled(img->h, factor));
			if(img.null()) {
				continue;
			}
		}
		// Positions are given in pixels of the unscaled background: at a factor of 1.6, an x of
		// 100 lands 160 to the right of dst.x. This holds even for a picture that is not scaled
		// itself.
		int x = dst.x + scaled(lexical_cast_default<int>((*picture)["x"].str(), 0), factor);
		int y = dst.y + scaled(lexical_cast_default<int>((*picture)["y"].str(), 0), factor);
		if((*picture)["centered"].str() == "yes") {
			// Uses the size after any scaling, so the centre stays on the given point.
			x -= img->w / 2;
			y -= img->h / 2;
		}
		video.blit_surface(x, y, img);
		update_rect(x, y, img->w, img->h);

		if(!skip) {
			// Integer division: a delay of 1200 waits 24 ms in each step, and one below 50 waits
			// 0. The steps still run then, so input is read.
			const unsigned step_delay = picture_delay(*picture) / picture_steps;
			for(int i = 0; i != picture_steps; ++i) {
				// During a pause Escape and both buttons end the whole sequence; after it, the
				// check below only drops the remaining pauses.
				if(key[SDLK_ESCAPE] || next_button.pressed() || skip_button.pressed()) {
					return false;
				}
				disp.delay(step_delay);
				events::pump();
				events::raise_process_event();
				events::raise_draw_event();
				if(key[SDLK_RETURN] || key[SDLK_KP_ENTER] || key[SDLK_SPACE] || any_mouse_button()) {
					skip = true;
				}
				if(!skip) {
					disp.flip();
				}
			}
		}
		if(key[SDLK_ESCAPE] || next_button.pressed() || skip_button.pressed()) {
			skip = true;
		}
	}

	const std::string story = part["story"].str();
	// Checked before the text is wrapped and walked character by character.
	if(!utils::valid_utf8(story)) {
		ERR_NG << "Invalid utf-8 found, story message is ignored.\n";
		return false;
	}
	const bool rtl = current_language_rtl();
	// The text column ends 10 pixels before the buttons; at least 1 keeps the width positive on a
	// narrow screen.
	const int max_width = std::max(next_button.location().x - 10 - textx, 1);
	const std::string text = word_wrap_text(story, text_size, max_width);
	const SDL_Rect total = font::text_area(text, text_size);
	// Text too tall for its place moves the block up. With height 768, texty 568 and text 300
	// high, 888 exceeds 768, so texty becomes 447; drawing starts 20 lower and ends at 767. Text
	// as tall as the screen starts from 0.
	if(texty + total.h + 20 > video.height()) {
		texty = video.height() > total.h + 1 ? std::max(video.height() - total.h - 21, 0) : 0;
		fill_black(screen, make_rect(textx, texty, total.w, total.h), box_opacity);
	}

	const int line_start = rtl ? textx + max_width : textx;
	int xpos = line_start;
	int ypos = texty + 20;
	int line_height = 0;
	// A key held when the part opens does not count as a press.
	bool last_key = true;
	bool show_all = false;
	const utils::utf8_iterator end = utils::utf8_iterator::end(text);
	utils::utf8_iterator it(text);
	for(;;) {
		// line_height is the tallest character so far and is not reset per line, so newlines
		// before the first character move down by 0.
		while(it != end && *it == '\n') {
			ypos += line_height;
			xpos = line_start;
			++it;
		}
		if(it != end) {
			const std::string ch(it.position().first, it.position().second);
			if(rtl) {
				// Right-to-left text needs the width before drawing, as xpos is the character's
				// left edge; left-to-right text advances afterwards by the width drawn.
				xpos -= font::line_width(ch, text_size);
			}
			const SDL_Rect drawn =
				font::draw_text_line(&video, whole, text_size, text_colour, ch, xpos, ypos, false, 0);
			if(!rtl) {
				xpos += drawn.w;
			}
			line_height = std::max<int>(line_height, drawn.h);
			update_rect(drawn);
			++it;
			if(it == end) {
				show_all = true;
			}
		}

		bool next = false;
		// last_key makes a held key count once; it must be released before it counts again.
		if(key[SDLK_SPACE] || key[SDLK_RETURN] || key[SDLK_KP_ENTER]) {
			if(!last_key) {
				last_key = true;
				next = true;
			}
			// The button comes first in the expression, so it is polled even when a key press was
			// already found.
			next = next_button.pressed() || next;
		} else {
			last_key = false;
			next = next_button.pressed();
		}
		if(next) {
			// The first press only speeds up the typing; a second one, or one after the last
			// character, goes on to the next part. An empty story needs just one press.
			if(show_all || it == end) {
				fill_black(screen, whole, 255);
				return true;
			}
			show_all = true;
		}
		if(key[SDLK_ESCAPE] || skip_button.pressed()) {
			return false;
		}

		events::pump();
		events::raise_process_event();
		events::raise_draw_event();
		disp.flip();
		// Typing waits 20 ms per character, so 100 characters take at least two seconds. After a
		// press the rest is drawn without waits, and once the text is complete the wait returns to
		// keep the idle loop from spinning.
		if(!show_all || it == end) {
			disp.delay(20);
		}
	}
}

void the_end(map_screen& disp)
{
	CVideo& video = disp.video();
	const surface screen = video.get_surface();
	if(screen.null()) {
		return;
	}
	const SDL_Rect area = video.screen_area();
	fill_black(screen, area, 255);
	update_whole_screen();
	disp.flip();

	const std::string text = _("The End");
	const SDL_Rect size = font::text_area(text, title_size);
	const int x = area.w / 2 - size.w / 2;
	const int y = area.h / 2 - size.h / 2;
	// 51 steps; the last one stays on screen through the wait.
	SDL_Rect drawn = make_rect(x, y, size.w, size.h);
	for(int brightness = 0; brightness <= 250; brightness += 5) {
		// Clears what the previous step drew, so that the brighter text is not laid over the
		// darker one; drawn then takes the new extent.
		fill_black(screen, drawn, 255);
		const Uint8 b = static_cast<Uint8>(brightness);
		drawn = font::draw_text(&video, area, title_size, SDL_Color{b, b, b, 0}, text, x, y);
		update_rect(drawn);
		disp.flip();
		disp.delay(10);
	}
	disp.delay(4000);
}
