/*
 * Checks a slider whose positions stand for the entries of a list. Its value is an index from 0 to
 * the last entry, and select_item() looks an entry up and moves the slider to it. value_changed()
 * reports a move once and then resets, so the order of calls matters in these tests.
 */
#include "widgets/list_slider.hpp"

#include "widgets/widget_support.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using korvane::test::widget_screen;

class list_slider_test : public widget_screen
{
};

TEST_F(list_slider_test, selecting_doubles_finds_exact_entries_only)
{
	gui::list_slider<double> s(video, {0.5, 1.0, 2.0});
	EXPECT_EQ(s.min_value(), 0);
	EXPECT_EQ(s.max_value(), 2);
	EXPECT_FALSE(s.value_changed());
	struct row
	{
		double asked;
		bool found;
		int value;
		bool changed;
	};
	const row rows[] = {
		{2.0, true, 2, true},
		{2.0, true, 2, false}, // already selected
		{3.0, false, 2, false},
		{std::nan(""), false, 2, false},
		{1.0 + 1e-12, false, 2, false},
		{0.5, true, 0, true},
	};
	for(const row& r : rows) {
		SCOPED_TRACE(r.asked);
		EXPECT_EQ(s.select_item(r.asked), r.found);
		EXPECT_EQ(s.value(), r.value);
		EXPECT_EQ(s.value_changed(), r.changed);
	}
	EXPECT_EQ(s.item_selected(), 0.5);
}

TEST_F(list_slider_test, strings_pick_the_leftmost_equal_entry)
{
	gui::list_slider<std::string> s(video, {"a", "b", "a"});
	// Moves away from index 0 first, so that the next selection has to come back to it rather than
	// to the equal entry at index 2.
	EXPECT_TRUE(s.select_item("b"));
	EXPECT_TRUE(s.select_item("a"));
	EXPECT_EQ(s.value(), 0);
	EXPECT_EQ(s.item_selected(), "a");
}

TEST_F(list_slider_test, a_new_list_selects_its_first_entry)
{
	gui::list_slider<int> s(video, {10, 20, 30, 40, 50});
	s.set_value(4);
	// Uses up the change made by set_value(4), so the change reported below comes from set_items()
	// moving the value from 4 to 0.
	s.value_changed();
	s.set_items({7, 8, 9});
	EXPECT_EQ(s.max_value(), 2);
	EXPECT_EQ(s.value(), 0);
	EXPECT_TRUE(s.value_changed());
	EXPECT_EQ(s.item_selected(), 7);

	// An empty list keeps the maximum; the selection stays inside the list.
	s.set_value(2);
	s.set_items({});
	EXPECT_EQ(s.max_value(), 2);
	EXPECT_EQ(s.value(), 0);
	// With no entry to return, the result is a default-constructed item, which is 0 for int.
	EXPECT_EQ(s.item_selected(), 0);
	EXPECT_FALSE(s.select_item(0));
}

TEST_F(list_slider_test, one_entry_cannot_move_and_no_entries_read_safely)
{
	gui::list_slider<int> one(video, {5});
	EXPECT_EQ(one.min_value(), 0);
	EXPECT_EQ(one.max_value(), 0);
	one.set_value(3);
	EXPECT_EQ(one.value(), 0);
	EXPECT_EQ(one.item_selected(), 5);

	// Built without entries the plain maximum stays until a list arrives.
	gui::list_slider<std::string> none(video);
	EXPECT_EQ(none.max_value(), 100000);
	EXPECT_FALSE(none.value_changed());
	// An index without an entry behind it reads as a default-constructed string instead of
	// reaching outside the list.
	none.set_value(500);
	EXPECT_EQ(none.item_selected(), "");
	none.set_items({"x", "y"});
	EXPECT_EQ(none.value(), 0);
	none.set_value(1);
	EXPECT_EQ(none.item_selected(), "y");
}

} // namespace
