/*
 * Keeps a scrollable table of text and image cells, with an optional heading, sorting, help texts
 * and selection by key or mouse. Strings are parsed into rows, whose measured sizes feed lazily
 * filled caches; layout, hit testing and drawing all read those caches, so code that changes rows
 * or limits has to drop the ones it affects. Each row has an id, its place in the unsorted list,
 * and a position, its place in items_ after sorting. item_pos_ maps id to position and must be
 * kept in step with the ids stored in the rows. Events change the selection or the sort order and
 * mark rows or the whole widget dirty, and draw then repaints just that much.
 */
#include "widgets/menu.hpp"

#include "base/language.hpp"
#include "media/events.hpp"
#include "media/font.hpp"
#include "media/key.hpp"
#include "media/marked-up_text.hpp"
#include "media/sdl_utils.hpp"
#include "media/sound.hpp"
#include "media/video.hpp"
#include "serialization/string_utils.hpp"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstdlib>
#include <optional>

namespace gui {

namespace {
// As the first character of an item string, this marks the heading row. The separator below
// divides one cell into pieces, each either text or, when it starts with '&', an image.
constexpr char heading_prefix = 2;
constexpr char piece_separator = 1;

bool ends_with_image(const std::string& cell)
{
	// Only the last piece counts: a cell without a separator is its own last piece, and an empty
	// cell or a trailing separator gives false. widen_column uses the answer to leave out the
	// padding after an image.
	const std::string::size_type last = cell.rfind(piece_separator);
	const std::string::size_type at = last == std::string::npos ? 0 : last + 1;
	return at < cell.size() && cell[at] == '&';
}
} // namespace

menu::menu(CVideo& video, const std::vector<std::string>& items, bool click_selects, int max_height, int max_width,
	const sorter* sorter_obj, style* menu_style, bool join_now)
	: scrollarea(video, join_now)
	, style_(menu_style != nullptr ? menu_style : default_style)
	, max_height_(max_height)
	, max_width_(max_width)
	, click_selects_(click_selects)
	, sorter_(sorter_obj)
{
	style_->init();
	parse_items(items, true);
}

menu::~menu()
{
	// A closed menu must not leave its cell's help line behind.
	if(help_label_ != -1) {
		screen().clear_help_string(help_label_);
	}
}

// Appends rows to items_, numbering them from its current size. A heading string takes no id: a
// heading "Name=Gold" followed by "*Alice=100" and "Bob=50" gives ids 0 and 1, with Alice selected
// and her star removed. If several rows carry a star, the last one wins.
void menu::parse_items(const std::vector<std::string>& items, bool keep_empty_columns)
{
	const int flags = keep_empty_columns ? 0 : utils::REMOVE_EMPTY;
	for(const std::string& s : items) {
		if(!s.empty() && s[0] == heading_prefix) {
			heading_ = utils::quoted_split(s.substr(1), '=', flags, '\\');
			// A new heading may be taller or shorter than the one it replaces.
			heading_height_cache_ = -1;
			continue;
		}
		const unsigned id = static_cast<unsigned>(items_.size());
		item_pos_.push_back(id);
		item row{utils::quoted_split(s, '=', flags, '\\'), {}, id};
		// The star test below reads fields[0], so a row must have at least one field.
		if(row.fields.empty()) {
			row.fields.emplace_back(" ");
		}
		if(!row.fields[0].empty() && row.fields[0][0] == '*') {
			selected_pos_ = id;
			row.fields[0].erase(0, 1);
		}
		items_.push_back(std::move(row));
	}
	// Help texts are cut off before anything is measured; otherwise they would widen the columns.
	// Sorting also compares the fields without them.
	split_help_texts();
	if(sort_column_ >= 0) {
		apply_sort();
	}
	recompute_size();
}

// Moves the part after '|' out of each field, so "10|Hit points" shows 10 and keeps the rest as
// help. With several bars the last part is the help and the middle ones are dropped. row.help gets
// one entry per field, empty where there is no help. A second run over the same rows would lose
// the texts, because the first has already cut them away.
void menu::split_help_texts()
{
	for(item& row : items_) {
		row.help.clear();
		for(std::string& field : row.fields) {
			if(field.find('|') == std::string::npos) {
				row.help.emplace_back();
				continue;
			}
			const std::vector<std::string> parts = utils::split(field, '|', 0);
			if(parts.size() >= 2) {
				field = parts.front();
				row.help.push_back(parts.back());
			} else {
				row.help.emplace_back();
			}
		}
	}
}

void menu::set_items(const std::vector<std::string>& items, bool keep_empty_columns, bool keep_viewport)
{
	// Asked before the rows go, while the scrollbar still describes the old list. A view that
	// stood at the bottom then stays at the bottom of the new list.
	const bool at_end = has_scrollbar() && get_position() == get_max_position();
	items_.clear();
	item_pos_.clear();
	drop_row_rects();
	column_widths_cache_.clear();
	row_height_cache_ = -1;
	rows_on_screen_cache_ = -1;
	if(keep_viewport) {
		if(selected_pos_ >= items.size()) {
			selected_pos_ = 0;
		}
		parse_items(items, keep_empty_columns);
		// parse_items ends in recompute_size, which has given the scrollbar the new row count, so
		// the maximum is that of the new list.
		if(at_end) {
			set_position(get_max_position());
		}
	} else {
		// Reset before parsing, since a starred row among the new items sets the selection itself.
		selected_pos_ = 0;
		parse_items(items, keep_empty_columns);
		set_position(0);
	}
	update_scrollbar();
	if(!keep_viewport && !click_selects_) {
		adjust_position(selected_pos_);
	}
	set_dirty();
}

void menu::change_item(int id, int column, const std::string& text)
{
	if(id < 0 || column < 0 || static_cast<unsigned>(id) >= items_.size()) {
		return;
	}
	// The id is mapped to a position, so the same row is changed however the menu is sorted. The
	// text is stored whole: unlike in parse_items, a '|' or a leading '*' has no special meaning
	// here.
	item& row = items_[item_pos_[id]];
	if(static_cast<unsigned>(column) >= row.fields.size()) {
		return;
	}
	row.fields[column] = text;
	set_dirty();
}

void menu::erase_item(unsigned id)
{
	// This is the count before the removal, and the selection arithmetic below relies on that:
	// with 4 rows and the last one (3) selected, the selection becomes 2.
	const unsigned count = number_of_items();
	if(id >= count) {
		return;
	}
	const unsigned pos = item_pos_[id];
	item_pos_.erase(item_pos_.begin() + id);
	items_.erase(items_.begin() + pos);
	// Both numberings close the gap. With item_pos_ {2, 0, 1}, erasing id 1 removes position 0 and
	// leaves {2, 1}, which becomes {1, 0}; the ids stored in the rows, 2 and 0, become 1 and 0 to
	// match.
	for(unsigned& p : item_pos_) {
		if(p > pos) {
			--p;
		}
	}
	for(item& row : items_) {
		if(row.id > id) {
			--row.id;
		}
	}
	check_positions();
	if(selected_pos_ + 1 >= count) {
		// The new last row, or none (a position beyond the rows) when the menu is now empty.
		selected_pos_ = count >= 2 ? count - 2 : count;
	}
	rows_on_screen_cache_ = -1;
	update_scrollbar();
	if(!click_selects_) {
		adjust_position(selected_pos_);
	}
	drop_row_rects();
	set_dirty();
}

void menu::set_heading(const std::vector<std::string>& heading)
{
	heading_ = heading;
	// Heading cells take part in the column widths, and the heading's height decides how many rows
	// fit below it, so both caches go along with the height.
	column_widths_cache_.clear();
	rows_on_screen_cache_ = -1;
	heading_height_cache_ = -1;
	drop_row_rects();
	set_dirty();
}

// Wraps at most one cell per row: the first text cell whose column is wider than the room left.
// With 200 pixels available and columns of 80 and 150, the first leaves 200 - 85 = 115, so the
// second cell is wrapped to 115. The 5 is the same gap that draw_row puts after a piece. Images
// are not wrapped but still use up room.
void menu::wrap_long_cells()
{
	int avail = max_width_ - style_->get_cell_padding() - 2 * style_->get_thickness();
	if(has_scrollbar()) {
		avail -= static_cast<int>(bar().width());
	}
	if(avail <= 0) {
		return;
	}
	const std::vector<int> widths = column_widths();
	for(item& row : items_) {
		int remaining = avail;
		for(std::size_t i = 0; i < row.fields.size() && i < widths.size(); ++i) {
			std::string& field = row.fields[i];
			if(field.empty()) {
				continue;
			}
			// Columns further right than the width leaves room for are not wrapped to nothing.
			if(remaining < 1) {
				break;
			}
			if(widths[i] > remaining && field[0] != '&') {
				field = ::word_wrap_text(field, style_->get_font_size(), remaining);
				break;
			}
			remaining -= widths[i] + 5;
		}
	}
	// Wrapped cells are narrower and taller, so every measurement is dropped before recompute_size
	// takes new ones.
	drop_row_rects();
	rows_on_screen_cache_ = -1;
	column_widths_cache_.clear();
	row_height_cache_ = -1;
	recompute_size();
}

void menu::set_max_height(int h)
{
	max_height_ = h;
	// Column widths and row height do not depend on this limit, and heading_height applies it at
	// each call to an unlimited cached value, so those caches can stay.
	rows_on_screen_cache_ = -1;
	drop_row_rects();
	recompute_size();
}

void menu::set_max_width(int w)
{
	max_width_ = w;
	column_widths_cache_.clear();
	drop_row_rects();
	recompute_size();
}

// Rebuilds the map from the ids in the rows after their order has changed. Rows with ids 2, 0, 1
// from top to bottom give item_pos_ {1, 2, 0}.
void menu::rebuild_positions()
{
	for(unsigned p = 0; p < items_.size(); ++p) {
		item_pos_[items_[p].id] = p;
	}
	check_positions();
}

// Asserts that item_pos_ and the row ids are inverse to each other. The casts to void keep the
// variables used in builds where assert expands to nothing.
void menu::check_positions() const
{
	const std::size_t sz = items_.size();
	assert(item_pos_.size() == sz);
	for(unsigned n = 0; n < item_pos_.size(); ++n) {
		const std::size_t i = item_pos_[n];
		assert(i < sz && n == items_[i].id);
		(void)i;
	}
	(void)sz;
}

// Returns the row's id, not its position, or -1 when selected_pos_ lies beyond the rows, as it
// does in an empty menu.
int menu::selection() const
{
	return selected_pos_ < items_.size() ? static_cast<int>(items_[selected_pos_].id) : -1;
}

// A position beyond the rows is ignored, which lets callers such as the digit keys pass one
// unchecked. With keep_viewport the call returns before both the scrolling and the sound.
void menu::set_selection_pos(unsigned pos, bool silent, bool keep_viewport)
{
	if(pos >= items_.size()) {
		return;
	}
	bool moved = false;
	if(pos != selected_pos_) {
		// The old row has to be marked before selected_pos_ changes, because it loses its
		// highlight and must be repainted too.
		invalidate_row_at(selected_pos_);
		invalidate_row_at(pos);
		selected_pos_ = pos;
		moved = true;
	}
	if(keep_viewport) {
		return;
	}
	if(!click_selects_) {
		adjust_position(selected_pos_);
	}
	if(!silent_ && !silent && moved) {
		sound::play_ui_sound("select.wav");
	}
}

void menu::move_selection(unsigned id)
{
	move_selection_to(id, true, false);
}

void menu::move_selection_to(unsigned id, bool silent, bool keep_viewport)
{
	if(id < item_pos_.size()) {
		set_selection_pos(item_pos_[id], silent, keep_viewport);
	}
}

void menu::reset_selection()
{
	set_selection_pos(0, false, false);
}

void menu::move_selection_up(unsigned n)
{
	// Compared before subtracting, since the values are unsigned: from position 2, moving up by 5
	// gives 0 and does not wrap round.
	set_selection_pos(selected_pos_ > n ? selected_pos_ - n : 0);
}

void menu::move_selection_down(unsigned n)
{
	// Without this test, an empty menu would compute 0 - 1 in unsigned arithmetic.
	if(!items_.empty()) {
		set_selection_pos(std::min<unsigned>(selected_pos_ + n, number_of_items() - 1));
	}
}

void menu::show_selection()
{
	if(!click_selects_) {
		adjust_position(selected_pos_);
	}
}

int menu::click_selection()
{
	// Reading a click uses it up: further calls give -1 until the next one. The result is a
	// position, whereas selection() gives an id.
	if(!click_made_) {
		return -1;
	}
	click_made_ = false;
	return static_cast<int>(selected_pos_);
}

bool menu::double_clicked()
{
	const bool result = double_clicked_;
	double_clicked_ = false;
	return result;
}

int menu::item_at(int x, int y) const
{
	const SDL_Rect area = content_area();
	// The right and bottom edges are exclusive. A point on the heading passes this test but still
	// yields -1, because the rows start below it.
	if(x < area.x || y < area.y || x >= area.x + area.w || y >= area.y + area.h) {
		return -1;
	}
	const unsigned first = get_position();
	const unsigned last = std::min<unsigned>(first + rows_on_screen(), number_of_items());
	for(unsigned p = first; p < last; ++p) {
		const SDL_Rect r = row_rect(p);
		if(y >= r.y && y < r.y + r.h) {
			return static_cast<int>(items_[p].id);
		}
	}
	return -1;
}

int menu::column_at(int x) const
{
	int left = location().x;
	const std::vector<int>& widths = column_widths();
	for(std::size_t i = 0; i < widths.size(); ++i) {
		// Columns share no pixel: from a left edge of 100 with widths 80 and 50, x 179 is column
		// 0, 180 is column 1 and 230 is none.
		if(x >= left && x < left + widths[i]) {
			return static_cast<int>(i);
		}
		left += widths[i];
	}
	return -1;
}

int menu::heading_column_at(int x, int y) const
{
	const SDL_Rect area = content_area();
	if(y < area.y || y >= area.y + static_cast<int>(heading_height())) {
		return -1;
	}
	return column_at(x);
}

void menu::invalidate_row(unsigned id)
{
	if(id < items_.size()) {
		dirty_rows_.insert(static_cast<int>(id));
	}
}

void menu::invalidate_row_at(unsigned pos)
{
	if(pos < items_.size()) {
		// dirty_rows_ holds ids, so an entry still names the same row if a sort comes before the
		// next draw.
		dirty_rows_.insert(static_cast<int>(items_[pos].id));
	}
}

void menu::clear_row(unsigned id)
{
	const SDL_Rect r = item_rect(id);
	if(r.w > 0) {
		restore_background(r);
	}
}

// Repeated calls for one column go through three states: sorted, reversed, and no sort column. For
// column 2 these are (2, false), (2, true) and (-1, false). In the last state apply_sort asks the
// sorter about column -1, and if the sorter refuses it the rows stay in their present order.
void menu::sort_by(int column)
{
	if(column != sort_column_) {
		sort_column_ = column;
		sort_reversed_ = false;
	} else if(!sort_reversed_) {
		sort_reversed_ = true;
	} else {
		sort_reversed_ = false;
		sort_column_ = -1;
	}
	apply_sort();
	drop_row_rects();
	set_dirty();
}

void menu::set_sorter(const sorter* s)
{
	// The current sort is taken back while sorter_ still points to the old sorter, since
	// apply_sort works through that pointer.
	if(sort_column_ >= 0) {
		sort_column_ = -1;
		sort_reversed_ = false;
		apply_sort();
		drop_row_rects();
		set_dirty();
	}
	sorter_ = s;
	sort_column_ = -1;
	sort_reversed_ = false;
}

void menu::apply_sort()
{
	if(sorter_ == nullptr || !sorter_->column_sortable(sort_column_)) {
		return;
	}
	// Remembered as an id because positions are about to change. It is turned back into a position
	// only after rebuild_positions, and the view neither scrolls nor makes a sound.
	const int selected = selection();
	const int column = sort_column_;
	const sorter* s = sorter_;
	std::stable_sort(items_.begin(), items_.end(),
		[s, column](const item& a, const item& b) { return s->less(column, a, b); });
	// Reversing the whole list also reverses rows that compare equal, which the stable sort had
	// left in their earlier order.
	if(sort_reversed_) {
		std::reverse(items_.begin(), items_.end());
	}
	rebuild_positions();
	if(selected >= 0) {
		set_selection_pos(item_pos_[selected], true, true);
	}
	// The row under the mouse may be another one now: its help text is shown.
	if(help_cell_.first >= 0) {
		// item_at and column_at return -1 or more, so this pair matches no real answer and
		// process_help_string cannot return early.
		help_cell_ = {-2, -2};
		int mx = 0, my = 0;
		input::mouse_state(&mx, &my);
		process_help_string(mx, my);
	}
	set_dirty();
}

void menu::widen_column(std::size_t column, const std::string& cell, int width) const
{
	const int w = width + (ends_with_image(cell) ? 0 : style_->get_cell_padding());
	// Appending is right only because callers go through a row from column 0 upwards, so a new
	// column is at most one past the end.
	if(column >= column_widths_cache_.size()) {
		column_widths_cache_.push_back(w);
	} else {
		column_widths_cache_[column] = std::max(column_widths_cache_[column], w);
	}
}

void menu::widen_columns(const std::vector<std::string>& row) const
{
	for(std::size_t i = 0; i < row.size(); ++i) {
		widen_column(i, row[i], style_->item_size(row[i]).w);
	}
}

// Fills the width and height caches in one pass. All rows share one height, that of the tallest
// cell in any of them; the heading counts towards the widths but has its own height.
void menu::measure_rows() const
{
	column_widths_cache_.clear();
	widen_columns(heading_);
	int h = 0;
	for(const item& row : items_) {
		for(std::size_t i = 0; i < row.fields.size(); ++i) {
			const SDL_Rect size = style_->item_size(row.fields[i]);
			h = std::max(h, static_cast<int>(size.h));
			widen_column(i, row.fields[i], size.w);
		}
	}
	row_height_cache_ = h;
}

const std::vector<int>& menu::column_widths() const
{
	// An empty vector stands for "not measured", so a menu with no rows and no heading measures
	// again at each call. The result refers to the cache itself and changes when that is cleared.
	if(column_widths_cache_.empty()) {
		measure_rows();
	}
	return column_widths_cache_;
}

unsigned menu::heading_height() const
{
	if(heading_height_cache_ < 0) {
		int h = 0;
		for(const std::string& cell : heading_) {
			h = std::max(h, static_cast<int>(style_->item_size(cell).h));
		}
		heading_height_cache_ = h;
	}
	// A limit of -1 turns into the largest unsigned value here, so it does not restrict the
	// heading.
	return std::min(static_cast<unsigned>(heading_height_cache_), static_cast<unsigned>(max_height_));
}

unsigned menu::row_height() const
{
	if(row_height_cache_ < 0) {
		measure_rows();
	}
	return static_cast<unsigned>(row_height_cache_);
}

unsigned menu::rows_on_screen() const
{
	if(rows_on_screen_cache_ < 0) {
		// Without a limit the menu may take 66 percent of the screen height. At a height of 600
		// that is 396; less a heading of 20, rows of 24 give 376 / 24 = 15, cut to the number of
		// rows. At least one row is counted, however tall, unless the heading takes the whole
		// limit.
		const int limit = max_height_ == -1 ? screen().height() * 66 / 100 : max_height_;
		const int heading = static_cast<int>(heading_height());
		const int count = static_cast<int>(items_.size());
		const int rh = static_cast<int>(row_height());
		if(count == 0 || limit == heading) {
			rows_on_screen_cache_ = 0;
		} else if(rh <= 0) {
			// Rows without height (no fonts, empty cells) all fit.
			rows_on_screen_cache_ = count;
		} else {
			rows_on_screen_cache_ = std::clamp((limit - heading) / rh, 1, count);
		}
	}
	return static_cast<unsigned>(rows_on_screen_cache_);
}

// Gives the rectangle of a row in the current view, and an empty one for a row scrolled out of it,
// which callers treat as nothing to paint or hit. With the view starting at position 3, a content
// top of 100, a heading of 20 and rows of 24, position 5 lies at 100 + 20 + 48 = 168.
SDL_Rect menu::row_rect(unsigned pos) const
{
	const unsigned first = get_position();
	if(pos < first || pos >= first + rows_on_screen() || pos >= items_.size()) {
		return SDL_Rect{0, 0, 0, 0};
	}
	// The cached rectangles hold for one scroll position only, the one kept in row_rects_first_.
	if(first != row_rects_first_) {
		row_rects_.clear();
		row_rects_first_ = first;
	}
	const auto cached = row_rects_.find(pos);
	if(cached != row_rects_.end()) {
		return cached->second;
	}
	const SDL_Rect area = content_area();
	const int h = static_cast<int>(row_height());
	const int x = area.x, y = area.y + static_cast<int>(heading_height()) + static_cast<int>(pos - first) * h;
	const int sw = screen().width(), sh = screen().height();
	SDL_Rect r{0, 0, 0, 0};
	if(x <= sw && y <= sh) {
		const int w = std::max(0, std::min(static_cast<int>(area.w), sw - x));
		const int rh = std::max(0, std::min(h, sh - y));
		r = SDL_Rect{static_cast<Sint16>(x), static_cast<Sint16>(y), static_cast<Uint16>(w), static_cast<Uint16>(rh)};
	}
	// A menu that was never placed sits at -1234: nothing worth keeping.
	if(area.x > 0 && area.y > 0) {
		row_rects_.emplace(pos, r);
	}
	return r;
}

SDL_Rect menu::item_rect(unsigned id) const
{
	return id < item_pos_.size() ? row_rect(item_pos_[id]) : SDL_Rect{0, 0, 0, 0};
}

void menu::update_scrollbar()
{
	// The scrollbar counts rows, not pixels, which is why get_position() serves elsewhere as the
	// position of the first visible row.
	set_full_size(number_of_items());
	set_shown_size(rows_on_screen());
}

void menu::recompute_size()
{
	int h = static_cast<int>(heading_height());
	const unsigned first = get_position();
	const unsigned last = std::min<unsigned>(first + rows_on_screen(), number_of_items());
	for(unsigned p = first; p < last; ++p) {
		h += static_cast<int>(row_height());
	}
	// The menu does not shrink below its present size when rows go away; only the maximum height
	// and width can reduce it.
	h = std::max(h, static_cast<int>(height()));
	if(max_height_ > 0) {
		h = std::min(h, max_height_);
	}
	ellipsis_ = false;
	int w = 0;
	for(int cw : column_widths()) {
		w += cw;
	}
	if(number_of_items() > rows_on_screen()) {
		w += static_cast<int>(bar().width());
	}
	w = std::max(w, static_cast<int>(width()));
	// Columns of 350 with a scrollbar of 16 need 366; under a maximum of 300 the width becomes 300
	// and draw_row shortens texts with an ellipsis.
	if(max_width_ > 0 && w > max_width_) {
		ellipsis_ = true;
		w = max_width_;
	}
	update_scrollbar();
	set_size(static_cast<unsigned>(w), static_cast<unsigned>(h));
}

// Movement keys stop at the first and last row and do not wrap round. They are ignored in menus
// where a click selects, while the digits work in both kinds: 1 goes to position 0, and a digit
// beyond the rows does nothing.
void menu::handle_key(SDLKey key)
{
	const unsigned count = number_of_items();
	if(!click_selects_ && count > 0) {
		const unsigned page = rows_on_screen();
		switch(key) {
		case SDLK_UP:
			set_selection_pos(selected_pos_ > 0 ? selected_pos_ - 1 : 0);
			break;
		case SDLK_DOWN:
			set_selection_pos(std::min(selected_pos_ + 1, count - 1));
			break;
		case SDLK_HOME:
			set_selection_pos(0);
			break;
		case SDLK_END:
			set_selection_pos(count - 1);
			break;
		case SDLK_PAGEUP:
			set_selection_pos(selected_pos_ > page ? selected_pos_ - page : 0);
			break;
		case SDLK_PAGEDOWN:
			set_selection_pos(std::min(selected_pos_ + page, count - 1));
			break;
		default:
			break;
		}
	}
	if(numeric_keys_ && key >= SDLK_1 && key <= SDLK_9) {
		set_selection_pos(static_cast<unsigned>(key - SDLK_1));
	}
}

bool menu::requires_event_focus(const SDL_Event* event) const
{
	if(!wants_focus_ || height() == 0 || hidden()) {
		return false;
	}
	// Without an event the question is whether the menu wants the focus at all. The keys accepted
	// below are those handle_key acts on, so the two lists have to change together.
	if(event == nullptr) {
		return true;
	}
	if(event->type != SDL_KEYDOWN) {
		return false;
	}
	const SDLKey key = event->key.keysym.sym;
	switch(key) {
	case SDLK_UP:
	case SDLK_DOWN:
	case SDLK_HOME:
	case SDLK_END:
	case SDLK_PAGEUP:
	case SDLK_PAGEDOWN:
		return !click_selects_;
	default:
		return numeric_keys_ && key >= SDLK_1 && key <= SDLK_9;
	}
}

void menu::handle_event(const SDL_Event& event)
{
	scrollarea::handle_event(event);
	if(height() == 0 || hidden()) {
		return;
	}
	if(event.type == SDL_KEYDOWN && focus(&event)) {
		handle_key(event.key.keysym.sym);
		return;
	}
	if(event.type == SDL_MOUSEMOTION) {
		const int x = event.motion.x, y = event.motion.y;
		if(click_selects_) {
			// Hovering selects: the row under the mouse is the one a click would choose.
			const int id = item_at(x, y);
			// Leaving or entering the rows does not change the selection, only whether type_at
			// shows it as selected, so that row is repainted here.
			if((id < 0) != mouse_outside_) {
				mouse_outside_ = id < 0;
				invalidate_row_at(selected_pos_);
			}
			if(id >= 0) {
				set_selection_pos(item_pos_[id], false, false);
			}
		}
		const int hot = heading_column_at(x, y);
		if(hot != hot_heading_column_) {
			hot_heading_column_ = hot;
			invalidate_heading();
		}
		return;
	}
	const bool press = event.type == SDL_MOUSEBUTTONDOWN
					   && (event.button.button == SDL_BUTTON_LEFT || event.button.button == SDL_BUTTON_RIGHT);
	const bool double_click = event.type == events::DOUBLE_CLICK_EVENT;
	if(!press && !double_click) {
		return;
	}
	// A double-click event carries its coordinates as integers stored in the two data pointers,
	// not in the button fields.
	const int x = press ? event.button.x : static_cast<int>(reinterpret_cast<std::intptr_t>(event.user.data1));
	const int y = press ? event.button.y : static_cast<int>(reinterpret_cast<std::intptr_t>(event.user.data2));
	const int id = item_at(x, y);
	if(id >= 0) {
		set_focus(true);
		set_selection_pos(item_pos_[id], false, false);
		if(click_selects_) {
			click_made_ = true;
		}
		if(double_click) {
			if(skip_next_double_click_) {
				skip_next_double_click_ = false;
			} else {
				double_clicked_ = true;
				last_click_was_double_ = true;
				if(!silent_) {
					sound::play_ui_sound("button.wav");
				}
			}
		} else if(last_click_was_double_) {
			// A third quick press: its double-click event belongs to a click already reported.
			SDL_Event next;
			// SDL_PEEKEVENT leaves the event in the queue. It is handled later as usual, and the
			// flag set here makes that pass ignore it once.
			if(SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_EVENTMASK(SDL_USEREVENT)) > 0
				&& next.type == events::DOUBLE_CLICK_EVENT) {
				skip_next_double_click_ = true;
			}
			last_click_was_double_ = false;
		}
	}
	const SDL_Rect area = content_area();
	// Tested apart from the rows, since item_at gives -1 on the heading. Only a column that the
	// sorter accepts reacts.
	if(sorter_ != nullptr && y >= area.y && y < area.y + static_cast<int>(heading_height())) {
		const int column = column_at(x);
		if(column >= 0 && sorter_->column_sortable(column)) {
			sort_by(column);
		}
	}
}

