/*
 * Lays out and draws dialog frames on a test screen, then compares rectangles and pixels with
 * values worked out by hand. A frame first computes its layout from the content's rectangle;
 * draw() and draw_background() then use that stored result, and draw() also moves the buttons into
 * their row. The frame works on raw pointers to buttons that the test owns. Its end puts back the
 * pixels it covered, which one test checks through a nested block. Another test covers the nesting
 * dialog guards, which queue mouse motion events.
 */
#include "widgets/dialog_frame.hpp"

#include "media/font.hpp"
#include "widget_support.hpp"
#include "widgets/button.hpp"
#include "widgets/menu.hpp"

#include <cstdlib>

namespace {

using korvane::test::widget_screen;

class dialog_frame_test : public widget_screen
{
protected:
	// The fixed size keeps the row arithmetic independent of the caption. The caller must keep the
	// button alive while a frame uses it.
	std::unique_ptr<gui::button> sized_button(unsigned w, unsigned h)
	{
		auto b = std::make_unique<gui::button>(video, "x");
		b->set_size(w, h);
		return b;
	}
};

TEST_F(dialog_frame_test, paddings)
{
	gui::dialog_frame plain(video);
	ASSERT_TRUE(plain.have_border());
	EXPECT_EQ(plain.top_padding(), 4);
	EXPECT_EQ(plain.bottom_padding(), 4);
	gui::dialog_frame titled(video, "Title");
	EXPECT_EQ(titled.top_padding(), 4 + font::get_max_height(18) + 10);

	auto a = sized_button(80, 30);
	std::vector<gui::button*> buttons{a.get()};
	gui::dialog_frame with_buttons(video, "", gui::dialog_frame::default_style, true, &buttons);
	EXPECT_EQ(with_buttons.bottom_padding(), 30 + 10 + 4);
}

TEST_F(dialog_frame_test, layout_table)
{
	auto a = sized_button(80, 30);
	auto b = sized_button(100, 30);
	auto help = sized_button(50, 30);
	std::vector<gui::button*> buttons{a.get(), b.get()};

	struct row
	{
		const char* what;
		bool help;
		int screen_w;
		SDL_Rect content;
		SDL_Rect interior, row;
	};
	// In the first row the buttons take 80 + 100 + 3 gaps of 10 = 210 pixels, and the button row
	// starts at 100 + 300 + 10 - 210 = 200, directly below the content at y 300. Its height is 30
	// + 10 = 40, so the interior grows from 200 to 240. In the second, 210 exceeds the content's
	// 100 and sets the interior's width; a help button adds 50 + 20 and makes it 280.
	const row rows[] = {
		{"two buttons", false, 800, {100, 100, 300, 200}, {100, 100, 300, 240}, {200, 300, 210, 40}},
		{"row widens", false, 800, {100, 100, 100, 50}, {100, 100, 210, 90}, {110, 150, 210, 40}},
		{"with help", true, 800, {100, 100, 100, 50}, {100, 100, 280, 90}, {180, 150, 210, 40}},
		{"clipped", false, 1024, {100, 100, 2000, 100}, {100, 100, 920, 140}, {1900, 200, 210, 40}},
		{"left of screen", false, 800, {-50, 100, 300, 100}, {4, 100, 246, 140}, {50, 200, 210, 40}},
	};
	for(const row& r : rows) {
		if(r.screen_w != 800) {
			ASSERT_NE(video.set_mode(r.screen_w, 768, 32, 0), 0);
		}
		gui::dialog_frame f(video, "", gui::dialog_frame::default_style, true, &buttons, r.help ? help.get() : nullptr);
		// The interior is clipped to leave the 4 pixel border on the screen: 1024 - 100 - 4 = 920
		// at the right. At the left it starts at 4 and keeps its right edge at 250, so 246 remain.
		const auto dim = f.layout_rect(r.content);
		EXPECT_EQ(dim.interior.x, r.interior.x) << r.what;
		EXPECT_EQ(dim.interior.y, r.interior.y) << r.what;
		EXPECT_EQ(dim.interior.w, r.interior.w) << r.what;
		EXPECT_EQ(dim.interior.h, r.interior.h) << r.what;
		EXPECT_EQ(dim.button_row.x, r.row.x) << r.what;
		EXPECT_EQ(dim.button_row.y, r.row.y) << r.what;
		EXPECT_EQ(dim.button_row.w, r.row.w) << r.what;
		EXPECT_EQ(dim.button_row.h, r.row.h) << r.what;
		EXPECT_EQ(dim.exterior.x, dim.interior.x - 4) << r.what;
		EXPECT_EQ(dim.exterior.w, dim.interior.w + 8) << r.what;
	}
}

TEST_F(dialog_frame_test, title_above_the_content)
{
	gui::dialog_frame untitled(video);
	const auto plain = untitled.layout(100, 200, 300, 100);
	gui::dialog_frame titled(video, "Recruit");
	const auto dim = titled.layout(100, 200, 300, 100);
	ASSERT_GT(dim.title.h, 0);
	// The title grows the frame upwards, so the content stays at y 200.
	EXPECT_EQ(dim.interior.y, 200 - dim.title.h);
	EXPECT_EQ(dim.interior.h, plain.interior.h + dim.title.h);
	EXPECT_EQ(dim.title.x, 110);
	EXPECT_EQ(dim.title.y, dim.interior.y + 5);
	EXPECT_EQ(dim.interior.w, 300);

	// A title wider than the content widens the frame.
	gui::dialog_frame wide(video, "A title much wider than the little content below it");
	const auto w = wide.layout(100, 200, 40, 40);
	EXPECT_EQ(w.interior.w, w.title.w);
	EXPECT_GT(w.interior.w, 40);
}

TEST_F(dialog_frame_test, draw_places_buttons_and_restores)
{
	auto a = sized_button(80, 30);
	auto b = sized_button(100, 30);
	auto help = sized_button(50, 30);
	std::vector<gui::button*> buttons{a.get(), b.get()};
	const SDL_Rect around{90, 80, 340, 280};
	const std::string before = region(around);
	{
		gui::dialog_frame f(video, "Title", gui::dialog_frame::default_style, true, &buttons, help.get());
		const auto dim = f.layout(100, 130, 300, 170);
		f.draw();
		// The interior ends at 400: the second button covers 290 to 390, one gap of 10 short of
		// it, and the first 200 to 280.
		EXPECT_EQ(a->location().x, 200);
		EXPECT_EQ(b->location().x, 290);
		EXPECT_EQ(help->location().x, dim.interior.x + 10);
		EXPECT_EQ(a->location().y, 300);
		EXPECT_EQ(at(dim.interior.x + 200, dim.interior.y + 60), 0x202830u);
		EXPECT_TRUE(near(at(dim.exterior.x + 1, dim.interior.y + 60), 0x8C7846u));
		EXPECT_TRUE(near(at(dim.interior.x + 1, dim.exterior.y + 1), 0x8C7846u));
		EXPECT_NE(region(around), before);
	}
	EXPECT_EQ(region(around), before);
}

TEST_F(dialog_frame_test, the_preview_style_draws_its_pictures)
{
	// Its panel lies outside "dialogs/" and is named from the image folders' root.
	gui::dialog_frame f(video, "", gui::dialog_frame::preview_style, false);
	const auto dim = f.layout_rect(SDL_Rect{200, 200, 100, 100});
	const Uint32 inside = at(dim.interior.x + 50, dim.interior.y + 50);
	f.draw();
	EXPECT_TRUE(near(at(dim.exterior.x + 1, dim.interior.y + 50), 0xC8B464u));
	EXPECT_NE(at(dim.interior.x + 50, dim.interior.y + 50), inside);
}

TEST_F(dialog_frame_test, blur_covers_the_exterior)
{
	const SDL_Rect content{200, 200, 100, 100};
	// This frame is never drawn; it supplies the coordinates, so that pixels can be sampled before
	// anything is blurred.
	gui::dialog_frame sharp(video, "", gui::dialog_frame::default_style, false);
	const auto dim = sharp.layout_rect(content);
	const Uint32 outside = at(dim.exterior.x - 1, dim.exterior.y + 2);
	const Uint32 border = at(dim.exterior.x + 1, dim.exterior.y + 2);

	gui::dialog_frame blurred(video, "", gui::dialog_frame::message_style, false);
	blurred.layout_rect(content);
	// draw() would paint the border over the sampled pixel and hide the blur, so just the
	// background is drawn.
	blurred.draw_background();
	// Under the border (not tiled) the pattern is blurred; outside it is untouched.
	EXPECT_NE(at(dim.exterior.x + 1, dim.exterior.y + 2), border);
	EXPECT_EQ(at(dim.exterior.x - 1, dim.exterior.y + 2), outside);
}

TEST_F(dialog_frame_test, guards_nest_and_send_motion)
{
	// Leftover motion events would satisfy the queue checks below, so they are cleared first.
	korvane::test::drain_events();
	EXPECT_FALSE(gui::in_dialog());
	{
		gui::dialog_manager outer;
		EXPECT_TRUE(gui::in_dialog());
		{
			gui::dialog_manager inner;
			EXPECT_TRUE(gui::in_dialog());
		}
		EXPECT_TRUE(gui::in_dialog());
		SDL_Event e;
		// Takes one motion event off the queue and stops if there was none, since e would be
		// unset. A result of 1 does not mean that the queue is now empty.
		ASSERT_EQ(SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_EVENTMASK(SDL_MOUSEMOTION)), 1);
		EXPECT_EQ(e.motion.state, 0);
		EXPECT_EQ(e.motion.xrel, 0);
		EXPECT_EQ(e.motion.yrel, 0);
	}
	EXPECT_FALSE(gui::in_dialog());
	SDL_Event e;
	EXPECT_EQ(SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_EVENTMASK(SDL_MOUSEMOTION)), 1);
}

