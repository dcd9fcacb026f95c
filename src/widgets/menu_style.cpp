#include "widgets/menu.hpp"

#include "media/marked-up_text.hpp"
#include "media/sdl_utils.hpp"
#include "media/video.hpp"
#include "serialization/string_utils.hpp"

#include <algorithm>

namespace gui {

menu::style::style() = default;
menu::style::~style() = default;

surface menu::style::get_item_image(const image::locator& loc) const
{
	surface img = image::get_image(loc);
	if(img.null() || (max_img_w_ < 0 && max_img_h_ < 0)) {
		return img;
	}
	const int w = max_img_w_ >= 0 ? std::min(img->w, max_img_w_) : img->w;
	const int h = max_img_h_ >= 0 ? std::min(img->h, max_img_h_) : img->h;
	if(w == img->w && h == img->h) {
		return img;
	}
	return scale_surface(img, w, h);
}

SDL_Rect menu::style::item_size(const std::string& cell) const
{
	int w = 0, h = 0;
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
	m.restore_background(rect);
	int rgb = 0;
	double alpha = 0.0;
	switch(type) {
	case normal_row:
		rgb = normal_rgb_;
		alpha = normal_alpha_;
		break;
	case selected_row:
		rgb = selected_rgb_;
		alpha = selected_alpha_;
		break;
	case heading_row:
		rgb = heading_rgb_;
		alpha = heading_alpha_;
		break;
	}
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
		inner.w = static_cast<Uint16>(std::max(0, inner.w - 2 * t));
		inner.h = static_cast<Uint16>(std::max(0, inner.h - 2 * t));
	}
	m.draw_row(position, inner, type);
}

} // namespace gui
