#include "widgets/clipboard.hpp"

#include <gtest/gtest.h>

#include <string>

TEST(clipboard, copy_converts_line_feeds)
{
	struct row
	{
		std::string in, raw;
	};
	const row rows[] = {
		{"one\ntwo", "one\r\ntwo"},
		{"single line", "single line"},
		{"a\r\nb", "a\r\r\nb"},
		{"\n", "\r\n"},
		{"end\n", "end\r\n"},
	};
	for(const row& r : rows) {
		clipboard_copy(r.in);
		EXPECT_EQ(clipboard_detail::raw_contents(), r.raw) << r.in;
	}
	clipboard_copy("one\ntwo");
	EXPECT_EQ(clipboard_detail::raw_contents().size(), 8u);
}

TEST(clipboard, empty_copy_keeps_previous)
{
	clipboard_copy("keep");
	clipboard_copy("");
	EXPECT_EQ(clipboard_paste(), "keep");
}

TEST(clipboard, paste_drops_every_carriage_return)
{
	struct row
	{
		std::string raw, out;
	};
	const row rows[] = {
		{"one\r\ntwo\r\n", "one\ntwo\n"},
		{"lone\rcr", "lonecr"},
		{"", ""},
		{std::string("stop\0after", 10), "stop"},
	};
	for(const row& r : rows) {
		clipboard_detail::set_raw_contents(r.raw);
		EXPECT_EQ(clipboard_paste(), r.out);
	}
}

TEST(clipboard, round_trip)
{
	const std::string text = "line one\nline two\n\nfour";
	clipboard_copy(text);
	EXPECT_EQ(clipboard_paste(), text);
}