menu::row_type menu::type_at(unsigned pos) const
{
	return pos == selected_pos_ && !mouse_outside_ ? selected_row : normal_row;
}

void menu::repaint(int id)
{
	SDL_Rect r{0, 0, 0, 0};
	unsigned pos = 0;
	row_type type = heading_row;
	// A negative id stands for the heading. An id beyond the rows, or a row scrolled out of view,
	// leaves the rectangle empty and ends the call below.
	if(id < 0) {
		const SDL_Rect area = content_area();
		r = SDL_Rect{area.x, area.y, area.w, static_cast<Uint16>(heading_height())};
	} else if(static_cast<unsigned>(id) < items_.size()) {
		pos = item_pos_[id];
		r = row_rect(pos);
		type = type_at(pos);
	}
	if(r.w == 0 || r.h == 0) {
		return;
	}
	// The background comes back first, because the row is drawn over it and old text would
	// otherwise show through.
	restore_background(r);
	style_->draw_row(*this, pos, r, type);
	update_rect(r);
}

void menu::draw()
{
	if(hidden()) {
		return;
	}
	if(dirty()) {
		// A full repaint covers the single rows as well, so their list is emptied without drawing
		// them one by one.
		dirty_rows_.clear();
		widget::draw();
		return;
	}
	if(dirty_rows_.empty()) {
		return;
	}
	{
		surface target = screen().get_surface();
		// Optional because the clip is set only when there is both a clip area and a surface; it
		// ends with this block, after the last row.
		std::optional<clip_rect_setter> clip;
		const std::optional<SDL_Rect> clip_to = clip_area();
		if(clip_to && !target.null()) {
			clip.emplace(target, *clip_to);
		}
		for(int id : dirty_rows_) {
			repaint(id);
		}
	}
	dirty_rows_.clear();
}

