/*
 * Measures and paints the rows of a list in one of two looks: a flat tint, or for the selected row
 * a stretched picture inside a tiled frame. A style's draw_row paints the background through the
 * virtual draw_row_bg, then hands a rectangle inset by the frame to the menu's own draw_row for
 * the cells. The picture style has to be initialised before it measures or paints, since its frame
 * thickness and pictures come from load_images.
 */
#include "widgets/menu.hpp"

#include "media/marked-up_text.hpp"
#include "media/sdl_utils.hpp"
#include "media/video.hpp"
#include "serialization/string_utils.hpp"

#include <algorithm>
#include <cctype>

namespace gui {

menu::style menu::simple_style;

namespace {
// Can be built at program start because the constructor only stores its arguments; the pictures
// wait for init.
menu::imgsel_style bordered_style("misc/selection2", true, 0x000000, 0x000000, 0x333333, 0.35, 0.0, 0.3);
} // namespace

menu::style* menu::default_style = &bordered_style;

menu::style::style() = default;
menu::style::~style() = default;

void menu::style::scale_images(int max_width, int max_height)
{
	max_img_w_ = max_width;
	max_img_h_ = max_height;
}

surface menu::style::get_item_image(const image::locator& loc) const
{
	surface img = image::get_image(loc);
	if(img.null()) {
		return img;
	}
	// One percentage for both axes, so the picture keeps its shape.
	int scale = 100;
	// Whole percentages round down: a 300 by 200 picture under a limit of 100 by 100 gets min(33,
	// 50) = 33 and becomes 99 by 66.
	if(max_img_w_ > 0 && img->w > max_img_w_) {
		scale = max_img_w_ * 100 / img->w;
	}
	if(max_img_h_ > 0 && img->h > max_img_h_) {
		scale = std::min(scale, max_img_h_ * 100 / img->h);
	}
	if(scale == 100) {
		return img;
	}
	return scale_surface(img, scale * img->w / 100, scale * img->h / 100);
}

std::pair<int, double> menu::style::tint(row_type type) const
{
	switch(type) {
	case normal_row:
		return {normal_rgb_, normal_alpha_};
	case selected_row:
		return {selected_rgb_, selected_alpha_};
	case heading_row:
		return {heading_rgb_, heading_alpha_};
	}
	return {0, 0.0};
}

SDL_Rect menu::style::item_size(const std::string& cell) const
{
	const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
	if(!cell.empty() && cell[0] != '&' && !blank(cell.front()) && !blank(cell.back())
		&& cell.find('\x01') == std::string::npos) {
		// A text alone, as most cells are: measured without splitting it (nothing to strip).
		const SDL_Rect r = font::text_area(cell, font_size_);
		return SDL_Rect{0, 0, r.w, r.h};
	}
	int w = 0, h = 0;
	// Pieces sit side by side with 5 pixels between them, so widths add up and the tallest sets
	// the height: a 40 by 12 text and a 20 by 30 picture need 65 by 30.
	for(const std::string& piece : utils::split(cell, 1)) {
		if(w != 0 || h != 0) {
			w += 5;
		}
		if(piece[0] == '&') {
			const surface img = get_item_image(piece.substr(1));
			if(!img.null()) {
				h = std::max(h, img->h);
				w += img->w;
			}
		} else {
			const SDL_Rect r = font::text_area(piece, font_size_);
			h = std::max(h, static_cast<int>(r.h));
			w += r.w;
		}
	}
	return SDL_Rect{0, 0, static_cast<Uint16>(w), static_cast<Uint16>(h)};
}

void menu::style::draw_row_bg(menu& m, unsigned, const SDL_Rect& rect, row_type type)
{
	// The tint is translucent, so without this it would build up on top of the last one with every
	// repaint.
	m.restore_background(rect);
	const auto [rgb, alpha] = tint(type);
	draw_tinted_rectangle(rect.x, rect.y, rect.w, rect.h, static_cast<Uint8>((rgb >> 16) & 0xFF),
		static_cast<Uint8>((rgb >> 8) & 0xFF), static_cast<Uint8>(rgb & 0xFF), alpha, m.screen().get_surface());
}

void menu::style::draw_row(menu& m, unsigned position, const SDL_Rect& rect, row_type type)
{
	if(rect.w == 0 || rect.h == 0) {
		return;
	}
	draw_row_bg(m, position, rect, type);
	SDL_Rect inner = rect;
	if(type != heading_row) {
		const int t = thickness_;
		inner.x = static_cast<Sint16>(inner.x + t);
		inner.y = static_cast<Sint16>(inner.y + t);
		// Clamped before the cast, as a negative size would wrap to a huge Uint16.
		inner.w = static_cast<Uint16>(std::max(0, inner.w - 2 * t));
		inner.h = static_cast<Uint16>(std::max(0, inner.h - 2 * t));
	}
	m.draw_row(position, inner, type);
}

// These tints are held aside in members of their own; the base keeps the plain ones until
// load_images has found every picture.
menu::imgsel_style::imgsel_style(const std::string& img_base, bool has_bg, int normal_rgb, int selected_rgb,
	int heading_rgb, double normal_alpha, double selected_alpha, double heading_alpha)
	: img_base_(img_base)
	, has_background_(has_bg)
	, normal_rgb2_(normal_rgb)
	, selected_rgb2_(selected_rgb)
	, heading_rgb2_(heading_rgb)
	, normal_alpha2_(normal_alpha)
	, selected_alpha2_(selected_alpha)
	, heading_alpha2_(heading_alpha)
{
}

bool menu::imgsel_style::load_image(const std::string& name)
{
	surface img = image::get_image(img_base_ + "-" + name + ".png");
	const bool found = !img.null();
	img_map_[name] = std::move(img);
	return found;
}

bool menu::imgsel_style::load_images()
{
	if(initialised_) {
		return !load_failed_;
	}
	// Set before loading, so a failed attempt is not repeated on later calls.
	initialised_ = true;
	for(const char* name : {"border-botleft", "border-botright", "border-topleft", "border-topright", "border-left",
			"border-right", "border-top", "border-bottom"}) {
		if(!load_image(name)) {
			thickness_ = 0;
			load_failed_ = true;
			return false;
		}
	}
	// The smaller of the left border's width and the top border's height serves as the inset for
	// all four sides.
	thickness_ = std::min(img_map_["border-left"]->w, img_map_["border-top"]->h);
	if(has_background_ && !load_image("background")) {
		load_failed_ = true;
		return false;
	}
	load_failed_ = false;
	normal_rgb_ = normal_rgb2_;
	selected_rgb_ = selected_rgb2_;
	heading_rgb_ = heading_rgb2_;
	normal_alpha_ = normal_alpha2_;
	selected_alpha_ = selected_alpha2_;
	heading_alpha_ = heading_alpha2_;
	return true;
}

SDL_Rect menu::imgsel_style::item_size(const std::string& cell) const
{
	// Adds room for the frame on both sides: 40 by 12 with a thickness of 3 gives 46 by 18. The
	// thickness is 0 until the borders are loaded, so a size measured before that leaves no room
	// for them.
	SDL_Rect r = style::item_size(cell);
	r.w = static_cast<Uint16>(r.w + 2 * thickness_);
	r.h = static_cast<Uint16>(r.h + 2 * thickness_);
	return r;
}

void menu::imgsel_style::draw_row_bg(menu& m, unsigned position, const SDL_Rect& rect, row_type type)
{
	if(type != selected_row || !has_background_ || load_failed_) {
		style::draw_row_bg(m, position, rect, type);
		return;
	}
	// Scaled once per row size: hovering down a list only blits.
	if(bg_cache_w_ != rect.w || bg_cache_h_ != rect.h) {
		bg_cache_ = scale_surface(img_map_["background"], rect.w, rect.h);
		bg_cache_w_ = rect.w;
		bg_cache_h_ = rect.h;
	}
	SDL_Rect clip = rect;
	m.screen().blit_surface(rect.x, rect.y, bg_cache_, nullptr, &clip);
}

void menu::imgsel_style::draw_row(menu& m, unsigned position, const SDL_Rect& rect, row_type type)
{
	// Background and cells are painted first so that the frame lies on top of them.
	style::draw_row(m, position, rect, type);
	if(load_failed_ || type != selected_row || rect.w == 0 || rect.h == 0) {
		return;
	}
	CVideo& video = m.screen();
	const Sint16 right = static_cast<Sint16>(rect.x + rect.w);
	const Sint16 bottom = static_cast<Sint16>(rect.y + rect.h);
	auto tile_across = [&](const surface& img, Sint16 y) {
		for(Sint16 x = rect.x; x < right && img->w > 0; x = static_cast<Sint16>(x + img->w)) {
			SDL_Rect clip = rect;
			video.blit_surface(x, y, img, nullptr, &clip);
		}
	};
	auto tile_down = [&](const surface& img, Sint16 x) {
		for(Sint16 y = rect.y; y < bottom && img->h > 0; y = static_cast<Sint16>(y + img->h)) {
			SDL_Rect clip = rect;
			video.blit_surface(x, y, img, nullptr, &clip);
		}
	};
	tile_across(img_map_["border-top"], rect.y);
	tile_down(img_map_["border-left"], rect.x);
	tile_down(img_map_["border-right"], static_cast<Sint16>(right - thickness_));
	tile_across(img_map_["border-bottom"], static_cast<Sint16>(bottom - thickness_));
	const surface& tl = img_map_["border-topleft"];
	const surface& tr = img_map_["border-topright"];
	const surface& bl = img_map_["border-botleft"];
	const surface& br = img_map_["border-botright"];
	// Corners go last to cover the ends of the tiled sides, and each is placed by its own size,
	// which may differ from thickness_.
	video.blit_surface(rect.x, rect.y, tl);
	video.blit_surface(static_cast<Sint16>(right - tr->w), rect.y, tr);
	video.blit_surface(rect.x, static_cast<Sint16>(bottom - bl->h), bl);
	video.blit_surface(static_cast<Sint16>(right - br->w), static_cast<Sint16>(bottom - br->h), br);
}

} // namespace gui
