/*
 * Drives a vertical scrollbar through its position arithmetic, grip geometry, wheel, arrows and
 * dragging. Most tests place the same bar with 10 rows in a view of 4, so positions run from 0 to
 * 6. Mouse tests pump events in steps, as each pump is one pass of the event loop and a held arrow
 * acts once per pass.
 */
#include "widgets/scrollbar.hpp"

#include "widgets/widget_support.hpp"

#include <gtest/gtest.h>

namespace colours = korvane::test::colours;
using korvane::test::rect;

namespace {

class ScrollbarTest : public korvane::test::widget_screen
{
protected:
	/** A bar 12 wide at (200, 100), 112 tall: a groove of 88 between the 12-pixel arrows. */
	void place(gui::scrollbar& bar, unsigned full, unsigned shown)
	{
		bar.set_location(rect(200, 100, 12, 112));
		bar.set_full_size(full);
		bar.set_shown_size(shown);
		events::raise_draw_event();
	}
};

TEST_F(ScrollbarTest, ten_rows_in_a_view_of_four)
{
	gui::scrollbar bar(video);
	place(bar, 10, 4);
	EXPECT_EQ(bar.get_max_position(), 6u);
	bar.set_position(100);
	EXPECT_EQ(bar.get_position(), 6u);
	struct row
	{
		unsigned from, adjust, to;
	};
	// Scrolls just far enough to show the given row. From 0, row 8 must become the last of four,
	// so 8 - 4 + 1 gives 5; from 5, row 2 lies above and becomes the first; row 6 is already
	// within 5 to 8, so nothing moves.
	for(const row r : {row{0, 8, 5}, row{5, 2, 2}, row{5, 6, 5}}) {
		bar.set_position(r.from);
		bar.adjust_position(r.adjust);
		EXPECT_EQ(bar.get_position(), r.to) << r.from << " " << r.adjust;
	}
	bar.move_position(-100);
	EXPECT_EQ(bar.get_position(), 0u);
	EXPECT_FALSE(bar.up_arrow().enabled());
	EXPECT_TRUE(bar.down_arrow().enabled());

	// A list that grows while its end is shown keeps showing its end.
	bar.set_position(6);
	EXPECT_FALSE(bar.down_arrow().enabled());
	bar.set_full_size(12);
	// The end moves from 6 to 12 - 4 = 8 and the bar follows; from position 3 it stays put.
	EXPECT_EQ(bar.get_position(), 8u);
	bar.set_full_size(10);
	bar.set_position(3);
	bar.set_full_size(12);
	EXPECT_EQ(bar.get_position(), 3u);

	bar.set_shown_size(50);
	// The view is capped at the full size of 12, which leaves no room to scroll.
	EXPECT_EQ(bar.shown_size(), 12u);
	EXPECT_EQ(bar.get_position(), 0u);
}

TEST_F(ScrollbarTest, grip_geometry_and_pictures)
{
	gui::scrollbar bar(video);
	place(bar, 10, 4);
	const SDL_Rect groove = bar.groove_area();
	EXPECT_EQ(groove.y, 112);
	EXPECT_EQ(groove.h, 88);
	SDL_Rect grip = bar.grip_area();
	// The grip takes the visible share of the groove: 88 * 4 / 10 is 35 in whole pixels.
	EXPECT_EQ(grip.h, 88 * 4 / 10);
	EXPECT_EQ(grip.y, 112);
	bar.set_position(6);
	grip = bar.grip_area();
	EXPECT_EQ(grip.y + grip.h, 200);
	events::raise_draw_event();
	EXPECT_TRUE(near(at(205, grip.y + grip.h / 2), colours::grip));
	EXPECT_TRUE(near(at(205, 120), colours::groove));

	// The grip is never shorter than twice the middle picture.
	bar.set_full_size(1000);
	// The share alone would be 88 * 4 / 1000, which rounds to 0 and could not be grabbed.
	EXPECT_EQ(bar.grip_area().h, 8);

	// The whole content fits: the grip is the groove.
	gui::scrollbar all(video);
	place(all, 3, 3);
	EXPECT_EQ(all.grip_area().h, all.groove_area().h);
}

TEST_F(ScrollbarTest, wheel_over_the_groove_but_not_the_arrows)
{
	gui::scrollbar bar(video);
	place(bar, 10, 4);
	pump({mouse_button(true, 205, 150, SDL_BUTTON_WHEELDOWN)});
	EXPECT_EQ(bar.get_position(), 1u);
	pump({mouse_button(true, 205, 150, SDL_BUTTON_WHEELUP)});
	EXPECT_EQ(bar.get_position(), 0u);
	// The groove ends at y 200, so 205 lies on the lower arrow, where the wheel does nothing.
	pump({mouse_button(true, 205, 205, SDL_BUTTON_WHEELDOWN)});
	EXPECT_EQ(bar.get_position(), 0u);
}

TEST_F(ScrollbarTest, the_arrows_step_once_per_pass_while_held)
{
	gui::scrollbar bar(video);
	place(bar, 10, 4);
	pump({mouse_button(true, 205, 205)});
	EXPECT_EQ(bar.get_position(), 1u);
	// No new event arrives, yet the arrow is still held and steps again.
	pump({});
	EXPECT_EQ(bar.get_position(), 2u);
	pump({mouse_button(false, 205, 205)});
	pump({});
	EXPECT_EQ(bar.get_position(), 2u);
}

TEST_F(ScrollbarTest, dragging_stops_at_the_ends_and_any_release_ends_it)
{
	gui::scrollbar bar(video);
	place(bar, 10, 4);
	const SDL_Rect grip = bar.grip_area();
	pump({motion(205, grip.y + 2)});
	EXPECT_EQ(bar.get_drag_state(), gui::scrollbar::ACTIVE);
	EXPECT_TRUE(near(at(205, grip.y + grip.h / 2), colours::grip_active));
	pump({mouse_button(true, 205, grip.y + 2)});
	EXPECT_EQ(bar.get_drag_state(), gui::scrollbar::DRAGGED);
	pump({motion(205, 590)});
	// The mouse goes far past the bar, but the position is clamped to 6.
	EXPECT_EQ(bar.get_position(), 6u);
	pump({motion(205, 0)});
	EXPECT_EQ(bar.get_position(), 0u);
	// Released well outside the bar, which must still end the drag, or the next motion would
	// scroll.
	pump({mouse_button(false, 500, 500)});
	EXPECT_EQ(bar.get_drag_state(), gui::scrollbar::NORMAL);
	pump({motion(205, 590)});
	EXPECT_EQ(bar.get_position(), 0u);

	// A left click below the grip pages down.
	pump({mouse_button(true, 205, 190), mouse_button(false, 205, 190)});
	// The click at 190 is below the grip, which ends at 147, so the position moves by one view of
	// 4.
	EXPECT_EQ(bar.get_position(), 4u);
}

TEST_F(ScrollbarTest, a_bar_too_short_for_its_arrows_has_an_empty_groove)
{
	gui::scrollbar bar(video);
	bar.set_location(rect(200, 100, 12, 20));
	bar.set_full_size(10);
	bar.set_shown_size(4);
	EXPECT_FALSE(bar.fits_height(20));
	// Two arrows need 24 pixels and only 20 exist, so the groove height is held at 0 rather than
	// going negative.
	EXPECT_EQ(bar.groove_area().h, 0);
	// With an empty groove there is no range to map the click onto, and the position has to stay
	// 0.
	pump({mouse_button(true, 205, 110, SDL_BUTTON_MIDDLE)});
	EXPECT_EQ(bar.get_position(), 0u);
}

} // namespace