void menu::draw_contents()
{
	const SDL_Rect area = content_area();
	const SDL_Rect heading{area.x, area.y, area.w, static_cast<Uint16>(heading_height())};
	style_->draw_row(*this, 0, heading, heading_row);
	for(unsigned id = 0; id < item_pos_.size(); ++id) {
		const unsigned pos = item_pos_[id];
		style_->draw_row(*this, pos, row_rect(pos), type_at(pos));
	}
}

void menu::draw_row(unsigned pos, const SDL_Rect& rect, row_type type)
{
	// For the heading, pos is not used.
	const std::vector<std::string>& row = type == heading_row ? heading_ : items_[pos].fields;
	const std::vector<int>& widths = column_widths();
	const SDL_Rect area = content_area();
	const bool rtl = current_language_rtl();
	const int sw = screen().width(), sh = screen().height();
	const int thickness = style_->get_thickness();
	surface target = screen().get_surface();
	// Nothing is painted beside the menu: text cut by a maximum width stops at its edge.
	const int area_left = area.x, area_right = area.x + area.w;

	// Right to left, x starts at the right edge and is lowered before use, so inside the loop it
	// is the column's left edge either way. In a row from 100 to 300 with widths 80 and 50, the
	// columns start at 100 and 180, or at 220 and 170 right to left.
	int x = rtl ? rect.x + rect.w : rect.x;
	for(std::size_t i = 0; i < row.size() && i < widths.size(); ++i) {
		const int column_w = widths[i];
		if(rtl) {
			x -= column_w;
		}
		if(type == heading_row && static_cast<int>(i) == hot_heading_column_) {
			// Columns can reach past the row when a maximum width cuts the menu, so the tint is
			// limited to the row's rectangle.
			const int left = std::max(x, static_cast<int>(rect.x));
			const int right = std::min(x + column_w, rect.x + rect.w);
			if(right > left) {
				draw_tinted_rectangle(left, rect.y, right - left, rect.h, 255, 255, 255, 0.3, target);
			}
		}
		// Pieces go from the column's start: its left edge, or its right edge right to left.
		int edge = rtl ? x + column_w : x;
		int remaining = column_w;
		for(const std::string& piece : utils::split(row[i], piece_separator)) {
			if(piece[0] == '&') {
				const surface img = style_->get_item_image(piece.substr(1));
				int limit = sw;
				if(max_width_ >= 0) {
					// An image has to fit between the current edge and the end of the row. One
					// that does not is left out whole and takes no room, so the next piece moves
					// into its place.
					limit = std::min(max_width_, rtl ? edge - rect.x : rect.x + rect.w - edge);
				}
				if(!img.null() && img->w <= limit && rect.y + img->h < sh) {
					const int ix = rtl ? edge - img->w : edge;
					screen().blit_surface(ix, rect.y + (rect.h - img->h) / 2, img);
					remaining -= img->w + 5;
					edge += rtl ? -(img->w + 5) : img->w + 5;
				}
				continue;
			}
			std::string shown = piece;
			// Text with line breaks, such as a wrapped cell, is not shortened. Otherwise, with a
			// menu 200 wide, 80 already used and a thickness of 2, the text gets 200 - 80 - 4 =
			// 116 pixels.
			if(ellipsis_ && piece.find_first_of("\r\n") == std::string::npos) {
				const int used = rtl ? rect.x + rect.w - edge : edge - rect.x;
				shown = font::make_text_ellipsis(piece, style_->get_font_size(), area.w - used - 2 * thickness);
			}
			const SDL_Rect size = font::text_area(piece, style_->get_font_size());
			// The shortened size places the text, so that right to left it still ends at the edge,
			// while the full size is what moves the edge on for the next piece.
			const SDL_Rect shown_size = shown == piece ? size : font::text_area(shown, style_->get_font_size());
			const int tx = rtl ? edge - shown_size.w : edge;
			// The clip is the room left in the column, cut to the menu's own area. With edge 180,
			// 50 remaining and the area ending at 210 it runs from 180 to 210; once the column is
			// used up it is empty and nothing is drawn.
			const int clip_l = std::max(rtl ? edge - std::max(0, remaining) : edge, area_left);
			const int clip_r = std::min(rtl ? edge : edge + std::max(0, remaining), area_right);
			if(clip_r > clip_l) {
				const SDL_Rect clip{static_cast<Sint16>(clip_l), area.y, static_cast<Uint16>(clip_r - clip_l), area.h};
				font::draw_text(&screen(), clip, style_->get_font_size(), font::colour_text, shown, tx,
					rect.y + (rect.h - size.h) / 2);
			}
			if(type == heading_row && static_cast<int>(i) == sort_column_) {
				const surface arrow =
					image::get_image(sort_reversed_ ? "misc/sort-arrow.png" : "misc/sort-arrow-reverse.png");
				if(!arrow.null() && arrow->w <= column_w && arrow->h <= rect.h) {
					// The arrow sits at the far end of the column, right or, right to left, left.
					// Text is clipped but this image is not, so it is drawn only if it lies wholly
					// inside the menu.
					const int ax = rtl ? x : x + column_w - arrow->w;
					if(ax >= area_left && ax + arrow->w <= area_right) {
						screen().blit_surface(ax, rect.y + rect.h / 2 - arrow->h / 2, arrow);
					}
				}
			}
			remaining -= size.w + 5;
			edge += rtl ? -(size.w + 5) : size.w + 5;
		}
		if(!rtl) {
			x += column_w;
		}
	}
}

