// Implements the widgets that choose which terrain is painted and with how wide a brush. Both read
// their place from the caller's editor_size_spec by reference, so once adjust_sizes has changed
// it, adjust_size must run before the next draw or click. In the palette, tstart_ is the index of
// the first terrain shown and nterrains_ the number of cells; scrolling, choosing and drawing work
// from that pair. Clicks and scrolling change the state and mark the widget dirty, and draw paints
// it and clears the mark. The palette polls its buttons in draw, which must therefore be called
// regularly even when nothing has changed.
#define GETTEXT_DOMAIN "korvane-editor"

#include "editor/editor_palettes.hpp"

#include "base/config.hpp"
#include "base/gettext.hpp"
#include "display/display.hpp"
#include "editor/editor_display.hpp"
#include "map/map.hpp"
#include "media/image.hpp"
#include "media/key.hpp"
#include "media/sdl_utils.hpp"
#include "media/video.hpp"
#include "serialization/string_utils.hpp"
#include "widgets/tooltips.hpp"

#include <algorithm>
#include <iostream>

namespace {

constexpr int group_button_pitch = 26;
constexpr std::size_t groups_per_row = 5;

bool inside(const SDL_Rect& r, int x, int y)
{
	return x >= r.x && y >= r.y && x < r.x + r.w && y < r.y + r.h;
}

/** Mouse motion moves the event focus into and out of a widget's rectangle. */
void follow_motion(gui::widget& w, const SDL_Event& event)
{
	if(event.type != SDL_MOUSEMOTION) {
		return;
	}
	const bool in = inside(w.location(), event.motion.x, event.motion.y);
	if(in && !w.focus(&event)) {
		w.set_focus(true);
	} else if(!in && w.focus(&event)) {
		w.set_focus(false);
	}
}

Uint32 frame_colour(const surface& screen, Uint8 r, Uint8 g, Uint8 b)
{
	return SDL_MapRGB(screen->format, r, g, b);
}

} // namespace

terrain_group::terrain_group(const config& cfg, display& gui)
	: id(cfg["id"].str())
	, name(cfg["name"])
	, button(std::make_unique<gui::button>(gui.video(), "", gui::button::CHECK, cfg["icon"].str()))
{
}

