/*
 * Exercises the menu from its row syntax through sorting, keys and mouse to what ends up on
 * screen. Most tests build a menu from strings, drive it with direct calls or hand-made events,
 * then compare fields, ids, the selection or single pixels. Tests that count sounds clear the
 * shared sound list first, because it gathers every sound played. Drawing tests set the location
 * before they ask for row rectangles, since the mouse points and sampled pixels are derived from
 * those.
 */
#include "widgets/menu.hpp"

#include "media/floating_label.hpp"
#include "widget_support.hpp"

#include <cstdlib>
#include <string>

namespace {

using korvane::test::widget_screen;
using items = std::vector<std::string>;

class menu_test : public widget_screen
{
protected:
	void black_screen()
	{
		surface s = video.get_surface();
		SDL_FillRect(s.get(), nullptr, 0);
	}
	/** The blue of the selected row's tint at the right end of a row (where no text is). */
	int tint(const gui::menu& m, unsigned pos)
	{
		// Pixels read as 0xRRGGBB, so the mask keeps the blue part alone.
		return static_cast<int>(at(row_end(m, pos), m.row_rect(pos).y + 1) & 0xFF);
	}
	int row_end(const gui::menu& m, unsigned pos) { return m.row_rect(pos).x + m.row_rect(pos).w - 2; }
	// Gives an empty string when no label exists, so a missing help line and an empty one compare
	// alike; tests that care also look at help_label().
	std::string help_text(const gui::menu& m)
	{
		const font::floating_label* label = font::find_floating_label(m.help_label());
		return label == nullptr ? std::string() : label->text;
	}
	std::vector<std::string> fields(const gui::menu& m, unsigned pos) { return m.item_at_position(pos).fields; }
	// Lists the ids in display order, which makes a sort visible as a permutation of the original
	// row numbers.
	std::vector<int> ids(const gui::menu& m)
	{
		std::vector<int> out;
		for(unsigned p = 0; p < m.number_of_items(); ++p) {
			out.push_back(static_cast<int>(m.item_at_position(p).id));
		}
		return out;
	}
};

TEST_F(menu_test, row_syntax)
{
	struct row
	{
		const char* what;
		std::string in;
		std::vector<std::string> fields;
		std::vector<std::string> help;
	};
	// An equals sign splits columns unless a backslash precedes it, and the backslash stays in the
	// field. Text after a bar becomes that column's help, and the last part wins: "a|b|c" gives
	// field "a" and help "c". Fields and help always have the same length, even for an empty row.
	const row rows[] = {
		{"columns and pieces", "Name=Cost=&units/x.png\x01Text", {"Name", "Cost", "&units/x.png\x01Text"},
			{"", "", ""}},
		{"escaped equals", "a\\=b=c", {"a\\=b", "c"}, {"", ""}},
		{"help text", "Recruit|Hire a unit", {"Recruit"}, {"Hire a unit"}},
		{"last help part", "a|b|c", {"a"}, {"c"}},
		{"lone equals", "=", {"", ""}, {"", ""}},
		{"empty string", "", {""}, {""}},
	};
	for(const row& r : rows) {
		gui::menu m(video, {r.in});
		ASSERT_EQ(m.number_of_items(), 1u) << r.what;
		EXPECT_EQ(m.item_at_position(0).fields, r.fields) << r.what;
		EXPECT_EQ(m.item_at_position(0).help, r.help) << r.what;
	}
}

TEST_F(menu_test, star_heading_and_removed_empty_columns)
{
	// The string starting with \x02 becomes the heading and takes no id, so four strings make
	// three items. The leading star selects its row and is removed from the text.
	gui::menu m(video, {"First", std::string("\x02") + "Col A=Col B", "*Second", "Third"});
	ASSERT_EQ(m.number_of_items(), 3u);
	EXPECT_EQ(m.selection(), 1);
	EXPECT_EQ(fields(m, 1), items{"Second"});
	EXPECT_EQ(ids(m), (std::vector<int>{0, 1, 2}));
	EXPECT_GT(m.heading_height(), 0u);

	m.set_items({"="}, false);
	// Both columns are empty, yet one is kept and holds a single space, so the row never ends up
	// with no fields.
	EXPECT_EQ(fields(m, 0), items{" "});

	// A heading that arrives with new rows is measured anew.
	gui::menu late(video, {"a"});
	EXPECT_EQ(late.heading_height(), 0u);
	late.set_items({std::string("\x02") + "Name", "a"});
	EXPECT_GT(late.heading_height(), 0u);
	EXPECT_EQ(late.number_of_items(), 1u);
}

gui::menu::item make(unsigned id, std::vector<std::string> f)
{
	return gui::menu::item{std::move(f), {}, id};
}

TEST(menu_sorter, rules)
{
	gui::menu::basic_sorter s;
	// Column 3 has no rule of its own and borrows the one of column 1. In column 2 the list gives
	// the rank by item id: id 0 has rank 5 and id 1 has rank 1, so id 1 comes first.
	s.add_numeric_column(0).add_alphabetic_column(1).add_position_column(2, {5, 1}).set_redirect_sort(3, 1);
	struct row
	{
		int column;
		gui::menu::item a, b;
		bool less;
	};
	// Numeric columns put the larger number first and take the first digits found, so "<b>x-5"
	// counts as 5 and precedes 3; a cell without a number goes last. Alphabetic columns ignore
	// case and leading markup, and a missing cell precedes a present one. Column -1 orders by id,
	// an id beyond the position list sorts after the listed ones, and an unknown column never
	// reports less.
	const row rows[] = {
		{0, make(0, {"10"}), make(1, {"9"}), true},
		{0, make(0, {"9"}), make(1, {"10"}), false},
		{0, make(0, {"<b>x-5"}), make(1, {"3"}), true},
		{0, make(0, {"x"}), make(1, {"9"}), false},
		{1, make(0, {"", "alpha"}), make(1, {"", "Beta"}), true},
		{1, make(0, {"", "Beta"}), make(1, {"", "alpha"}), false},
		{1, make(0, {"", "*&zed"}), make(1, {"", "Zz"}), true},
		{1, make(0, {"", "\xc3\xa9"}), make(1, {"", "a"}), true},
		{1, make(0, {"", "ab"}), make(1, {"", "abc"}), true},
		{1, make(0, {""}), make(1, {"", "a"}), true},
		{1, make(0, {"", "a"}), make(1, {""}), false},
		{-1, make(3, {"z"}), make(4, {"a"}), true},
		{-1, make(4, {"a"}), make(3, {"z"}), false},
		{2, make(0, {"", "", ""}), make(1, {"", "", ""}), false},
		{2, make(1, {"", "", ""}), make(0, {"", "", ""}), true},
		{2, make(0, {"", "", ""}), make(7, {"", "", ""}), true},
		{3, make(0, {"", "alpha", "", ""}), make(1, {"", "Beta", "", ""}), true},
		{9, make(0, {"a"}), make(1, {"b"}), false},
	};
	for(const row& r : rows) {
		EXPECT_EQ(s.less(r.column, r.a, r.b), r.less) << r.column << " " << r.a.fields.back();
	}
	EXPECT_TRUE(s.column_sortable(-1));
	EXPECT_TRUE(s.column_sortable(3));
	EXPECT_FALSE(s.column_sortable(4));
	// A column redirected to itself has no real rule to end at, so it must count as unsortable
	// rather than be followed forever.
	s.set_redirect_sort(4, 4);
	EXPECT_FALSE(s.column_sortable(4));
}

TEST_F(menu_test, heading_cycle_is_stable_and_keeps_selection)
{
	gui::menu::basic_sorter s;
	s.add_numeric_column(0);
	sounds.clear();
	gui::menu m(video, {"10=a", "9=b", "x=c", "9=d"}, false, -1, -1, &s);
	m.move_selection(3);
	m.sort_by(0);
	// The two rows with 9 tie and keep their original order, id 1 before id 3; "x" has no number
	// and goes last.
	EXPECT_EQ(ids(m), (std::vector<int>{0, 1, 3, 2}));
	EXPECT_EQ(m.selection(), 3);
	m.sort_by(0);
	// The second call gives the exact mirror of the first, ties included. The selection still
	// reads 3, although id 3 has moved from position 2 to position 1.
	EXPECT_EQ(ids(m), (std::vector<int>{2, 3, 1, 0}));
	EXPECT_EQ(m.selection(), 3);
	EXPECT_TRUE(m.get_sort_reversed());
	m.sort_by(0);
	// A third call on the same column drops the sort and restores the id order, with -1 standing
	// for no sort column.
	EXPECT_EQ(ids(m), (std::vector<int>{0, 1, 2, 3}));
	EXPECT_EQ(m.get_sort_by(), -1);
	EXPECT_TRUE(sounds.empty());

	m.set_items({"1", "3", "2"});
	m.sort_by(0);
	// The chosen sort outlives the rows: new items are put in order on arrival, so 7 leads without
	// another sort_by call.
	m.set_items({"5", "7", "6"});
	EXPECT_EQ(fields(m, 0), items{"7"});
}

TEST_F(menu_test, keys)
{
	sounds.clear();
	gui::menu m(video, {"a", "b", "c", "d", "e"});
	struct row
	{
		SDLKey key;
		int selection;
		std::size_t sounds;
	};
	// The last number is a running total, so it rises only when a key really moves the selection.
	// Up on the first row and Down on the last stay silent, and 9 is ignored because there are
	// only five rows, while 2 picks index 1.
	const row rows[] = {
		{SDLK_UP, 0, 0},
		{SDLK_DOWN, 1, 1},
		{SDLK_END, 4, 2},
		{SDLK_DOWN, 4, 2},
		{SDLK_9, 4, 2},
		{SDLK_2, 1, 3},
		{SDLK_HOME, 0, 4},
		{SDLK_PAGEDOWN, 4, 5},
		{SDLK_PAGEUP, 0, 6},
	};
	for(const row& r : rows) {
		m.handle_key(r.key);
		EXPECT_EQ(m.selection(), r.selection) << r.key;
		EXPECT_EQ(sounds.size(), r.sounds) << r.key;
	}
	// With no rows there is nothing to move to: -1 has to survive both a step and a jump to the
	// end.
	gui::menu empty(video, {});
	empty.handle_key(SDLK_DOWN);
	empty.handle_key(SDLK_END);
	EXPECT_EQ(empty.selection(), -1);
}

TEST_F(menu_test, erase_item)
{
	gui::menu m(video, {"a", "b", "*c"});
	// The selected row was also the last one, so the selection falls back to the new last row,
	// index 1.
	m.erase_item(2);
	EXPECT_EQ(m.selection(), 1);
	// An index past the end is ignored.
	m.erase_item(7);
	EXPECT_EQ(m.number_of_items(), 2u);
	m.erase_item(0);
	// The remaining rows are renumbered from 0, so ids kept from before an erase no longer name
	// the same row.
	EXPECT_EQ(ids(m), std::vector<int>{0});
	EXPECT_EQ(fields(m, 0), items{"b"});
	EXPECT_EQ(m.selection(), 0);
	m.erase_item(0);
	EXPECT_EQ(m.selection(), -1);
	EXPECT_EQ(m.number_of_items(), 0u);
}

TEST_F(menu_test, rows_on_screen)
{
	ASSERT_NE(video.set_mode(1024, 768, 32, 0), 0);
	items many(100, "row");
	gui::menu m(video, many);
	// The default height limit is 66 percent of the screen, rounded down: 768 * 66 / 100 is 506.
	// At a row height of 20, for example, 25 rows would fit.
	const unsigned expected = (768 * 66 / 100 - m.heading_height()) / m.row_height();
	EXPECT_EQ(m.rows_on_screen(), expected);
	// Half a row of height would round down to no rows, but at least one is shown.
	gui::menu tiny(video, many, false, static_cast<int>(m.row_height()) / 2);
	EXPECT_EQ(tiny.rows_on_screen(), 1u);
	// Empty cells have no height: every row fits rather than a division by zero.
	gui::menu blank(video, items(5, ""));
	blank.set_items(items(5, "="), true);
	// Whether blank cells really have no height depends on the style, so the count is compared
	// only when they do. The test with flat_style forces that case.
	if(blank.row_height() == 0) {
		EXPECT_EQ(blank.rows_on_screen(), 5u);
	}
}

TEST_F(menu_test, draws_rows_and_selection)
{
	surface s = video.get_surface();
	SDL_FillRect(s.get(), nullptr, 0);
	gui::menu m(video, {"alpha=1", "*beta=2", "gamma=3"});
	m.set_location(100, 100);
	m.draw();
	const SDL_Rect normal = m.row_rect(0), selected = m.row_rect(1);
	ASSERT_GT(selected.h, 0);
	EXPECT_EQ(selected.y, normal.y + normal.h);
	// The selected row is tinted blue, the others nearly black.
	const Uint32 sel = at(selected.x + selected.w - 2, selected.y + 1);
	const Uint32 norm = at(normal.x + normal.w - 2, normal.y + 1);
	EXPECT_GT(sel & 0xFF, 0x40u);
	EXPECT_LT(norm & 0xFF, 0x10u);
}

TEST_F(menu_test, wrap_long_cells_stops_where_no_room_is_left)
{
	// This menu has no width limit, so its column widths are the natural ones from which the
	// limits below are built.
	gui::menu probe(video, {"aaaa=bbbbbbbb bbbbbbbb=cccccccc cccccccc"});
	const std::vector<int> w = probe.column_widths();
	ASSERT_EQ(w.size(), 3u);
	// Room for the first column and its gap exactly: nothing left for the others.
	gui::menu m(video, {"aaaa=bbbbbbbb bbbbbbbb=cccccccc cccccccc"}, false, -1, w[0] + 5 + 8);
	// The width left for the second column is zero here, and wrapping must stop instead of trying
	// to wrap text into nothing.
	EXPECT_NO_THROW(m.wrap_long_cells());
	EXPECT_EQ(fields(m, 0)[1], "bbbbbbbb bbbbbbbb");

	// Room for part of the second column: it wraps, the third is left alone.
	gui::menu n(video, {"aaaa=bbbbbbbb bbbbbbbb=cccccccc cccccccc"}, false, -1, w[0] + 5 + w[1] / 2 + 8);
	n.wrap_long_cells();
	EXPECT_NE(fields(n, 0)[1].find('\n'), std::string::npos);
	EXPECT_EQ(fields(n, 0)[2], "cccccccc cccccccc");
}

// Reports a width but no height for each item, which makes every row zero pixels high whatever the
// font.
class flat_style : public gui::menu::style
{
public:
	SDL_Rect item_size(const std::string&) const override { return SDL_Rect{0, 0, 10, 0}; }
};

TEST_F(menu_test, rows_without_height_all_fit)
{
	flat_style style;
	gui::menu m(video, items(7, "x"), false, -1, -1, nullptr, &style);
	EXPECT_EQ(m.row_height(), 0u);
	// The view height cannot be divided by a row height of 0, so the answer is the number of
	// items.
	EXPECT_EQ(m.rows_on_screen(), 7u);
}

// Builds the double-click event by hand. The coordinates travel inside the two pointer fields, and
// going through intptr_t widens each int to pointer size before the cast.
SDL_Event double_click_at(int x, int y)
{
	SDL_Event e{};
	e.type = events::DOUBLE_CLICK_EVENT;
	e.user.data1 = reinterpret_cast<void*>(static_cast<std::intptr_t>(x));
	e.user.data2 = reinterpret_cast<void*>(static_cast<std::intptr_t>(y));
	return e;
}

TEST_F(menu_test, triple_click_gives_one_double_click)
{
	gui::menu m(video, {"one", "two", "three"});
	m.set_location(100, 100);
	const SDL_Rect r = m.row_rect(1);
	const int x = r.x + 5, y = r.y + r.h / 2;
	// What the pump delivers for three quick presses.
	m.handle_event(mouse_button(true, x, y));
	m.handle_event(mouse_button(true, x, y));
	m.handle_event(double_click_at(x, y));
	EXPECT_TRUE(m.double_clicked());
	SDL_Event pending = double_click_at(x, y);
	// The second double click must already wait in the queue when the third press is handled, as
	// the order of these two steps decides whether the menu can tell that it belongs to the same
	// burst.
	SDL_PushEvent(&pending);
	m.handle_event(mouse_button(true, x, y));
	SDL_Event next;
	// The press may notice the waiting event but must not remove it; it is taken out here and
	// handed over by the test itself.
	ASSERT_EQ(SDL_PeepEvents(&next, 1, SDL_GETEVENT, SDL_EVENTMASK(SDL_USEREVENT)), 1);
	m.handle_event(next);
	EXPECT_FALSE(m.double_clicked());
	EXPECT_EQ(m.selection(), 1);
}

TEST_F(menu_test, heading_click_sorts)
{
	gui::menu::basic_sorter s;
	s.add_alphabetic_column(0);
	gui::menu m(video, {std::string("\x02") + "Name", "beta", "Alpha", "gamma"}, false, -1, -1, &s);
	m.set_location(100, 100);
	const SDL_Rect area = m.content_area();
	// The heading occupies the top of the content area, so a point 2 pixels in hits the first
	// column's heading. One click sorts by it and the next reverses the order.
	m.handle_event(mouse_button(true, area.x + 2, area.y + 2));
	EXPECT_EQ(fields(m, 0), items{"Alpha"});
	EXPECT_EQ(m.get_sort_by(), 0);
	m.handle_event(mouse_button(true, area.x + 2, area.y + 2));
	EXPECT_EQ(fields(m, 0), items{"gamma"});
}

TEST_F(menu_test, hovering_selects_in_click_selects_menus)
{
	black_screen();
	gui::menu m(video, {"one", "two", "three"}, true);
	m.set_location(100, 100);
	m.draw();
	sounds.clear();
	const SDL_Rect r2 = m.row_rect(2);
	m.handle_event(motion(r2.x + 5, r2.y + 2));
	EXPECT_EQ(m.selection(), 2);
	EXPECT_EQ(sounds, std::vector<std::string>{"select.wav"});
	// Only the two rows involved repaint: a mark on the third stays.
	const SDL_Rect r1 = m.row_rect(1);
	surface s = video.get_surface();
	// The red mark sits on row 1, which is neither the old selection 0 nor the new one 2. It
	// survives only if the next draw leaves that row alone.
	SDL_Rect mark{static_cast<Sint16>(r1.x + r1.w - 3), static_cast<Sint16>(r1.y + 1), 2, 2};
	SDL_FillRect(s.get(), &mark, SDL_MapRGB(s->format, 255, 0, 0));
	m.draw();
	EXPECT_GT(tint(m, 2), 0x40);
	EXPECT_LT(tint(m, 0), 0x10);
	EXPECT_EQ(at(mark.x, mark.y), 0xFF0000u);

	// With the mouse over no row no row looks selected; the selection stays.
	m.handle_event(motion(10, 10));
	m.draw();
	EXPECT_LT(tint(m, 2), 0x10);
	EXPECT_EQ(m.selection(), 2);
	// Leaving the rows changes the look but not the selection, so no second sound is played.
	EXPECT_EQ(sounds.size(), 1u);

	gui::menu plain(video, {"one", "two"});
	plain.set_location(300, 100);
	const SDL_Rect p1 = plain.row_rect(1);
	plain.handle_event(motion(p1.x + 5, p1.y + 2));
	// Without the click-selects flag, hovering leaves the selection on the first row.
	EXPECT_EQ(plain.selection(), 0);
}

TEST_F(menu_test, heading_under_the_mouse_and_sort_arrows)
{
	black_screen();
	gui::menu::basic_sorter s;
	s.add_alphabetic_column(0).add_numeric_column(1);
	gui::menu m(video, {std::string("\x02") + "Name=Cost", "alpha=10", "beta=20"}, false, -1, -1, &s);
	m.set_location(100, 100);
	m.draw();
	const SDL_Rect area = m.content_area();
	const std::vector<int> w = m.column_widths();
	const int mid = area.y + static_cast<int>(m.heading_height()) / 2;
	const int col0_end = area.x + w[0] - 2, col1_end = area.x + w[0] + w[1] - 2;
	// Taken before the mouse reaches the heading, as the reference for the highlight and for the
	// sort arrows.
	const Uint32 plain_heading = at(col1_end, area.y + 1);

	m.handle_event(motion(area.x + w[0] + 2, area.y + 2));
	EXPECT_EQ(m.hot_heading_column(), 1);
	m.draw();
	// Only the column under the mouse brightens; the one beside it must match the reference
	// exactly.
	EXPECT_GT(at(col1_end, area.y + 1) & 0xFF, (plain_heading & 0xFF) + 0x30);
	EXPECT_EQ(at(col0_end, area.y + 1), plain_heading);
	m.handle_event(motion(area.x + w[0] + 2, area.y + static_cast<int>(m.heading_height()) + 2));
	EXPECT_EQ(m.hot_heading_column(), -1);
	m.draw();
	EXPECT_EQ(at(col1_end, area.y + 1), plain_heading);

	// The sorted column's heading ends in its arrow: one picture per direction.
	m.sort_by(1);
	m.draw();
	EXPECT_TRUE(near(at(col1_end, mid), 0xB4B4B4));
	EXPECT_FALSE(near(at(col0_end, mid), 0xB4B4B4));
	m.sort_by(1);
	m.draw();
	EXPECT_TRUE(near(at(col1_end, mid), 0xDCDCDC));
	m.sort_by(1);
	m.draw();
	// The third sort_by ends the sort, so the arrow goes and the heading returns to its plain
	// colour.
	EXPECT_EQ(at(col1_end, mid), plain_heading);

	// Runs only when the environment variable names a directory; it saves a picture for a person
	// to look at and checks nothing.
	if(const char* dir = std::getenv("KORVANE_SCREENSHOT_DIR")) {
		m.sort_by(0);
		m.draw();
		SDL_SaveBMP(video.get_surface().get(), (std::string(dir) + "/menu.bmp").c_str());
	}
}

TEST_F(menu_test, cell_help_in_the_help_line)
{
	gui::menu::basic_sorter s;
	s.add_alphabetic_column(0);
	// Held by pointer so that the menu can be destroyed in mid-test while the label's fate is
	// still checked.
	auto m = std::make_unique<gui::menu>(video, std::vector<std::string>{"Recruit|Hire a unit=10", "a|b|c=20"}, false,
		-1, -1, &s);
	m->set_location(100, 100);
	const SDL_Rect r0 = m->row_rect(0), r1 = m->row_rect(1);
	const int col1 = r0.x + m->column_widths()[0] + 2;
	struct row
	{
		int x, y;
		std::string help;
	};
	const row rows[] = {
		{r0.x + 2, r0.y + 2, "Hire a unit"},
		{col1, r0.y + 2, ""},
		{r1.x + 2, r1.y + 2, "c"},
		{10, 10, ""},
	};
	for(const row& r : rows) {
		m->process_help_string(r.x, r.y);
		EXPECT_EQ(help_text(*m), r.help) << r.x << "," << r.y;
		EXPECT_EQ(m->help_label() != -1, !r.help.empty());
	}

	// After a sort the help follows the row now under the mouse.
	SDL_WarpMouse(static_cast<Uint16>(r0.x + 2), static_cast<Uint16>(r0.y + 2));
	m->process_help_string(r0.x + 2, r0.y + 2);
	EXPECT_EQ(help_text(*m), "Hire a unit");
	m->sort_by(0);
	// Case is ignored, so "a" sorts before "Recruit" and its row moves under the mouse.
	EXPECT_EQ(help_text(*m), "c");

	// A menu that goes takes its help line with it.
	const int label = m->help_label();
	m.reset();
	EXPECT_EQ(font::find_floating_label(label), nullptr);
	// Warping the pointer can queue a motion event, which should not leak into the next test.
	korvane::test::drain_events();
}

TEST_F(menu_test, cut_to_max_width_shortens_one_line_texts)
{
	black_screen();
	const std::string longer = "A rather long line that never fits";
	gui::menu m(video, {longer, "two\nlines that are long as well"}, false, -1, 120);
	EXPECT_TRUE(m.shortens_cells());
	EXPECT_EQ(m.width(), 120u);
	m.set_location(100, 100);
	m.draw();
	// The text ends in "..." at the menu's edge and nothing is painted beside it.
	const SDL_Rect right_of{220, 100, 200, static_cast<Uint16>(m.height())};
	surface s = video.get_surface();
	SDL_Rect blank = right_of;
	SDL_FillRect(s.get(), &blank, 0);
	const std::string empty = region(right_of);
	// Marks the menu for repainting; otherwise the second draw could skip the rows and the strip
	// would prove nothing.
	m.set_dirty();
	m.draw();
	EXPECT_EQ(region(right_of), empty);
	bool text_near_edge = false;
	const SDL_Rect r0 = m.row_rect(0);
	for(int x = 190; x < 220; ++x) {
		for(int y = r0.y; y < r0.y + r0.h; ++y) {
			// Compared as one packed number: bright text passes, while the blue selection tint, at
			// most 0x0000FF, does not.
			text_near_edge = text_near_edge || at(x, y) > 0x808080u;
		}
	}
	EXPECT_TRUE(text_near_edge);

	gui::menu wide(video, {longer});
	EXPECT_FALSE(wide.shortens_cells());
}

TEST_F(menu_test, row_rectangles_follow_the_scroll_position)
{
	gui::menu m(video, items(100, "row"), false, 120);
	m.set_location(100, 100);
	const SDL_Rect first = m.row_rect(0);
	ASSERT_GT(first.h, 0);
	EXPECT_EQ(m.row_rect(1).y, first.y + first.h);
	// Scrolled, before the scroll area has told the menu: no stale rectangles.
	m.set_position(10);
	// Row 0 has scrolled out of view and gets a rectangle without height, while row 10 takes its
	// place at the top.
	EXPECT_EQ(m.row_rect(0).h, 0);
	EXPECT_EQ(m.row_rect(10).y, first.y);
	EXPECT_EQ(m.item_at(first.x + 2, first.y + 2), 10);
	EXPECT_EQ(m.item_rect(10).y, first.y);
	// An index past the last item also yields an empty rectangle.
	EXPECT_EQ(m.item_rect(500).h, 0);
}

} // namespace
