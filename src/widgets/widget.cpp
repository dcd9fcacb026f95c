/*
 * Paints a control over a saved copy of the screen and puts that copy back when the control moves,
 * hides or repaints. A first placement leads from UNINITIALISED by way of DRAWN to DIRTY; draw
 * paints only in DIRTY and then returns to DRAWN. set_location replaces the saved copies through
 * update_location, and showing a widget again takes them afresh. Hiding by the widget itself is a
 * state, while hiding by its container is a separate flag, so neither undoes the other.
 */
#include "widgets/widget.hpp"

#include "media/video.hpp"

namespace gui {

namespace {

constexpr SDL_Rect unplaced_rect = {widget::unplaced, widget::unplaced, 0, 0};

} // namespace

widget::widget(CVideo& screen, bool join_now)
	: events::handler(join_now), screen_(&screen), area_(unplaced_rect), clip_area_(unplaced_rect)
{
}

widget::~widget()
{
	// A closed dialog must not leave its help line behind; a line another
	// widget put up since is left alone by the handle check.
	if(help_handle_ > 0) {
		screen_->clear_help_string(help_handle_);
	}
	cancel_background();
}

void widget::set_location(int x, int y)
{
	set_location(SDL_Rect{static_cast<Sint16>(x), static_cast<Sint16>(y), area_.w, area_.h});
}

void widget::set_width(unsigned w)
{
	set_location(SDL_Rect{area_.x, area_.y, static_cast<Uint16>(w), area_.h});
}

void widget::set_height(unsigned h)
{
	set_location(SDL_Rect{area_.x, area_.y, area_.w, static_cast<Uint16>(h)});
}

void widget::set_size(unsigned w, unsigned h)
{
	set_location(SDL_Rect{area_.x, area_.y, static_cast<Uint16>(w), static_cast<Uint16>(h)});
}

void widget::set_location(const SDL_Rect& rect)
{
	if(rects_equal(rect, area_)) {
		return;
	}
	// set_dirty below has an effect only from DRAWN, so a first real placement enters that state
	// here. A rectangle with either coordinate still unplaced leaves the widget uninitialised.
	if(draw_state_ == UNINITIALISED && rect.x != unplaced && rect.y != unplaced) {
		draw_state_ = DRAWN;
	}
	// Done while area_ and the saved copies still belong to the old place; update_location then
	// registers the new one.
	restore_background();
	cancel_background();
	area_ = rect;
	set_dirty();
	update_location(rect);
}

void widget::update_location(const SDL_Rect& rect)
{
	bg_register(rect);
}

void widget::bg_register(const SDL_Rect& rect)
{
	saved_backgrounds_.emplace_back(screen_, rect);
}

void widget::restore_background()
{
	surface screen_surface = screen_->get_surface();
	std::optional<clip_rect_setter> clip;
	if(clipped_ && !screen_surface.null()) {
		clip.emplace(screen_surface, clip_area_);
	}
	// The copies go back once after a paint; until the next paint a further call just marks the
	// area for update.
	if(restore_pending_) {
		for(const surface_restorer& r : saved_backgrounds_) {
			r.restore();
		}
		restore_pending_ = false;
	} else {
		update_rect(area_);
	}
}

void widget::restore_background(const SDL_Rect& rect)
{
	surface screen_surface = screen_->get_surface();
	std::optional<clip_rect_setter> clip;
	if(clipped_ && !screen_surface.null()) {
		clip.emplace(screen_surface, clip_area_);
	}
	for(const surface_restorer& r : saved_backgrounds_) {
		r.restore_rect(rect);
	}
}

void widget::update_background()
{
	for(surface_restorer& r : saved_backgrounds_) {
		r.update();
	}
}

void widget::cancel_background()
{
	for(surface_restorer& r : saved_backgrounds_) {
		r.cancel();
	}
	saved_backgrounds_.clear();
}

void widget::set_dirty(bool dirty)
{
	if(dirty) {
		// A volatile widget stays in DRAWN because volatile_draw repaints it, and a hidden or
		// unplaced one keeps its state.
		if(draw_state_ == DRAWN && !redraw_each_frame_ && !override_hidden_) {
			draw_state_ = DIRTY;
		}
	} else if(draw_state_ == DIRTY) {
		draw_state_ = DRAWN;
		restore_pending_ = true;
	}
}

bool widget::hidden() const
{
	return draw_state_ == HIDDEN || draw_state_ == UNINITIALISED || override_hidden_
		   || (clipped_ && !rects_overlap(clip_area_, area_));
}

void widget::hide(bool value)
{
	if(value) {
		if(draw_state_ == DIRTY || draw_state_ == DRAWN) {
			if(!override_hidden_) {
				restore_background();
			}
			draw_state_ = HIDDEN;
		} else if(draw_state_ == UNINITIALISED) {
			draw_state_ = HIDDEN;
		}
	} else if(draw_state_ == HIDDEN) {
		draw_state_ = DRAWN;
		if(!override_hidden_) {
			// What lies under the widget may have changed while it was hidden, so it is saved
			// again before the repaint.
			update_background();
			set_dirty();
		}
	}
}

void widget::hide_by_container(bool value)
{
	if(value == override_hidden_) {
		return;
	}
	override_hidden_ = value;
	// A widget hidden by itself has nothing on screen to restore; the flag is kept for when
	// hide(false) comes.
	if(draw_state_ != DIRTY && draw_state_ != DRAWN) {
		return;
	}
	if(value) {
		restore_background();
	} else {
		update_background();
		set_dirty();
	}
}

void widget::enable(bool value)
{
	if(is_enabled_ != value) {
		is_enabled_ = value;
		set_dirty();
	}
}

void widget::set_volatile(bool value)
{
	redraw_each_frame_ = value;
	// volatile_draw starts only from DRAWN, so a pending repaint is turned into that state.
	if(redraw_each_frame_ && draw_state_ == DIRTY) {
		draw_state_ = DRAWN;
	}
}

void widget::set_id(const std::string& id)
{
	if(ident_.empty()) {
		ident_ = id;
	}
}

void widget::set_clip_area(const SDL_Rect& rect)
{
	clip_area_ = rect;
	clipped_ = true;
	set_dirty();
}

std::optional<SDL_Rect> widget::clip_area() const
{
	if(clipped_) {
		return clip_area_;
	}
	return std::nullopt;
}

bool widget::focus(const SDL_Event* event) const
{
	return events::has_focus(this, event) && wants_focus_;
}

void widget::set_focus(bool value)
{
	if(value) {
		events::focus_handler(this);
	}
	wants_focus_ = value;
	set_dirty();
}

void widget::draw()
{
	if(hidden() || draw_state_ != DIRTY) {
		return;
	}
	restore_background();
	{
		surface screen_surface = screen_->get_surface();
		std::optional<clip_rect_setter> clip;
		if(clipped_ && !screen_surface.null()) {
			clip.emplace(screen_surface, clip_area_);
		}
		draw_contents();
		update_rect(area_);
		// draw_contents may itself have changed the state, for example by hiding the widget, and
		// that must not be overwritten.
		if(draw_state_ == DIRTY) {
			draw_state_ = DRAWN;
			restore_pending_ = true;
		}
	}
}

void widget::volatile_draw()
{
	if(!redraw_each_frame_ || draw_state_ != DRAWN || override_hidden_) {
		return;
	}
	// Set directly, since set_dirty ignores volatile widgets and draw paints only in DIRTY.
	draw_state_ = DIRTY;
	update_background();
	draw();
}

void widget::volatile_undraw()
{
	if(redraw_each_frame_) {
		restore_background();
	}
}

void widget::process_help_string(int mousex, int mousey)
{
	if(!hidden() && point_in_rect(mousex, mousey, area_)) {
		// The line goes up once per visit: a handle other than 0 keeps later calls from setting it
		// again.
		if(help_handle_ == 0 && !tip_text_.empty()) {
			help_handle_ = screen_->set_help_string(tip_text_);
		}
	} else if(help_handle_ > 0) {
		screen_->clear_help_string(help_handle_);
		help_handle_ = 0;
	}
}

} // namespace gui
