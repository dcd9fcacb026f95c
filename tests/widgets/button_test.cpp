/*
 * Feeds synthetic mouse events to real buttons on a test screen and compares the state, sounds,
 * size and pixels that result. Most tests let the fixture place a button at (100, 100) and draw
 * it, so that fixed coordinates fall inside it, then send events and poll it. Polling is part of
 * the sequence: pressed() on a push button uses up the click, so an extra call changes what the
 * next one returns. The last tests build buttons directly, since captions, sizes and a missing
 * image set need no input.
 */
#include "widgets/button.hpp"

#include "widgets/widget_support.hpp"

#include "base/color_range.hpp"
#include "media/font.hpp"
#include "media/marked-up_text.hpp"
#include "support/screenshot.hpp"

#include <gtest/gtest.h>

namespace colours = korvane::test::colours;
using gui::button;

namespace {

class ButtonTest : public korvane::test::widget_screen
{
protected:
	/** A button placed at (100, 100), drawn once. */
	std::unique_ptr<button> make(button::type kind, const std::string& caption = "Go", const std::string& set = "")
	{
		auto b = std::make_unique<button>(video, caption, kind, set);
		b->set_location(100, 100);
		events::raise_draw_event();
		return b;
	}
};

TEST_F(ButtonTest, a_push_button_clicks_only_when_pressed_and_released_inside)
{
	auto b = make(button::PRESS);
	const int x = 110, y = 110;
	EXPECT_EQ(at(x, y), colours::button);
	pump({motion(x, y)});
	EXPECT_EQ(b->press_state(), button::ACTIVE);
	EXPECT_EQ(at(x, y), colours::button_active);
	pump({mouse_button(true, x, y)});
	EXPECT_EQ(b->press_state(), button::PRESSED);
	EXPECT_EQ(at(x, y), colours::button_pressed);
	EXPECT_EQ(sounds, std::vector<std::string>{"button.wav"});

	// Dragged out and released outside: no click.
	pump({motion(500, 500), mouse_button(false, 500, 500)});
	EXPECT_FALSE(b->pressed());
	// Dragged out and back in: the press was cancelled.
	pump({mouse_button(true, x, y), motion(500, 500), motion(x, y), mouse_button(false, x, y)});
	EXPECT_EQ(b->press_state(), button::ACTIVE);
	EXPECT_FALSE(b->pressed());

	// Two clicks between polls are one.
	click(x, y);
	click(x, y);
	// The first poll uses up the click and the second finds none.
	EXPECT_TRUE(b->pressed());
	EXPECT_FALSE(b->pressed());
	// Only the left button counts.
	pump({mouse_button(true, x, y, SDL_BUTTON_RIGHT), mouse_button(false, x, y, SDL_BUTTON_RIGHT)});
	EXPECT_FALSE(b->pressed());
}

TEST_F(ButtonTest, a_check_box_toggles_and_keeps_its_check_while_disabled)
{
	auto b = make(button::CHECK, "Fog");
	const int x = 105, y = 105;
	EXPECT_EQ(at(x, y), colours::checkbox);
	pump({motion(x, y)});
	click(x, y);
	// While the mouse is over the box, ticked shows as PRESSED_ACTIVE and unticked as ACTIVE; once
	// the mouse leaves, a ticked box drops to PRESSED. checked() tells the lasting tick, pressed()
	// that a click happened.
	EXPECT_EQ(b->press_state(), button::PRESSED_ACTIVE);
	EXPECT_TRUE(b->checked());
	EXPECT_TRUE(b->pressed());
	EXPECT_EQ(at(x, y), colours::checkbox_active_pressed);
	EXPECT_EQ(sounds, std::vector<std::string>{"checkbox.wav"});
	pump({motion(500, 500)});
	EXPECT_EQ(b->press_state(), button::PRESSED);
	EXPECT_EQ(at(x, y), colours::checkbox_pressed);
	pump({motion(x, y)});
	click(x, y);
	EXPECT_EQ(b->press_state(), button::ACTIVE);
	EXPECT_FALSE(b->checked());

	b->set_check(true);
	b->enable(false);
	b->enable(true);
	EXPECT_TRUE(b->checked());

	auto push = make(button::PRESS);
	push->set_check(true);
	EXPECT_FALSE(push->checked());
}

TEST_F(ButtonTest, a_check_boxs_states_differ_in_shape_not_only_in_colour)
{
	auto b = make(button::CHECK, "Fog");
	// The pixels of the box that are nearly white: the tick.
	const auto tick = [this] {
		int n = 0;
		for(int y = 100; y < 116; ++y) {
			for(int x = 100; x < 116; ++x) {
				const Uint32 p = at(x, y);
				// All three channels must exceed 200: 0xFFFFFF counts, 0xFFFF00 does not because
				// its blue is 0.
				n += ((p >> 16) & 0xFF) > 200 && ((p >> 8) & 0xFF) > 200 && (p & 0xFF) > 200 ? 1 : 0;
			}
		}
		return n;
	};
	for(const bool hover : {false, true}) {
		pump({motion(hover ? 105 : 500, hover ? 105 : 500)});
		b->set_check(false);
		// The tick is read from the screen, so each change needs a draw before counting.
		events::raise_draw_event();
		EXPECT_EQ(tick(), 0) << "unticked, hover " << hover;
		b->set_check(true);
		events::raise_draw_event();
		EXPECT_GE(tick(), 12) << "ticked, hover " << hover;
	}
}

TEST_F(ButtonTest, a_turbo_button_is_pressed_on_every_poll_while_held)
{
	auto b = make(button::TURBO, "", "uparrow-button");
	EXPECT_EQ(b->width(), 12u);
	pump({mouse_button(true, 105, 105)});
	EXPECT_TRUE(b->pressed());
	// A second poll still reports the press, unlike a push button's.
	EXPECT_TRUE(b->pressed());
	pump({mouse_button(false, 105, 105)});
	EXPECT_FALSE(b->pressed());
	// Leaving the button ends the repeat even though the mouse button is still down.
	pump({mouse_button(true, 105, 105), motion(500, 500)});
	EXPECT_FALSE(b->pressed());
}

TEST_F(ButtonTest, an_image_button_stays_pressed_until_released)
{
	auto b = make(button::IMAGE, "", "button");
	EXPECT_EQ(b->width(), 60u);
	EXPECT_EQ(b->height(), 24u);
	click(110, 110);
	EXPECT_TRUE(b->pressed());
	pump({motion(500, 500)});
	// Neither the poll nor the mouse leaving clears the state; release() does.
	EXPECT_EQ(b->press_state(), button::PRESSED);
	b->release();
	EXPECT_EQ(b->press_state(), button::NORMAL);
}

TEST_F(ButtonTest, a_disabled_button_is_grey_and_deaf)
{
	auto b = make(button::PRESS);
	b->enable(false);
	events::raise_draw_event();
	const Uint32 p = at(102, 102);
	const int r = p >> 16, g = (p >> 8) & 0xFF, bl = p & 0xFF;
	EXPECT_EQ(r, g);
	EXPECT_EQ(g, bl);
	// The caption stays grey, yet stands out from the greyed face: the pixel of its box that stands out most.
	EXPECT_FALSE(korvane::test::save_screenshot(video.get_surface(), "disabled_button").empty());
	const int cx = 100 + static_cast<int>(b->width()) / 2, cy = 100 + static_cast<int>(b->height()) / 2;
	// With a 60 by 24 button the face is sampled at (112, 112), left of the searched box, which
	// spans x 120 to 140 and y 107 to 117.
	const Uint32 face = at(100 + static_cast<int>(b->width()) / 5, cy);
	// Starting from the face means that a caption which was never drawn leaves the two equal and
	// fails the contrast check.
	Uint32 caption = face;
	for(int y = cy - 5; y <= cy + 5; ++y) {
		for(int x = cx - 10; x <= cx + 10; ++x) {
			if(contrast_ratio(at(x, y), face) > contrast_ratio(caption, face)) {
				caption = at(x, y);
			}
		}
	}
	EXPECT_GE(contrast_ratio(caption, face), 3.0) << std::hex << caption << " on " << face;
	EXPECT_EQ(caption >> 16, caption & 0xFF) << std::hex << caption;
	click(110, 110);
	EXPECT_FALSE(b->pressed());
	EXPECT_TRUE(sounds.empty());
	EXPECT_EQ(b->press_state(), button::NORMAL);
}

TEST_F(ButtonTest, captions_and_sizes)
{
	struct row
	{
		const char* given;
		const char* shown;
	};
	// Text before "=" is the label, unless it starts with "&" and names an image, in which case
	// the label follows; a lone "=" is kept whole.
	const row rows[] = {{"&icons/start.png=Start", "Start"}, {"=", "="}, {"Plain", "Plain"}, {"A=B", "A"}};
	for(const row& r : rows) {
		button b(video, r.given);
		EXPECT_EQ(b.caption(), r.shown) << r.given;
	}

	// A push button is at least as wide as its image, or as its label with padding.
	button small(video, "Go");
	EXPECT_EQ(small.width(), 60u);
	EXPECT_EQ(small.height(), 24u);
	const std::string long_text = "Recruit the whole army at once";
	button wide(video, long_text);
	const SDL_Rect measured = font::text_area(long_text, button::font_size);
	EXPECT_EQ(wide.width(), static_cast<unsigned>(measured.w + button::horizontal_padding));
	button fitted(video, "Go", button::PRESS, "", button::FIT_CAPTION);
	// FIT_CAPTION gives up the image's 60 pixels as a minimum: the width is just the label at size
	// 12 plus 12.
	EXPECT_EQ(fitted.width(), static_cast<unsigned>(font::text_area("Go", 12).w + 12));

	// A fixed size keeps the size and shortens a later label.
	small.set_caption(long_text);
	EXPECT_EQ(small.width(), 60u);
	EXPECT_NE(small.caption(), long_text);
	EXPECT_NE(small.caption().find("..."), std::string::npos);
	// Given room, the label shows whole again; taken away, it is shortened to the new width.
	small.set_size(static_cast<unsigned>(font::text_area(long_text, button::font_size).w + button::horizontal_padding),
		small.height());
	EXPECT_EQ(small.caption(), long_text);
	small.set_size(60, small.height());
	// Too narrow for the whole label: the font shrinks by 2 first, and the ellipsis is then made
	// at that smaller size.
	EXPECT_EQ(small.caption_font_size(), button::font_size - 2);
	EXPECT_EQ(small.caption(),
		font::make_text_ellipsis(long_text, button::font_size - 2, 60 - button::horizontal_padding));
	// A label a little too long is written smaller, whole: "Computer Player" in its chooser.
	const std::string player = "Computer Player";
	small.set_caption(player);
	// Four pixels short of the full-size label, which the smaller font makes up for without an
	// ellipsis.
	small.set_size(static_cast<unsigned>(font::text_area(player, button::font_size).w + button::horizontal_padding - 4),
		small.height());
	EXPECT_EQ(small.caption(), player);
	EXPECT_LT(small.caption_font_size(), button::font_size);
	small.set_caption(long_text);
	small.set_size(60, small.height());

	// A check box is its image plus padding plus its label.
	button check(video, "Fog", button::CHECK);
	EXPECT_EQ(check.width(), static_cast<unsigned>(16 + 6 + font::text_area("Fog", 12).w));
}

TEST_F(ButtonTest, a_missing_image_set_throws)
{
	// A turbo button needs a named image set, so leaving that argument out throws just as an
	// unknown name does.
	EXPECT_THROW(button(video, "", button::TURBO), button::error);
	EXPECT_THROW(button(video, "x", button::PRESS, "no-such-set"), button::error);
}

} // namespace
