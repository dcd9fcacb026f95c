/*
 * Drives a help browser through simulated mouse input and compares what its menu, text area and
 * history buttons then show. The fixture builds a small section tree, creates the browser on it
 * and opens the introduction, so that topic is on show with nothing behind it when a test begins.
 * Helpers turn a row title or link target into a screen point and press there, while rows() and
 * shown() reduce the resulting state to strings. Sounds, delays and mouse state come from the
 * help_screen base, whose SetUp has to run before the browser is built.
 */
#include "help/help_browser.hpp"

#include "help_window_support.hpp"
#include "media/cursor.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using help::help_browser;
using korvane::test::help_screen;

struct point
{
	int x, y;
};

// Fills in the heading alone; callers add topics and subsections before they move the section into
// its parent.
help::section make_section(const std::string& id, const std::string& title, int level)
{
	help::section s;
	s.id = id;
	s.title = title;
	s.level = level;
	return s;
}

/**
 * A browser on a small tree: the sections Races (One, Two, a hidden topic and
 * the subsection Elves), Plain and a hidden one; the topics Introduction, the
 * Races page and the unknown-unit page.
 */
class browser : public help_screen
{
protected:
	void SetUp() override
	{
		help_screen::SetUp();
		tree = make_section("toplevel", "", 0);
		help::section races = make_section("races", "Races", 1);
		races.topics.push_back(make_topic("One", "r_one", "Go to <ref>dst='r_two' text='two'</ref> now"));
		races.topics.push_back(make_topic("Two", "r_two", "The second"));
		races.topics.push_back(make_topic("Hidden", ".r_hidden", "Not listed"));
		help::section elves = make_section("elves", "Elves", 2);
		elves.topics.push_back(make_topic("Elf", "elf", "An elf"));
		// Children go in before their parent is moved on: elves is complete before it enters
		// races, and races before it enters tree. After the move the local variable no longer
		// stands for the section in the tree.
		races.add_section(std::move(elves));
		tree.add_section(std::move(races));
		help::section plain = make_section("plain", "Plain", 1);
		plain.topics.push_back(make_topic("P1", "p1", "p"));
		tree.add_section(std::move(plain));
		help::section secret = make_section(".secret", "Secret", 1);
		secret.topics.push_back(make_topic("S1", "s1", "s"));
		tree.add_section(std::move(secret));
		// One link leads to a topic in this tree and the other to an id that no topic has, so a
		// single page serves both the history tests and the missing-topic test.
		tree.topics.push_back(make_topic("Introduction", "introduction_topic",
			"Welcome. <ref>dst='r_two' text='Second'</ref> or <ref>dst='nowhere' text='lost' force=yes</ref>"));
		tree.topics.push_back(make_topic("Races page", "..races", "All the races"));
		tree.topics.push_back(make_topic("Unknown Unit", ".unknown_unit", "No such unit"));
		b = std::make_unique<help_browser>(screen, tree);
		b->set_location(SDL_Rect{10, 10, 780, 500});
		b->show_topic_by_id("introduction_topic");
	}
	void TearDown() override
	{
		// The browser was built on the base's screen, so it is destroyed before the base tears
		// down.
		b.reset();
		help_screen::TearDown();
	}

	/** The menu's rows as their titles, "Races+" for an open section and "*" before the selected one. */
	std::string rows()
	{
		std::string out;
		// The selection may be null, in which case no row gets a star. Both marks can fall on one
		// row: a selected open section reads "*Races+".
		const help::help_menu::visible_item* sel = b->menu().selected_item();
		for(const help::help_menu::visible_item& entry : b->menu().visible_items()) {
			out += out.empty() ? "" : " ";
			out += sel != nullptr && entry == *sel ? "*" : "";
			if(entry.sec != nullptr) {
				out += entry.sec->title + (b->menu().expanded(*entry.sec) ? "+" : "");
			} else {
				out += entry.t->title;
			}
		}
		return out;
	}

	// Returns the index among the visible rows, or -1. A topic in a closed section counts as
	// absent: "One" gives -1 until Races is opened. If a section and a topic share a title, the
	// upper row wins.
	int row_of(const std::string& title)
	{
		const auto& items = b->menu().visible_items();
		for(std::size_t i = 0; i < items.size(); ++i) {
			if((items[i].sec != nullptr ? items[i].sec->title : items[i].t->title) == title) {
				return static_cast<int>(i);
			}
		}
		return -1;
	}