void menu::process_help_string(int mousex, int mousey)
{
	const int column = hidden() ? -1 : column_at(mousex);
	const int id = hidden() ? -1 : item_at(mousex, mousey);
	// The mouse is still over the same cell, so its help line stays as it is. A hidden menu yields
	// -1 for both values, which removes a line still shown.
	if(std::make_pair(id, column) == help_cell_) {
		return;
	}
	if(help_label_ != -1) {
		screen().clear_help_string(help_label_);
		help_label_ = -1;
	}
	if(id >= 0 && column >= 0) {
		const item& row = items_[item_pos_[id]];
		const std::size_t c = static_cast<std::size_t>(column);
		if(c < row.help.size() && !row.help[c].empty()) {
			help_label_ = screen().set_help_string(row.help[c]);
		}
	}
	// Stored even when the cell has no help text, so that the next call over it returns early as
	// well.
	help_cell_ = {id, column};
}

void menu::on_scroll(unsigned)
{
	drop_row_rects();
	set_dirty();
}

void menu::lay_out_content(const SDL_Rect& rect)
{
	// Cached rectangles are screen coordinates, so a new place or size makes them stale. The
	// scrollbar is then given the current row counts again.
	drop_row_rects();
	update_scrollbar();
	bg_register(rect);
}

} // namespace gui
