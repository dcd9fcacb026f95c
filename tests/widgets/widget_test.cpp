/*
 * Tests the base class gui::widget through flat_widget, a minimal subclass that fills its
 * rectangle and counts how often it is painted. Most checks follow one cycle: placing or changing
 * a widget makes it DIRTY, draw() paints it and makes it DRAWN, and moving or hiding it puts back
 * the pixels that were underneath. The others cover help lines, focus and one picture of several
 * widgets together. The patterned screen of widget_screen makes even a restore shifted by one
 * pixel visible.
 */
#include "widgets/widget.hpp"

#include "widgets/widget_support.hpp"

#include "media/floating_label.hpp"

#include <gtest/gtest.h>

using korvane::test::rect;

namespace {

/** Paints its rectangle one colour and counts its paints. */
class flat_widget : public gui::widget
{
public:
	explicit flat_widget(CVideo& v, Uint32 colour = 0xFF0000) : widget(v), colour_(colour) {}
	int paints = 0;
	using widget::restore_background;

protected:
	void draw_contents() override
	{
		++paints;
		surface s = screen().get_surface();
		// A copy, because SDL_FillRect may write the clipped rectangle back through its pointer.
		SDL_Rect r = location();
		// Splits 0xRRGGBB into its bytes: 0xFF0000 gives 255, 0, 0.
		SDL_FillRect(s.get(), &r, SDL_MapRGB(s->format, colour_ >> 16, (colour_ >> 8) & 0xFF, colour_ & 0xFF));
	}

private:
	Uint32 colour_;
};

class WidgetTest : public korvane::test::widget_screen
{
protected:
	// Help lines are floating labels and are looked up as such below. As a member of the derived
	// class this goes before the video of the base.
	font::floating_label_context labels;
};

TEST_F(WidgetTest, state_table)
{
	using gui::widget;
	struct row
	{
		const char* what;
		std::function<void(flat_widget&)> act;
		widget::state state;
		bool hidden;
	};
	// State and visibility are separate: a widget hidden by its container or clipped away stays
	// DIRTY, while hide() has a state of its own and wins even over a widget not yet placed. A
	// volatile widget counts as DRAWN, so an ordinary draw() passes it by.
	const row rows[] = {
		{"new", [](flat_widget&) {}, widget::UNINITIALISED, true},
		{"at -1234", [](flat_widget& w) { w.set_location(rect(widget::unplaced, widget::unplaced, 10, 10)); },
			widget::UNINITIALISED, true},
		{"placed", [](flat_widget& w) { w.set_location(rect(10, 10, 20, 20)); }, widget::DIRTY, false},
		{"drawn",
			[](flat_widget& w) {
				w.set_location(rect(10, 10, 20, 20));
				w.draw();
			},
			widget::DRAWN, false},
		{"dirty again",
			[](flat_widget& w) {
				w.set_location(rect(10, 10, 20, 20));
				w.draw();
				w.enable(false);
			},
			widget::DIRTY, false},
		{"hidden",
			[](flat_widget& w) {
				w.set_location(rect(10, 10, 20, 20));
				w.hide(true);
			},
			widget::HIDDEN, true},
		{"hidden before placed", [](flat_widget& w) { w.hide(true); }, widget::HIDDEN, true},
		{"volatile",
			[](flat_widget& w) {
				w.set_location(rect(10, 10, 20, 20));
				w.set_volatile(true);
			},
			widget::DRAWN, false},
		{"hidden by a container",
			[](flat_widget& w) {
				w.set_location(rect(10, 10, 20, 20));
				w.hide_by_container(true);
			},
			widget::DIRTY, true},
		{"clipped away",
			[](flat_widget& w) {
				w.set_location(rect(10, 10, 20, 20));
				// The clip area, 100 to 105, has nothing in common with the widget's 10 to 30.
				w.set_clip_area(rect(100, 100, 5, 5));
			},
			widget::DIRTY, true},
	};
	for(const row& r : rows) {
		flat_widget w(video);
		r.act(w);
		EXPECT_EQ(w.draw_state(), r.state) << r.what;
		EXPECT_EQ(w.hidden(), r.hidden) << r.what;
		// Some rows have already painted once, so only the difference made by the next draw()
		// counts.
		const int before = w.paints;
		w.draw();
		// One paint when the widget is visible and DIRTY, and none in any other case.
		EXPECT_EQ(w.paints - before, !r.hidden && r.state == widget::DIRTY ? 1 : 0) << r.what;
		if(r.hidden && r.state == widget::DIRTY) {
			// Marking it DRAWN without painting would leave it blank once it can be seen again.
			EXPECT_EQ(w.draw_state(), widget::DIRTY) << r.what << ": keeps its state";
		}
	}
}

TEST_F(WidgetTest, the_same_rectangle_again_does_nothing_and_the_first_id_stays)
{
	flat_widget w(video);
	w.set_location(rect(10, 10, 20, 20));
	w.draw();
	// A move to the same place must not ask for a repaint, so layouts can be set again at no cost.
	w.set_location(rect(10, 10, 20, 20));
	EXPECT_EQ(w.draw_state(), gui::widget::DRAWN);
	w.set_id("first");
	w.set_id("second");
	EXPECT_EQ(w.id(), "first");
}

TEST_F(WidgetTest, moving_puts_the_old_place_back_pixel_for_pixel)
{
	const SDL_Rect old_place = rect(40, 30, 25, 15), new_place = rect(300, 200, 25, 15);
	// Both places are recorded before the widget exists, as it will paint over them.
	const std::string under_old = region(old_place), under_new = region(new_place);
	flat_widget w(video);
	w.set_location(old_place);
	w.draw();
	EXPECT_EQ(at(41, 31), 0xFF0000u);
	w.set_location(new_place);
	// The old place is back as soon as set_location() returns, before the next draw.
	EXPECT_EQ(region(old_place), under_old);
	w.draw();
	EXPECT_EQ(at(301, 201), 0xFF0000u);
	// Hiding puts the new place back, and nothing paints until it is shown.
	w.hide(true);
	EXPECT_EQ(region(new_place), under_new);
	// Even an explicit request to repaint must not bring a hidden widget onto the screen.
	w.set_dirty(true);
	w.draw();
	EXPECT_EQ(region(new_place), under_new);
	w.hide(false);
	w.draw();
	EXPECT_EQ(at(301, 201), 0xFF0000u);
}

TEST_F(WidgetTest, a_volatile_widget_paints_only_around_the_flip)
{
	const SDL_Rect place = rect(100, 100, 10, 10);
	const std::string under = region(place);
	flat_widget w(video);
	w.set_location(place);
	w.set_volatile(true);
	// The ordinary draw pass leaves a volatile widget alone. It is painted by the volatile draw
	// and taken off by the undraw, so its pixels do not stay in the surface between frames.
	events::raise_draw_event();
	EXPECT_EQ(w.paints, 0);
	events::raise_volatile_draw_event();
	EXPECT_EQ(w.paints, 1);
	EXPECT_EQ(at(101, 101), 0xFF0000u);
	events::raise_volatile_undraw_event();
	EXPECT_EQ(region(place), under);
	// A second round shows that the undraw leaves the widget ready to paint again.
	events::raise_volatile_draw_event();
	EXPECT_EQ(w.paints, 2);
}

TEST_F(WidgetTest, the_help_line_is_shown_and_cleared_once)
{
	flat_widget quiet(video), helpful(video);
	quiet.set_location(rect(0, 0, 50, 50));
	helpful.set_location(rect(100, 0, 50, 50));
	helpful.set_help_string("Ends your turn");
	// The mouse is inside, but with no help text set no line is made and the handle stays 0.
	quiet.process_help_string(10, 10);
	EXPECT_EQ(quiet.help_handle(), 0);
	helpful.process_help_string(110, 10);
	const int handle = helpful.help_handle();
	ASSERT_GT(handle, 0);
	EXPECT_NE(font::find_floating_label(handle), nullptr);
	// Still inside 100 to 150: the line must stay as it is, not be made anew with each mouse move.
	helpful.process_help_string(120, 20);
	EXPECT_EQ(helpful.help_handle(), handle);
	helpful.process_help_string(10, 10);
	EXPECT_EQ(helpful.help_handle(), 0);
	EXPECT_EQ(font::find_floating_label(handle), nullptr);
}

TEST_F(WidgetTest, a_destroyed_widget_takes_its_help_line_down_but_not_another)
{
	// Kept outside the block so that the label can be looked up after the widget is gone.
	int first_handle = 0;
	{
		flat_widget w(video);
		w.set_location(rect(0, 0, 50, 50));
		w.set_help_string("Closes the dialog");
		w.process_help_string(5, 5);
		first_handle = w.help_handle();
		ASSERT_GT(first_handle, 0);
	}
	EXPECT_EQ(font::find_floating_label(first_handle), nullptr);

	int other = 0;
	{
		// This widget still holds the handle of its old line when it is destroyed, so its
		// destructor may clear that handle only and not whatever line is up.
		flat_widget stale(video);
		stale.set_location(rect(0, 0, 50, 50));
		stale.set_help_string("old");
		stale.process_help_string(5, 5);
		ASSERT_GT(stale.help_handle(), 0);
		// A later line replaces it; the stale widget's end must leave that one up.
		other = video.set_help_string("the current line");
	}
	EXPECT_NE(font::find_floating_label(other), nullptr);
}

TEST_F(WidgetTest, focus_moves_to_the_widget_that_takes_it)
{
	flat_widget a(video), b(video);
	b.set_focus(true);
	SDL_Event e = key(SDLK_a);
	EXPECT_TRUE(b.focus(&e));
	// Giving up the focus takes effect even though no other widget has been given it.
	b.set_focus(false);
	EXPECT_FALSE(b.focus(&e));
}

} // namespace

