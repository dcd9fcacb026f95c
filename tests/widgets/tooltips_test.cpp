/*
 * Checks the tooltip functions, which keep one global list of areas and at most one popup, a
 * floating label known by its handle. Tests add areas, feed mouse positions to process_tooltips()
 * and read the result from tooltip_label() and current_tooltip(), where 0 and -1 stand for
 * nothing. A tooltip_manager must be alive for a popup to show, and it has to come before the
 * areas, because creating one empties the list.
 */
#include "widgets/tooltips.hpp"

#include "media/floating_label.hpp"
#include "media/media_support.hpp"
#include "media/text_env.hpp"
#include "media/video.hpp"

#include <gtest/gtest.h>

using korvane::test::rect;
using korvane::test::text_env;

namespace {

class TooltipTest : public testing::Test
{
protected:
	void SetUp() override
	{
		ASSERT_TRUE(text.loaded);
		ASSERT_NE(video.set_mode(800, 600, 32, 0), 0);
		korvane::test::drain_events();
		clear_tooltips();
	}
	// Runs before the members are destroyed, so a popup goes while the label context and the
	// screen still exist.
	void TearDown() override { clear_tooltips(); }

	/** Where the popup stands, as {x, y, w, h}. */
	SDL_Rect popup()
	{
		const font::floating_label* l = font::find_floating_label(tooltip_label());
		if(l == nullptr) {
			return rect(0, 0, 0, 0);
		}
		const SDL_Rect size = font::get_floating_label_rect(tooltip_label());
		return rect(static_cast<int>(l->x), static_cast<int>(l->y), size.w, size.h);
	}