	/** Clicks a menu row on its icon or on its title, then lets time pass (no double click). */
	void click_row(const std::string& title, bool on_title, bool then_wait = true)
	{
		const int pos = row_of(title);
		// A failed assertion here leaves click_row but not the calling test, which carries on
		// without the click.
		ASSERT_GE(pos, 0) << title;
		const SDL_Rect r = b->menu().row_rect(static_cast<unsigned>(pos));
		// The title point lies 4 pixels in from the row's right end; the icon point lies 3 pixels
		// in from the menu's own left edge, whatever the row.
		const int x = on_title ? r.x + r.w - 4 : b->menu().location().x + 3;
		press_at(x, r.y + r.h / 2);
		// The pump hands a double click on in the pass after its press.
		pump({});
		// Without this jump the next click would pair with this one as a double click, which is
		// what then_wait = false is for.
		if(then_wait) {
			start += 1000;
		}
	}

	void press_at(int x, int y)
	{
		// The stored mouse position and the events name the same point, so code reading either one
		// sees the pointer in the same place.
		input.set_mouse(x, y);
		pump({motion(x, y), mouse_button(true, x, y), mouse_button(false, x, y)});
	}

	void click_button(gui::button& btn)
	{
		ASSERT_FALSE(btn.hidden());
		const SDL_Rect r = btn.location();
		press_at(r.x + r.w / 2, r.y + r.h / 2);
	}

	/** The screen point of the first item linking to @a dst. */
	point link_point(const std::string& dst)
	{
		// Item rectangles are relative to the text area, so its origin is added; 2 more pixels put
		// the point inside the item. ASSERT macros cannot be used in a function that returns a
		// value, hence ADD_FAILURE and a dummy point.
		for(const help::help_text_area::item& it : b->text_area().items()) {
			if(it.ref_to == dst) {
				const SDL_Rect a = b->text_area().location();
				return {a.x + it.r.x + 2, a.y + it.r.y + 2};
			}
		}
		ADD_FAILURE() << "no link to " << dst;
		return {0, 0};
	}

	void follow(const std::string& dst)
	{
		const point p = link_point(dst);
		press_at(p.x, p.y);
	}

	std::string shown() { return b->shown_topic() == nullptr ? "" : b->shown_topic()->id; }

	help::section tree;
	std::unique_ptr<help_browser> b;
};

TEST_F(browser, sections_open_and_close_on_their_icon_and_a_title_opens_the_section_page)
{
	EXPECT_EQ(rows(), "Races Plain *Introduction") << "hidden sections and topics are never listed";
	click_row("Races", false);
	// Subsections are listed before topics, so Elves precedes One. The icon click selects the
	// section but leaves the introduction on show, as the check of shown() below confirms.
	EXPECT_EQ(rows(), "*Races+ Elves One Two Plain Introduction");
	click_row("Races", false);
	EXPECT_EQ(rows(), "*Races Plain Introduction");
	EXPECT_EQ(sounds, (std::vector<std::string>{"expand.wav", "contract.wav"}));
	EXPECT_EQ(shown(), "introduction_topic");

	// The title opens the section's own page; a section without one shows nothing new.
	click_row("Races", true);
	EXPECT_EQ(shown(), "..races");
	EXPECT_EQ(rows(), "*Races Plain Introduction") << "its page does not open the section";
	// Plain has no page topic of its own in the tree, so the Races page stays.
	click_row("Plain", true);
	EXPECT_EQ(shown(), "..races");

	// A double click on the title toggles instead.
	sounds.clear();
	// Two presses with no time between them toggle once: one expand sound, and the section ends up
	// open.
	click_row("Plain", true, false);
	click_row("Plain", true);
	EXPECT_EQ(rows(), "Races *Plain+ P1 Introduction");
	EXPECT_EQ(sounds, (std::vector<std::string>{"expand.wav"}));
}

TEST_F(browser, menu_link_back_back_forward_and_a_new_link_empties_forward)
{
	click_row("Races", false);
	click_row("One", true);
	EXPECT_EQ(shown(), "r_one");
	follow("r_two");
	EXPECT_EQ(shown(), "r_two");
	EXPECT_EQ(rows(), "Races+ Elves One *Two Plain Introduction");
	EXPECT_TRUE(b->forward_button().hidden());

	click_button(b->back_button());
	EXPECT_EQ(shown(), "r_one");
	click_button(b->back_button());
	EXPECT_EQ(shown(), "introduction_topic");
	EXPECT_TRUE(b->back_button().hidden());
	click_button(b->forward_button());
	EXPECT_EQ(shown(), "r_one");
	// The two steps back left r_one and r_two ahead; going forward took r_one, so r_two remains.
	EXPECT_EQ(b->forward_topics().size(), 1u);

	// The link leads to the very topic waiting in the forward list, yet it counts as a new visit
	// and clears that list.
	follow("r_two");
	EXPECT_EQ(shown(), "r_two");
	EXPECT_TRUE(b->forward_topics().empty());
	EXPECT_TRUE(b->forward_button().hidden());
	EXPECT_FALSE(b->back_button().hidden());
}

