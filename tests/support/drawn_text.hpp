#pragma once

// Whether a text is drawn whole: the glyph pixels the font layer renders
// fully opaque for the whole text, found in the text's own colour at one
// place of the screen. A text cut with "..." misses its lost letters' pixels,
// whatever lies under the text. For test programs that link the media layer.

#include "media/font.hpp"
#include "media/marked-up_text.hpp"
#include "support/pixel_support.hpp"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace korvane::test {

/**
 * Where within @a area of @a screen the whole line @a text (no markup), at
 * @a size in @a colour and @a style, is drawn: the rectangle of its rendered
 * image, or one of width 0 when it is drawn nowhere there.
 */
inline SDL_Rect find_drawn_text(const surface& screen, const SDL_Rect& area, const std::string& text, int size,
	const SDL_Color& colour, int style = 0)
{
	const surface rendered = font::get_rendered_text(text, size, colour, style);
	if(rendered.null() || screen.null()) {
		return SDL_Rect{0, 0, 0, 0};
	}
	const std::vector<Uint32> glyphs = argb_of(rendered);
	std::vector<std::pair<int, int>> opaque;
	for(int y = 0; y < rendered->h; ++y) {
		for(int x = 0; x < rendered->w; ++x) {
			if((glyphs[static_cast<std::size_t>(y * rendered->w + x)] >> 24) == 0xFF) {
				opaque.emplace_back(x, y);
			}
		}
	}
	if(opaque.empty()) {
		return SDL_Rect{0, 0, 0, 0};
	}
	const Uint32 want = (Uint32(colour.r) << 16) | (Uint32(colour.g) << 8) | colour.b;
	const std::vector<Uint32> px = argb_of(screen);
	const int left = std::max<int>(0, area.x), top = std::max<int>(0, area.y);
	const int right = std::min<int>(screen->w, area.x + area.w) - rendered->w;
	const int bottom = std::min<int>(screen->h, area.y + area.h) - rendered->h;
	for(int y = top; y <= bottom; ++y) {
		for(int x = left; x <= right; ++x) {
			bool all = true;
			for(const auto& [dx, dy] : opaque) {
				if((px[static_cast<std::size_t>((y + dy) * screen->w + x + dx)] & 0xFFFFFF) != want) {
					all = false;
					break;
				}
			}
			if(all) {
				return SDL_Rect{static_cast<Sint16>(x), static_cast<Sint16>(y), static_cast<Uint16>(rendered->w),
					static_cast<Uint16>(rendered->h)};
			}
		}
	}
	return SDL_Rect{0, 0, 0, 0};
}

/** The first of @a sizes at which @a text shows whole within @a area (see find_drawn_text); 0 when at none. */
inline int drawn_whole_at(const surface& screen, const SDL_Rect& area, const std::string& text,
	std::initializer_list<int> sizes, const SDL_Color& colour)
{
	for(const int size : sizes) {
		if(find_drawn_text(screen, area, text, size, colour).w > 0) {
			return size;
		}
	}
	return 0;
}

/**
 * Whether marked-up @a text, drawn at @a size in @a colour unless a line's
 * markup says otherwise (as font::draw_text does), or at a size down to
 * @a smaller points less, shows whole within @a area.
 */
inline bool marked_up_text_drawn_whole(const surface& screen, const SDL_Rect& area, const std::string& text, int size,
	const SDL_Color& colour, int smaller = 0)
{
	for(int shown_size = size; shown_size >= size - smaller; --shown_size) {
		bool whole = true;
		std::size_t from = 0;
		while(whole && from < text.size()) {
			const std::size_t end = std::min(text.find('\n', from), text.size());
			const std::string line = text.substr(from, end - from);
			from = end + 1;
			int line_size = shown_size, style = 0;
			SDL_Color line_colour = colour;
			const auto start = font::read_markup_prefix(line.begin(), line.end(), &line_size, &line_colour, &style);
			std::string plain(start, line.end());
			while(!plain.empty() && plain.back() == ' ') {
				plain.pop_back();
			}
			whole = plain.empty() || find_drawn_text(screen, area, plain, line_size, line_colour, style).w > 0;
		}
		if(whole) {
			return true;
		}
	}
	return false;
}

} // namespace korvane::test