	text_env text;
	CVideo video;
	// Declared last and so destroyed first, ahead of the video and the fonts.
	font::floating_label_context labels;
};

TEST_F(TooltipTest, overlapping_areas_replace_each_other)
{
	// The first two share x 40 to 60 and y 20 to 30, so the later one drops the earlier. The third
	// ends at y = 20, where the second begins, and both stay.
	tooltips_add(rect(10, 10, 50, 20), "first");
	tooltips_add(rect(40, 20, 50, 20), "second");
	tooltips_add(rect(60, 10, 10, 10), "touching, not overlapping");
	ASSERT_EQ(get_tooltips().size(), 2u);
	EXPECT_EQ(get_tooltips()[0].message, "second");
	EXPECT_EQ(get_tooltips()[0].rect.x, 40);
}

TEST_F(TooltipTest, the_popup_comes_with_the_mouse_inside_an_area)
{
	const tooltip_manager manager(video);
	tooltips_add(rect(100, 200, 50, 20), "Gold: what you have to recruit with");
	tooltips_add(rect(150, 200, 50, 20), "Upkeep");

	// The left and top edges do not count.
	process_tooltips(100, 210);
	EXPECT_EQ(tooltip_label(), 0);
	process_tooltips(120, 200);
	EXPECT_EQ(tooltip_label(), 0);
	process_tooltips(101, 201);
	const int shown = tooltip_label();
	ASSERT_NE(shown, 0);
	const SDL_Rect p = popup();
	EXPECT_EQ(p.x, 100);
	EXPECT_EQ(p.y, 200 - p.h); // above the area
	EXPECT_EQ(font::find_floating_label(shown)->border, 10);
	EXPECT_EQ(font::find_floating_label(shown)->box_alpha, 128);

	// Moving within the area keeps the popup; into the next area replaces it.
	process_tooltips(130, 210);
	EXPECT_EQ(tooltip_label(), shown);
	// The areas meet at x = 150. Crossing over takes the old label down and puts up one with a new
	// handle; 1 is the index of the second area.
	process_tooltips(160, 210);
	EXPECT_NE(tooltip_label(), shown);
	EXPECT_EQ(font::find_floating_label(shown), nullptr);
	EXPECT_EQ(current_tooltip(), 1);

	// Leaving every area removes it.
	process_tooltips(500, 500);
	EXPECT_EQ(tooltip_label(), 0);
	EXPECT_EQ(current_tooltip(), -1);
}

TEST_F(TooltipTest, popups_stay_on_the_screen)
{
	const tooltip_manager manager(video);
	struct row
	{
		SDL_Rect area;
		const char* where;
	};
	// The popup normally stands above its area and starts at its left edge. At y = 2 there is no
	// room above, so it goes to y = 22; at x = 780 it is pushed left until it ends at 800; at x =
	// -30 it is pushed right to 0.
	const std::vector<row> rows = {
		{rect(300, 2, 40, 20), "below"},
		{rect(780, 300, 20, 20), "right edge"},
		{rect(-30, 300, 60, 20), "left edge"},
	};
	for(const row& r : rows) {
		clear_tooltips();
		tooltips_add(r.area, "A tip long enough to be wider than the area it explains");
		process_tooltips(r.area.x + r.area.w / 2, r.area.y + r.area.h / 2);
		const SDL_Rect p = popup();
		ASSERT_GT(p.w, 0) << r.where;
		const std::string where = r.where;
		if(where == "below") {
			EXPECT_EQ(p.y, r.area.y + r.area.h);
			EXPECT_EQ(p.x, r.area.x);
		} else if(where == "right edge") {
			EXPECT_EQ(p.x + p.w, 800);
			EXPECT_EQ(p.y, r.area.y - p.h);
		} else {
			EXPECT_EQ(p.x, 0);
		}
	}
	// The text is wrapped at 400 pixels.
	clear_tooltips();
	tooltips_add(rect(10, 300, 20, 20), std::string(60, 'a') + " " + std::string(60, 'b') + " " + std::string(60, 'c'));
	process_tooltips(15, 305);
	// 400 for the text and a border of 10 on either side.
	EXPECT_LE(popup().w, 400 + 20);
	EXPECT_NE(font::find_floating_label(tooltip_label())->text.find('\n'), std::string::npos);

	const int help = video.set_help_string("Moves the selected unit to the hex under the mouse");
	ASSERT_NE(help, 0);
	const surface screen = video.get_surface();
	SDL_FillRect(screen.get(), nullptr, SDL_MapRGB(screen->format, 60, 90, 60));
	font::draw_floating_labels(screen);
	// Saved between drawing and undrawing, while the labels are on the surface.
	korvane::test::save_for_viewing(screen.get(), "tooltip_and_help_line.bmp");
	font::undraw_floating_labels(screen);
	video.clear_help_string(help);
}

TEST_F(TooltipTest, clearing_an_area_removes_its_popup)
{
	const tooltip_manager manager(video);
	tooltips_add(rect(100, 200, 50, 20), "one");
	tooltips_add(rect(300, 200, 50, 20), "two");
	process_tooltips(110, 210);
	const int shown = tooltip_label();
	ASSERT_NE(shown, 0);
	// Covers only the corner of the first area, from (100, 200) to (110, 210); a partial overlap
	// is enough to remove it with its popup.
	clear_tooltips_in_rect(rect(90, 190, 20, 20));
	EXPECT_EQ(tooltip_label(), 0);
	EXPECT_EQ(font::find_floating_label(shown), nullptr);
	ASSERT_EQ(get_tooltips().size(), 1u);
	EXPECT_EQ(get_tooltips()[0].message, "two");
}

TEST_F(TooltipTest, without_a_manager_nothing_shows_but_the_area_is_tracked)
{
	tooltips_add(rect(100, 200, 50, 20), "one");
	process_tooltips(110, 210);
	EXPECT_EQ(tooltip_label(), 0);
	// The index of the area under the mouse is kept although no popup could be made.
	EXPECT_EQ(current_tooltip(), 0);
	{
		const tooltip_manager manager(video);
		EXPECT_TRUE(get_tooltips().empty());
	}
	EXPECT_TRUE(get_tooltips().empty());
}

} // namespace
