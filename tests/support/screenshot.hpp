#pragma once

// Picture tests: a drawn surface saved as <build>/screenshots/<test>.png for a
// person to open, and a checksum of its pixels to compare with a golden value.
// For test programs that link the media layer and korvane_png.

#include "base/sha1.hpp"
#include "media/sdl_utils.hpp"
#include "support/pixel_support.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace korvane::test {

/** The running test's "Suite.Name", with the characters a file name must not hold replaced. */
inline std::string current_test_file_name()
{
	const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
	std::string name = info == nullptr ? "picture" : std::string(info->test_suite_name()) + "." + info->name();
	for(char& c : name) {
		if(c == '/' || c == '\\' || c == ':' || c == ' ') {
			c = '_';
		}
	}
	return name;
}

/**
 * Writes @a s as <build>/screenshots/<name>.png (@a name: the running test's
 * name when empty). The path written, or an empty string when it failed.
 */
inline std::string save_screenshot(const surface& s, const std::string& name = "")
{
	const std::filesystem::path dir = std::filesystem::path(KORVANE_BINARY_DIR) / "screenshots";
	std::error_code ec;
	std::filesystem::create_directories(dir, ec);
	const std::string path = (dir / ((name.empty() ? current_test_file_name() : name) + ".png")).string();
	return !ec && !s.null() && save_png(s, path) ? path : std::string();
}

/** The SHA-1 of the pixels as 0xAARRGGBB words (little-endian), with the size in front. */
inline std::string pixel_checksum(const surface& s)
{
	if(s.null()) {
		return "";
	}
	std::string bytes = std::to_string(s->w) + "x" + std::to_string(s->h) + ":";
	for(const Uint32 p : argb_of(s)) {
		for(int shift = 0; shift < 32; shift += 8) {
			bytes += static_cast<char>((p >> shift) & 0xFF);
		}
	}
	return sha1_hash(bytes).display();
}

} // namespace korvane::test
