/*
 * Puts floating labels through rounds of draw and undraw on a real 800x600 surface, then compares
 * screen bytes and label state. One round is one frame: drawing puts the labels on the screen, and
 * undrawing restores the pixels and then shows each visible label of the current context aged,
 * moved and faded by one step. Tests therefore read drawn pixels between the two calls and stepped
 * values after the second. Labels belong to the innermost open context, and the fixture opens one
 * so that no test inherits another's labels.
 */
#include "media/floating_label.hpp"

#include "media/font.hpp"
#include "media/video.hpp"
#include "media_support.hpp"
#include "text_env.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using korvane::test::rect;
using korvane::test::text_env;

namespace {

/** An 800x600 screen painted with a pattern, so that any pixel a label leaves behind shows. */
class LabelTest : public testing::Test
{
protected:
	// The checks are fatal ones because googletest skips the test body after a fatal failure here,
	// so no test runs without fonts or a video mode.
	void SetUp() override
	{
		ASSERT_TRUE(env.loaded);
		ASSERT_NE(video.set_mode(800, 600, 32, 0), 0);
		korvane::test::drain_events();
		screen = video.get_surface();
		SDL_LockSurface(screen.get());
		for(int y = 0; y < screen->h; ++y) {
			for(int x = 0; x < screen->w; ++x) {
				// The pitch counts bytes, so a quarter of it is the row length in 32-bit pixels.
				// The casts wrap at 256: column 300 gets red 44.
				static_cast<Uint32*>(screen->pixels)[y * (screen->pitch / 4) + x] =
					SDL_MapRGB(screen->format, static_cast<Uint8>(x), static_cast<Uint8>(y), static_cast<Uint8>(x ^ y));
			}
		}
		SDL_UnlockSurface(screen.get());
	}

	// Fixes size, colour and clip area (the whole screen) so that tests vary only what they check.
	// The returned handle is the key for every later query.
	int add(const std::string& text, double x, double y, double dx, double dy, int lifetime,
		int alignment = font::centre_aligned, const SDL_Color* box = nullptr, int border = 0)
	{
		return font::add_floating_label(text, 16, font::colour_white, x, y, dx, dy, lifetime, video.screen_area(),
			alignment, box, border);
	}

	/** The leftmost column that differs between two screen copies; -1 when none. */
	int first_changed_column(const std::string& before)
	{
		const std::string now = korvane::test::screen_bytes(screen.get());
		int best = -1;
		// Four bytes make one pixel, and the remainder by the width gives its column: at 800 wide,
		// byte 3204 is pixel 801, hence column 1 of the second row. This needs both copies to have
		// the same size, with no padding between rows.
		for(std::size_t i = 0; i < now.size(); i += 4) {
			if(now.compare(i, 4, before, i, 4) != 0) {
				const int x = static_cast<int>((i / 4) % static_cast<std::size_t>(screen->w));
				best = best < 0 || x < best ? x : best;
			}
		}
		return best;
	}

