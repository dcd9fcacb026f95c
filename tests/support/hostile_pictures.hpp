#pragma once

// Picture files a hostile add-on may carry, made byte by byte: formats the
// picture library knows but the game does not decode, each a few bytes that
// declare gigabytes, and JPEGs whose markers a simple walk misreads.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace korvane::test::hostile_pictures {

inline void put16le(std::string& s, unsigned v)
{
	s += static_cast<char>(v & 0xFF);
	s += static_cast<char>(v >> 8 & 0xFF);
}

inline void put32le(std::string& s, std::uint32_t v)
{
	put16le(s, v & 0xFFFF);
	put16le(s, v >> 16);
}

inline void put16be(std::string& s, unsigned v)
{
	s += static_cast<char>(v >> 8 & 0xFF);
	s += static_cast<char>(v & 0xFF);
}

inline std::string bytes(std::initializer_list<unsigned> list)
{
	std::string s;
	for(const unsigned b : list) {
		s += static_cast<char>(b);
	}
	return s;
}

struct sample
{
	const char* what;
	std::string bytes;
};

/** An XPM header of 9999 x 9999 pixels and one colour, without its pixel rows (56 bytes). */
inline std::string xpm_without_pixels()
{
	return "/* XPM */\nstatic char *x[]={\n\"9999 9999 1 1\",\n\". c #000000\",\n};\n";
}

/** A GIF of one frame of 65535 x 65535 pixels whose data ends at once. */
inline std::string gif_bomb()
{
	std::string s = "GIF89a";
	put16le(s, 0xFFFF);
	put16le(s, 0xFFFF);
	s += bytes({0x00, 0x00, 0x00, 0x2C, 0x00, 0x00, 0x00, 0x00});
	put16le(s, 0xFFFF);
	put16le(s, 0xFFFF);
	s += bytes({0x00, 0x02, 0x02, 0x4C, 0x01, 0x00, 0x3B});
	return s;
}

/** A 16000 x 16000 BMP of 256 colours, RLE8, whose data is an end of bitmap (1,080 bytes). */
inline std::string rle8_bmp_bomb()
{
	std::string s = "BM";
	put32le(s, 1080);
	put32le(s, 0);
	put32le(s, 14 + 40 + 1024);
	put32le(s, 40);
	put32le(s, 16000);
	put32le(s, 16000);
	put16le(s, 1);
	put16le(s, 8);
	put32le(s, 1); // RLE8
	put32le(s, 2);
	put32le(s, 2835);
	put32le(s, 2835);
	put32le(s, 256);
	put32le(s, 0);
	s += std::string(1024, '\x40');
	s += bytes({0x00, 0x01});
	return s;
}

/** A run-length TGA of 65535 x 65535 pixels of 32 bits, a few runs long (58 bytes). */
inline std::string tga_bomb()
{
	std::string s = bytes({0x00, 0x00, 0x0A, 0, 0, 0, 0, 0, 0, 0, 0, 0});
	put16le(s, 0xFFFF);
	put16le(s, 0xFFFF);
	s += bytes({32, 0x28});
	for(int i = 0; i < 8; ++i) {
		s += bytes({0xFF, 0x10, 0x20, 0x30, 0xFF});
	}
	return s;
}

/** The formats the picture library reads beside PNG and JPEG, in files a player would take for PNGs. */
inline std::vector<sample> foreign_formats()
{
	return {{"an XPM missing its pixel rows", xpm_without_pixels()}, {"a GIF bomb", gif_bomb()},
		{"an RLE8 BMP bomb", rle8_bmp_bomb()}, {"a TGA bomb", tga_bomb()}};
}

/**
 * A baseline 8 x 8 grey JPEG, each pixel 128: one quantisation table, one
 * code for each Huffman table and a scan of two bits. With @a fill, one 0xFF
 * fill byte before each marker after the first, as the format allows.
 */
inline std::string small_jpeg(bool fill)
{
	const std::string ff = fill ? "\xFF\xFF" : "\xFF";
	std::string s = bytes({0xFF, 0xD8});
	s += ff + bytes({0xDB, 0x00, 0x43, 0x00}) + std::string(64, '\x01');
	s += ff + bytes({0xC0, 0x00, 0x0B, 0x08, 0x00, 0x08, 0x00, 0x08, 0x01, 0x01, 0x11, 0x00});
	for(const unsigned table : {0x00u, 0x10u}) {
		s += ff + bytes({0xC4, 0x00, 0x14, table, 0x01}) + std::string(15, '\0') + std::string(1, '\0');
	}
	s += ff + bytes({0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3F, 0x00});
	s += bytes({0x3F});
	s += ff + bytes({0xD9});
	return s;
}

/** A JPEG declaring @a w x @a h pixels in a frame header after a fill byte, with nothing after it. */
inline std::string jpeg_with_fill_byte(unsigned w, unsigned h)
{
	std::string s = bytes({0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10});
	s += std::string("JFIF\0", 5) + bytes({0x01, 0x01, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00});
	s += bytes({0xFF, 0xFF, 0xC0, 0x00, 0x11, 0x08});
	put16be(s, h);
	put16be(s, w);
	s += bytes({0x03, 0x01, 0x22, 0x00, 0x02, 0x11, 0x01, 0x03, 0x11, 0x01});
	return s;
}

/** A progressive 4096 x 4096 JPEG of @a scans first scans of its colour, one header each (10 bytes), no data. */
inline std::string jpeg_of_scans(int scans)
{
	std::string s = bytes({0xFF, 0xD8, 0xFF, 0xC2, 0x00, 0x0B, 0x08, 0x10, 0x00, 0x10, 0x00, 0x01, 0x01, 0x11, 0x00});
	s += bytes({0xFF, 0xDB, 0x00, 0x43, 0x00}) + std::string(64, '\x01');
	s += bytes({0xFF, 0xC4, 0x00, 0x14, 0x00, 0x01}) + std::string(16, '\0');
	const std::string scan = bytes({0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00});
	s.reserve(s.size() + scan.size() * static_cast<std::size_t>(scans) + 2);
	for(int i = 0; i < scans; ++i) {
		s += scan;
	}
	return s + bytes({0xFF, 0xD9});
}

} // namespace korvane::test::hostile_pictures
