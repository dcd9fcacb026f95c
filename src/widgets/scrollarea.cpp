/*
 * Keeps a scroll bar in step with the content it moves. New sizes reach the bar first, then
 * test_scrollbar lays the area out again if the bar has to appear or vanish. Movement of the bar
 * is picked up in process_event and passed on through on_scroll.
 */
#include "widgets/scrollarea.hpp"

namespace gui {

scrollarea::scrollarea(CVideo& video, bool join_now) : widget(video, join_now), bar_(video)
{
	bar_.hide(true);
}

std::vector<events::handler*> scrollarea::handler_members()
{
	return {&bar_};
}

void scrollarea::set_full_size(unsigned h)
{
	bar_.set_full_size(h);
	content_size_ = h;
	test_scrollbar();
}

void scrollarea::set_shown_size(unsigned h)
{
	bar_.set_shown_size(h);
	view_size_ = h;
	test_scrollbar();
}

bool scrollarea::has_scrollbar() const
{
	return view_size_ < content_size_ && bar_.fits_height(location().h);
}

SDL_Rect scrollarea::content_area() const
{
	SDL_Rect r = location();
	if(bar_visible_) {
		r.w = static_cast<Uint16>(r.w > bar_.width() ? r.w - bar_.width() : 0);
	}
	return r;
}

void scrollarea::hide(bool value)
{
	widget::hide(value);
	// A bar that is not needed stays hidden when the area is shown again.
	if(bar_visible_) {
		bar_.hide(value);
	}
}

void scrollarea::update_location(const SDL_Rect& rect)
{
	SDL_Rect content = rect;
	bar_visible_ = view_size_ < content_size_ && bar_.fits_height(rect.h);
	if(bar_visible_) {
		const Uint16 bw = static_cast<Uint16>(bar_.width());
		bar_.set_location(SDL_Rect{static_cast<Sint16>(rect.x + rect.w - bw), rect.y, bw, rect.h});
		content.w = static_cast<Uint16>(content.w > bw ? content.w - bw : 0);
	}
	if(!hidden()) {
		bar_.hide(!bar_visible_);
	}
	lay_out_content(content);
}

void scrollarea::test_scrollbar()
{
	// lay_out_content may set sizes and so come back here; the flag stops that from nesting.
	if(in_test_) {
		return;
	}
	in_test_ = true;
	if(bar_visible_ != has_scrollbar()) {
		restore_background();
		cancel_background();
		update_location(location());
	}
	in_test_ = false;
}

void scrollarea::process_event()
{
	// Comparing positions merges several moves since the last call into one on_scroll.
	const unsigned pos = bar_.get_position();
	if(pos != last_position_) {
		last_position_ = pos;
		on_scroll(pos);
	}
}

void scrollarea::handle_event(const SDL_Event& event)
{
	// The bar's strip is not part of this area: the bar handles the wheel over its groove itself,
	// and one turn must not step twice.
	if(hidden() || event.type != SDL_MOUSEBUTTONDOWN
		|| !point_in_rect(event.button.x, event.button.y, content_area())) {
		return;
	}
	if(event.button.button == SDL_BUTTON_WHEELDOWN) {
		bar_.step_forward();
	} else if(event.button.button == SDL_BUTTON_WHEELUP) {
		bar_.step_back();
	}
}

} // namespace gui
