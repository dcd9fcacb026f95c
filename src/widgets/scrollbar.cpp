/*
 * Shows which view_size_ steps out of content_size_ are visible, as a grip in the groove between
 * two arrow buttons. Button presses, drags and page clicks all end in set_first_shown, which
 * updates the buttons and asks for a repaint. view_size_ stays at most content_size_, and
 * first_shown_ at most their difference; the unsigned subtractions rely on this and would wrap
 * otherwise. grip_area turns a position into pixels, position_for turns pixels back into a
 * position.
 */
#include "widgets/scrollbar.hpp"

#include "media/image.hpp"
#include "media/video.hpp"

#include <algorithm>
#include <iostream>

namespace gui {

namespace {

surface picture(const char* name)
{
	return image::get_image(image::locator(std::string("buttons/") + name + ".png"), image::UNSCALED);
}

/** The middle grip picture, loaded once per run: it decides the bar's width. */
const surface& bar_width_picture()
{
	static const surface mid = picture("scrollmid");
	return mid;
}

} // namespace

scrollbar::scrollbar(CVideo& video)
	: widget(video)
	, up_button_(video, "", button::TURBO, "uparrow-button")
	, down_button_(video, "", button::TURBO, "downarrow-button")
{
	const surface& mid = bar_width_picture();
	if(!mid.null()) {
		set_width(mid->w);
		min_grip_h_ = mid->h * 2;
	}
	up_button_.enable(false);
	down_button_.enable(false);
}

std::vector<events::handler*> scrollbar::handler_members()
{
	return {&up_button_, &down_button_};
}

void scrollbar::update_location(const SDL_Rect& rect)
{
	const int uh = up_button_.height(), dh = down_button_.height();
	up_button_.set_location(rect.x, rect.y);
	down_button_.set_location(rect.x, rect.y + rect.h - dh);
	const int h = std::max(0, rect.h - uh - dh);
	bg_register(SDL_Rect{rect.x, static_cast<Sint16>(rect.y + uh), rect.w, static_cast<Uint16>(h)});
}

void scrollbar::hide(bool value)
{
	widget::hide(value);
	up_button_.hide(value);
	down_button_.hide(value);
}

bool scrollbar::fits_height(int height) const
{
	return static_cast<int>(up_button_.height() + down_button_.height()) < height;
}

// Callers pass a position already limited to the last valid one. An unchanged position returns
// early and costs no repaint.
void scrollbar::set_first_shown(unsigned pos)
{
	if(pos == first_shown_) {
		return;
	}
	first_shown_ = pos;
	up_button_.enable(first_shown_ != 0);
	down_button_.enable(first_shown_ < content_size_ - view_size_);
	set_dirty();
}

void scrollbar::set_position(unsigned pos)
{
	set_first_shown(std::min(pos, content_size_ - view_size_));
}

void scrollbar::move_position(int delta)
{
	// Signed arithmetic catches moves past the start: from 3 by -10 is -7, which becomes 0.
	const long p = static_cast<long>(first_shown_) + delta;
	set_first_shown(p <= 0 ? 0u : static_cast<unsigned>(std::min<long>(p, content_size_ - view_size_)));
}

void scrollbar::adjust_position(unsigned pos)
{
	const unsigned max = content_size_ - view_size_;
	if(pos < first_shown_) {
		set_first_shown(std::min(pos, max));
	} else if(pos >= first_shown_ + view_size_) {
		// Scrolls just far enough to make pos the last one shown: with 5 shown from 10 on,
		// position 17 gives 17 - 5 + 1 = 13, so 13 to 17 are visible.
		set_first_shown(std::min(pos - view_size_ + 1, max));
	}
}

void scrollbar::set_shown_size(unsigned size)
{
	// This cut makes the order of calls matter: going from 5 of 5 to 10 of 20, the full size has
	// to be set first, or the shown size stays 5.
	size = std::min(size, content_size_);
	if(size == view_size_) {
		return;
	}
	unsigned pos = first_shown_;
	// A bar at its end stays there when the shown size changes. Position 0 is excepted, so content
	// that fitted entirely stays at its top.
	if(pos == content_size_ - view_size_ && pos != 0) {
		pos = content_size_ - size;
	}
	view_size_ = size;
	first_shown_ = std::min(pos, content_size_ - view_size_);
	up_button_.enable(first_shown_ != 0);
	down_button_.enable(first_shown_ < content_size_ - view_size_);
	set_dirty();
}

void scrollbar::set_full_size(unsigned size)
{
	if(size == content_size_) {
		return;
	}
	unsigned pos = first_shown_;
	const bool at_end = pos == content_size_ - view_size_ && pos != 0;
	if(at_end) {
		// Follows the end of the content: 10 shown of 100 at position 90 move to 110 when the size
		// becomes 120.
		pos = size >= view_size_ ? size - view_size_ : 0;
	}
	content_size_ = size;
	if(view_size_ > size) {
		view_size_ = size;
		if(at_end) {
			pos = 0;
		}
	}
	first_shown_ = std::min(pos, content_size_ - view_size_);
	up_button_.enable(first_shown_ != 0);
	down_button_.enable(first_shown_ < content_size_ - view_size_);
	set_dirty();
}

SDL_Rect scrollbar::groove_area() const
{
	SDL_Rect loc = location();
	const int uh = up_button_.height(), dh = down_button_.height();
	if(uh + dh < loc.h) {
		loc.y = static_cast<Sint16>(loc.y + uh);
		loc.h = static_cast<Uint16>(loc.h - uh - dh);
	} else {
		loc.h = 0;
	}
	return loc;
}

SDL_Rect scrollbar::grip_area() const
{
	const SDL_Rect groove = groove_area();
	// When everything fits the grip fills the groove; returning here also keeps the divisions
	// below from dividing by zero.
	if(content_size_ == view_size_) {
		return groove;
	}
	SDL_Rect grip = groove;
	unsigned h = static_cast<unsigned>(groove.h) * view_size_ / content_size_;
	h = std::max(h, static_cast<unsigned>(min_grip_h_));
	grip.h = static_cast<Uint16>(h);
	const unsigned room = groove.h > h ? groove.h - h : 0;
	// A groove of 200 showing 10 of 50 has a grip of 40; the other 160 pixels stand for 40
	// positions, so position 20 puts the grip 80 down.
	grip.y = static_cast<Sint16>(groove.y + room * first_shown_ / (content_size_ - view_size_));
	return grip;
}

unsigned scrollbar::position_for(int offset) const
{
	const SDL_Rect groove = groove_area(), grip = grip_area();
	const int range = static_cast<int>(content_size_ - view_size_);
	// Turns pixels of travel into steps from the present position: with 160 free pixels for 40
	// positions, 8 pixels are 2 steps. Callers check first that groove and grip differ in height,
	// as the difference is the divisor.
	const int p = static_cast<int>(first_shown_) + offset * range / (groove.h - grip.h);
	return p < 1 ? 0u : std::min(static_cast<unsigned>(p), content_size_ - view_size_);
}

void scrollbar::set_drag_state(drag_state s)
{
	// ACTIVE and DRAGGED look the same, so only entering or leaving NORMAL repaints. The cached
	// grip is dropped because draw_contents compares just its height, not which picture it was
	// made from.
	if((s == NORMAL) != (drag_state_ == NORMAL)) {
		set_dirty();
		grip_mid_cache_ = surface();
	}
	drag_state_ = s;
}

void scrollbar::handle_event(const SDL_Event& event)
{
	if(hidden()) {
		return;
	}
	const SDL_Rect groove = groove_area(), grip = grip_area();
	switch(event.type) {
	case SDL_MOUSEBUTTONUP:
		set_drag_state(point_in_rect(event.button.x, event.button.y, grip) ? ACTIVE : NORMAL);
		break;
	case SDL_MOUSEMOTION: {
		const SDL_MouseMotionEvent& m = event.motion;
		if(drag_state_ != DRAGGED) {
			set_drag_state(point_in_rect(m.x, m.y, grip) ? ACTIVE : NORMAL);
		} else if(groove.h != grip.h) {
			// Measured from the grip's present place, so movement too small for one step adds up
			// until the grip moves.
			set_position(position_for(m.y - grip.y - grip_offset_));
		}
		break;
	}
	case SDL_MOUSEBUTTONDOWN: {
		const SDL_MouseButtonEvent& b = event.button;
		if(!point_in_rect(b.x, b.y, groove)) {
			break;
		}
		if(b.button == SDL_BUTTON_WHEELDOWN) {
			step_forward();
		} else if(b.button == SDL_BUTTON_WHEELUP) {
			step_back();
		} else if(b.button == SDL_BUTTON_LEFT && point_in_rect(b.x, b.y, grip)) {
			set_drag_state(DRAGGED);
			grip_offset_ = b.y - grip.y;
		} else if(b.button == SDL_BUTTON_LEFT && groove.h != grip.h) {
			move_position(b.y < grip.y ? -static_cast<int>(view_size_) : static_cast<int>(view_size_));
		} else if(b.button == SDL_BUTTON_MIDDLE && groove.h != grip.h) {
			// Aims the middle of the grip at the pointer.
			set_position(position_for(b.y - grip.y - grip.h / 2));
		}
		break;
	}
	default:
		break;
	}
}

void scrollbar::process_event()
{
	if(up_button_.pressed()) {
		move_position(-step_size_);
	}
	if(down_button_.pressed()) {
		move_position(step_size_);
	}
}

void scrollbar::draw_contents()
{
	const bool lit = drag_state_ != NORMAL;
	const surface top = picture(lit ? "scrolltop-active" : "scrolltop");
	const surface mid = picture(lit ? "scrollmid-active" : "scrollmid");
	const surface bottom = picture(lit ? "scrollbottom-active" : "scrollbottom");
	const surface groove_top = picture("scrollgroove-top");
	const surface groove_mid = picture("scrollgroove-mid");
	const surface groove_bottom = picture("scrollgroove-bottom");
	if(top.null() || mid.null() || bottom.null() || groove_top.null() || groove_mid.null() || groove_bottom.null()) {
		std::cerr << "Failure to load scrollbar image.\n";
		return;
	}
	const SDL_Rect groove = groove_area(), grip = grip_area();
	// At least 1 pixel, since the two end pieces may be as tall as the grip.
	const int mid_h = std::max(1, grip.h - top->h - bottom->h);
	if(grip_mid_cache_.null() || grip_mid_cache_->h != mid_h) {
		grip_mid_cache_ = scale_surface_blended(mid, mid->w, mid_h);
	}
	const int groove_mid_h = std::max(1, groove.h - groove_top->h - groove_bottom->h);
	if(groove_mid_cache_.null() || groove_mid_cache_->h != groove_mid_h) {
		groove_mid_cache_ = scale_surface_blended(groove_mid, groove_mid->w, groove_mid_h);
	}
	if(grip_mid_cache_.null() || groove_mid_cache_.null()) {
		std::cerr << "Failure during scrollbar image scale.\n";
		return;
	}
	// The minimum grip height can exceed a very short groove; nothing is painted then.
	if(grip.h > groove.h) {
		std::cerr << "abort draw scrollbar: grip too large\n";
		return;
	}
	const int x = location().x;
	screen().blit_surface(x, groove.y, groove_top);
	screen().blit_surface(x, groove.y + groove_top->h, groove_mid_cache_);
	screen().blit_surface(x, groove.y + groove_top->h + groove_mid_h, groove_bottom);
	screen().blit_surface(x, grip.y, top);
	screen().blit_surface(x, grip.y + top->h, grip_mid_cache_);
	screen().blit_surface(x, grip.y + top->h + mid_h, bottom);
	update_rect(groove);
}

} // namespace gui
