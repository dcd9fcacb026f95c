/*
 * Drives gui::slider with made-up SDL events and checks the value it stores, the sounds it plays
 * and the pixels it draws. Sliders set up through place() have their limits in force and no change
 * pending, so value_changed() then reports what the test itself did. With limits of 0 and 100, one
 * pixel of knob travel is one unit of value.
 */
#include "widgets/slider.hpp"

#include "widgets/widget_support.hpp"

#include <gtest/gtest.h>

namespace colours = korvane::test::colours;
using korvane::test::rect;

namespace {

class SliderTest : public korvane::test::widget_screen
{
protected:
	/** A slider 110 wide at (100, 100): a knob of 10 and a free travel of 100. */
	void place(gui::slider& s, int lo, int hi, int step)
	{
		s.set_location(rect(100, 100, 110, 50));
		s.set_min(lo);
		s.set_max(hi);
		s.set_increment(step);
		// Reading the change clears it, so the changes made by the setters above do not leak into
		// the test.
		s.value_changed();
		events::raise_draw_event();
	}
};

TEST_F(SliderTest, a_new_slider)
{
	gui::slider s(video);
	EXPECT_EQ(s.min_value(), -100000);
	EXPECT_EQ(s.max_value(), 100000);
	EXPECT_EQ(s.value(), 0);
	EXPECT_EQ(s.increment(), 1);
	s.set_location(rect(100, 100, 110, 50));
	EXPECT_EQ(s.height(), 16u);
}

TEST_F(SliderTest, values_snap_to_the_step_after_the_limits)
{
	struct row
	{
		int lo, hi, step, given, stored;
	};
	// The limits apply first and the rounding to a step after. 95 passes the limit of 95 and then
	// rounds to 100, above the maximum; 500 is first cut to 100; 45 is halfway and goes up.
	const row rows[] = {
		{0, 100, 10, 44, 40},
		{0, 100, 10, 45, 50},
		{0, 95, 10, 95, 100},
		{0, 100, 10, 500, 100},
		{0, 100, 10, -7, 0},
		{0, 100, 1, 37, 37},
	};
	for(const row& r : rows) {
		gui::slider s(video);
		place(s, r.lo, r.hi, r.step);
		s.set_value(r.given);
		EXPECT_EQ(s.value(), r.stored) << r.lo << ".." << r.hi << " step " << r.step << " given " << r.given;
	}
	gui::slider s(video);
	place(s, 0, 100, 1);
	s.set_value(10);
	EXPECT_TRUE(s.value_changed());
	// Lowering the maximum below the value pulls the value down, and that counts as a change too.
	s.set_max(5);
	EXPECT_EQ(s.value(), 5);
	EXPECT_TRUE(s.value_changed());
	EXPECT_FALSE(s.value_changed());
}

TEST_F(SliderTest, keys_only_with_the_focus)
{
	gui::slider s(video), other(video);
	place(s, 0, 100, 10);
	place(other, 0, 100, 10);
	s.set_value(50);
	s.set_focus(true);
	pump({key(SDLK_RIGHT)});
	EXPECT_EQ(s.value(), 60);
	EXPECT_EQ(other.value(), 0);
	EXPECT_EQ(sounds, std::vector<std::string>{"slider.wav"});
	pump({key(SDLK_a)});
	EXPECT_EQ(s.value(), 60);
	SDL_Event up = key(SDLK_UP);
	EXPECT_FALSE(s.requires_event_focus(&up));

	// At the minimum Left still sounds and reports nothing.
	s.set_value(0);
	// Without this the check below would see the change made by set_value(0), not the effect of
	// the key.
	s.value_changed();
	sounds.clear();
	pump({key(SDLK_LEFT)});
	EXPECT_EQ(sounds, std::vector<std::string>{"slider.wav"});
	EXPECT_FALSE(s.value_changed());
}

TEST_F(SliderTest, a_click_on_the_knob_against_one_elsewhere)
{
	gui::slider s(video);
	place(s, 0, 100, 1);
	s.set_value(50);
	s.value_changed();
	events::raise_draw_event();
	const SDL_Rect knob = s.slider_area();
	EXPECT_EQ(knob.x, 150);
	EXPECT_EQ(at(155, 105), colours::slider);

	pump({mouse_button(true, 155, 105)});
	EXPECT_EQ(s.value(), 50);
	EXPECT_FALSE(s.value_changed());
	EXPECT_EQ(sounds, std::vector<std::string>{"button.wav"});
	EXPECT_EQ(at(155, 105), colours::slider_selected);
	pump({mouse_button(false, 155, 105)});

	sounds.clear();
	// The knob centres on the press: 185 less the left edge (100) and half a knob (5) gives 80.
	pump({mouse_button(true, 185, 105)});
	EXPECT_EQ(s.value(), 80);
	EXPECT_TRUE(s.value_changed());
	EXPECT_EQ(sounds, std::vector<std::string>{"slider.wav"});
	// Dragging past the end stops at the maximum.
	pump({motion(700, 105)});
	EXPECT_EQ(s.get_grab_state(), gui::slider::DRAGGED);
	EXPECT_EQ(s.value(), 100);
	pump({mouse_button(false, 700, 105)});
	EXPECT_EQ(s.get_grab_state(), gui::slider::NORMAL);
}

TEST_F(SliderTest, no_range_and_no_travel_give_the_minimum)
{
	gui::slider same(video);
	// Equal limits leave a range of 0, and the 10-pixel slider below a travel of 0; neither can
	// serve as a divisor between value and position.
	place(same, 7, 7, 1);
	EXPECT_EQ(same.slider_area().x, 100);
	pump({mouse_button(true, 180, 105), motion(200, 105), mouse_button(false, 200, 105)});
	EXPECT_EQ(same.value(), 7);

	gui::slider narrow(video);
	narrow.set_location(rect(300, 100, 10, 50));
	narrow.set_min(3);
	narrow.set_max(9);
	pump({mouse_button(true, 305, 105), motion(309, 105), mouse_button(false, 309, 105)});
	EXPECT_EQ(narrow.value(), 3);
	EXPECT_EQ(narrow.slider_area().x, 300);
}

} // namespace
