/*
 * Computes dialog layouts without ever running the modal loop and checks the rectangles against
 * arithmetic done in the tests. A dialog is built on the fixture's screen, given its parts, and
 * only then asked for its layout(), because the result depends on everything added before. Text
 * sizes are read from the widgets instead of being written down. The last test leaves positions
 * aside and covers member lists, the text-changed hook and the tooltips that a pane takes with it.
 */
#include "widgets/dialog.hpp"

#include "dialog_support.hpp"
#include "media/marked-up_text.hpp"
#include "widgets/tooltips.hpp"

#include <string>
#include <vector>

namespace {

using gui::dialog;
using korvane::test::dialog_screen;

/** A pane of a fixed size, above or beside, on the left or the right. */
class sized_pane : public gui::preview_pane
{
public:
	sized_pane(CVideo& video, int w, int h, bool above, bool left)
		: gui::preview_pane(video), above_(above), left_(left)
	{
		set_location(SDL_Rect{0, 0, static_cast<Uint16>(w), static_cast<Uint16>(h)});
	}
	bool show_above() const override { return above_; }
	bool left_side() const override { return left_; }
	void set_selection(int index) override { selections.push_back(index); }
	std::vector<int> selections;

private:
	bool above_, left_;
};

class dialog_layout_test : public dialog_screen
{
protected:
	static constexpr int W = 800, H = 600;
};

TEST_F(dialog_layout_test, a_message_is_centred)
{
	dialog d(screen, "", "Nothing more to say.", dialog::MESSAGE);
	const dialog::dimension_measurements dim = d.layout();
	const int mw = static_cast<int>(d.message_label().width()), mh = static_cast<int>(d.message_label().height());
	ASSERT_GT(mw, 0);
	EXPECT_EQ(dim.interior.w, mw + 20);
	EXPECT_EQ(dim.interior.h, mh + 20);
	// The width is halved on its own, which matters when it is odd. With a message 101 wide the
	// interior is 121, its half is 60 and x is 400 - 60 = 340, whereas (800 - 121) / 2 would give
	// 339.
	EXPECT_EQ(dim.interior.x, W / 2 - (mw + 20) / 2);
	EXPECT_EQ(dim.interior.y, H / 2 - (mh + 20) / 2);
	EXPECT_EQ(dim.x, dim.interior.x);
	EXPECT_EQ(dim.y, dim.interior.y);
	EXPECT_EQ(dim.message.x, dim.x + 10);
	EXPECT_EQ(dim.message.y, dim.y + 10);
}

TEST_F(dialog_layout_test, menus_widen_to_the_message_or_are_cut_to_the_screen)
{
	dialog wide_message(screen, "", "A message much wider than the one short item below it.", dialog::OK_ONLY);
	wide_message.set_menu({"a"});
	const dialog::dimension_measurements dim = wide_message.layout();
	EXPECT_EQ(static_cast<int>(dim.menu_width), static_cast<int>(wide_message.message_label().width()));
	// With a message the menu starts 10 pixels further down.
	EXPECT_EQ(dim.menu_y, dim.y + 10 + 10 + static_cast<int>(wide_message.message_label().height()));
	EXPECT_EQ(dim.menu_x, dim.x + 10);

	dialog no_message(screen, "", "", dialog::OK_ONLY);
	no_message.set_menu({"a"});
	const dialog::dimension_measurements bare = no_message.layout();
	EXPECT_EQ(bare.menu_y, bare.y + 10);

	dialog too_wide(screen, "", "", dialog::OK_ONLY);
	too_wide.set_menu({std::string(400, 'W')});
	// Makes sure the menu itself is wider than the screen, so that the 780 pixels checked next
	// (800 less 10 on either side) come from layout() and not from the menu.
	ASSERT_GT(static_cast<int>(too_wide.get_menu().width()), W);
	EXPECT_EQ(static_cast<int>(too_wide.layout().menu_width), W - 20);
}

TEST_F(dialog_layout_test, a_tall_dialog_is_pulled_up_and_its_menu_shrunk)
{
	std::vector<std::string> items;
	for(int i = 0; i < 80; ++i) {
		items.push_back("item " + std::to_string(i));
	}
	const int short_h = 300;
	// The mode changes before the dialog is built, so that the menu measures itself against 300
	// pixels and not 600.
	ASSERT_NE(video.set_mode(W, short_h, 32, 0), 0);
	// The menu keeps itself within the screen; the message and options above
	// and below it do not fit beside it.
	dialog d(screen, "A title", "Choose\none\nof\nthese", dialog::OK_CANCEL);
	d.set_menu(items);
	for(int i = 0; i < 3; ++i) {
		d.add_option("option " + std::to_string(i));
	}
	const int menu_h = static_cast<int>(d.get_menu().height());
	const dialog::dimension_measurements dim = d.layout();
	const int bottom_pad = d.get_frame().bottom_padding();
	EXPECT_EQ(dim.y, d.get_frame().top_padding());
	// Checked before the upper bound, because a height of zero or less would also be smaller than
	// menu_h.
	ASSERT_GE(dim.menu_height, 1);
	EXPECT_LT(dim.menu_height, menu_h);
	// What is left of the menu fits between the frame's paddings.
	EXPECT_EQ(dim.interior.y + dim.interior.h + bottom_pad, short_h);
}

TEST_F(dialog_layout_test, options_stack_in_the_right_column)
{
	dialog d(screen, "", "Settings", dialog::OK_ONLY);
	d.add_option("Remember me", true);
	d.add_option("Skip the replay", false);
	const dialog::dimension_measurements dim = d.layout();
	// Index 0 of the pool is the OK button made with the dialog; the options follow in the order
	// they were added.
	const gui::dialog_button* first = d.button_pool().at(1).first;
	const gui::dialog_button* second = d.button_pool().at(2).first;
	const auto p1 = dim.buttons.at(const_cast<gui::dialog_button*>(first));
	const auto p2 = dim.buttons.at(const_cast<gui::dialog_button*>(second));
	const int content_w = dim.interior.w;
	// Without panes dim.x is the interior's left edge, so each option ends 10 pixels inside the
	// right edge. With dim.x 300, an interior 200 wide and a button 90 wide, x is 300 - 10 + 200 -
	// 90 = 400, and the button ends at 490 of 500.
	EXPECT_EQ(p1.first, dim.x - 10 + content_w - static_cast<int>(first->width()));
	EXPECT_EQ(p2.first, dim.x - 10 + content_w - static_cast<int>(second->width()));
	EXPECT_EQ(p2.second, p1.second + static_cast<int>(first->height()) + 5);
	EXPECT_TRUE(d.option_checked(0));
	EXPECT_FALSE(d.option_checked(1));
}

TEST_F(dialog_layout_test, panes_above_spread_from_the_centre_and_beside_from_the_edges)
{
	sized_pane above_left1(video, 100, 40, true, true), above_left2(video, 50, 30, true, true);
	sized_pane above_right1(video, 60, 20, true, false), above_right2(video, 70, 20, true, false);
	sized_pane side_left(video, 120, 90, false, true), side_right(video, 80, 90, false, false);
	dialog d(screen, "", "", dialog::OK_ONLY);
	d.set_menu({"one", "two"});
	for(sized_pane* p : {&above_left1, &above_left2, &above_right1, &above_right2, &side_left, &side_right}) {
		d.add_pane(p);
	}
	const dialog::dimension_measurements dim = d.layout();
	const int centre = dim.interior.x + dim.interior.w / 2;
	// On the left the first pane ends at the centre and the second ends where the first begins, so
	// it starts 100 + 50 = 150 before the centre. On the right the second starts after the 60
	// pixels of the first.
	EXPECT_EQ(dim.panes.at(&above_left1).x, centre - 100);
	EXPECT_EQ(dim.panes.at(&above_left2).x, centre - 150);
	EXPECT_EQ(dim.panes.at(&above_right1).x, centre);
	EXPECT_EQ(dim.panes.at(&above_right2).x, centre + 60);
	for(sized_pane* p : {&above_left1, &above_left2, &above_right1, &above_right2}) {
		EXPECT_EQ(dim.panes.at(p).y, dim.interior.y);
		// The row is as high as its tallest pane, above_left1, and the panes of 30 and 20 are
		// stretched to it.
		EXPECT_EQ(dim.panes.at(p).h, 40);
	}
	// The content sits right of the left pane and below the panes above.
	EXPECT_EQ(dim.panes.at(&side_left).x, dim.interior.x);
	EXPECT_EQ(dim.x, dim.interior.x + 120);
	EXPECT_EQ(dim.y, dim.interior.y + 40);
	EXPECT_EQ(dim.panes.at(&side_left).y, dim.y);
	EXPECT_EQ(dim.panes.at(&side_right).x, dim.x + 20 + static_cast<int>(dim.menu_width));
	EXPECT_EQ(dim.panes.at(&side_right).h, dim.interior.h);
}

TEST_F(dialog_layout_test, a_fixed_x_off_the_right_edge_is_pulled_left)
{
	dialog d(screen, "", "Pinned near the right edge", dialog::MESSAGE);
	// x = 760 leaves only 40 pixels. A dialog 220 wide would move to 800 - 220 = 580, while y has
	// room and stays as given.
	const dialog::dimension_measurements dim = d.layout(W - 40, 100);
	EXPECT_EQ(dim.x, W - dim.interior.w);
	EXPECT_EQ(dim.interior.x, dim.x);
	EXPECT_EQ(dim.y, 100);
}

// Widget defaults: companions in the member lists, and the pane's tooltips.
TEST_F(dialog_layout_test, member_lists_and_the_pane_teardown)
{
	dialog with_label(screen, "", "", dialog::OK_ONLY);
	with_label.set_textbox("Name:", "Kel");
	const std::vector<events::handler*> members = with_label.get_textbox()->handler_members();
	ASSERT_EQ(members.size(), 2u);
	EXPECT_EQ(members[1], with_label.get_textbox()->get_label());
	gui::dialog_textbox bare(nullptr, video, 100);
	EXPECT_EQ(bare.handler_members().size(), 1u);
	// The qualified name calls the base class's version directly, which shows that the label comes
	// after what the scroll area already lists.
	EXPECT_EQ(members[0], with_label.get_textbox()->gui::scrollarea::handler_members().at(0));

	dialog pictured(screen, "", "", dialog::OK_ONLY);
	pictured.set_image(image::get_image("misc/item-small.png"), "");
	EXPECT_TRUE(pictured.image()->handler_members().empty());
	EXPECT_EQ(pictured.image()->width(), 50u);
	pictured.set_image(image::get_image("misc/item-small.png"), "Caption");
	ASSERT_EQ(pictured.image()->handler_members().size(), 1u);
	EXPECT_EQ(pictured.image()->handler_members()[0], pictured.image()->caption());

	// A read-only text (it has a newline) wraps.
	dialog shown_text(screen, "", "", dialog::OK_ONLY);
	shown_text.set_textbox("", "two\nlines");
	EXPECT_FALSE(shown_text.get_textbox()->can_edit());

	// The text-changed hook: once per clear, set_text or append.
	struct counting_box : gui::textbox
	{
		using gui::textbox::textbox;
		void handle_text_changed(const utils::wide_string& text) override { seen.push_back(text); }
		std::vector<utils::wide_string> seen;
	};
	counting_box box(video, 100, "abc");
	// Drops anything recorded during construction, so the counts start at zero. The 2 expected
	// after append() is the total of both calls.
	box.seen.clear();
	box.clear();
	ASSERT_EQ(box.seen.size(), 1u);
	EXPECT_TRUE(box.seen[0].empty());
	box.append("d");
	EXPECT_EQ(box.seen.size(), 2u);

	clear_tooltips();
	{
		sized_pane pane(video, 100, 100, false, true);
		pane.set_location(SDL_Rect{200, 200, 100, 100});
		// The pane covers 200 to 299 in both directions, so this area shares only row 299 with it.
		// The next one starts at column 300 and the last ends at row 199, so both outlive the
		// pane, whose destructor runs at the end of this scope.
		tooltips_add(SDL_Rect{150, 299, 60, 20}, "overlaps by one pixel");
		tooltips_add(SDL_Rect{300, 220, 20, 20}, "touches the right edge");
		tooltips_add(SDL_Rect{220, 180, 20, 20}, "touches the top edge");
		EXPECT_EQ(get_tooltips().size(), 3u);
	}
	ASSERT_EQ(get_tooltips().size(), 2u);
	EXPECT_EQ(get_tooltips()[0].message, "touches the right edge");
	clear_tooltips();
}

} // namespace
