#include "png_writer.hpp"

#include "base/filesystem.hpp"

#include <png.h>

#include <iostream>
#include <ostream>

namespace placeholders {

namespace {

void write_bytes(png_structp png, png_bytep data, png_size_t size)
{
	auto* out = static_cast<std::ostream*>(png_get_io_ptr(png));
	out->write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

void flush_nothing(png_structp) {}

bool write_to(std::ostream& stream, const picture& pic)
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
	std::vector<png_byte> row(std::size_t(pic.w) * 4);
	if(setjmp(png_jmpbuf(png))) {
		png_destroy_write_struct(&png, &info);
		return false;
	}
	png_set_write_fn(png, &stream, write_bytes, flush_nothing);
	png_set_IHDR(png, info, static_cast<png_uint_32>(pic.w), static_cast<png_uint_32>(pic.h), 8, PNG_COLOR_TYPE_RGBA,
		PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
	png_write_info(png, info);
	for(int y = 0; y < pic.h; ++y) {
		for(int x = 0; x < pic.w; ++x) {
			const std::uint32_t p = pic.at(x, y);
			png_byte* out = &row[std::size_t(x) * 4];
			out[0] = static_cast<png_byte>(p >> 16);
			out[1] = static_cast<png_byte>(p >> 8);
			out[2] = static_cast<png_byte>(p);
			out[3] = static_cast<png_byte>(p >> 24);
		}
		png_write_row(png, row.data());
	}
	png_write_end(png, nullptr);
	png_destroy_write_struct(&png, &info);
	return true;
}

} // namespace

bool write_png(const std::string& path, const picture& pic)
{
	if(pic.w <= 0 || pic.h <= 0 || pic.argb.size() != std::size_t(pic.w) * pic.h) {
		std::cerr << "cannot write '" << path << "': the picture has no pixels\n";
		return false;
	}
	// A temporary of its own per writer: two programs writing one picture at
	// once each leave a whole file, never a part or the other's temporary.
	atomic_ostream out(path);
	try {
		if(out.is_open() && write_to(out, pic)) {
			out.commit();
			return true;
		}
	} catch(const io_exception&) {
	}
	std::cerr << "cannot write '" << path << "'\n";
	return false;
}

} // namespace placeholders
