#include "png_writer.hpp"

#include "base/filesystem.hpp"

#include <png.h>

#include <functional>
#include <iostream>
#include <ostream>
#include <vector>

namespace placeholders {

namespace {

void write_bytes(png_structp png, png_bytep data, png_size_t size)
{
	auto* out = static_cast<std::ostream*>(png_get_io_ptr(png));
	out->write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

void flush_nothing(png_structp) {}

/**
 * Writes @a w x @a h pixels whose rows @a row_at gives; a row given again as
 * the one before is not converted again. @a quick: unfiltered and quickly
 * compressed, for pictures of one colour.
 */
bool write_to(std::ostream& stream, int w, int h, const std::function<const std::uint32_t*(int y)>& row_at, bool quick)
{
	png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
	if(png == nullptr) {
		return false;
	}
	png_infop info = png_create_info_struct(png);
	if(info == nullptr) {
		png_destroy_write_struct(&png, nullptr);
		return false;
	}
	std::vector<png_byte> row(std::size_t(w) * 4);
	if(setjmp(png_jmpbuf(png))) {
		png_destroy_write_struct(&png, &info);
		return false;
	}
	png_set_write_fn(png, &stream, write_bytes, flush_nothing);
	png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8, PNG_COLOR_TYPE_RGBA,
		PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
	if(quick) {
		png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
		png_set_compression_level(png, 1);
	}
	png_write_info(png, info);
	const std::uint32_t* previous = nullptr;
	for(int y = 0; y < h; ++y) {
		const std::uint32_t* pixels = row_at(y);
		for(int x = 0; pixels != previous && x < w; ++x) {
			const std::uint32_t p = pixels[x];
			png_byte* out = &row[std::size_t(x) * 4];
			out[0] = static_cast<png_byte>(p >> 16);
			out[1] = static_cast<png_byte>(p >> 8);
			out[2] = static_cast<png_byte>(p);
			out[3] = static_cast<png_byte>(p >> 24);
		}
		previous = pixels;
		png_write_row(png, row.data());
	}
	png_write_end(png, nullptr);
	png_destroy_write_struct(&png, &info);
	return true;
}

/** Writes through a temporary of its own beside @a path, renamed when whole. */
bool write_file(const std::string& path, int w, int h, const std::function<const std::uint32_t*(int y)>& row_at,
	bool quick)
{
	// A temporary of its own per writer: two programs writing one picture at
	// once each leave a whole file, never a part or the other's temporary.
	atomic_ostream out(path);
	try {
		if(out.is_open() && write_to(out, w, h, row_at, quick)) {
			out.commit();
			return true;
		}
	} catch(const io_exception&) {
	}
	std::cerr << "cannot write '" << path << "'\n";
	return false;
}

} // namespace

bool write_png(const std::string& path, const picture& pic)
{
	if(pic.w <= 0 || pic.h <= 0 || pic.argb.size() != std::size_t(pic.w) * pic.h) {
		std::cerr << "cannot write '" << path << "': the picture has no pixels\n";
		return false;
	}
	return write_file(
		path, pic.w, pic.h, [&pic](int y) { return &pic.argb[std::size_t(y) * pic.w]; }, false);
}

bool write_plain_png(const std::string& path, int w, int h, std::uint32_t fill)
{
	if(w <= 0 || h <= 0) {
		std::cerr << "cannot write '" << path << "': the picture has no pixels\n";
		return false;
	}
	const std::vector<std::uint32_t> row(std::size_t(w), fill);
	return write_file(
		path, w, h, [&row](int) { return row.data(); }, true);
}

} // namespace placeholders
