/*
 * Loads the pictures of an image set, sizes the widget from them and the caption, and turns mouse
 * events into a press state and a click flag. The constructor loads the pictures before it sets
 * the caption, because fit_size, which set_caption ends in, reads the picture size. Later
 * handle_event passes mouse events to the on_ methods; they move press_state_ and set clicked_,
 * draw_contents picks picture and caption offset from the state, and pressed() hands the click to
 * whoever polls it. Drawing centres the text by caption_size_, so a new caption or font size has
 * to be measured again before it is drawn.
 */
#include "widgets/button.hpp"

#include "base/color_range.hpp"
#include "base/log.hpp"
#include "media/font.hpp"
#include "media/image.hpp"
#include "media/marked-up_text.hpp"
#include "media/sound.hpp"
#include "media/video.hpp"
#include "serialization/string_utils.hpp"

#include <algorithm>

#define ERR_DP ERR_LOG(lg::log_domain_display)

namespace gui {

namespace {

surface load(const std::string& name)
{
	return image::get_image(image::locator("buttons/" + name + ".png"), image::UNSCALED);
}

bool inside(int x, int y, const SDL_Rect& r)
{
	return point_in_rect(x, y, r);
}

/** The 0xRRGGBB in the middle of @a face, where a push button's caption stands; the buttons' blue when unknown. */
rgb_color middle_of(const surface& face)
{
	const surface neutral = make_neutral_surface(face);
	if(neutral.null() || neutral->w == 0 || neutral->h == 0 || SDL_LockSurface(neutral.get()) != 0) {
		return font::backdrop_button;
	}
	// The pitch is in bytes and a pixel takes four, hence the division: with a pitch of 240 and a
	// height of 20 the middle row starts at pixel 10 * 60 = 600.
	const Uint32* row = static_cast<const Uint32*>(neutral->pixels) + (neutral->h / 2) * (neutral->pitch / 4);
	const Uint32 pixel = row[neutral->w / 2];
	SDL_UnlockSurface(neutral.get());
	return pixel & 0xFFFFFF;
}

} // namespace

button::button(CVideo& screen, const std::string& label, type kind, std::string image_set, space_consumption spacing,
	bool join_now)
	: widget(screen, join_now), kind_(kind), caption_(label), width_rule_(spacing)
{
	if(image_set.empty()) {
		if(kind_ == PRESS) {
			image_set = "button";
		} else if(kind_ == CHECK) {
			image_set = "checkbox";
		}
	}
	img_normal_ = load(image_set);
	img_pressed_ = load(image_set + "-pressed");
	img_hover_ = load(image_set + "-active");
	if(kind_ == CHECK) {
		img_pressed_hover_ = load(image_set + "-active-pressed");
	}
	// Only the normal picture is required. The fallbacks below build on each other, so their order
	// matters: the pressed picture must be settled before the pressed-hover one copies it.
	if(img_normal_.null()) {
		ERR_DP << "error initializing button!\n";
		throw error();
	}
	if(img_pressed_.null()) {
		img_pressed_ = img_normal_;
	}
	if(img_hover_.null()) {
		img_hover_ = img_normal_;
	}
	if(img_pressed_hover_.null()) {
		img_pressed_hover_ = img_pressed_;
	}
	// The unscaled size is kept, since fit_size uses it as the minimum after the pictures
	// themselves have been stretched.
	img_h_ = img_normal_->h;
	img_w_ = img_normal_->w;

	if(kind_ != IMAGE) {
		set_caption(label);
	}
	// set_caption has given the widget its size by now. The pressed-hover picture stays unscaled
	// because a push button does not enter PRESSED_ACTIVE.
	if(kind_ == PRESS) {
		const int w = location().w, h = location().h;
		img_normal_ = scale_surface(img_normal_, w, h);
		img_pressed_ = scale_surface(img_pressed_, w, h);
		img_hover_ = scale_surface(img_hover_, w, h);
	}
	if(kind_ == IMAGE) {
		fit_size();
	}
}

void button::set_caption(const std::string& text)
{
	label_ = text;
	// A text with '=' is treated as parts, and the first one not starting with '&' becomes the
	// label: "&icon.png=Knight" shows "Knight". If each part starts with '&', the whole text
	// stays.
	if(text.find('=') != std::string::npos) {
		for(const std::string& part : utils::split(text, '=')) {
			if(part.empty() || part[0] != '&') {
				label_ = part;
				break;
			}
		}
	}
	caption_ = label_;
	caption_font_size_ = font_size;
	fit_size();
	set_dirty();
}

void button::shorten_caption()
{
	const SDL_Rect& loc = location();
	const int room = kind_ == PRESS ? loc.w - horizontal_padding : loc.w - checkbox_horizontal_padding - img_w_;
	// Two points smaller at most before the label is shortened: "Computer Player" whole in its chooser.
	caption_font_size_ = font_size;
	// With a font size of 12, sizes 12 and 11 are measured and 10 is taken as it comes;
	// make_text_ellipsis then deals with what is still too wide.
	while(caption_font_size_ > font_size - 2 && font::line_width(label_, caption_font_size_) > room) {
		--caption_font_size_;
	}
	caption_ = font::make_text_ellipsis(label_, caption_font_size_, room);
}

void button::measure_caption()
{
	// An empty label covers nothing (the line height would make arrow buttons tall).
	caption_size_ = caption_.empty() ? SDL_Rect{0, 0, 0, 0}
									 : font::draw_text(nullptr, screen().screen_area(), caption_font_size_,
										 font::colour_button_text, caption_, 0, 0);
}

void button::fit_size()
{
	SDL_Rect loc = location();
	if(kind_ == IMAGE) {
		set_location(SDL_Rect{loc.x, loc.y, static_cast<Uint16>(img_w_), static_cast<Uint16>(img_h_)});
		return;
	}
	// A size already set is kept, so a new caption is fitted to the button and not the button to
	// the caption. Only while a side is still 0 does the code below choose a size.
	const bool fixed = loc.w != 0 && loc.h != 0;
	if(fixed) {
		shorten_caption();
	}
	measure_caption();
	if(fixed) {
		return;
	}
	int w = 0;
	// A caption of 40x15 on a picture of 60x20 gives a height of max(15 + 6, 20) = 21. A push
	// button is then max(40 + 12, 60) = 60 wide, or 52 with FIT_CAPTION; the other kinds are 6 +
	// 60 + 40 = 106.
	const int h = std::max<int>(caption_size_.h + vertical_padding, img_h_);
	if(kind_ == PRESS) {
		w = width_rule_ == FIT_CAPTION ? caption_size_.w + horizontal_padding
									   : std::max<int>(caption_size_.w + horizontal_padding, img_w_);
	} else if(caption_.empty()) {
		w = img_w_;
	} else {
		w = checkbox_horizontal_padding + img_w_ + caption_size_.w;
	}
	set_location(SDL_Rect{loc.x, loc.y, static_cast<Uint16>(w), static_cast<Uint16>(h)});
}

bool button::pressed()
{
	if(kind_ == TURBO) {
		return press_state_ == PRESSED || press_state_ == PRESSED_ACTIVE;
	}
	// Reading the click clears it, so a button should have one poller: a second call gets false
	// until the next click.
	const bool res = clicked_;
	clicked_ = false;
	return res;
}

void button::set_check(bool check)
{
	if(kind_ != CHECK) {
		return;
	}
	// The hover state is dropped too: a checked box under the pointer goes from PRESSED_ACTIVE to
	// PRESSED and is redrawn, though it stays checked.
	const state s = check ? PRESSED : NORMAL;
	if(s != press_state_) {
		press_state_ = s;
		set_dirty();
	}
}

void button::release()
{
	press_state_ = NORMAL;
	draw_contents();
}

void button::enable(bool value)
{
	if(value == enabled()) {
		return;
	}
	// A click not yet polled must not be reported after the button was switched off or on. A check
	// box keeps its state below, because that state is its value.
	clicked_ = false;
	if(kind_ != CHECK) {
		press_state_ = NORMAL;
	}
	widget::enable(value);
}

void button::draw_contents()
{
	surface image = img_normal_;
	int offset = 0;
	switch(press_state_) {
	case ACTIVE:
		image = img_hover_;
		break;
	case PRESSED:
		image = img_pressed_;
		if(kind_ == PRESS) {
			offset = 1;
		}
		break;
	case PRESSED_ACTIVE:
		image = img_pressed_hover_;
		break;
	default:
		break;
	}
	const SDL_Rect& loc = location();
	SDL_Rect clip = loc;
	int textx;
	if(kind_ == CHECK) {
		textx = loc.x + img_w_ + checkbox_horizontal_padding / 2;
		clip.w = static_cast<Uint16>(clip.w + img_w_ + checkbox_horizontal_padding);
	} else {
		// The caption is centred on the picture: 60 wide with a caption of 40 puts the text 30 -
		// 20 = 10 pixels in, or 11 while a push button is held down.
		textx = loc.x + image->w / 2 - caption_size_.w / 2 + offset;
	}
	const int texty = loc.y + loc.h / 2 - caption_size_.h / 2 + offset;
	SDL_Color colour = font::colour_button_text;
	if(!enabled()) {
		image = blend_surface(greyscale_surface(image), 0.18, 0xAAAAAA);
		colour = font::colour_grey;
		// A check box's caption stands beside its picture, so the picture's middle says nothing
		// about the text's background.
		if(kind_ != CHECK) {
			// Still grey, but light enough to be read on the greyed face.
			const rgb_color grey = static_cast<rgb_color>(colour.r) << 16 | colour.g << 8 | colour.b;
			colour = int_to_color(readable_on(grey, middle_of(image)));
		}
	}
	screen().blit_surface(loc.x, loc.y, image);
	if(kind_ != IMAGE) {
		// The clip moves with the pushed caption and shrinks by twice the offset, so it stays
		// inside the button: 80 wide at x 10 becomes 78 at x 11. The max keeps a width below 2
		// from wrapping round in the unsigned field.
		clip.x = static_cast<Sint16>(clip.x + offset);
		clip.y = static_cast<Sint16>(clip.y + offset);
		clip.w = static_cast<Uint16>(std::max(0, clip.w - 2 * offset));
		clip.h = static_cast<Uint16>(std::max(0, clip.h - 2 * offset));
		font::draw_text(&screen(), clip, caption_font_size_, colour, caption_, textx, texty);
	}
	update_rect(loc);
}

void button::update_location(const SDL_Rect& rect)
{
	widget::update_location(rect);
	// A caption shortened for a narrow button shows whole again when its owner widens it.
	if(kind_ != IMAGE && !label_.empty() && rect.w != 0 && rect.h != 0) {
		shorten_caption();
		measure_caption();
	}
	// The three pictures are scaled together, so the normal one's size speaks for all of them.
	if(kind_ != PRESS || img_normal_.null() || rect.w == 0 || rect.h == 0
		|| (img_normal_->w == rect.w && img_normal_->h == rect.h)) {
		return;
	}
	img_normal_ = scale_surface(img_normal_, rect.w, rect.h);
	img_pressed_ = scale_surface(img_pressed_, rect.w, rect.h);
	img_hover_ = scale_surface(img_hover_, rect.w, rect.h);
}

void button::handle_event(const SDL_Event& event)
{
	if(hidden() || !enabled()) {
		return;
	}
	const state start = press_state_;
	switch(event.type) {
	case SDL_MOUSEMOTION:
		on_motion(event.motion);
		break;
	case SDL_MOUSEBUTTONDOWN:
		on_button_down(event.button);
		break;
	case SDL_MOUSEBUTTONUP:
		on_button_up(event.button);
		break;
	default:
		return;
	}
	if(press_state_ != start) {
		set_dirty();
	}
}

void button::on_motion(const SDL_MouseMotionEvent& event)
{
	// PRESSED means "checked" for a check box and lasts on an image button, so leaving keeps it
	// there. Other kinds fall back to NORMAL, so a push button that the pointer left while held
	// gives no click on return.
	if(inside(event.x, event.y, location())) {
		if(press_state_ == NORMAL) {
			press_state_ = ACTIVE;
		} else if(press_state_ == PRESSED && kind_ == CHECK) {
			press_state_ = PRESSED_ACTIVE;
		}
	} else if(press_state_ == PRESSED_ACTIVE) {
		press_state_ = PRESSED;
	} else if(!(press_state_ == PRESSED && (kind_ == CHECK || kind_ == IMAGE))) {
		press_state_ = NORMAL;
	}
}

void button::on_button_down(const SDL_MouseButtonEvent& event)
{
	// A check box acts on release alone: setting PRESSED here would already mark it as checked.
	if(event.button != SDL_BUTTON_LEFT || !inside(event.x, event.y, location()) || kind_ == CHECK) {
		return;
	}
	press_state_ = PRESSED;
	sound::play_ui_sound("button.wav");
}

void button::on_button_up(const SDL_MouseButtonEvent& event)
{
	if(event.button != SDL_BUTTON_LEFT || !inside(event.x, event.y, location())) {
		return;
	}
	switch(kind_) {
	case PRESS:
		// PRESSED here means the press began on this button and no motion event has since reported
		// the pointer outside it.
		if(press_state_ == PRESSED) {
			press_state_ = ACTIVE;
			clicked_ = true;
		}
		break;
	case IMAGE:
		// The state stays PRESSED after the click, until release() or a change of the enabled
		// state resets it.
		clicked_ = true;
		break;
	case CHECK:
		clicked_ = true;
		// An unchecked box under the pointer is ACTIVE and becomes PRESSED_ACTIVE; a checked one
		// becomes ACTIVE, which checked() reads as off.
		press_state_ = press_state_ == ACTIVE ? PRESSED_ACTIVE : ACTIVE;
		sound::play_ui_sound("checkbox.wav");
		break;
	case TURBO:
		press_state_ = ACTIVE;
		break;
	}
}

} // namespace gui
