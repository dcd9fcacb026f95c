/*
 * Checks that kinds of report map to distinct, lasting names and that a report is an ordered list
 * of elements. The stream tests pass the same two streams to add_text and add_image over and over,
 * so a call that left text behind would show up in the next element.
 */
#include "display/reports.hpp"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

namespace {

TEST(Reports, NamesEveryKind)
{
	EXPECT_EQ(reports::report_name(reports::UNIT_DESCRIPTION), "unit_description");
	EXPECT_EQ(reports::report_name(reports::UNIT_PROFILE), "unit_profile");
	EXPECT_EQ(reports::report_name(reports::TIME_OF_DAY), "time_of_day");
	EXPECT_EQ(reports::report_name(reports::REPORT_CLOCK), "report_clock");
	EXPECT_EQ(reports::report_name(reports::EDIT_LEFT_BUTTON_FUNCTION), "edit_left_button_function");
	// The literal count makes a newly added kind fail here, where its name should be checked too.
	EXPECT_EQ(reports::NUM_REPORTS, 32);
	std::set<std::string> names;
	for(int i = 0; i < reports::NUM_REPORTS; ++i) {
		const std::string& name = reports::report_name(static_cast<reports::TYPE>(i));
		EXPECT_FALSE(name.empty()) << i;
		names.insert(name);
		// The same object for the whole run.
		EXPECT_EQ(&reports::report_name(static_cast<reports::TYPE>(i)), &name);
	}
	// The set drops duplicates, so it reaches 32 only if no two kinds share a name.
	EXPECT_EQ(names.size(), 32u);
}

TEST(ReportsDeathTest, StopsOnAKindBeyondTheList)
{
	// This style runs the test binary anew for the child process instead of only forking it.
	testing::FLAGS_gtest_death_test_style = "threadsafe";
	EXPECT_DEATH(reports::report_name(reports::NUM_REPORTS), "type < NUM_REPORTS");
}

TEST(Reports, StreamFormsTakeAndEmptyTheirStreams)
{
	reports::report r;
	std::stringstream text, tooltip;
	text << "<255,0,0>" << 12 << "/" << 30;
	tooltip << "resistances";
	r.add_text(text, tooltip);
	EXPECT_TRUE(text.str().empty());
	EXPECT_TRUE(tooltip.str().empty());
	// Both streams are empty now, yet the call still appends an element, r[1]; hence four elements
	// below.
	r.add_text(text, tooltip);
	text << "misc/flag.png~RC(magenta>red)";
	tooltip << "Side 1";
	r.add_image(text, tooltip);
	EXPECT_TRUE(text.str().empty());
	EXPECT_TRUE(tooltip.str().empty());
	text << "written after";
	r.add_text(text, tooltip);

	ASSERT_EQ(r.size(), 4u);
	EXPECT_EQ(r[0].text, "<255,0,0>12/30");
	EXPECT_EQ(r[0].tooltip, "resistances");
	EXPECT_TRUE(r[0].image.get_filename().empty());
	EXPECT_EQ(r[1].text, "");
	EXPECT_EQ(r[1].tooltip, "");
	EXPECT_EQ(r[2].text, "");
	// The text splits at the tilde: file name before it, modifications from it on.
	EXPECT_EQ(r[2].image.get_filename(), "misc/flag.png");
	EXPECT_EQ(r[2].image.get_modifications(), "~RC(magenta>red)");
	EXPECT_EQ(r[2].tooltip, "Side 1");
	EXPECT_EQ(r[3].text, "written after");
}

TEST(Reports, CompareElementsInOrder)
{
	reports::report a, b;
	a.add_text("12", "");
	a.add_image("misc/flag.png", "tip");
	b.add_image("misc/flag.png", "tip");
	b.add_text("12", "");
	EXPECT_NE(a, b);

	reports::report c;
	c.add_text("12", "");
	c.add_image("misc/flag.png", "tip");
	EXPECT_EQ(a, c);
	c.back().tooltip = "other";
	EXPECT_NE(a, c);
	EXPECT_EQ(reports::report(), reports::report());
}

} // namespace
