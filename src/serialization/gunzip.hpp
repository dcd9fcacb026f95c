#pragma once

// Inflating gzip text with zlib itself: it checks every member's checksum and
// length, where a stream filter would take a member whose length lies.

#include <cstddef>
#include <functional>
#include <string>
#include <utility>

enum class gunzip_result
{
	ok,
	/** The text would pass the limit; what came before it is kept, up to one byte beyond it. */
	too_large,
	/** Not gzip, cut short, a bad checksum or length, or bytes after the last member. */
	damaged,
};

/**
 * Inflates the gzip members that @a next_input hands in, one piece per call
 * (a null or empty piece at the end), and appends their text to @a text. At
 * least one member is needed; members may follow each other.
 */
gunzip_result gunzip_members(const std::function<std::pair<const char*, std::size_t>()>& next_input,
	std::size_t max_text, std::string& text);
