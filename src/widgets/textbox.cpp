/*
 * Edits and shows text held as one wide string, chars_, divided into pieces that are laid out one
 * by one, so an append lays out only its own text. pos_x_ and pos_y_ hold a place for each caret
 * index, and the caret, mouse clicks and selection read them. Code that changes chars_ has to
 * bring the pieces' character counts in step with it and then call refresh_layout, which also fits
 * the horizontal offset and the scroll bar. Drawing renders the pieces in view and drops the
 * images of the others.
 */
#include "widgets/textbox.hpp"

#include "base/log.hpp"
#include "media/events.hpp"
#include "media/font.hpp"
#include "media/key.hpp"
#include "media/sdl_utils.hpp"
#include "media/video.hpp"
#include "widgets/clipboard.hpp"

#include <algorithm>
#include <cstdlib>

#define WRN_DP WRN_LOG(lg::log_domain_display)

namespace gui {

textbox::textbox(CVideo& screen, int width, const std::string& text, bool can_edit, unsigned max_chars, double bg_alpha,
	double bg_alpha_focused, bool join_now)
	: scrollarea(screen, join_now)
	, max_chars_(max_chars)
	, chars_(utils::string_to_wstring(text))
	, cursor_index_(static_cast<int>(chars_.size()))
	, is_editable_(can_edit)
	, bg_alpha_(bg_alpha)
	, bg_alpha_focused_(bg_alpha_focused)
{
	const int h = font::get_max_height(font_size);
	set_size(static_cast<unsigned>(std::max(width, 0)), static_cast<unsigned>(h));
	set_scroll_rate(h / 2);
	refresh_layout(true);
}

std::string textbox::text() const
{
	return utils::wstring_to_string(chars_);
}

void textbox::set_text(const std::string& text)
{
	chars_ = utils::string_to_wstring(text);
	join_pieces();
	cursor_index_ = static_cast<int>(chars_.size());
	x_offset_ = 0;
	sel_anchor_ = sel_end_ = -1;
	set_dirty();
	refresh_layout(true);
	handle_text_changed(chars_);
}

void textbox::clear()
{
	chars_.clear();
	join_pieces();
	cursor_index_ = 0;
	cursor_x_ = 0;
	x_offset_ = 0;
	sel_anchor_ = sel_end_ = -1;
	set_dirty();
	refresh_layout(true);
	handle_text_changed(chars_);
}

void textbox::set_masked(bool masked)
{
	if(masked != masked_) {
		masked_ = masked;
		refresh_layout(true);
		set_dirty(true);
	}
}

void textbox::append(const std::string& text, bool auto_scroll)
{
	// With nothing laid out there is no line to continue below, so set_text replaces the content
	// and lays it out in full.
	if(!rendered()) {
		set_text(text);
		return;
	}
	if(!wrap_lines_ && text.find_first_of("\r\n") != std::string::npos) {
		return;
	}
	// A text shorter than the box is at its end whatever the bar says.
	const bool at_end = rendered_h_ <= static_cast<int>(height()) || get_position() == get_max_position();
	const utils::wide_string added = utils::string_to_wstring(text);
	piece p;
	p.chars = added.size();
	lay_out_piece(p, added);
	rendered_w_ = std::max(rendered_w_, p.w);
	rendered_h_ += p.h;
	pieces_.push_back(std::move(p));
	chars_ += added;
	// Each append makes one piece, so the limit counts appended texts and the oldest go first; a
	// keep_last_ of 0 means no limit.
	while(keep_last_ != 0 && pieces_.size() > keep_last_) {
		drop_first_piece();
	}
	set_dirty();
	refresh_layout(false);
	// at_end was read before the text grew: asked here, a bar that had been at its end would
	// already look scrolled up.
	if(auto_scroll && at_end) {
		scroll_to_end();
	}
	keep_images_in_view(false);
	handle_text_changed(chars_);
}

void textbox::keep_last(std::size_t count)
{
	keep_last_ = count;
	bool dropped = false;
	while(keep_last_ != 0 && pieces_.size() > keep_last_) {
		drop_first_piece();
		dropped = true;
	}
	if(dropped) {
		set_dirty();
		refresh_layout(false);
		handle_text_changed(chars_);
	}
}

// Makes the whole text a single piece that still has to be laid out. The old borders are lost, so
// keep_last then counts all of it as one.
void textbox::join_pieces()
{
	pieces_.clear();
	pieces_.emplace_back();
	pieces_.back().chars = chars_.size();
}

void textbox::drop_first_piece()
{
	const std::size_t first_chars = pieces_.front().chars;
	const int first_h = pieces_.front().h;
	pieces_.pop_front();
	chars_.erase(0, first_chars);
	// The next piece's first position stays; everything moves up to where the dropped one began.
	const std::size_t gone = std::min(first_chars, pos_x_.size() > 0 ? pos_x_.size() - 1 : 0);
	pos_x_.erase(pos_x_.begin(), pos_x_.begin() + static_cast<std::ptrdiff_t>(gone));
	pos_y_.erase(pos_y_.begin(), pos_y_.begin() + static_cast<std::ptrdiff_t>(gone));
	if(!pos_y_.empty()) {
		const int dy = pos_y_.front();
		for(int& y : pos_y_) {
			y -= dy;
		}
	}
	rendered_w_ = 0;
	rendered_h_ = 0;
	for(const piece& p : pieces_) {
		rendered_w_ = std::max(rendered_w_, p.w);
		rendered_h_ += p.h;
	}
	cursor_index_ = std::max(0, cursor_index_ - static_cast<int>(first_chars));
	sel_anchor_ = sel_end_ = -1;
	// Scrolls back by the height that went, so the text on view stays where it was: an offset of
	// 50 less a first piece 20 high gives 30.
	const int scrolled = std::max(0, y_offset_ - first_h);
	set_position(static_cast<unsigned>(scrolled));
}

bool textbox::rendered() const
{
	return std::any_of(pieces_.begin(), pieces_.end(), [](const piece& p) { return p.h > 0; });
}

// Pieces have to be laid out from top to bottom, because layout_lines starts from the last
// position recorded. Masking puts one star for each character, so the positions still match the
// indexes in chars_.
void textbox::lay_out_piece(piece& p, const utils::wide_string& chars)
{
	p.lines = layout_lines(masked_ ? utils::wide_string(chars.size(), u'*') : chars);
	p.image = font::get_rendered_text(p.lines, font_size, font::colour_text);
	p.w = p.image.null() ? 0 : p.image->w;
	p.h = p.image.null() ? 0 : p.image->h;
}

void textbox::keep_images_in_view(bool render)
{
	// One visible row is enough to keep an image: with an offset of 100 and an area 50 high, a
	// piece from 80 to 110 keeps its own and one starting at 150 loses it.
	const int from = y_offset_, to = y_offset_ + static_cast<int>(content_area().h);
	int top = 0;
	for(piece& p : pieces_) {
		const int bottom = top + p.h;
		if(p.h > 0 && top < to && bottom > from) {
			if(render && p.image.null()) {
				p.image = font::get_rendered_text(p.lines, font_size, font::colour_text);
			}
		} else {
			p.image = surface();
		}
		top = bottom;
	}
}

void textbox::set_wrapping(bool value)
{
	if(value != wrap_lines_) {
		wrap_lines_ = value;
		refresh_layout(true);
		set_dirty();
	}
}

void textbox::scroll_to_end()
{
	set_position(get_max_position());
}

void textbox::on_scroll(unsigned position)
{
	y_offset_ = static_cast<int>(position);
	set_dirty();
}

void textbox::set_location(const SDL_Rect& rect)
{
	x_offset_ = 0;
	scrollarea::set_location(rect);
	set_shown_size(height());
	// The caret follows the text to where it starts in the new width.
	refresh_layout(false);
}

void textbox::lay_out_content(const SDL_Rect& rect)
{
	bg_register(rect);
}

void textbox::handle_text_changed(const utils::wide_string&) {}

// Breaks chars into lines and returns the text to render, in which a wrap shows as a line feed,
// either in place of a space or put inside a long word. Each character adds exactly one position,
// so an index into chars_ also serves for pos_x_ and pos_y_.
std::string textbox::layout_lines(const utils::wide_string& chars)
{
	line_h_ = font::get_max_height(font_size);
	// The first position of these lines: a text appended below continues the
	// last position rather than adding a second one for the same place.
	const int start_y = pos_y_.empty() ? 0 : pos_y_.back() + line_h_;
	if(pos_x_.empty()) {
		pos_x_.push_back(0);
		pos_y_.push_back(start_y);
	} else {
		pos_x_.back() = 0;
		pos_y_.back() = start_y;
	}
	const int area_w = content_area().w;
	utils::wide_string rendered;
	std::string visible;
	bool have_break = false;
	std::size_t break_input = 0, break_rendered = 0, break_entries = 0;
	for(std::size_t i = 0; i < chars.size();) {
		const utils::wide_char c = chars[i];
		const bool line_empty = visible.empty();
		if(c == u' ') {
			have_break = true;
			break_input = i;
			break_rendered = rendered.size();
			break_entries = pos_x_.size();
		}
		if(c == u'\n') {
			visible.clear();
			have_break = false;
		} else {
			visible += utils::wchar_to_string(c);
		}
		const int w = font::line_width(visible, font_size);
		// A line's first character stays on it however wide it is.
		if(wrap_lines_ && w >= area_w && !line_empty) {
			// Goes back to the last space and puts the break in its place. If "ab cd" runs out of
			// width at d, the text returns to "ab" with 3 positions, the new line's start becomes
			// the fourth, and c and d are laid out again: 5 characters, 6 positions.
			if(have_break) {
				rendered.resize(break_rendered);
				pos_x_.resize(break_entries);
				pos_y_.resize(break_entries);
				i = break_input + 1;
			} else {
				// The position before c moves to the start of the new line.
				pos_x_.pop_back();
				pos_y_.pop_back();
			}
			// The last position left is still on the old line, because a wrap needs at least one
			// character there, so one line height is added just once.
			const int y = pos_y_.back() + line_h_;
			rendered += u'\n';
			pos_x_.push_back(0);
			pos_y_.push_back(y);
			visible.clear();
			have_break = false;
			// i is not advanced past the character that did not fit: it is measured again on the
			// new line, where being first it cannot wrap a second time.
			continue;
		}
		rendered += c;
		pos_x_.push_back(w);
		pos_y_.push_back(pos_y_.back() + (c == u'\n' ? line_h_ : 0));
		++i;
	}
	return utils::wstring_to_string(rendered);
}

void textbox::refresh_layout(bool changed)
{
	// Without a change of text the recorded positions still hold, and only the caret, the
	// horizontal offset and the bar are fitted below.
	if(changed) {
		pos_x_.clear();
		pos_y_.clear();
		std::size_t total = 0;
		for(const piece& p : pieces_) {
			total += p.chars;
		}
		if(pieces_.empty() || total != chars_.size()) {
			join_pieces();
		}
		rendered_w_ = 0;
		rendered_h_ = 0;
		std::size_t at = 0;
		for(piece& p : pieces_) {
			lay_out_piece(p, chars_.substr(at, p.chars));
			at += p.chars;
			// Measured only: drawing renders again what comes into view.
			p.image = surface();
			rendered_w_ = std::max(rendered_w_, p.w);
			rendered_h_ += p.h;
		}
	}
	const int index = std::clamp(cursor_index_, 0, static_cast<int>(pos_x_.size()) - 1);
	const int x = pos_x_.empty() ? 0 : pos_x_[index];
	const int w = static_cast<int>(width());
	// Scrolls sideways just far enough to show the caret: in a box 100 wide, a caret at 130 with
	// no offset gives an offset of 30 and puts cursor_x_ at 100.
	if(x - x_offset_ > w) {
		x_offset_ = x - w;
	} else if(x - x_offset_ < 0) {
		x_offset_ = x;
	}
	cursor_x_ = x - x_offset_;
	if(rendered()) {
		set_full_size(static_cast<unsigned>(rendered_h_));
		set_shown_size(height());
	}
}

bool textbox::has_selection() const
{
	return sel_anchor_ != -1 && sel_end_ != -1 && sel_anchor_ != sel_end_;
}

void textbox::erase_selection()
{
	// Leaves the pieces and positions as they were: the caller has to join and lay out again, as
	// handle_key does once it finds the text changed.
	if(!has_selection()) {
		return;
	}
	const int lo = std::min(sel_anchor_, sel_end_), hi = std::max(sel_anchor_, sel_end_);
	chars_.erase(static_cast<std::size_t>(lo), static_cast<std::size_t>(hi - lo));
	cursor_index_ = lo;
	sel_anchor_ = sel_end_ = -1;
}

bool textbox::requires_event_focus(const SDL_Event* event) const
{
	if(!wants_focus_ || !is_editable_ || hidden()) {
		return false;
	}
	if(event == nullptr) {
		return true;
	}
	if(event->type != SDL_KEYDOWN) {
		return false;
	}
	switch(event->key.keysym.sym) {
	case SDLK_UP:
	case SDLK_DOWN:
	case SDLK_PAGEUP:
	case SDLK_PAGEDOWN:
		return false;
	default:
		return true;
	}
}

bool textbox::takes_typing() const
{
	if(!focus(nullptr)) {
		// A list that holds the focus gives letters up: they reach the box all the same.
		SDL_Event letter{};
		letter.type = SDL_KEYDOWN;
		letter.key.keysym.sym = SDLK_a;
		return wants_focus_ && events::would_take(this, letter);
	}
	return true;
}

void textbox::process_event()
{
	scrollarea::process_event();
	// A box that lost the focus to another one is told nothing else: without a redraw its caret would stay.
	if(!hidden() && !dirty() && drawn_focused_ != takes_typing()) {
		set_dirty();
	}
}

void textbox::handle_event(const SDL_Event& event)
{
	scrollarea::handle_event(event);
	if(hidden()) {
		return;
	}
	const int size = static_cast<int>(chars_.size());
	if(sel_anchor_ > size || sel_end_ > size) {
		WRN_DP << "out-of-boundary selection\n";
		sel_anchor_ = sel_end_ = -1;
	}
	int mx = 0, my = 0;
	const bool left_down = (input::mouse_state(&mx, &my) & SDL_BUTTON(SDL_BUTTON_LEFT)) != 0;
	// The button is polled on each event, so a drag also ends when the release itself was not
	// delivered to this box.
	if(!left_down) {
		dragging_ = false;
	}
	const SDL_Rect area = content_area();
	const bool click = event.type == SDL_MOUSEBUTTONDOWN && event.button.button == SDL_BUTTON_LEFT
					   && point_in_rect(event.button.x, event.button.y, area);
	if(click) {
		set_focus(true);
	}
	if(click || (event.type == SDL_MOUSEMOTION && dragging_)) {
		const int px = click ? event.button.x : event.motion.x;
		const int py = click ? event.button.y : event.motion.y;
		// Both scroll offsets are added to get a place in the text: a pointer 30 pixels into the
		// area with an offset of 50 is at 80.
		const int x = px + x_offset_ - area.x;
		const int y = py - area.y + y_offset_;
		int best = std::abs(x), pos = 0;
		for(std::size_t i = 1; i < pos_x_.size(); ++i) {
			if(pos_y_[i] > y) {
				break;
			}
			if(pos_y_[i] + line_h_ > y && std::abs(x - pos_x_[i]) < best) {
				best = std::abs(x - pos_x_[i]);
				pos = static_cast<int>(i);
			}
		}
		cursor_index_ = pos;
		if(dragging_) {
			sel_end_ = cursor_index_;
		}
		refresh_layout(false);
		// A press puts both ends of the selection at the caret, which has_selection counts as none
		// until the pointer is dragged to another position.
		if(!dragging_ && (left_down || click)) {
			dragging_ = true;
			sel_anchor_ = sel_end_ = cursor_index_;
		}
		set_dirty();
	}
	if(!is_editable_) {
		return;
	}
	// Every box answers yes for a mouse motion (only keys are competed for):
	// whether it holds the focus is asked without the event.
	const bool motion = event.type == SDL_MOUSEMOTION;
	if(!focus(motion ? nullptr : &event)) {
		if(motion && point_in_rect(event.motion.x, event.motion.y, area)) {
			events::focus_handler(this);
		}
		return;
	}
	if(event.type != SDL_KEYDOWN) {
		draw();
		return;
	}
	handle_key(event);
}

void textbox::handle_key(const SDL_Event& event)
{
	const SDLMod mods = SDL_GetModState();
	const SDLMod own = event.key.keysym.mod;
	const SDLKey key = event.key.keysym.sym;
	const bool ctrl_state = (mods & KMOD_CTRL) != 0;
	const bool ctrl_own = (own & KMOD_CTRL) != 0;
	const bool shift = ((mods | own) & KMOD_SHIFT) != 0;
	const utils::wide_string old_chars = chars_;
	const int old_cursor = cursor_index_;
	const int old_anchor = sel_anchor_, old_end = sel_end_;
	const int size = static_cast<int>(chars_.size());

	bool navigation = true;
	if(key == SDLK_LEFT) {
		cursor_index_ = std::max(0, cursor_index_ - 1);
	} else if(key == SDLK_RIGHT) {
		cursor_index_ = std::min(size, cursor_index_ + 1);
	} else if(key == SDLK_END || (key == SDLK_e && ctrl_state)) {
		cursor_index_ = size;
	} else if(key == SDLK_HOME || (key == SDLK_a && ctrl_state)) {
		cursor_index_ = 0;
	} else {
		navigation = false;
	}
	if(navigation && shift && cursor_index_ != old_cursor) {
		if(sel_anchor_ == -1) {
			sel_anchor_ = old_cursor;
		}
		sel_end_ = cursor_index_;
	}

	if(!navigation) {
		if(key == SDLK_BACKSPACE) {
			if(has_selection()) {
				erase_selection();
			} else if(cursor_index_ > 0) {
				chars_.erase(static_cast<std::size_t>(cursor_index_ - 1), 1);
				--cursor_index_;
			}
		} else if(key == SDLK_u && ctrl_state) {
			chars_.clear();
			cursor_index_ = 0;
		} else if(key == SDLK_DELETE) {
			if(!chars_.empty()) {
				if(has_selection()) {
					erase_selection();
				} else if(cursor_index_ < size) {
					chars_.erase(static_cast<std::size_t>(cursor_index_), 1);
				}
			}
		} else if(key == SDLK_UP || key == SDLK_DOWN || key == SDLK_PAGEUP || key == SDLK_PAGEDOWN) {
		} else if(ctrl_own && key == SDLK_c) {
			// Refused while masked, or the plain text behind the stars would reach the clipboard.
			if(has_selection() && !masked_) {
				const int lo = std::min(sel_anchor_, sel_end_), hi = std::max(sel_anchor_, sel_end_);
				clipboard_copy(utils::wstring_to_string(
					chars_.substr(static_cast<std::size_t>(lo), static_cast<std::size_t>(hi - lo))));
			}
		} else if(ctrl_own && key == SDLK_v) {
			erase_selection();
			std::string pasted = clipboard_paste();
			pasted = pasted.substr(0, pasted.find_first_of("\r\n"));
			const utils::wide_string add = utils::string_to_wstring(pasted);
			// The test also keeps the unsigned subtraction from wrapping when the text is already
			// over the limit. With a limit of 10 and 8 characters held, a paste of 3 is cut to 2.
			if(chars_.size() < max_chars_) {
				const std::size_t room = max_chars_ - chars_.size();
				const utils::wide_string fit = add.substr(0, room);
				chars_.insert(static_cast<std::size_t>(cursor_index_), fit);
				cursor_index_ += static_cast<int>(fit.size());
			}
		} else if(!ctrl_own) {
			const Uint16 c = event.key.keysym.unicode;
			if(c >= 32 && c != 127) {
				erase_selection();
				if(chars_.size() < max_chars_) {
					chars_.insert(static_cast<std::size_t>(cursor_index_), 1, static_cast<utils::wide_char>(c));
					++cursor_index_;
				}
			}
		}
	}

	// A selection lasts only while its end is at the caret. Moving from 3 to 2 without shift
	// leaves sel_end_ at 3 and drops it, while a copy moves neither and keeps it.
	if(sel_end_ != cursor_index_) {
		sel_anchor_ = sel_end_ = -1;
	}
	// An edit can fall anywhere in the text, so the piece borders no longer hold.
	if(chars_ != old_chars) {
		join_pieces();
	}
	if(chars_ != old_chars || cursor_index_ != old_cursor || sel_anchor_ != old_anchor || sel_end_ != old_end) {
		refresh_layout(chars_ != old_chars);
	}
	set_dirty();
}

void textbox::draw_contents()
{
	const SDL_Rect a = content_area();
	// Kept for process_event, which compares it with the present state to learn that a redraw is
	// due.
	drawn_focused_ = takes_typing();
	draw_tinted_rectangle(a.x, a.y, a.w, a.h, 0, 0, 0, drawn_focused_ ? bg_alpha_focused_ : bg_alpha_,
		screen().get_surface());
	if(!rendered()) {
		refresh_layout(true);
	}
	surface target = screen().get_surface();
	if(has_selection() && !pos_x_.empty()) {
		const int size = static_cast<int>(pos_x_.size()) - 1;
		int lo = std::clamp(std::min(sel_anchor_, sel_end_), 0, size);
		const int hi = std::clamp(std::max(sel_anchor_, sel_end_), 0, size);
		// Scrolled text can put a selection bar partly outside the box; the clip cuts it there,
		// and the previous clip is restored afterwards.
		SDL_Rect old_clip;
		SDL_GetClipRect(target.get(), &old_clip);
		SDL_Rect clip = a;
		SDL_SetClipRect(target.get(), &clip);
		const int image_w = rendered_w_;
		while(lo < hi) {
			const int line_y = pos_y_[lo];
			const int start = pos_x_[lo];
			int end_pos = lo;
			while(end_pos < hi && pos_y_[end_pos + 1] == line_y) {
				++end_pos;
			}
			const int end = end_pos == hi ? pos_x_[hi] : image_w;
			if(end <= start) {
				break;
			}
			SDL_Rect r{static_cast<Sint16>(a.x + start - x_offset_), static_cast<Sint16>(a.y + line_y - y_offset_),
				static_cast<Uint16>(end - start), static_cast<Uint16>(line_h_)};
			fill_rect_alpha(r, SDL_MapRGB(target->format, 0, 0, 160), 140, target);
			lo = end_pos + 1;
		}
		SDL_SetClipRect(target.get(), &old_clip);
	}
	// The images stacked from the top, each drawn where it meets the box.
	keep_images_in_view(true);
	int top = 0;
	for(const piece& p : pieces_) {
		// A piece out of view has no image, but its height still pushes down those below it.
		if(p.image.null()) {
			top += p.h;
			continue;
		}
		const int bottom = top + p.h;
		// Only the part inside the box is copied: for a piece from 80 to 110, an offset of 100 and
		// a box 50 high, that is 10 rows starting at row 20 of the image.
		const int from = std::max(top, y_offset_), to = std::min(bottom, y_offset_ + static_cast<int>(a.h));
		if(from < to) {
			SDL_Rect src{static_cast<Sint16>(x_offset_), static_cast<Sint16>(from - top), a.w,
				static_cast<Uint16>(to - from)};
			screen().blit_surface(a.x, a.y + from - y_offset_, p.image, &src);
		}
		if(bottom >= y_offset_ + static_cast<int>(a.h)) {
			break;
		}
		top = bottom;
	}
	// The caret shows where typing goes: in the box with the focus only.
	if(is_editable_ && drawn_focused_) {
		const SDL_Rect& loc = location();
		// At the right edge cursor_x_ equals the width of the box, so one pixel is taken off to
		// keep the caret inside it.
		const int x = cursor_x_ == 0 ? loc.x : loc.x + cursor_x_ - 1;
		draw_tinted_rectangle(x, loc.y, 1, loc.h, 255, 255, 255, 1.0, target);
	}
	update_rect(a);
}

} // namespace gui
