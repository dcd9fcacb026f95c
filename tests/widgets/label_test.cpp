/*
 * Checks labels and progress bars by their reported sizes, colours and captions and by pixels read
 * back from the screen. Widgets are placed, a draw event is raised, and the drawn surface is then
 * compared with the expected colours.
 */
#include "widgets/label.hpp"
#include "widgets/progressbar.hpp"

#include "widgets/widget_support.hpp"

#include "media/font.hpp"
#include "media/marked-up_text.hpp"

#include <gtest/gtest.h>

using korvane::test::rect;

namespace {

using GuiLabelTest = korvane::test::widget_screen;

TEST_F(GuiLabelTest, a_label_is_as_big_as_its_text)
{
	gui::label l(video, "Gold", 14, font::colour_text, true);
	const SDL_Rect a = font::text_area("Gold", 14);
	EXPECT_EQ(l.width(), static_cast<unsigned>(a.w));
	EXPECT_EQ(l.height(), static_cast<unsigned>(a.h));
	l.set_location(50, 50);
	// Drawing leaves the label clean, so the dirty checks that follow reflect set_text() alone:
	// the same text changes nothing, a different one asks for a redraw.
	events::raise_draw_event();
	l.set_text("Gold");
	EXPECT_FALSE(l.dirty());
	l.set_text("Gold and more gold");
	EXPECT_TRUE(l.dirty());
	EXPECT_EQ(l.width(), static_cast<unsigned>(font::text_area("Gold and more gold", 14).w));
	l.set_text_size(20);
	EXPECT_EQ(l.height(), static_cast<unsigned>(font::text_area("Gold and more gold", 20).h));

	l.enable(false);
	EXPECT_TRUE(font::colour_disabled.r == l.colour().r && font::colour_disabled.g == l.colour().g);
	l.enable(true);
	EXPECT_EQ(l.colour().r, font::colour_text.r);
}

TEST_F(GuiLabelTest, a_disabled_label_draws_in_the_disabled_colour)
{
	gui::label l(video, "XXXX", 20, font::colour_yellow, true);
	l.set_location(50, 50);
	l.enable(false);
	events::raise_draw_event();
	bool found = false;
	// Packed as 0xRRGGBB to compare with the value at() returns. One matching pixel is enough,
	// since glyph edges may be blended with the background.
	const Uint32 want =
		(Uint32(font::colour_disabled.r) << 16) | (font::colour_disabled.g << 8) | font::colour_disabled.b;
	for(int y = 50; y < 50 + static_cast<int>(l.height()) && !found; ++y) {
		for(int x = 50; x < 50 + static_cast<int>(l.width()) && !found; ++x) {
			found = at(x, y) == want;
		}
	}
	EXPECT_TRUE(found);
}

TEST_F(GuiLabelTest, progress_bar_fill_widths)
{
	struct row
	{
		int percent, width;
	};
	// An inner width of 98; values outside 0..100 stay inside the bar.
	const row rows[] = {{0, 0}, {50, 49}, {100, 98}, {150, 98}, {-20, 0}};
	for(const row& r : rows) {
		gui::progress_bar bar(video);
		bar.set_location(rect(100, 100, 100, 20));
		bar.set_percent(r.percent);
		EXPECT_EQ(bar.filled_area().w, r.width) << r.percent;
		EXPECT_EQ(bar.percent(), r.percent);
		events::raise_draw_event();
		// Column 101 is the first one inside the one-pixel border, so it has the fill colour as
		// soon as anything is filled and is white otherwise.
		EXPECT_EQ(at(101, 102), r.width > 0 ? 0x153550u : 0xFFFFFFu) << r.percent;
		EXPECT_EQ(at(100, 100), 0u);
		// Nothing past the bar.
		EXPECT_NE(at(201, 110), 0x153550u);
	}
}

TEST_F(GuiLabelTest, progress_bar_captions_and_tiny_bars)
{
	gui::progress_bar bar(video);
	bar.set_percent(30);
	EXPECT_EQ(bar.caption(), "30%");
	bar.set_note("Loading maps");
	EXPECT_EQ(bar.caption(), "Loading maps (30%)");
	// The caption shows the value as set, even above 100.
	bar.set_percent(250);
	EXPECT_EQ(bar.caption(), "Loading maps (250%)");

	const std::string before = region(rect(300, 300, 1, 20));
	gui::progress_bar thin(video);
	// A width of 1 leaves no room between the two border columns, so nothing may be drawn and the
	// pixels must stay as they were.
	thin.set_location(rect(300, 300, 1, 20));
	events::raise_draw_event();
	EXPECT_EQ(region(rect(300, 300, 1, 20)), before);
}

} // namespace