#include "widgets/button.hpp"
#include "widgets/label.hpp"
#include "widgets/progressbar.hpp"
#include "widgets/scrollbar.hpp"
#include "widgets/slider.hpp"

namespace {

// Mainly makes a picture to look at; the single check at the end only shows that the button was
// painted.
TEST_F(WidgetTest, a_screen_of_widgets_to_look_at)
{
	surface s = video.get_surface();
	SDL_Rect all = rect(0, 0, 800, 600);
	SDL_FillRect(s.get(), &all, SDL_MapRGB(s->format, 30, 30, 30));
	gui::button start(video, "&icons/start.png=Start game");
	start.set_location(20, 20);
	gui::button check(video, "Fog of war", gui::button::CHECK);
	check.set_location(20, 60);
	check.set_check(true);
	gui::button off(video, "Disabled");
	off.set_location(160, 20);
	off.enable(false);
	gui::label title(video, "Game settings", 18, font::colour_text, true);
	title.set_location(20, 100);
	gui::progress_bar progress(video);
	progress.set_location(rect(20, 140, 200, 24));
	progress.set_note("Loading");
	progress.set_percent(40);
	gui::slider volume(video);
	// The height given does not matter: a slider keeps its own.
	volume.set_location(rect(20, 180, 200, 0));
	volume.set_min(0);
	volume.set_max(100);
	volume.set_value(70);
	gui::scrollbar bar(video);
	bar.set_location(rect(260, 20, 12, 200));
	bar.set_full_size(20);
	bar.set_shown_size(5);
	bar.set_position(5);
	// One draw pass paints all of them, since each widget joined the event context when it was
	// made.
	events::raise_draw_event();
	korvane::test::save_for_viewing(s.get(), "widgets.bmp");
	// Two pixels in from the corner lies on the button's face, clear of its label. near() allows a
	// difference of 2 per channel because the picture is scaled to the button's size.
	EXPECT_TRUE(near(at(start.location().x + 2, start.location().y + 2), korvane::test::colours::button));
}

} // namespace
