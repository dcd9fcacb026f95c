#include "widgets/scrollpane.hpp"

#include "widgets/widget_support.hpp"

#include <gtest/gtest.h>

using korvane::test::rect;

namespace {

/** A scroll area that records what it is told. */
class recording_area : public gui::scrollarea
{
public:
	explicit recording_area(CVideo& v) : scrollarea(v) {}
	std::vector<unsigned> scrolls;
	SDL_Rect content = {0, 0, 0, 0};

protected:
	void on_scroll(unsigned position) override { scrolls.push_back(position); }
	void lay_out_content(const SDL_Rect& r) override { content = r; }
};

class flat_child : public gui::widget
{
public:
	explicit flat_child(CVideo& v) : widget(v) {}
	int paints = 0;

protected:
	void draw_contents() override { ++paints; }
};

using ScrollareaTest = korvane::test::widget_screen;

TEST_F(ScrollareaTest, the_bar_shows_only_when_the_content_does_not_fit)
{
	recording_area area(video);
	area.set_location(rect(100, 100, 200, 120));
	area.set_full_size(3);
	area.set_shown_size(5);
	EXPECT_FALSE(area.has_scrollbar());
	EXPECT_TRUE(area.bar().hidden());
	EXPECT_EQ(area.content.w, 200);
	// Content shorter than the view has nowhere to scroll (no wrap-around).
	EXPECT_EQ(area.get_max_position(), 0u);

	area.set_full_size(20);
	EXPECT_EQ(area.get_max_position(), 15u);
	EXPECT_TRUE(area.has_scrollbar());
	EXPECT_FALSE(area.bar().hidden());
	EXPECT_EQ(area.content.w, 188);
	EXPECT_EQ(area.bar().location().x, 288);

	// Wheel over the content scrolls, and the subclass hears of each change once.
	pump({mouse_button(true, 150, 150, SDL_BUTTON_WHEELDOWN)});
	EXPECT_EQ(area.get_position(), 1u);
	pump({});
	EXPECT_EQ(area.scrolls, std::vector<unsigned>{1});
	pump({mouse_button(true, 150, 150, SDL_BUTTON_WHEELUP)});
	EXPECT_EQ(area.scrolls, (std::vector<unsigned>{1, 0}));
	area.hide(true);
	pump({mouse_button(true, 150, 150, SDL_BUTTON_WHEELDOWN)});
	EXPECT_EQ(area.get_position(), 0u);
	EXPECT_TRUE(area.bar().hidden());
}

TEST_F(ScrollareaTest, a_pane_clips_and_hides_its_children)
{
	gui::scrollpane pane(video);
	pane.set_location(rect(100, 100, 200, 110));
	flat_child top(video), below(video), own_hidden(video);
	top.set_size(50, 20);
	below.set_size(50, 20);
	own_hidden.set_size(50, 20);
	pane.add_child(&top, 0, 0);
	pane.add_child(&below, 0, 300);
	pane.add_child(&own_hidden, 0, 40);
	pane.add_child(&top, 10, 10);
	pane.add_child(nullptr, 0, 0);
	EXPECT_EQ(pane.child_count(), 3u);
	own_hidden.hide(true);
	EXPECT_EQ(top.location().x, 105);
	EXPECT_EQ(below.location().y, 405);
	EXPECT_TRUE(below.hidden());
	events::raise_draw_event();
	EXPECT_EQ(top.paints, 1);
	EXPECT_EQ(below.paints, 0);
	EXPECT_TRUE(pane.has_scrollbar());

	// Scrolled down, the lower child comes into view.
	pane.set_position(1000);
	EXPECT_EQ(pane.get_position(), 220u);
	events::raise_process_event();
	EXPECT_EQ(below.location().y, 185);
	EXPECT_FALSE(below.hidden());
	EXPECT_TRUE(top.hidden());
	events::raise_draw_event();
	EXPECT_EQ(below.paints, 1);

	// Hiding the pane hides the children through the override; showing it
	// again leaves the one hidden on its own hidden.
	pane.hide(true);
	EXPECT_TRUE(below.hidden());
	EXPECT_EQ(below.draw_state(), gui::widget::DRAWN);
	pane.hide(false);
	EXPECT_FALSE(below.hidden());
	EXPECT_TRUE(own_hidden.hidden());

	pane.remove_child(&below);
	EXPECT_EQ(pane.child_count(), 2u);
	EXPECT_FALSE(pane.has_scrollbar());
	pane.remove_all();
	EXPECT_EQ(pane.child_count(), 0u);
}

} // namespace
