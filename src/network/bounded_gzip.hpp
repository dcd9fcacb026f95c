#pragma once

// Inflating one gzip member with a ceiling on the output, so a small hostile
// payload cannot expand without limit.

#include <cstddef>
#include <string>

namespace network {

/**
 * Inflates the gzip member at the start of @a data into @a out. Bytes after
 * the end of the member are ignored. False, with @a error set and @a out
 * cleared, when the data is not a complete gzip member or would inflate to
 * more than @a max_output bytes.
 */
bool inflate_gzip_member(const char* data, std::size_t size, std::size_t max_output, std::string& out,
	std::string& error);

} // namespace network