TEST_F(dialog_frame_test, a_menu_in_a_blurred_frame)
{
	gui::button ok(video, "OK"), cancel(video, "Cancel");
	std::vector<gui::button*> buttons{&ok, &cancel};
	std::vector<std::string> rows{std::string("\x02") + "Unit=Cost=Moves"};
	const char* names[] = {"Spearman", "Archer", "Horseman of the far plains", "Scout", "Healer", "Sentry"};
	for(int i = 0; i < 24; ++i) {
		// "=" separates the columns. For i = 2 the row ends in "Horseman of the far plains=16=6",
		// from 10 + 2 * 3 and 4 + 2 % 3.
		rows.push_back(std::string(i == 2 ? "*" : "") + "&misc/sort-arrow.png\x01" + names[i % 6] + "="
					   + std::to_string(10 + i * 3) + "=" + std::to_string(4 + i % 3));
	}
	gui::menu::basic_sorter sorter;
	sorter.add_alphabetic_column(0).add_numeric_column(1).add_numeric_column(2);
	gui::menu m(video, rows, false, 200, 300, &sorter);

	// Sorting by the last column puts the arrow where the menu's width cuts it off, the case that
	// the strip beside the frame is compared for.
	m.sort_by(2);
	gui::dialog_frame f(video, "Recruit", gui::dialog_frame::message_style, true, &buttons);
	const auto dim = f.layout(150, 150, static_cast<int>(m.width()), static_cast<int>(m.height()));
	const std::string before_beside = region(SDL_Rect{static_cast<Sint16>(dim.exterior.x + dim.exterior.w),
		static_cast<Sint16>(dim.interior.y + dim.title.h), 200, static_cast<Uint16>(m.heading_height())});
	// The frame is drawn before the menu, as its background would otherwise cover the rows.
	f.draw();
	m.set_location(dim.interior.x, dim.interior.y + dim.title.h);
	events::raise_draw_event();

	// Rows, title and buttons share the interior without overlapping.
	const SDL_Rect first = m.row_rect(m.get_position());
	EXPECT_GE(first.y, dim.interior.y + dim.title.h);
	EXPECT_LE(static_cast<int>(m.location().y + m.height()), dim.button_row.y);
	EXPECT_LE(static_cast<int>(m.location().x + m.width()), dim.interior.x + dim.interior.w);
	EXPECT_EQ(ok.location().y, dim.button_row.y);
	EXPECT_LE(static_cast<int>(cancel.location().x + cancel.width()), dim.interior.x + dim.interior.w);
	// The sort arrow of a column cut off by the maximum width is not drawn beside the menu.
	const SDL_Rect beside{static_cast<Sint16>(dim.exterior.x + dim.exterior.w), static_cast<Sint16>(m.location().y),
		200, static_cast<Uint16>(m.heading_height())};
	EXPECT_EQ(region(beside), before_beside);
	if(const char* dir = std::getenv("KORVANE_SCREENSHOT_DIR")) {
		SDL_SaveBMP(video.get_surface().get(), (std::string(dir) + "/dialog_menu.bmp").c_str());
	}
}

} // namespace