namespace map_editor {

// Fills the group lists and makes the first choice of terrains but counts no cells: nterrains_
// stays 0, and the grid shows nothing and takes no click, until adjust_size or set_group runs. The
// sizes, the display and the map are held by reference and must outlive the palette.
terrain_palette::terrain_palette(display& gui, const editor_size_spec& sizes, const config& game_config,
	const gamemap& map)
	: gui::widget(gui.video())
	, size_specs_(sizes)
	, gui_(gui)
	, map_(map)
	, top_button_(gui.video(), "", gui::button::PRESS, "uparrow-button")
	, bot_button_(gui.video(), "", gui::button::PRESS, "downarrow-button")
{
	// Void and fog are no terrain a map maker paints with.
	for(const t_translation::terrain_code& t : map_.terrain_codes()) {
		if(t != t_translation::VOID_CODE && t != t_translation::FOG_CODE) {
			terrains_.push_back(t);
		}
	}

	bool have_all = false;
	for(const config* g : game_config.get_children("editor_group")) {
		terrain_groups_.emplace_back(*g, gui_);
		if(terrain_groups_.back().id == "all") {
			terrain_groups_.back().button->set_check(true);
			checked_group_btn_ = terrain_groups_.size() - 1;
			have_all = true;
		}
	}
	if(!have_all) {
		throw palette_error{"The game data has no [editor_group] with the id \"all\": the terrain palette cannot be "
							"built."};
	}

	for(const t_translation::terrain_code& t : terrains_) {
		for(const std::string& group : utils::split(map_.get_terrain_info(t).editor_group())) {
			terrain_map_[group].push_back(t);
		}
		terrain_map_["all"].push_back(t);
	}
	terrains_ = terrain_map_["all"];
	if(terrains_.empty()) {
		std::cerr << "No terrain found.\n";
	} else {
		// A first map of grass: "Off Map" (declared first) would paint it black.
		const auto offered = [this](const t_translation::terrain_code& wanted) {
			if(std::find(terrains_.begin(), terrains_.end(), wanted) != terrains_.end()) {
				return wanted;
			}
			const auto usable = std::find_if(terrains_.begin(), terrains_.end(),
				[](const t_translation::terrain_code& t) { return t != t_translation::OFF_MAP_CODE; });
			return usable != terrains_.end() ? *usable : terrains_.front();
		};
		selected_fg_terrain_ = offered(t_translation::read_terrain_code("Gd"));
		selected_bg_terrain_ = offered(t_translation::read_terrain_code("Gg"));
	}
	update_report();
}

terrain_palette::~terrain_palette() = default;

void terrain_palette::select_fg_terrain(const t_translation::terrain_code& terrain)
{
	if(terrain != selected_fg_terrain_) {
		set_dirty();
		selected_fg_terrain_ = terrain;
		update_report();
	}
}

void terrain_palette::select_bg_terrain(const t_translation::terrain_code& terrain)
{
	if(terrain != selected_bg_terrain_) {
		set_dirty();
		selected_bg_terrain_ = terrain;
		update_report();
	}
}

void terrain_palette::set_dirty(bool dirty)
{
	gui::widget::set_dirty(dirty);
	if(dirty) {
		top_button_.set_dirty();
		bot_button_.set_dirty();
		for(terrain_group& g : terrain_groups_) {
			g.button->set_dirty();
		}
	}
}

void terrain_palette::count_cells()
{
	// Rounds up to whole rows: 7 groups give (7 + 4) / 5 = 2 rows, which take 52 pixels.
	const unsigned rows = static_cast<unsigned>((terrain_groups_.size() + groups_per_row - 1) / groups_per_row);
	const unsigned bh = group_button_pitch * rows;
	// Unsigned as laid down: a screen too low for a cell gives a huge quotient, bounded by the terrains.
	const unsigned room = static_cast<unsigned>(size_specs_.palette_h) - bh - 64;
	// Divides first, so that only whole rows count. With palette_h 456 and two button rows, room
	// is 456 - 52 - 64 = 340, which gives 340 / 38 = 8 rows and 24 cells; multiplying first would
	// give 26 and a broken last row.
	const unsigned capacity =
		room / static_cast<unsigned>(size_specs_.terrain_space) * static_cast<unsigned>(size_specs_.terrain_width);
	nterrains_ = std::min<unsigned>(capacity, static_cast<unsigned>(terrains_.size()));
}

void terrain_palette::adjust_size()
{
	tstart_ = 0;
	restore_background();
	set_dirty();

	const int rows = static_cast<int>((terrain_groups_.size() + groups_per_row - 1) / groups_per_row);
	const int bh = group_button_pitch * rows;
	const editor_size_spec& s = size_specs_;
	set_location(SDL_Rect{static_cast<Sint16>(s.palette_x), static_cast<Sint16>(s.palette_y),
		static_cast<Uint16>(s.palette_w), static_cast<Uint16>(s.palette_h)});
	button_y_ = s.palette_y + bh;
	button_x_ = s.palette_x - 12 + s.palette_w / 2;
	top_ = button_y_ + 32;
	// The height is held at 0 or more, because a negative value cast to Uint16 would wrap: -16
	// would become 65520.
	bg_register(SDL_Rect{static_cast<Sint16>(s.palette_x), static_cast<Sint16>(top_), static_cast<Uint16>(s.palette_w),
		static_cast<Uint16>(std::max(s.palette_h - bh - 64, 0))});
	// Must come before bot_button_y_, which is worked out from nterrains_. With palette_y 307, two
	// button rows and 24 cells, the grid starts at 391, its 8 rows end at 695, and the lower arrow
	// lands at 711.
	count_cells();
	bot_button_y_ = s.palette_y + 24 + 8 * s.terrain_width + bh
					+ static_cast<int>(nterrains_ / static_cast<unsigned>(s.terrain_width)) * s.terrain_space;
	top_button_.set_location(button_x_, button_y_);
	bot_button_.set_location(button_x_, bot_button_y_);

	int x = s.palette_x - 8;
	int y = s.palette_y;
	for(std::size_t i = 0; i < terrain_groups_.size(); ++i) {
		if(i != 0 && i % groups_per_row == 0) {
			x = s.palette_x - 8;
			y += group_button_pitch;
		}
		terrain_groups_[i].button->set_location(x, y);
		x += group_button_pitch;
	}
	set_dirty();
}

void terrain_palette::scroll_up()
{
	const unsigned w = static_cast<unsigned>(size_specs_.terrain_width);
	unsigned d = w;
	// At the end of the list the last step down may have been a short one, so the same amount is
	// taken back. With 25 terrains and 24 cells tstart_ is 1 there, d becomes 25 % 3 = 1, and
	// tstart_ returns to 0, a multiple of the width.
	if(tstart_ + nterrains_ == terrains_.size()) {
		d = (tstart_ + nterrains_) % w;
		if(d == 0) {
			d = w;
		}
	}
	if(tstart_ >= d) {
		restore_background();
		set_dirty();
		tstart_ -= d;
	}
}

void terrain_palette::scroll_down()
{
	const unsigned w = static_cast<unsigned>(size_specs_.terrain_width);
	const std::size_t n = terrains_.size();
	const unsigned end = tstart_ + nterrains_;
	unsigned d = w;
	// A full row no longer fits, so the remainder is tried: 25 terrains with 24 cells step from 0
	// to 1. At the end the remainder does not fit either and nothing moves; with a count divisible
	// by 3, d is 0 and tstart_ stays as it is.
	if(end + d > n) {
		d = static_cast<unsigned>(n % w);
		if(end + d > n) {
			return;
		}
	}
	tstart_ += d;
	restore_background();
	set_dirty();
}

void terrain_palette::scroll_top()
{
	tstart_ = 0;
	restore_background();
	set_dirty();
}

void terrain_palette::scroll_bottom()
{
	if(tstart_ == terrains_.size()) {
		return;
	}
	// The loop relies on scroll_down leaving tstart_ unchanged at the end, by returning or by a
	// step of 0.
	unsigned before;
	do {
		before = tstart_;
		scroll_down();
	} while(tstart_ != before);
}

int terrain_palette::tile_selected(int x, int y) const
{
	const int w = size_specs_.terrain_width;
	const int space = size_specs_.terrain_space;
	// The result counts from the first visible cell, not from the start of the list. With
	// palette_x 800 and top_ 391, the point (840, 430) lies in column 1, row 1, which is cell 4.
	for(unsigned i = 0; i < nterrains_; ++i) {
		const int cx = size_specs_.palette_x + space * static_cast<int>(i % static_cast<unsigned>(w));
		const int cy = top_ + space * static_cast<int>(i / static_cast<unsigned>(w));
		if(x > cx && x < cx + space && y > cy && y < cy + space) {
			return static_cast<int>(i);
		}
	}
	return -1;
}

void terrain_palette::choose(int x, int y, t_translation::terrain_code& which)
{
	const int i = tile_selected(x, y);
	if(i < 0) {
		return;
	}
	// Adds the scroll position: cell 4 with tstart_ 6 is terrain 10. The parameter refers to a
	// member, which has to be set before update_report builds its text from it.
	const std::size_t k = tstart_ + static_cast<std::size_t>(i);
	if(k < terrains_.size() && terrains_[k] != which) {
		set_dirty();
		which = terrains_[k];
		update_report();
	}
}

void terrain_palette::left_mouse_click(int x, int y)
{
	choose(x, y, selected_fg_terrain_);
}

void terrain_palette::right_mouse_click(int x, int y)
{
	choose(x, y, selected_bg_terrain_);
}

void terrain_palette::set_group(const std::string& id)
{
	const auto it = terrain_map_.find(id);
	// A group that no terrain names has no entry in the map and ends up here as an empty list too.
	// The chosen foreground and background stay, even if the new group does not contain them.
	terrains_ = it == terrain_map_.end() ? t_translation::terrain_list() : it->second;
	if(terrains_.empty()) {
		std::cerr << "No terrain found.\n";
	}
	tstart_ = 0;
	// Recounted here too: a smaller group would leave empty cells, a larger one
	// would be cut to the size of the group shown at the last layout.
	count_cells();
	restore_background();
	set_dirty();
}

void terrain_palette::update_report()
{
	// The sidebar is narrow: an alias's underlying terrains take a line of their own.
	const std::string text = std::string(sgettext("FG")) + ": " + terrain_text(map_, selected_fg_terrain_, "\n  ")
							 + "\n" + sgettext("BG") + ": " + terrain_text(map_, selected_bg_terrain_, "\n  ");
	gui_.set_report_content(reports::SELECTED_TERRAIN, text);
}

void terrain_palette::load_tooltips()
{
	// Uses the places the buttons have now, so adjust_size has to come first.
	for(const terrain_group& g : terrain_groups_) {
		const std::string text = g.name.str();
		if(!text.empty()) {
			tooltips_add(g.button->location(), text);
		}
	}
}

void terrain_palette::refresh()
{
	set_dirty();
	update_report();
}

void terrain_palette::handle_event(const SDL_Event& event)
{
	follow_motion(*this, event);
	if(!focus(&event) || event.type != SDL_MOUSEBUTTONDOWN) {
		return;
	}
	int x = 0, y = 0;
	input::mouse_state(&x, &y);
	switch(event.button.button) {
	case SDL_BUTTON_LEFT:
		left_mouse_click(x, y);
		break;
	case SDL_BUTTON_RIGHT:
		right_mouse_click(x, y);
		break;
	case SDL_BUTTON_WHEELUP:
		scroll_up();
		break;
	case SDL_BUTTON_WHEELDOWN:
		scroll_down();
		break;
	default:
		break;
	}
}

void terrain_palette::draw(bool force)
{
	// The buttons are polled before the dirty test, since a press is what makes the palette dirty;
	// behind the early return, a click on an unchanged palette would go unnoticed.
	if(top_button_.pressed()) {
		scroll_up();
	}
	if(bot_button_.pressed()) {
		scroll_down();
	}
	for(std::size_t i = 0; i < terrain_groups_.size(); ++i) {
		if(!terrain_groups_[i].button->pressed()) {
			continue;
		}
		// Check buttons made to act as a radio group: pressing the checked one would switch it
		// off, so it is set again. Otherwise the old one is cleared before its index is
		// overwritten.
		if(i == checked_group_btn_) {
			terrain_groups_[i].button->set_check(true);
		} else {
			terrain_groups_[checked_group_btn_].button->set_check(false);
			checked_group_btn_ = i;
			set_group(terrain_groups_[i].id);
		}
		break;
	}

	if(!dirty() && !force) {
		return;
	}
	surface screen = gui_.video().get_surface();
	if(screen.null()) {
		return;
	}
	const std::size_t first = tstart_;
	const std::size_t end = std::min<std::size_t>(tstart_ + nterrains_, terrains_.size());
	const SDL_Rect& loc = location();
	const int w = size_specs_.terrain_width;
	int y = top_;
	for(std::size_t k = first; k < end; ++k) {
		const t_translation::terrain_code& t = terrains_[k];
		const int c = static_cast<int>(k - first);
		const std::string name = "terrain/" + map_.get_terrain_info(t).editor_image() + ".png";
		surface image = image::get_image(image::locator(name), image::UNSCALED);
		if(image.null()) {
			std::cerr << "image for terrain " << k << ": '" << name << "' not found\n";
			return;
		}
		if(image->w != size_specs_.terrain_size || image->h != size_specs_.terrain_size) {
			image = scale_surface(image, size_specs_.terrain_size, size_specs_.terrain_size);
		}
		// The column comes from the remainder, the row from y, which moves on after the last
		// column. tile_selected works out the same grid from palette_x and top_, so a change here
		// needs its match there.
		const int x = loc.x + (c % w) * size_specs_.terrain_space;
		SDL_Rect dst{static_cast<Sint16>(x), static_cast<Sint16>(y), 0, 0};
		SDL_BlitSurface(image.get(), nullptr, screen.get(), &dst);

		const bool fg = t == selected_fg_terrain_, bg = t == selected_bg_terrain_;
		// Magenta marks a terrain that is both choices; otherwise one mark would hide the other.
		// The black frame is needed as well, because it paints over the colour of an earlier
		// choice.
		const Uint32 colour = fg && bg ? frame_colour(screen, 255, 0, 255)
							  : bg     ? frame_colour(screen, 0, 0, 255)
							  : fg     ? frame_colour(screen, 255, 0, 0)
									   : frame_colour(screen, 0, 0, 0);
		draw_rectangle(x, y, image->w, image->h, colour, screen);
		if(c % w == w - 1) {
			y += size_specs_.terrain_space;
		}
	}
	update_rect(loc);
	gui::widget::set_dirty(false);
}

brush_bar::brush_bar(display& gui, const editor_size_spec& sizes)
	: gui::widget(gui.video()), size_specs_(sizes), gui_(gui)
{
	adjust_size();
}

void brush_bar::set_brush_size(int size)
{
	// Only sizes read from the bar come back here.
	if(size <= 0 || size > total_brush_) {
		std::cerr << "brush size " << size << " out of range, kept " << selected_ + 1 << '\n';
		return;
	}
	selected_ = size - 1;
}

void brush_bar::adjust_size()
{
	set_location(size_specs_.brush_x, size_specs_.brush_y);
	// Three buttons of 30 pixels with two gaps of 5 between them: 100 wide.
	set_size(static_cast<unsigned>(size_ * total_brush_ + (total_brush_ - 1) * size_specs_.brush_padding),
		static_cast<unsigned>(size_));
	set_dirty();
}

int brush_bar::selected_index(int x, int y) const
{
	const int bx = size_specs_.brush_x, by = size_specs_.brush_y;
	const int step = size_ + size_specs_.brush_padding;
	// A rough test that still lets the gaps and a strip after the last button through; the loop
	// settles those. At 32 pixels from the left, past button 0 (0 to 30) and before button 1 (35
	// to 65), the result is -1.
	if(x < bx || x > bx + total_brush_ * step || y < by || y > by + size_ || total_brush_ <= 0) {
		return -1;
	}
	for(int i = 0; i < total_brush_; ++i) {
		const int left = bx + i * step;
		if(x >= left && x <= left + size_) {
			return i;
		}
	}
	return -1;
}

void brush_bar::left_mouse_click(int x, int y)
{
	const int i = selected_index(x, y);
	if(i >= 0 && i != selected_) {
		set_dirty();
		selected_ = i;
	}
}

void brush_bar::handle_event(const SDL_Event& event)
{
	follow_motion(*this, event);
	if(!focus(&event)) {
		return;
	}
	if(event.type == SDL_MOUSEBUTTONDOWN && event.button.button == SDL_BUTTON_LEFT) {
		int x = 0, y = 0;
		input::mouse_state(&x, &y);
		left_mouse_click(x, y);
	}
}

void brush_bar::draw(bool force)
{
	if(!dirty() && !force) {
		return;
	}
	surface screen = gui_.video().get_surface();
	if(screen.null()) {
		return;
	}
	const SDL_Rect& loc = location();
	int x = loc.x;
	for(int i = 1; i <= total_brush_; ++i) {
		const std::string name = "editor/brush-" + std::to_string(i) + ".png";
		surface image = image::get_image(image::locator(name), image::UNSCALED);
		if(image.null()) {
			std::cerr << "Image " << name << " not found." << std::endl;
			continue;
		}
		if(image->w != size_ || image->h != size_) {
			image = scale_surface(image, size_, size_);
		}
		SDL_Rect dst{static_cast<Sint16>(x), static_cast<Sint16>(size_specs_.brush_y), 0, 0};
		SDL_BlitSurface(image.get(), nullptr, screen.get(), &dst);
		const Uint32 colour = i == selected_ + 1 ? frame_colour(screen, 255, 0, 0) : frame_colour(screen, 0, 0, 0);
		draw_rectangle(x, size_specs_.brush_y, image->w, image->h, colour, screen);
		// After scaling the width is 30, so the step is 35, the same as in selected_index.
		x += image->w + size_specs_.brush_padding;
	}
	update_rect(loc);
	gui::widget::set_dirty(false);
}

} // namespace map_editor
