#pragma once

// Pictures as plain pixel arrays and their writing as PNG files, for the
// placeholder generator and for tests that make their own pictures.

#include <cstdint>
#include <string>
#include <vector>

namespace placeholders {

/** A picture of w x h pixels, row after row, each 0xAARRGGBB. */
struct picture
{
	picture() = default;
	picture(int width, int height, std::uint32_t fill = 0)
		: w(width), h(height), argb(std::size_t(width) * height, fill)
	{
	}
	std::uint32_t& at(int x, int y) { return argb[std::size_t(y) * w + x]; }
	std::uint32_t at(int x, int y) const { return argb[std::size_t(y) * w + x]; }

	int w = 0;
	int h = 0;
	std::vector<std::uint32_t> argb;
};

/**
 * Writes @a pic as an 8-bit RGBA PNG file: first under a temporary name of its own beside
 * @a path, then renamed, so a failure leaves no half-written file. False (and
 * a line on standard error) on failure.
 */
bool write_png(const std::string& path, const picture& pic);

/** The same for a picture of one colour, written row by row: a large one never is in memory whole. */
bool write_plain_png(const std::string& path, int w, int h, std::uint32_t fill);

} // namespace placeholders
