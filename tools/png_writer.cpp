#include "png_writer.hpp"

#include <png.h>

#include <cstdio>
#include <iostream>
#include <memory>

namespace placeholders {

namespace {

struct file_closer
{
	void operator()(std::FILE* f) const { std::fclose(f); }
};

bool write_to(std::FILE* f, const picture& pic)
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
	png_init_io(png, f);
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
	const std::string temp = path + ".tmp";
	bool ok = false;
	{
		std::unique_ptr<std::FILE, file_closer> f(std::fopen(temp.c_str(), "wb"));
		ok = f != nullptr && write_to(f.get(), pic);
		if(f != nullptr && std::fclose(f.release()) != 0) {
			ok = false;
		}
	}
	if(!ok || std::rename(temp.c_str(), path.c_str()) != 0) {
		std::remove(temp.c_str());
		std::cerr << "cannot write '" << path << "'\n";
		return false;
	}
	return true;
}

} // namespace placeholders
