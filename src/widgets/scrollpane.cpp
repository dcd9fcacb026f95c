/*
 * Keeps child widgets at stored offsets from the pane's inner corner and moves them when the
 * scroll position changes. Adding or removing a child measures the content again, which sets the
 * full and shown sizes of the bar. A scroll or a new location runs through position_children,
 * which places the children afresh from their offsets and view_rect_.y. The children are held as
 * plain pointers and are not deleted here.
 */
#include "widgets/scrollpane.hpp"

#include <algorithm>
#include <set>

namespace gui {

scrollpane::scrollpane(CVideo& video) : scrollarea(video, true)
{
	set_scroll_rate(40);
	recompute_extent();
}

SDL_Rect scrollpane::inner_rect() const
{
	SDL_Rect r = location();
	// Worked out as int, since the width and height in SDL_Rect are unsigned: a pane 6 wide with a
	// margin of 5 gives -4, which becomes 0 below instead of wrapping.
	const int w = r.w - 2 * margin_, h = r.h - 2 * margin_;
	r.x = static_cast<Sint16>(r.x + margin_);
	r.y = static_cast<Sint16>(r.y + margin_);
	r.w = static_cast<Uint16>(std::max(0, w));
	r.h = static_cast<Uint16>(std::max(0, h));
	return r;
}

void scrollpane::set_location(const SDL_Rect& rect)
{
	scrollarea::set_location(rect);
	set_shown_size(inner_rect().h);
	position_children();
}

void scrollpane::hide(bool value)
{
	for(auto& entry : children_) {
		entry.second.w->hide_by_container(value);
	}
}

void scrollpane::add_child(widget* w, int x, int y, int z_order)
{
	if(w == nullptr) {
		return;
	}
	for(const auto& entry : children_) {
		if(entry.second.w == w) {
			return;
		}
	}
	w->set_clip_area(inner_rect());
	// The multimap keeps children in rising z_order, equal ones in the order they were added, and
	// position_children places and shows them in that order.
	children_.emplace(z_order, scrollpane_widget{w, x, y, z_order});
	const SDL_Rect& loc = location();
	w->set_location(loc.x + margin_ + x, loc.y + margin_ + y - view_rect_.y);
	recompute_extent();
}

void scrollpane::remove_child(widget* w)
{
	for(auto it = children_.begin(); it != children_.end(); ++it) {
		if(it->second.w == w) {
			children_.erase(it);
			break;
		}
	}
	recompute_extent();
}

void scrollpane::remove_all()
{
	children_.clear();
	recompute_extent();
}

void scrollpane::recompute_extent()
{
	int w = 0, h = 0;
	for(const auto& entry : children_) {
		w = std::max<int>(w, entry.second.x + entry.second.w->width());
		h = std::max<int>(h, entry.second.y + entry.second.w->height());
	}
	view_rect_.w = static_cast<Uint16>(w);
	view_rect_.h = static_cast<Uint16>(h);
	set_full_size(view_rect_.h);
	set_shown_size(inner_rect().h);
	set_dirty();
}

void scrollpane::on_scroll(unsigned position)
{
	if(static_cast<int>(position) == view_rect_.y) {
		return;
	}
	view_rect_.y = static_cast<Sint16>(position);
	position_children();
}

void scrollpane::position_children()
{
	// Children hidden before the move are remembered, so that hiding and showing the rest around
	// it does not bring them back.
	std::set<widget*> hidden_before;
	for(auto& entry : children_) {
		if(entry.second.w->draw_state() == HIDDEN) {
			hidden_before.insert(entry.second.w);
		}
		entry.second.w->hide(true);
	}
	const SDL_Rect& loc = location();
	for(auto& entry : children_) {
		const scrollpane_widget& c = entry.second;
		c.w->set_location(loc.x + margin_ + c.x, loc.y + margin_ + c.y - view_rect_.y);
	}
	for(auto& entry : children_) {
		if(hidden_before.count(entry.second.w) == 0) {
			entry.second.w->hide(false);
		}
	}
	set_dirty();
}

void scrollpane::lay_out_content(const SDL_Rect& rect)
{
	(void)rect;
	const SDL_Rect inner = inner_rect();
	for(auto& entry : children_) {
		entry.second.w->set_clip_area(inner);
	}
}

} // namespace gui
