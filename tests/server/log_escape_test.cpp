/*
 * Feeds log_escape() control bytes, backslashes, UTF-8 and an overlong text, and compares the
 * whole result.
 */
#include "server/log_escape.hpp"

#include <gtest/gtest.h>

namespace {

TEST(log_escape, control_bytes_cannot_break_a_line)
{
	const struct
	{
		// A std::string, because one input holds a NUL byte; its length of 14 is spelled out so
		// that the bytes after the NUL count.
		std::string in;
		std::string out;
	} cases[] = {
		{"plain text", "plain text"},
		{"two\nlines", "two\\nlines"},
		{"tab\there\r", "tab\\there\\r"},
		{"back\\slash", "back\\\\slash"},
		{std::string("nul\0bell\a\x1b[2J\x7f", 14), "nul\\x00bell\\x07\\x1b[2J\\x7f"},
		{"gr\xc3\xbc\xc3\x9f", "gr\xc3\xbc\xc3\x9f"},
	};
	for(const auto& c : cases) {
		EXPECT_EQ(log_escape(c.in), c.out);
	}
	const std::string huge(max_logged_text + 100, 'x');
	EXPECT_EQ(log_escape(huge), std::string(max_logged_text, 'x') + "...");
}

} // namespace