TEST_F(browser, the_back_history_keeps_a_hundred_and_one_topics)
{
	help::section many = make_section("toplevel", "", 0);
	for(int i = 0; i < 150; ++i) {
		many.topics.push_back(make_topic("T" + std::to_string(i), "t" + std::to_string(i), "text"));
	}
	b = std::make_unique<help_browser>(screen, many);
	b->set_location(SDL_Rect{10, 10, 780, 500});
	for(int i = 0; i < 150; ++i) {
		b->show_topic_by_id("t" + std::to_string(i));
	}
	// Showing t0 to t149 leaves 149 topics behind, of which t48 to t148 are kept: 101 entries,
	// with the oldest dropped.
	EXPECT_EQ(b->back_topics().size(), help_browser::max_history);
	pump({});
	for(int i = 0; i < 101; ++i) {
		click_button(b->back_button());
	}
	// From t149, 101 steps back end at t48. Each step puts the topic it leaves into the forward
	// list, which then holds t49 to t149.
	EXPECT_EQ(shown(), "t48");
	EXPECT_TRUE(b->back_button().hidden());
	EXPECT_EQ(b->forward_topics().size(), 101u);
}

TEST_F(browser, the_select_cursor_shows_only_over_links_and_plain_text_ignores_presses)
{
	// The cursor is set through free functions and may carry over from elsewhere, so the test
	// starts from a known one.
	cursor::set(cursor::NORMAL);
	const point lk = link_point("r_two");
	input.set_mouse(lk.x, lk.y);
	pump({motion(lk.x, lk.y)});
	EXPECT_EQ(cursor::get(), cursor::SELECT);
	EXPECT_TRUE(b->ref_cursor());

	const SDL_Rect a = b->text_area().location();
	const int plain_x = a.x + b->text_area().items().back().r.x + 200, plain_y = a.y + 40;
	input.set_mouse(plain_x, plain_y);
	pump({motion(plain_x, plain_y)});
	EXPECT_EQ(cursor::get(), cursor::NORMAL);

	// Pressing an item without a link must change neither the topic nor the history.
	const help::help_text_area::item& welcome = *std::next(b->text_area().items().begin());
	press_at(a.x + welcome.r.x + 2, a.y + welcome.r.y + 2);
	EXPECT_EQ(shown(), "introduction_topic");
	EXPECT_TRUE(b->back_topics().empty());
	EXPECT_EQ(cursor::get(), cursor::NORMAL);
}

TEST_F(browser, ids_not_found_fall_back_for_units_and_are_reported_otherwise)
{
	b->show_topic_by_id("unit_Nobody");
	EXPECT_EQ(shown(), ".unknown_unit");
	// Going back to the introduction keeps the second check from passing on the first one's
	// result.
	b->show_topic_by_id("introduction_topic");
	b->show_topic_by_id(".unit_Ghost");
	EXPECT_EQ(shown(), ".unknown_unit");

	testing::internal::CaptureStderr();
	b->show_topic_by_id("no_such_topic");
	EXPECT_EQ(testing::internal::GetCapturedStderr(),
		"Help browser tried to show topic with id 'no_such_topic' but that topic could not be found.\n");
	EXPECT_EQ(shown(), ".unknown_unit");
}

TEST_F(browser, a_hidden_topic_opens_its_path_but_highlights_no_new_row)
{
	b->show_topic_by_id(".r_hidden");
	EXPECT_EQ(shown(), ".r_hidden");
	// Races opens because the topic lies in it, but the topic has no row, so the star stays on
	// Introduction.
	EXPECT_EQ(rows(), "Races+ Elves One Two Plain *Introduction");
	// A topic deeper down opens every section on its way.
	b->show_topic_by_id("elf");
	EXPECT_EQ(rows(), "Races+ Elves+ *Elf One Two Plain Introduction");
}

TEST_F(browser, a_link_to_a_missing_topic_says_so_and_changes_nothing)
{
	// The message ignores answers for 300 ms of 10 ms waits.
	std::vector<step> s = idle_for(35);
	s.push_back([this] { input.set_key(SDLK_ESCAPE); });
	s.push_back([this] { input.set_key(SDLK_ESCAPE, false); });
	play(s);
	follow("nowhere");
	EXPECT_GT(screen.delays, 30);
	EXPECT_EQ(shown(), "introduction_topic");
	EXPECT_TRUE(b->back_topics().empty());
}

} // namespace
