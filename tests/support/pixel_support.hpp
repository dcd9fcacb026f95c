#pragma once

// Pictures for the media tests: surfaces made from pixel lists, their pixels
// read back in the neutral format, and PNG files of them.

#include "media/sdl_utils.hpp"
#include "png_writer.hpp"

#include <SDL.h>

#include <string>
#include <vector>

namespace korvane::test {

/** A neutral w x h surface holding @a argb (0xAARRGGBB, row after row). */
inline surface argb_surface(int w, int h, const std::vector<Uint32>& argb)
{
	surface s(SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 32, 0x00ff0000, 0x0000ff00, 0x000000ff, 0xff000000));
	Uint32* p = static_cast<Uint32*>(s->pixels);
	for(std::size_t i = 0; i < argb.size() && i < static_cast<std::size_t>(w * h); ++i) {
		p[i] = argb[i];
	}
	return s;
}

/** A w x h surface of one colour. */
inline surface filled_surface(int w, int h, Uint32 argb)
{
	return argb_surface(w, h, std::vector<Uint32>(static_cast<std::size_t>(w * h), argb));
}

/** The pixels of any surface as 0xAARRGGBB, row after row; empty for none. */
inline std::vector<Uint32> argb_of(const surface& s)
{
	std::vector<Uint32> out;
	if(s.null()) {
		return out;
	}
	const surface n = make_neutral_surface(s);
	const Uint32* p = static_cast<const Uint32*>(n->pixels);
	out.assign(p, p + n->w * n->h);
	return out;
}

/** Whether two 0xRRGGBB colours differ by at most @a tolerance in every channel (scaling blends a little). */
inline bool colours_near(Uint32 a, Uint32 b, int tolerance)
{
	for(int shift : {0, 8, 16}) {
		const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
		if(d > tolerance || -d > tolerance) {
			return false;
		}
	}
	return true;
}

inline Uint32 pixel_at(const surface& s, int x, int y)
{
	return argb_of(s)[static_cast<std::size_t>(y * s->w + x)];
}

/** Where the buttons of a dialog's button row begin and end: the last row holding the rightmost button pixel. */
struct button_row
{
	int left = -1, right = -1, y = -1;
};

/** The row of standard buttons drawn with the placeholder button picture; left is -1 when none is drawn. */
inline button_row find_button_row(const surface& s)
{
	constexpr Uint32 button_colour = 0x3C5A8C;
	const std::vector<Uint32> px = argb_of(s);
	button_row row;
	for(int y = 0; y < s->h; ++y) {
		for(int x = 0; x < s->w; ++x) {
			if((px[static_cast<std::size_t>(y * s->w + x)] & 0xFFFFFF) == button_colour && x > row.right) {
				row.right = x;
				row.y = y;
			}
		}
	}
	for(int x = 0; row.y >= 0 && x < row.right; ++x) {
		if((px[static_cast<std::size_t>(row.y * s->w + x)] & 0xFFFFFF) == button_colour) {
			row.left = x;
			break;
		}
	}
	if(row.left < 0) {
		row.left = row.right;
	}
	return row;
}

/** The pixels as a picture for the PNG writer. */
inline placeholders::picture picture_of(const surface& s)
{
	placeholders::picture pic(s->w, s->h);
	pic.argb = argb_of(s);
	return pic;
}

/** Writes @a s as a PNG file (tests make their own pictures this way). */
inline bool save_png(const surface& s, const std::string& path)
{
	return placeholders::write_png(path, picture_of(s));
}

inline bool save_png(const placeholders::picture& pic, const std::string& path)
{
	return placeholders::write_png(path, pic);
}

} // namespace korvane::test
