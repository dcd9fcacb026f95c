#pragma once

// What the text tests share: the fonts of the data directory opened for a
// test, and helpers to look at rendered pixels.

#include "media/floating_label.hpp"
#include "media/font.hpp"
#include "support/scopes.hpp"

#include <SDL.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace korvane::test {

/** SDL_ttf up and the data directory's font set-up read, for one test. */
struct text_env
{
	text_env()
	{
		loaded = font::load_font_config();
		font::text_cache::clear();
	}
	~text_env()
	{
		font::text_cache::clear();
		font::close_all_fonts();
	}
	text_env(const text_env&) = delete;
	text_env& operator=(const text_env&) = delete;

	data_dir_scope dir{KORVANE_SOURCE_DIR};
	font::manager fonts;
	bool loaded = false;
};

/** The pixel at (x, y) of a 32-bit surface. */
inline Uint32 pixel32(SDL_Surface* s, int x, int y)
{
	return static_cast<const Uint32*>(s->pixels)[y * (s->pitch / 4) + x];
}

/** The largest alpha of a 32-bit surface with an alpha channel. */
inline int max_alpha(SDL_Surface* s)
{
	int best = 0;
	SDL_LockSurface(s);
	for(int y = 0; y < s->h; ++y) {
		for(int x = 0; x < s->w; ++x) {
			const Uint32 p = pixel32(s, x, y);
			const int a = static_cast<int>((p & s->format->Amask) >> s->format->Ashift);
			best = a > best ? a : best;
		}
	}
	SDL_UnlockSurface(s);
	return best;
}

/** The screen's pixels as bytes, row by row. */
inline std::string screen_bytes(SDL_Surface* s)
{
	std::string bytes;
	SDL_LockSurface(s);
	const char* p = static_cast<const char*>(s->pixels);
	for(int y = 0; y < s->h; ++y) {
		bytes.append(p + y * s->pitch, static_cast<std::size_t>(s->w) * s->format->BytesPerPixel);
	}
	SDL_UnlockSurface(s);
	return bytes;
}

/** Writes @a s as a BMP under the build tree's test output folder, to look at. */
inline void save_for_viewing(SDL_Surface* s, const std::string& name)
{
	const std::string dir = std::string(KORVANE_BINARY_DIR) + "/tests/output";
	std::filesystem::create_directories(dir);
	SDL_SaveBMP(s, (dir + "/" + name).c_str());
}

} // namespace korvane::test
