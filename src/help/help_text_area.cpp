/*
 * Lays a topic out as a list of positioned surfaces, draws the part scrolled into view and finds
 * the link under a point. set_items clears the page and feeds each parsed entry to add_text_item
 * or, through handle_element, to the handler of its element. They share a cursor (curr_x_,
 * curr_y_, curr_row_height_): add_item moves it along the row, down_one_line closes the row and
 * starts the next. Floating images stay outside the rows and narrow the lines beside them through
 * get_min_x and get_max_x. Item positions are relative to the top of the page, and the scroll
 * position is applied only when drawing or looking up a link.
 */
#include "help/help_text_area.hpp"

#include "base/config.hpp"
#include "base/gettext.hpp"
#include "base/lexical_cast.hpp"
#include "base/log.hpp"
#include "help/help.hpp"
#include "media/font.hpp"
#include "media/image.hpp"
#include "media/marked-up_text.hpp"
#include "media/video.hpp"
#include "serialization/parser.hpp"
#include "serialization/unicode.hpp"
#include "serialization/writer.hpp"

#include <algorithm>
#include <sstream>

#define WRN_DP WRN_LOG(lg::log_domain_display)

namespace help {

namespace {

constexpr int style_bold = TTF_STYLE_BOLD;
constexpr int style_italic = TTF_STYLE_ITALIC;
constexpr int style_underline = TTF_STYLE_UNDERLINE;

/** The most bytes one wrapping pass reads; more never fit on a line. */
constexpr std::size_t max_chunk = 4096;

/**
 * The text from @a pos up to the first space or newline after its first
 * non-space byte, leading spaces included; up to and including the newline
 * when that comes first; all of it when there is no separator (at most a chunk).
 */
std::string get_first_word(const std::string& s, std::size_t pos)
{
	const std::size_t first = s.find_first_not_of(' ', pos);
	if(first == std::string::npos) {
		return s.substr(pos, max_chunk);
	}
	if(s[first] == '\n') {
		return s.substr(pos, first + 1 - pos);
	}
	// The min turns npos into the end of the text. From position 2 of "ab  cd" the result is "
	// cd", so a measured word includes the blanks before it.
	const std::size_t end = std::min(s.find_first_of(" \n", first), s.size());
	return s.substr(pos, std::min(end - pos, max_chunk));
}

int text_width(const std::string& s, int size, int style)
{
	return font::line_size(s, size, style).w;
}

/** The bytes of the first UTF-8 character of @a s (one byte when malformed). */
std::size_t first_char_length(const std::string& s)
{
	std::size_t n = 1;
	// Bytes of the form 10xxxxxx continue a character; four bytes is the longest a UTF-8 character
	// can be.
	while(n < s.size() && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80 && n < 4) {
		++n;
	}
	return n;
}

std::string attribute(const config& cfg, const char* key)
{
	return cfg[key].str();
}

} // namespace

const SDL_Color help_text_area::normal_colour = {221, 221, 221, 0};
const SDL_Color help_text_area::link_colour = {255, 255, 0, 0};

help_text_area::item::item(surface s, int x, int y, bool floating_img, bool boxed, ALIGNMENT alignment)
	: item(std::move(s), x, y, "", "", floating_img, boxed, alignment)
{
}

help_text_area::item::item(surface s, int x, int y, const std::string& t, const std::string& ref, bool floating_img,
	bool boxed, ALIGNMENT alignment)
	: surf(std::move(s)), text(t), ref_to(ref), floating(floating_img), box(boxed), align(alignment)
{
	// Reads surf, not s, which has been moved from. The surface must not be null. A box adds 2
	// pixels on each side, the margin draw_contents leaves around the image.
	r.x = x;
	r.y = y;
	r.w = surf->w + (box ? 4 : 0);
	r.h = surf->h + (box ? 4 : 0);
}

// curr_row_height_ is initialized from min_row_height_, so the class has to declare
// min_row_height_ first.
help_text_area::help_text_area(CVideo& video, const section& top)
	: gui::scrollarea(video)
	, toplevel_(top)
	, min_row_height_(font::get_max_height(normal_font_size))
	, curr_row_height_(min_row_height_)
{
	set_scroll_rate(40);
}

void help_text_area::show_topic(const topic& t)
{
	// Only the address is kept, and later layouts read the topic again, so it must outlive its
	// time on display.
	shown_topic_ = &t;
	lay_out_topic();
	set_dirty(true);
}

void help_text_area::lay_out_content(const SDL_Rect& area)
{
	bg_register(area);
	if(shown_topic_ == nullptr) {
		return;
	}
	// Reached when a size set by set_items changes the area. Starting over here would clear the
	// items in the middle of a layout, so the request is only noted and lay_out_topic acts on it.
	if(laying_out_) {
		relayout_pending_ = true;
		return;
	}
	lay_out_topic();
}

void help_text_area::lay_out_topic()
{
	// Setting the sizes may show or hide the scroll bar, which changes the
	// width: the page is laid out once more at the new width (once suffices,
	// a narrower page is never shorter).
	for(int pass = 0; pass < 2; ++pass) {
		relayout_pending_ = false;
		laying_out_ = true;
		try {
			set_items();
		} catch(...) {
			// If the flag stayed set after an error, later area changes would only be noted and
			// not laid out.
			laying_out_ = false;
			throw;
		}
		laying_out_ = false;
		if(!relayout_pending_) {
			break;
		}
	}
	// Drops a request raised by the second pass, so a scroll bar that keeps appearing and
	// vanishing cannot cause endless layouts.
	relayout_pending_ = false;
}

void help_text_area::on_scroll(unsigned)
{
	set_dirty(true);
}

int help_text_area::content_width() const
{
	return content_area().w;
}

void help_text_area::set_items()
{
	// last_row_ and floating_items_ point into items_, so all three have to be emptied together.
	last_row_.clear();
	floating_items_.clear();
	items_.clear();
	curr_x_ = 0;
	curr_y_ = 0;
	curr_row_height_ = min_row_height_;
	contents_height_ = 0;

	const std::string title = font::make_text_ellipsis(shown_topic_->title, title_size, content_width(), true);
	const surface surf = font::get_rendered_text(title, title_size, normal_colour, style_bold);
	if(!surf.null()) {
		add_item(item(surf, 0, 0, title, "", false, false, HERE));
		// The title itself stays at y 0. down_one_line adds the title's row height to this value,
		// so the text starts title_spacing plus that height down the page.
		curr_y_ = title_spacing;
		contents_height_ = title_spacing;
		down_one_line();
	}

	for(const std::string& entry : shown_topic_->text.parsed_text()) {
		if(entry.empty() || entry[0] != '[') {
			add_text_item(entry);
			continue;
		}
		try {
			handle_element(entry);
		} catch(const config::error& e) {
			// KVL errors become parse_error, so callers of the layout handle one error type for
			// both malformed markup and malformed blocks.
			throw parse_error("Error when parsing help markup as KVL: '" + std::string(e.what()) + "'");
		}
	}
	// Closes the last row, whose items are not yet centred. The height is passed on only after
	// this, when it is final.
	down_one_line();
	// Each layout returns to the top of the page, also one caused by a change of size.
	set_position(0);
	set_shown_size(height());
	set_full_size(static_cast<unsigned>(contents_height_));
}

void help_text_area::handle_element(const std::string& block)
{
	config cfg;
	// An element whose name matches none of the handlers below adds nothing to the page and raises
	// no error.
	read_kvl_string(cfg, block);
	if(const config* c = cfg.child("ref")) {
		handle_ref(*c);
	}
	if(const config* c = cfg.child("img")) {
		handle_img(*c);
	}
	if(const config* c = cfg.child("bold")) {
		handle_bold(*c);
	}
	if(const config* c = cfg.child("italic")) {
		handle_italic(*c);
	}
	if(const config* c = cfg.child("header")) {
		handle_header(*c);
	}
	if(const config* c = cfg.child("jump")) {
		handle_jump(*c);
	}
	if(const config* c = cfg.child("format")) {
		handle_format(*c);
	}
}

void help_text_area::handle_ref(const config& cfg)
{
	const std::string dst = attribute(cfg, "dst");
	const std::string text = attribute(cfg, "text");
	const bool force = string_to_bool(attribute(cfg, "force"));
	if(dst.empty()) {
		std::ostringstream msg;
		msg << "Ref markup must have dst attribute. Please submit a bug report if you have not modified the game "
			   "files yourself. Erroneous config: ";
		write_kvl(msg, cfg);
		throw parse_error(msg.str());
	}
	// A link to a topic that is not in the tree is shown as plain text, unless force asks to keep
	// the link.
	if(find_topic(toplevel_, dst) == nullptr && !force) {
		add_text_item(text);
	} else {
		add_text_item(text, dst);
	}
}

void help_text_area::handle_img(const config& cfg)
{
	const std::string src = attribute(cfg, "src");
	if(src.empty()) {
		throw parse_error("Img markup must have src attribute.");
	}
	const std::string box = attribute(cfg, "box");
	// Without the attributes an image is boxed but does not float.
	add_img_item(src, attribute(cfg, "align"), string_to_bool(attribute(cfg, "float")),
		box.empty() || string_to_bool(box));
}

void help_text_area::handle_bold(const config& cfg)
{
	const std::string text = attribute(cfg, "text");
	if(text.empty()) {
		throw parse_error("Bold markup must have text attribute.");
	}
	add_text_item(text, "", -1, true);
}

void help_text_area::handle_italic(const config& cfg)
{
	const std::string text = attribute(cfg, "text");
	if(text.empty()) {
		throw parse_error("Italic markup must have text attribute.");
	}
	add_text_item(text, "", -1, false, true);
}

void help_text_area::handle_header(const config& cfg)
{
	const std::string text = attribute(cfg, "text");
	if(text.empty()) {
		throw parse_error("Header markup must have text attribute.");
	}
	add_text_item(text, "", header_size, true);
}

void help_text_area::handle_jump(const config& cfg)
{
	const std::string amount_str = attribute(cfg, "amount");
	const std::string to_str = attribute(cfg, "to");
	if(amount_str.empty() && to_str.empty()) {
		throw parse_error("Jump markup must have either a to or an amount attribute.");
	}
	// amount counts from the cursor, to from the left edge. When both are given, to sets the
	// position and amount only influences whether a new line is started.
	unsigned jump_to = static_cast<unsigned>(curr_x_);
	if(!amount_str.empty()) {
		try {
			jump_to += lexical_cast<unsigned>(amount_str);
		} catch(const bad_lexical_cast&) {
			throw parse_error("Invalid amount the amount attribute in jump markup.");
		}
	}
	if(!to_str.empty()) {
		unsigned to = 0;
		try {
			to = lexical_cast<unsigned>(to_str);
		} catch(const bad_lexical_cast&) {
			throw parse_error("Invalid amount in the to attribute in jump markup.");
		}
		// The target is already behind the cursor: with the cursor at 120, to=40 starts a new line
		// and continues at 40 there.
		if(jump_to > to) {
			down_one_line();
		}
		jump_to = to;
	}
	const int target = static_cast<int>(jump_to);
	// A target of 0 leaves the cursor at the line's start, which may be right of a floating image.
	// A target at or past the right limit is ignored.
	if(target != 0 && target < get_max_x(curr_y_, curr_row_height_)) {
		curr_x_ = target;
	}
}

void help_text_area::handle_format(const config& cfg)
{
	const std::string text = attribute(cfg, "text");
	if(text.empty()) {
		throw parse_error("Format markup must have text attribute.");
	}
	const bool bold = string_to_bool(attribute(cfg, "bold"));
	const bool italic = string_to_bool(attribute(cfg, "italic"));
	int font_size = normal_font_size;
	const std::string size_str = attribute(cfg, "font_size");
	if(!size_str.empty()) {
		try {
			font_size = lexical_cast<int>(size_str);
		} catch(const bad_lexical_cast&) {
			throw parse_error("Invalid font_size in format markup.");
		}
	}
	// A colour name other than the four below, or none, leaves the normal colour.
	const std::string colour_name = to_lower(attribute(cfg, "color"));
	SDL_Color colour = normal_colour;
	if(colour_name == "green") {
		colour = {0, 255, 0, 0};
	} else if(colour_name == "red") {
		colour = {255, 0, 0, 0};
	} else if(colour_name == "black") {
		colour = {0, 0, 0, 0};
	} else if(colour_name == "yellow") {
		colour = {255, 255, 0, 0};
	}
	add_text_item(text, "", font_size, bold, italic, colour);
}

void help_text_area::add_text_item(const std::string& text, const std::string& ref_dst, int font_size, bool bold,
	bool italic, SDL_Color colour)
{
	// One pass per placed piece, walking an offset: a topic of many lines (an
	// add-on's) must neither nest a call per line nor copy its rest per line.
	const int size = font_size < 0 ? normal_font_size : font_size;
	int style = ref_dst.empty() ? 0 : style_underline;
	if(bold) {
		style |= style_bold;
	}
	if(italic) {
		style |= style_italic;
	}
	try {
		std::size_t pos = 0;
		while(pos < text.size()) {
			const int remaining = get_remaining_width();
			std::size_t first = text.find_first_not_of(' ', pos);
			// Only blanks are left. Pointing at the first of them makes the newline test below
			// fail, and they are placed as text.
			if(first == std::string::npos) {
				first = pos;
			}
			// Blanks in front of a newline are dropped with it.
			if(text[first] == '\n') {
				down_one_line();
				pos = first + 1;
				continue;
			}
			// Nothing is consumed here; the next pass tries the same word on the new line. At the
			// start of a line the test is skipped, since a word wider than the whole line would
			// otherwise move down forever.
			if(curr_x_ != get_min_x(curr_y_, curr_row_height_)
				&& text_width(get_first_word(text, pos), size, style) > remaining) {
				down_one_line();
				continue;
			}
			// The first line ends at the newline, and no line shows more than a
			// chunk's bytes: the wrapper need not read the rest.
			std::size_t end = std::min(text.find('\n', pos), text.size());
			if(end - pos > max_chunk) {
				end = pos + max_chunk;
				// Steps back to the start of a character, so the chunk does not cut a multi-byte
				// one in half.
				while(end > pos + 1 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
					--end;
				}
			}
			const std::string segment = text.substr(pos, end - pos);
			// The remaining width can be zero or negative beside floating images or after a wide
			// item, so at least 1 is passed.
			std::string first_part = word_wrap_text(segment, size, std::max(1, remaining), -1, 1);
			// The wrapper drops what it cannot show (bad UTF-8); take one
			// character then, so every pass moves on.
			if(first_part.empty() || segment.compare(0, first_part.size(), first_part) != 0) {
				first_part = segment.substr(0, first_char_length(segment));
			}
			const surface surf =
				font::get_rendered_text(first_part, size, ref_dst.empty() ? colour : link_colour, style);
			if(!surf.null()) {
				add_item(item(surf, curr_x_, curr_y_, first_part, ref_dst, false, false, HERE));
			}
			// Advances by the bytes taken, even when no surface was rendered. This is why
			// first_part has to be a prefix of the segment.
			pos += first_part.size();
			if(pos >= text.size()) {
				break;
			}
			// Decides what happens to the blank at the break. Say the next word is 33 pixels wide
			// with its blank and 30 without. With 31 left, the blank is dropped and a new line
			// starts. With 20 left, the blank is dropped and the test at the top of the loop
			// breaks the line. With 50 left, the blank stays and is drawn in front of the word.
			const std::size_t without_space = text[pos] == ' ' ? pos + 1 : pos;
			const int before = text_width(get_first_word(text, pos), size, style);
			const int after = text_width(get_first_word(text, without_space), size, style);
			const int rem = get_remaining_width();
			if(rem >= after && rem < before) {
				pos = without_space;
				down_one_line();
			} else if(before >= rem) {
				pos = without_space;
			}
		}
	} catch(const utils::invalid_utf8_exception&) {
		throw parse_error(_("corrupted original file"));
	}
}

void help_text_area::add_img_item(const std::string& path, const std::string& alignment, bool floating, bool box)
{
	const surface surf = image::get_image(path);
	// An image that cannot be loaded is left out without an error, and its alignment is not
	// checked.
	if(surf.null()) {
		return;
	}
	ALIGNMENT align = parse_alignment(alignment);
	// A floating image needs a side, because get_min_x and get_max_x make room for LEFT, RIGHT and
	// MIDDLE only.
	if(align == HERE && floating) {
		WRN_DP << "Floating image with align HERE, aligning left.\n";
		align = LEFT;
	}
	// The width includes the box. In an area of 400, a boxed image 100 wide counts as 104 and is
	// placed at 292 for RIGHT and at 146 for MIDDLE.
	const int width = surf->w + (box ? 4 : 0);
	const int area_width = content_width();
	for(;;) {
		int xpos = 0;
		switch(align) {
		case LEFT:
			xpos = 0;
			break;
		case RIGHT:
			xpos = area_width - width - (box ? 4 : 0);
			break;
		case MIDDLE:
			xpos = area_width / 2 - width / 2 - (box ? 2 : 0);
			break;
		case HERE:
			xpos = curr_x_;
			break;
		}
		// An empty line takes the image even if it is too wide. As down_one_line leaves the cursor
		// at the line's start, the second round always places it and the loop ends.
		const bool line_empty = curr_x_ == get_min_x(curr_y_, curr_row_height_);
		if(line_empty || (xpos >= curr_x_ && xpos + width <= area_width)) {
			int ypos = curr_y_;
			if(floating) {
				// The cursor is left alone here; add_item moves it for a LEFT image.
				ypos = get_y_for_floating_img(width, xpos, curr_y_);
			} else {
				curr_x_ = xpos;
			}
			add_item(item(surf, xpos, ypos, floating, box, align));
			return;
		}
		down_one_line();
	}
}

void help_text_area::add_item(const item& itm)
{
	items_.push_back(itm);
	// The lists need the address of the stored copy, not of the argument. items_ must therefore be
	// a container whose push_back leaves earlier elements where they are.
	item& added = items_.back();
	if(added.floating) {
		floating_items_.push_back(&added);
	}
	if(!itm.floating) {
		curr_x_ += itm.r.w;
		curr_row_height_ = std::max(itm.r.h, curr_row_height_);
		contents_height_ = std::max(contents_height_, curr_y_ + curr_row_height_);
		last_row_.push_back(&added);
	} else {
		// The same 5 pixel gap as in get_min_x, so a line beside the image still counts as empty:
		// a 60 wide image puts both at 65.
		if(itm.align == LEFT) {
			curr_x_ = itm.r.w + 5;
		}
		// A floating image extends the page but not the current row, so text goes on beside it at
		// normal line height.
		contents_height_ = std::max(contents_height_, itm.r.y + itm.r.h);
	}
}

void help_text_area::down_one_line()
{
	for(item* it : last_row_) {
		// Centres each item vertically, which is possible only now that the row's height is final:
		// in a row of 30, an item 14 high moves down by 8.
		it->r.y += (curr_row_height_ - it->r.h) / 2;
	}
	last_row_.clear();
	// A row taller than the minimum gets 2 extra pixels below it.
	curr_y_ += curr_row_height_ + (curr_row_height_ != min_row_height_ ? 2 : 0);
	curr_row_height_ = min_row_height_;
	contents_height_ = std::max(curr_y_ + curr_row_height_, contents_height_);
	// Has to come after the new y and row height, which decide the floating images the new line
	// runs into.
	curr_x_ = get_min_x(curr_y_, curr_row_height_);
}

namespace {
bool overlaps_band(const help_text_area::rect& r, int y, int h)
{
	// Touching edges do not overlap: an image covering 10 to 30 leaves a line starting at 30 at
	// full width.
	return r.y < y + h && y < r.y + r.h;
}
} // namespace

int help_text_area::get_min_x(int y, int h) const
{
	int min_x = 0;
	for(const item* it : floating_items_) {
		if(it->align == LEFT && overlaps_band(it->r, y, h)) {
			min_x = std::max(min_x, it->r.w + 5);
		}
	}
	return min_x;
}

int help_text_area::get_max_x(int y, int h) const
{
	const int width = content_width();
	int max_x = width;
	for(const item* it : floating_items_) {
		if(!overlaps_band(it->r, y, h)) {
			continue;
		}
		if(it->align == RIGHT) {
			max_x = std::min(max_x, width - it->r.w - 5);
		} else if(it->align == MIDDLE) {
			// Text runs only to the left of a centred image: with a width of 400 and an image of
			// 100, lines end at 145. The same image aligned RIGHT ends them at 295.
			max_x = std::min(max_x, width / 2 - it->r.w / 2 - 5);
		}
	}
	return max_x;
}

int help_text_area::get_remaining_width() const
{
	return get_max_x(curr_y_, curr_row_height_) - curr_x_;
}

// Returns the lowest bottom edge among the floating images that share any column with the new one,
// or desired_y if that is lower on the page. One pass is enough because the result clears them
// all.
int help_text_area::get_y_for_floating_img(int w, int x, int desired_y) const
{
	int min_y = desired_y;
	for(const item* it : floating_items_) {
		if(x < it->r.x + it->r.w && it->r.x < x + w) {
			min_y = std::max(min_y, it->r.y + it->r.h);
		}
	}
	return min_y;
}

void help_text_area::draw_contents()
{
	restore_background();
	const SDL_Rect area = content_area();
	surface target = screen().get_surface();
	const clip_rect_setter clip(target, area);
	const long long position = get_position();
	for(const item& it : items_) {
		const long long screen_y = it.r.y - position;
		// Items wholly outside the view are skipped, partly visible ones are cut by the clip
		// rectangle. At scroll position 500, an item at 490 with height 20 gets screen_y -10 and
		// its lower half is drawn.
		if(screen_y >= area.h || screen_y + it.r.h <= 0) {
			continue;
		}
		const int x = it.r.x + area.x;
		const int y = static_cast<int>(screen_y) + area.y;
		if(it.box) {
			const Uint32 black = SDL_MapRGB(target->format, 0, 0, 0);
			draw_rectangle(x, y, it.r.w, it.r.h, black, target);
			// A second frame one pixel further in makes the border 2 pixels thick, which is why
			// the image starts at an offset of 2.
			draw_rectangle(x + 1, y + 1, it.r.w - 2, it.r.h - 2, black, target);
			screen().blit_surface(x + 2, y + 2, it.surf);
		} else {
			screen().blit_surface(x, y, it.surf);
		}
	}
	update_rect(area);
}

std::string help_text_area::ref_at(int x, int y) const
{
	const int local_x = x - location().x;
	const int local_y = y - location().y;
	if(local_y <= 0 || local_y >= static_cast<int>(height())) {
		return "";
	}
	// Converts the screen point to page coordinates: with the widget at y 50 and a scroll position
	// of 100, a point at y 80 is 30 into the widget and 130 down the page.
	const int content_y = static_cast<int>(get_position()) + local_y;
	for(const item& it : items_) {
		// The first item containing the point decides. Plain text and images have an empty ref_to,
		// so they read the same as no item at all.
		if(it.r.contains(local_x, content_y)) {
			return it.ref_to;
		}
	}
	return "";
}

} // namespace help