	// Members are destroyed in reverse order, so the context closes first, while the screen, the
	// video and the fonts still exist.
	text_env env;
	CVideo video;
	surface screen;
	font::floating_label_context context; // each test's labels go with it
};

TEST(floating_label_handles, the_first_handle_is_2)
{
	// Handles are never reused, so this runs in a fresh process.
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	// The threadsafe style runs the test binary again for the child, so handles issued by tests
	// that ran earlier don't count. The comparison travels back as the exit code, 0 meaning that
	// the handles were 2 and 3.
	EXPECT_EXIT(
		{
			const int first = font::add_floating_label("a", 12, font::colour_text, 0, 0, 0, 0, 1, SDL_Rect{0, 0, 1, 1});
			const int second =
				font::add_floating_label("b", 12, font::colour_text, 0, 0, 0, 0, 1, SDL_Rect{0, 0, 1, 1});
			std::_Exit(first == 2 && second == 3 ? 0 : 1);
		},
		testing::ExitedWithCode(0), "");
}

TEST_F(LabelTest, moving_labels_fade_and_expire_still_ones_just_expire)
{
	// The expected fade steps agree with whole-number division: 255 / 100 gives 2, while 255 / 300
	// gives 0, so the slow label moves without fading.
	const int moving = add("Moving", 100, 100, 0, -1, 100);
	const int still = add("Still", 400, 100, 0, 0, 100);
	const int slow = add("Slow", 600, 100, 0, -1, 300);
	// A lifetime of 0 is stored as -1 frames left, which means no expiry.
	const int forever = add("Forever", 400, 300, 0, 0, 0);
	EXPECT_EQ(font::find_floating_label(moving)->fade_step, -2);
	EXPECT_EQ(font::find_floating_label(slow)->fade_step, 0);
	EXPECT_EQ(font::find_floating_label(forever)->frames_left, -1);

	font::draw_floating_labels(screen);
	// Taken after the draw but before the undraw, so it is the alpha before the first fade step.
	const int start = korvane::test::max_alpha(font::find_floating_label(moving)->text_image.get());
	font::undraw_floating_labels(screen);
	EXPECT_EQ(korvane::test::max_alpha(font::find_floating_label(moving)->text_image.get()), start - 2);
	EXPECT_DOUBLE_EQ(font::find_floating_label(moving)->y, 99);

	// Starts at 2 because the round above was frame 1. Both labels with a lifetime of 100 must
	// survive frame 99 and be gone after frame 100.
	for(int frame = 2; frame <= 100; ++frame) {
		font::draw_floating_labels(screen);
		font::undraw_floating_labels(screen);
		if(frame == 99) {
			ASSERT_NE(font::find_floating_label(moving), nullptr);
			EXPECT_EQ(korvane::test::max_alpha(font::find_floating_label(still)->text_image.get()), start);
		}
	}
	EXPECT_EQ(font::find_floating_label(moving), nullptr);
	EXPECT_EQ(font::find_floating_label(still), nullptr);
	ASSERT_NE(font::find_floating_label(slow), nullptr);
	EXPECT_EQ(korvane::test::max_alpha(font::find_floating_label(slow)->text_image.get()), start);
	EXPECT_NE(font::find_floating_label(forever), nullptr);
}

TEST_F(LabelTest, drawing_and_undrawing_leaves_the_screen_as_it_was)
{
	const std::string before = korvane::test::screen_bytes(screen.get());
	const SDL_Color box = {20, 40, 200, 160};
	// The first two labels overlap, so restoring them in the wrong order would leave pieces
	// behind; the last two cross the screen's edges. Only the first moves, which puts it at 301,
	// 201 for the second round.
	add("Overlapping labels", 300, 200, 1, 1, 50);
	add("with a box", 320, 210, 0, 0, -1, font::left_aligned, &box, 6);
	add("and half off the screen", 790, 590, 0, 0, -1);
	add("left off", -20, -5, 0, 0, -1, font::left_aligned, &box, 3);

	font::draw_floating_labels(screen);
	// Without this check the test would also pass if nothing were drawn at all.
	EXPECT_NE(korvane::test::screen_bytes(screen.get()), before);
	korvane::test::save_for_viewing(screen.get(), "labels.bmp");
	font::undraw_floating_labels(screen);
	EXPECT_EQ(korvane::test::screen_bytes(screen.get()), before);

	// Once more, after the first label moved.
	font::draw_floating_labels(screen);
	font::undraw_floating_labels(screen);
	EXPECT_EQ(korvane::test::screen_bytes(screen.get()), before);
}

TEST_F(LabelTest, alignments)
{
	const SDL_Color white = {255, 255, 255, 255};
	for(int alignment : {font::left_aligned, font::centre_aligned, font::right_aligned}) {
		const std::string before = korvane::test::screen_bytes(screen.get());
		// No pixel of the pattern is white, as red and green of 255 give blue 255 ^ 255 = 0. The
		// white box thus changes pixels right up to its left edge, which glyphs alone might not
		// reach.
		const int handle = add("aligned", 500, 100, 0, 0, -1, alignment, &white, 4);
		const int w = font::get_floating_label_rect(handle).w;
		ASSERT_GT(w, 0);
		font::draw_floating_labels(screen);
		// The width includes the box's border. For a width of 101 the left edges would be 500, 450
		// and 399.
		const int expected = alignment == font::left_aligned     ? 500
							 : alignment == font::centre_aligned ? 500 - w / 2
																 : 500 - w;
		EXPECT_EQ(first_changed_column(before), expected) << alignment;
		font::undraw_floating_labels(screen);
		// The fixture's context lasts for the whole test, so a label left here would be drawn
		// again in the next pass and spoil its first changed column.
		font::remove_floating_label(handle);
	}
}

TEST_F(LabelTest, contexts_freeze_the_labels_below)
{
	const int below = add("below", 100, 100, 2, 0, 10);
	// Added directly because the helper has no parameter for the scroll flag, which is what
	// separates this label from the one above when the map scrolls.
	const int scrolling = font::add_floating_label("map", 16, font::colour_white, 50, 50, 0, 0, -1, video.screen_area(),
		font::centre_aligned, nullptr, 0, font::scrolls_with_map);
	int inner = 0;
	{
		const font::floating_label_context dialog;
		// Opening the context drew the labels below into the frozen background.
		inner = add("inner", 300, 300, 0, 0, -1);
		const int removed_below = add("gone", 1, 1, 0, 0, -1);
		font::remove_floating_label(removed_below);
		EXPECT_GT(inner, below);

		// If these rounds reached the lower context, its label would end at x 110 with 5 frames
		// left.
		for(int i = 0; i < 5; ++i) {
			font::draw_floating_labels(screen);
			font::undraw_floating_labels(screen);
		}
		// Below: not drawn, aged nor moved; but scrolled with the map.
		EXPECT_EQ(font::find_floating_label(below)->frames_left, 10);
		EXPECT_DOUBLE_EQ(font::find_floating_label(below)->x, 100);
		font::scroll_floating_labels(5, 0);
		EXPECT_DOUBLE_EQ(font::find_floating_label(scrolling)->x, 55);
		EXPECT_DOUBLE_EQ(font::find_floating_label(below)->x, 100);
	}
	EXPECT_EQ(font::find_floating_label(inner), nullptr);
	// Closing stepped the labels below once.
	EXPECT_DOUBLE_EQ(font::find_floating_label(below)->x, 102);
	EXPECT_EQ(font::find_floating_label(below)->frames_left, 9);

	// A lower context's label can be removed; closing that context ignores it.
	{
		const font::floating_label_context dialog;
		font::remove_floating_label(below);
	}
	EXPECT_EQ(font::find_floating_label(below), nullptr);
}

TEST_F(LabelTest, labels_that_render_nothing)
{
	const int empty = add("", 100, 100, 0, 0, 5);
	// At this size the line is wider than the 4096 pixels up to which text is rendered, so it gets
	// no image and an empty rectangle, just like the unknown handle 12345 below.
	const int wide = add(std::string(500, 'W'), 100, 100, 0, 0, -1);
	EXPECT_TRUE(korvane::test::same_rect(font::get_floating_label_rect(empty), rect(0, 0, 0, 0)));
	EXPECT_TRUE(korvane::test::same_rect(font::get_floating_label_rect(wide), rect(0, 0, 0, 0)));
	EXPECT_TRUE(korvane::test::same_rect(font::get_floating_label_rect(12345), rect(0, 0, 0, 0)));
	// Exactly as many rounds as the empty label's lifetime; the wide one has no expiry and must
	// outlast them.
	for(int i = 0; i < 5; ++i) {
		font::draw_floating_labels(screen);
		font::undraw_floating_labels(screen);
	}
	// It was never drawn, but it still ages: its lifetime ends.
	EXPECT_EQ(font::find_floating_label(empty), nullptr);
	EXPECT_NE(font::find_floating_label(wide), nullptr);
}

TEST_F(LabelTest, hidden_labels_and_no_screen_stay_as_they_are)
{
	const int handle = add("hidden", 100, 100, 1, 0, 10);
	font::show_floating_label(handle, false);
	font::draw_floating_labels(screen);
	font::undraw_floating_labels(screen);
	EXPECT_EQ(font::find_floating_label(handle)->frames_left, 10);
	font::show_floating_label(handle, true);
	// A null surface makes the round do nothing, so even a visible label keeps its 10 frames.
	font::draw_floating_labels(surface());
	font::undraw_floating_labels(surface());
	EXPECT_EQ(font::find_floating_label(handle)->frames_left, 10);
	// The move is relative to the current position. Reaching exactly 105 also shows that neither
	// round above applied the label's own step of 1.
	font::move_floating_label(handle, 5, 6);
	EXPECT_DOUBLE_EQ(font::find_floating_label(handle)->x, 105);
	EXPECT_DOUBLE_EQ(font::find_floating_label(handle)->y, 106);
}

} // namespace
