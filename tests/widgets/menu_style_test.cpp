/*
 * Checks how menu styles scale item pictures, load their border pictures and paint rows. The first
 * two tests call the style objects directly; the later ones hand a style to a menu and read back
 * screen pixels or the rows passed to draw_row. The bordered styles share the same colour and
 * opacity arguments and differ in their picture stem, so different results come from the pictures
 * that load.
 */
#include "widgets/menu.hpp"

#include "widget_support.hpp"

#include <string>
#include <vector>

namespace {

using korvane::test::widget_screen;

class menu_style_test : public widget_screen
{
protected:
	static gui::menu::imgsel_style bordered(const std::string& stem)
	{
		return gui::menu::imgsel_style(stem, true, 0x000000, 0x000000, 0x333333, 0.35, 0.0, 0.3);
	}
	void black_screen() { SDL_FillRect(video.get_surface().get(), nullptr, 0); }
};

TEST_F(menu_style_test, item_images_shrink_to_the_limits_keeping_their_shape)
{
	gui::menu::style s;
	struct row
	{
		// The tighter limit sets one scale for both sides: 200x100 held to 72x72 is scaled by 0.36
		// and gives 72x36. Limits of 0 and -1 both mean unlimited.
		const char* image;
		int max_w, max_h, w, h;
		bool shared;
	} rows[] = {
		{"misc/item-wide.png", 72, 72, 72, 36, false},
		{"misc/item-small.png", 72, 72, 50, 50, true},
		{"misc/item-wide.png", -1, -1, 200, 100, true},
		{"misc/item-wide.png", 0, 0, 200, 100, true},
		{"misc/item-wide.png", -1, 50, 100, 50, false},
	};
	for(const row& r : rows) {
		SCOPED_TRACE(std::string(r.image) + " " + std::to_string(r.max_w));
		s.scale_images(r.max_w, r.max_h);
		const surface original = image::get_image(r.image);
		const surface shown = s.get_item_image(r.image);
		ASSERT_FALSE(shown.null());
		EXPECT_EQ(shown->w, r.w);
		EXPECT_EQ(shown->h, r.h);
		// A picture already within the limits comes back as the very same surface, so callers must
		// not assume they own a private copy.
		EXPECT_EQ(shown.get() == original.get(), r.shared);
	}
	EXPECT_TRUE(s.get_item_image("misc/no-such-item.png").null());
}

TEST_F(menu_style_test, loading_sets_thickness_and_tints_once)
{
	gui::menu::imgsel_style full = bordered("misc/selection2");
	EXPECT_FALSE(full.initialised());
	full.init();
	EXPECT_TRUE(full.initialised());
	EXPECT_FALSE(full.load_failed());
	// Left border 3 wide, top border 4 high: the thinner wins.
	EXPECT_EQ(full.get_thickness(), 3);
	// Loading swaps the plain tint, 0x000099 at 0.6 for a selected row, for the colours and
	// opacities passed to the constructor.
	EXPECT_EQ(full.tint(gui::menu::selected_row), (std::pair<int, double>(0x000000, 0.0)));
	EXPECT_EQ(full.tint(gui::menu::normal_row), (std::pair<int, double>(0x000000, 0.35)));
	// A second init reloads nothing, even when the pictures are gone.
	image::flush_cache();
	clear_binary_paths_cache();
	{
		binary_paths_manager none{config()};
		full.init();
		EXPECT_TRUE(full.load_images());
	}
	// A copy keeps the loaded pictures and flags.
	gui::menu::imgsel_style copy = full;
	EXPECT_TRUE(copy.initialised());
	EXPECT_EQ(copy.get_thickness(), 3);

	gui::menu::imgsel_style no_top = bordered("misc/selection2-notop");
	EXPECT_FALSE(no_top.load_images());
	// Asking again after a failure must fail again, not report success because a load was already
	// tried.
	EXPECT_FALSE(no_top.load_images());
	EXPECT_EQ(no_top.get_thickness(), 0);
	EXPECT_EQ(no_top.tint(gui::menu::selected_row), (std::pair<int, double>(0x000099, 0.6)));

	// Without the background the borders still set the inset, the tints stay plain.
	gui::menu::imgsel_style no_bg = bordered("misc/selection2-nobg");
	EXPECT_FALSE(no_bg.load_images());
	EXPECT_EQ(no_bg.get_thickness(), 3);
	EXPECT_EQ(no_bg.tint(gui::menu::selected_row), (std::pair<int, double>(0x000099, 0.6)));
	// The extra 6 is the thickness of 3 on both the left and the right side.
	EXPECT_EQ(no_bg.item_size("x").w, gui::menu::simple_style.item_size("x").w + 6);
}

TEST_F(menu_style_test, selected_row_is_framed_and_filled)
{
	gui::menu::imgsel_style style = bordered("misc/selection2");
	black_screen();
	gui::menu m(video, {"alpha", "beta", "gamma"}, false, -1, -1, nullptr, &style);
	m.set_location(100, 100);
	m.move_selection(1);
	m.draw();
	const SDL_Rect r = m.row_rect(1);
	// These minimum sizes keep the sample points apart: one taken 6 pixels inside the frame must
	// land on the background, not on a border 3 or 4 pixels thick.
	ASSERT_GT(r.w, 20);
	ASSERT_GT(r.h, 12);
	const int right = r.x + r.w, bottom = r.y + r.h;
	// Corners, edges and the stretched background, by their placeholder colours.
	EXPECT_EQ(at(r.x, r.y), 0xE030E0u);
	EXPECT_EQ(at(right - 1, r.y), 0x30E0E0u);
	EXPECT_EQ(at(r.x, bottom - 1), 0xE09030u);
	EXPECT_EQ(at(right - 1, bottom - 1), 0x9030E0u);
	EXPECT_EQ(at(r.x + r.w / 2, r.y + 1), 0xE03030u);
	EXPECT_EQ(at(r.x + 1, r.y + r.h / 2), 0x3030E0u);
	EXPECT_EQ(at(right - 2, r.y + r.h / 2), 0xE0E030u);
	EXPECT_EQ(at(r.x + r.w / 2, bottom - 2), 0x30E030u);
	EXPECT_TRUE(near(at(right - 6, r.y + 6), 0x2060A0u));
	// Unselected rows: no frame, a faint tint over black.
	const SDL_Rect n = m.row_rect(0);
	// Black at 0.35 over a black screen is still exactly black, so a stray frame pixel would show
	// here.
	EXPECT_EQ(at(n.x, n.y), 0u);
}

TEST_F(menu_style_test, headings_are_tinted_but_not_inset)
{
	struct recording_menu : gui::menu
	{
		using gui::menu::menu;
		void draw_row(unsigned pos, const SDL_Rect& rect, row_type type) override
		{
			// Records the rectangle as received, then paints as usual, so the test sees the inset
			// that the style applied before calling the menu.
			drawn.push_back({type, rect});
			gui::menu::draw_row(pos, rect, type);
		}
		std::vector<std::pair<row_type, SDL_Rect>> drawn;
	};
	gui::menu::imgsel_style style = bordered("misc/selection2");
	recording_menu m(video, {"x,y"}, false, -1, -1, nullptr, &style);
	m.set_heading({"a", "b"});
	m.set_location(50, 50);
	m.draw();
	ASSERT_EQ(m.drawn.size(), 2u);
	EXPECT_EQ(m.drawn[0].first, gui::menu::heading_row);
	EXPECT_EQ(m.drawn[0].second.x, m.row_rect(0).x);
	EXPECT_EQ(m.drawn[0].second.w, m.row_rect(0).w);
	EXPECT_EQ(m.drawn[1].first, gui::menu::selected_row);
	// The row moves in by the thickness of 3 and loses 3 on each side, while the heading above
	// keeps the full width.
	EXPECT_EQ(m.drawn[1].second.x, m.row_rect(0).x + 3);
	EXPECT_EQ(m.drawn[1].second.w, m.row_rect(0).w - 6);

	// A row of no size draws nothing.
	m.drawn.clear();
	style.draw_row(m, 0, SDL_Rect{10, 10, 0, 20}, gui::menu::normal_row);
	EXPECT_TRUE(m.drawn.empty());
}

} // namespace
