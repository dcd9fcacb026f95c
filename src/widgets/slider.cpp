/*
 * Maps an integer to the horizontal place of a knob and back. Keys, clicks and drags all pass
 * through store, which snaps the number and raises moved_ only when it really changes;
 * value_changed reports that flag and clears it. slider_area turns the number into pixels and
 * value_at turns pixels into a number, both over the same travel, the width of the bar less that
 * of the knob.
 */
#include "widgets/slider.hpp"

#include "media/font.hpp"
#include "media/image.hpp"
#include "media/sound.hpp"
#include "media/video.hpp"

#include <algorithm>

namespace gui {

slider::slider(CVideo& screen)
	: widget(screen)
	, knob_(image::get_image(image::locator("buttons/slider.png"), image::UNSCALED))
	, knob_selected_(image::get_image(image::locator("buttons/slider-selected.png"), image::UNSCALED))
{
}

void slider::set_location(const SDL_Rect& rect)
{
	SDL_Rect r = rect;
	// The height asked for is ignored: the bar is as high as the knob's image.
	r.h = static_cast<Uint16>(knob_.null() ? 0 : knob_->h);
	widget::set_location(r);
}

void slider::set_min(int value)
{
	lowest_ = value;
	if(current_ < value) {
		current_ = value;
		moved_ = true;
	}
	set_dirty();
}

void slider::set_max(int value)
{
	highest_ = value;
	if(value < current_) {
		current_ = value;
		moved_ = true;
	}
	set_dirty();
}

int slider::snapped(int value) const
{
	value = std::max(std::min(value, highest_), lowest_);
	if(step_ > 1) {
		// Rounds to a multiple of step_ counted from zero, not from lowest_: with a step of 5, 12
		// becomes (12 + 2) / 5 * 5 = 10 and 13 becomes 15.
		value = ((value + step_ / 2) / step_) * step_;
	}
	return value;
}

bool slider::store(int value)
{
	value = snapped(value);
	if(value == current_) {
		return false;
	}
	current_ = value;
	moved_ = true;
	set_dirty();
	return true;
}

void slider::set_value(int value)
{
	store(value);
}

bool slider::value_changed()
{
	const bool res = moved_;
	moved_ = false;
	return res;
}

SDL_Rect slider::slider_area() const
{
	const SDL_Rect& r = location();
	if(knob_.null()) {
		return SDL_Rect{r.x, r.y, 0, 0};
	}
	const int k = knob_->w;
	const long travel = static_cast<long>(r.w) - k;
	const long range = static_cast<long>(highest_) - lowest_;
	// No range or no travel leaves the knob at the left end.
	const long offset = range == 0 || travel <= 0 ? 0 : travel * (static_cast<long>(current_) - lowest_) / range;
	return SDL_Rect{static_cast<Sint16>(r.x + offset), r.y, static_cast<Uint16>(k), static_cast<Uint16>(knob_->h)};
}

int slider::value_at(int x) const
{
	const SDL_Rect& r = location();
	const int k = knob_.null() ? 0 : knob_->w;
	const long travel = static_cast<long>(r.w) - k;
	if(travel <= 0) {
		return snapped(lowest_);
	}
	// Half the knob is taken off so that its middle goes to the pointer. For a bar 120 wide, a
	// knob 20 wide and a range of 0 to 10, a pointer 60 pixels in gives p = 50 and 50 * 10 / 100 =
	// 5, which slider_area maps back to an offset of 50.
	const long p = std::clamp<long>(static_cast<long>(x) - r.x - k / 2, 0, travel);
	const long v = p * (static_cast<long>(highest_) - lowest_) / travel + lowest_;
	return snapped(static_cast<int>(v));
}

void slider::enable(bool value)
{
	// Enabling a slider that is already enabled must not end a drag in progress.
	if(value != enabled()) {
		grab_state_ = NORMAL;
		widget::enable(value);
	}
}

bool slider::requires_event_focus(const SDL_Event* event) const
{
	if(!wants_focus_ || !enabled() || hidden()) {
		return false;
	}
	if(event == nullptr) {
		return true;
	}
	return event->type == SDL_KEYDOWN && (event->key.keysym.sym == SDLK_LEFT || event->key.keysym.sym == SDLK_RIGHT);
}

void slider::handle_event(const SDL_Event& event)
{
	if(!enabled() || hidden()) {
		return;
	}
	const grab_state start = grab_state_;
	switch(event.type) {
	case SDL_KEYDOWN:
		if(focus(&event)) {
			const SDLKey key = event.key.keysym.sym;
			if(key == SDLK_LEFT || key == SDLK_RIGHT) {
				sound::play_ui_sound("slider.wav");
				store(key == SDLK_LEFT ? current_ - step_ : current_ + step_);
			}
		}
		break;
	case SDL_MOUSEBUTTONDOWN:
		if(event.button.button == SDL_BUTTON_LEFT && !knob_.null()
			&& point_in_rect(event.button.x, event.button.y, location())) {
			grab_state_ = GRABBED;
			set_focus(true);
			sound::play_ui_sound(store(value_at(event.button.x)) ? "slider.wav" : "button.wav");
		}
		break;
	case SDL_MOUSEBUTTONUP:
		grab_state_ = NORMAL;
		break;
	case SDL_MOUSEMOTION:
		// Until the knob is grabbed, motion only switches its highlight. Once grabbed, motion
		// keeps setting the value even with the pointer off the bar, until a mouse button is
		// released.
		if(grab_state_ == NORMAL || grab_state_ == ACTIVE) {
			grab_state_ = point_in_rect(event.motion.x, event.motion.y, slider_area()) ? ACTIVE : NORMAL;
		} else {
			grab_state_ = DRAGGED;
			if(!knob_.null() && store(value_at(event.motion.x))) {
				sound::play_ui_sound("slider.wav");
			}
		}
		break;
	default:
		break;
	}
	if(grab_state_ != start) {
		set_dirty();
	}
}

void slider::draw_contents()
{
	surface image = grab_state_ == NORMAL ? knob_ : knob_selected_;
	if(image.null()) {
		return;
	}
	SDL_Color line = font::colour_text;
	if(!enabled()) {
		image = greyscale_surface(image);
		line = font::colour_disabled;
	}
	const SDL_Rect& r = location();
	// Past this point the line has a positive length, so the cast of r.w - image->w to Uint16
	// below cannot wrap.
	if(r.w <= image->w) {
		return;
	}
	surface screen_surface = screen().get_surface();
	SDL_Rect line_rect{static_cast<Sint16>(r.x + image->w / 2), static_cast<Sint16>(r.y + r.h / 2),
		static_cast<Uint16>(r.w - image->w), 1};
	SDL_FillRect(screen_surface.get(), &line_rect, SDL_MapRGB(screen_surface->format, line.r, line.g, line.b));
	const SDL_Rect knob = slider_area();
	screen().blit_surface(knob.x, knob.y, image);
}

} // namespace gui
