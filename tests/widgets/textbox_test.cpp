/*
 * Checks gui::textbox in two ways: press() hands keys straight to one box for the editing rules,
 * while pump() and click() send events through the event loop to test which widget gets them.
 * Drawing is judged from screen pixels, with caret_column() finding the caret, and layout from the
 * position lists that expect_aligned() checks. The clipboard, the modifier state and the screen
 * are shared by the boxes, so tests set them to known contents before relying on them.
 */
#include "widgets/textbox.hpp"

#include "media/font.hpp"
#include "widget_support.hpp"
#include "widgets/clipboard.hpp"
#include "widgets/menu.hpp"

namespace {

using korvane::test::widget_screen;

class textbox_test : public widget_screen
{
protected:
	static SDL_Event typed(SDLKey sym, Uint16 unicode, SDLMod mod = KMOD_NONE)
	{
		SDL_Event e = key(sym);
		// The character to insert travels in the unicode field, apart from the key symbol; 0 marks
		// a key that types nothing, such as Left or End.
		e.key.keysym.unicode = unicode;
		e.key.keysym.mod = mod;
		return e;
	}
	// What a key press means to the box: keys with Shift held come with it in the modifier state.
	void press(gui::textbox& box, SDL_Event e)
	{
		SDL_SetModState(e.key.keysym.mod);
		box.handle_event(e);
		// The modifier state is global to SDL, so a Shift or Ctrl left set would colour the next
		// key pressed.
		SDL_SetModState(KMOD_NONE);
	}
	/** The column of the box's caret (a white line of its full height) from its left edge; -1 without one. */
	int caret_column(const gui::textbox& box)
	{
		const SDL_Rect& loc = box.location();
		for(int x = loc.x; x < loc.x + static_cast<int>(loc.w); ++x) {
			bool full = true;
			for(int y = loc.y; y < loc.y + static_cast<int>(loc.h) && full; ++y) {
				full = at(x, y) == 0xFFFFFFu;
			}
			if(full) {
				return x - loc.x;
			}
		}
		return -1;
	}
};

TEST_F(textbox_test, editing_table)
{
	const SDL_Event left = typed(SDLK_LEFT, 0), end_shift = typed(SDLK_END, 0, KMOD_LSHIFT);
	const SDL_Event x = typed(SDLK_x, 'x'), backspace = typed(SDLK_BACKSPACE, 8), del = typed(SDLK_DELETE, 127);
	const SDL_Event home = typed(SDLK_HOME, 0), paste = typed(SDLK_v, 'v', KMOD_LCTRL);
	struct row
	{
		const char* what;
		std::string start;
		unsigned max_chars;
		std::string clipboard;
		std::vector<SDL_Event> keys;
		std::string text;
		int cursor;
	};
	// The cursor starts after the last character. In the first row two Lefts take it from 3 to 1,
	// Shift+End selects "bc", and x replaces that, giving "ax" with the cursor at 2. In "paste cut
	// to fit" four of five places are taken, so only the x of "xyz" goes in. A paste into a
	// one-line box stops at the line break.
	const row rows[] = {
		{"select and replace", "abc", 256, "", {left, left, end_shift, x}, "ax", 2},
		{"backspace at start", "abc", 256, "", {home, backspace}, "abc", 0},
		{"delete at end", "abc", 256, "", {del}, "abc", 3},
		{"backspace", "abc", 256, "", {backspace}, "ab", 2},
		{"delete", "abc", 256, "", {home, del}, "bc", 0},
		{"paste cut to fit", "abcd", 5, "xyz", {paste}, "abcdx", 5},
		{"paste into a full box", "abcde", 5, "xyz", {paste}, "abcde", 5},
		{"paste two lines", "", 256, "one\ntwo", {paste}, "one", 3},
		{"typing into a full box", "ab", 2, "", {x}, "ab", 2},
		{"control characters", "ab", 256, "", {typed(SDLK_TAB, 9)}, "ab", 2},
		{"ctrl-u", "abc", 256, "", {typed(SDLK_u, 'u', KMOD_LCTRL)}, "", 0},
	};
	for(const row& r : rows) {
		gui::textbox box(video, 200, r.start, true, r.max_chars);
		box.set_location(10, 10);
		box.set_focus(true);
		// The clipboard outlives each box, so rows without a text of their own overwrite what the
		// row before left there.
		clipboard_copy(r.clipboard.empty() ? "unused" : r.clipboard);
		for(const SDL_Event& e : r.keys) {
			press(box, e);
		}
		EXPECT_EQ(box.text(), r.text) << r.what;
		EXPECT_EQ(box.cursor(), r.cursor) << r.what;
	}
}

TEST_F(textbox_test, copy_without_selection_keeps_clipboard)
{
	gui::textbox box(video, 200, "hello");
	box.set_location(10, 10);
	box.set_focus(true);
	clipboard_copy("before");
	press(box, typed(SDLK_c, 'c', KMOD_LCTRL));
	EXPECT_EQ(clipboard_paste(), "before");
	// The cursor stands at the end of the starting text, so Shift+Home selects all of it.
	press(box, typed(SDLK_HOME, 0, KMOD_LSHIFT));
	press(box, typed(SDLK_c, 'c', KMOD_LCTRL));
	EXPECT_EQ(clipboard_paste(), "hello");
}

// A password: the box keeps what was typed, draws stars and copies nothing out.
TEST_F(textbox_test, a_masked_box_draws_stars_and_copies_nothing)
{
	gui::textbox box(video, 200, "");
	box.set_masked(true);
	box.set_location(10, 10);
	box.set_focus(true);
	// The three characters differ in width, so a layout made from the real text would not match
	// the width of three stars below. The cast gives no real key symbol for 'W'; the text comes
	// from the unicode value.
	for(char c : std::string("Wm!")) {
		press(box, typed(static_cast<SDLKey>(c), static_cast<Uint16>(c)));
	}
	EXPECT_EQ(box.text(), "Wm!");
	// Three characters have four cursor positions: one before each and one after the last.
	ASSERT_EQ(box.position_xs().size(), 4u);
	EXPECT_EQ(box.position_xs().back(), font::line_width("***", gui::textbox::font_size));
	clipboard_copy("before");
	press(box, typed(SDLK_HOME, 0, KMOD_LSHIFT));
	press(box, typed(SDLK_c, 'c', KMOD_LCTRL));
	EXPECT_EQ(clipboard_paste(), "before");
}

TEST_F(textbox_test, up_and_down_go_to_the_menu)
{
	gui::textbox box(video, 200, "text");
	box.set_location(100, 100);
	// A box declines these keys even though it is editable, which leaves them free for a list on
	// the same screen.
	for(SDLKey k : {SDLK_UP, SDLK_DOWN, SDLK_PAGEUP, SDLK_PAGEDOWN}) {
		const SDL_Event e = key(k);
		EXPECT_FALSE(box.requires_event_focus(&e));
	}
	const SDL_Event a = key(SDLK_a);
	EXPECT_TRUE(box.requires_event_focus(&a));
	gui::textbox read_only(video, 200, "text", false);
	read_only.set_location(100, 200);
	EXPECT_FALSE(read_only.requires_event_focus(&a));

	gui::menu m(video, {"one", "two"});
	m.set_location(100, 300);
	box.set_location(100, 100);
	box.set_focus(true);
	// The box has the focus, yet the key moves the menu from entry 0 to 1 and leaves the text
	// alone.
	pump({key(SDLK_DOWN)});
	EXPECT_EQ(m.selection(), 1);
	EXPECT_EQ(box.text(), "text");
}

TEST_F(textbox_test, horizontal_scroll_follows_cursor)
{
	gui::textbox box(video, 60, std::string(40, 'w'));
	box.set_location(10, 10);
	box.set_focus(true);
	// Starting from the left end makes the End key do the scrolling that is checked next.
	press(box, typed(SDLK_HOME, 0));
	press(box, typed(SDLK_END, 0));
	EXPECT_GT(box.x_offset(), 0);
	press(box, typed(SDLK_HOME, 0));
	EXPECT_EQ(box.x_offset(), 0);
}

// One entry per cursor position, wherever the lines break.
void expect_aligned(const gui::textbox& box, std::size_t chars)
{
	ASSERT_EQ(box.position_xs().size(), chars + 1);
	ASSERT_EQ(box.position_ys().size(), chars + 1);
	for(std::size_t i = 1; i < box.position_ys().size(); ++i) {
		EXPECT_GE(box.position_ys()[i], box.position_ys()[i - 1]) << i;
	}
}

TEST_F(textbox_test, wrapping_keeps_one_entry_per_position)
{
	struct row
	{
		const char* what;
		int width;
		std::string text;
	};
	// The width of 1 is the hard case: no character fits, so each line must take one anyway for
	// the layout to end.
	const row rows[] = {
		{"words", 80, "one two three four five six"},
		{"a word wider than the box", 40, "abcdefghijklmnopqrstuvwxyz"},
		{"characters wider than the box", 1, "WWW W"},
		{"line breaks", 60, "ab\ncd ef gh\n\nij"},
	};
	for(const row& r : rows) {
		gui::textbox box(video, r.width, "", false);
		box.set_wrapping(true);
		box.set_text(r.text);
		SCOPED_TRACE(r.what);
		expect_aligned(box, r.text.size());
		// Every line holds at least one character: no endless breaks.
		EXPECT_LE(box.position_ys().back(), static_cast<int>(r.text.size()) * box.line_height());
	}
}

TEST_F(textbox_test, append_scrolls_when_at_the_end)
{
	gui::textbox chat(video, 200, "first", false);
	chat.set_wrapping(true);
	chat.set_location(SDL_Rect{10, 10, 200, 60});
	// Eleven lines do not fit into 60 pixels, so the box must scroll.
	for(int i = 0; i < 10; ++i) {
		chat.append("\nline " + std::to_string(i), true);
	}
	EXPECT_GT(chat.get_max_position(), 0u);
	EXPECT_EQ(chat.get_position(), chat.get_max_position());
	// Positions are counted in wide characters, not in the bytes of the UTF-8 text.
	expect_aligned(chat, utils::string_to_wstring(chat.text()).size());

	// A reader who has scrolled back must not be thrown to the end by a new line.
	chat.set_position(0);
	chat.append("\nlater", true);
	EXPECT_EQ(chat.get_position(), 0u);

	// Without wrapping there is one line only, and a text with a line break is not added.
	gui::textbox single(video, 200, "x", false);
	single.append("a\nb");
	EXPECT_EQ(single.text(), "x");
}

TEST_F(textbox_test, a_box_that_keeps_the_last_texts_drops_the_oldest)
{
	// Tall enough for what they hold: a box with a scroll bar lays out narrower lines.
	gui::textbox chat(video, 200, "", false);
	chat.set_wrapping(true);
	chat.set_location(SDL_Rect{10, 10, 200, 280});
	chat.keep_last(3);
	gui::textbox fresh(video, 200, "", false);
	fresh.set_wrapping(true);
	fresh.set_location(SDL_Rect{300, 10, 200, 280});
	for(int i = 0; i < 8; ++i) {
		chat.append("line " + std::to_string(i) + " with words enough to wrap once or twice\n", true);
	}
	const std::string kept = "line 5 with words enough to wrap once or twice\nline 6 with words enough to wrap once or "
							 "twice\nline 7 with words enough to wrap once or twice\n";
	EXPECT_EQ(chat.text(), kept);
	expect_aligned(chat, utils::string_to_wstring(kept).size());
	// The rows must be counted from 0 again after the oldest texts go, or the rest would keep a
	// gap above it.
	EXPECT_EQ(chat.position_ys().front(), 0);
	// Laid out as a box that was given those three alone.
	fresh.set_text("line 5 with words enough to wrap once or twice\n");
	fresh.append("line 6 with words enough to wrap once or twice\n");
	// Added in the same three pieces as in the other box, so both go through the same steps of
	// layout.
	fresh.append("line 7 with words enough to wrap once or twice\n");
	EXPECT_EQ(chat.position_ys(), fresh.position_ys());
	EXPECT_EQ(chat.get_max_position(), fresh.get_max_position());

	// What the box draws is what the fresh one draws.
	surface screen = video.get_surface();
	// The two boxes stand at different places on a patterned screen; one flat colour under both
	// keeps the background out of the comparison.
	SDL_FillRect(screen.get(), nullptr, 0);
	chat.set_position(0);
	fresh.set_position(0);
	chat.draw();
	fresh.draw();
	// Every second pixel each way is enough to notice a shifted line, and ASSERT stops at the
	// first difference instead of reporting thousands.
	for(int y = 0; y < 280; y += 2) {
		for(int x = 0; x < 200; x += 2) {
			ASSERT_EQ(at(10 + x, 10 + y), at(300 + x, 10 + y)) << x << "," << y;
		}
	}
}

TEST_F(textbox_test, read_only_box_scrolls_but_takes_no_keys)
{
	surface screen = video.get_surface();
	SDL_FillRect(screen.get(), nullptr, 0);
	gui::textbox box(video, 200, "", false);
	box.set_wrapping(true);
	box.set_text("one\ntwo\nthree\nfour\nfive\nsix");
	box.set_location(SDL_Rect{10, 10, 200, 40});
	// With the focus given, a key that does nothing shows the effect of being read-only, not of
	// lacking the focus.
	box.set_focus(true);
	press(box, typed(SDLK_x, 'x'));
	press(box, typed(SDLK_BACKSPACE, 8));
	EXPECT_EQ(box.text(), "one\ntwo\nthree\nfour\nfive\nsix");
	box.draw();
	// No cursor at the box's left edge, where an editable box draws it.
	EXPECT_NE(at(10, 10 + box.line_height() / 2), 0xFFFFFFu);
	pump({mouse_button(true, 50, 20, SDL_BUTTON_WHEELDOWN)});
	EXPECT_GT(box.y_offset(), 0);

	// The counterpart to the check above: an empty editable box does show white at its left edge,
	// so looking there is a real test.
	gui::textbox editable(video, 200, "");
	editable.set_location(10, 100);
	editable.draw();
	EXPECT_EQ(at(10, 102), 0xFFFFFFu);
}

TEST_F(textbox_test, mouse_over_an_unfocused_box_takes_the_focus)
{
	gui::textbox first(video, 200, "first"), second(video, 200, "second");
	first.set_location(10, 10);
	second.set_location(10, 100);
	first.set_focus(true);
	pump({key(SDLK_END)});
	ASSERT_TRUE(first.focus(nullptr));
	ASSERT_FALSE(second.focus(nullptr));
	// The point lies inside the second box, which starts at (10, 100); no button is pressed.
	pump({motion(20, 105)});
	EXPECT_TRUE(second.focus(nullptr));
	pump({typed(SDLK_x, 'x')});
	EXPECT_EQ(second.text(), "secondx");
	EXPECT_EQ(first.text(), "first");
}

TEST_F(textbox_test, only_the_box_with_the_focus_draws_the_caret)
{
	surface screen = video.get_surface();
	gui::textbox first(video, 200, ""), second(video, 200, "");
	first.set_location(10, 10);
	second.set_location(10, 100);
	for(gui::textbox* focused : {&first, &second}) {
		SCOPED_TRACE(focused == &first ? "first" : "second");
		// Wiped for each round, so a caret from the round before cannot be taken for a new one.
		SDL_FillRect(screen.get(), nullptr, 0);
		focused->set_focus(true);
		first.draw();
		second.draw();
		// Both boxes are empty, so a caret would stand at their left edge, x = 10. Comparing the
		// two truth values checks its presence and its absence in one line.
		EXPECT_EQ(at(10, 12) == 0xFFFFFFu, focused == &first);
		EXPECT_EQ(at(10, 102) == 0xFFFFFFu, focused == &second);
	}

	// A box made narrow and placed wider draws the caret at the end of its text, as one made wide does.
	gui::textbox narrow(video, 32, "me's game"), wide(video, 300, "me's game");
	narrow.set_location(SDL_Rect{10, 200, 300, static_cast<Uint16>(narrow.height())});
	wide.set_location(10, 300);
	int columns[2] = {0, 0};
	for(gui::textbox* box : {&narrow, &wide}) {
		SDL_FillRect(screen.get(), nullptr, 0);
		box->set_focus(true);
		box->draw();
		// The comparison is the index: false (0) for the narrow box, true (1) for the wide one.
		columns[box == &wide] = caret_column(*box);
	}
	// The caret must lie beyond the 32 pixels the narrow box was made with; otherwise equal
	// columns would prove nothing about the wider place.
	EXPECT_GT(columns[1], 32);
	EXPECT_EQ(columns[0], columns[1]);
}

TEST_F(textbox_test, after_any_number_of_focus_changes_only_the_focused_box_draws_a_caret)
{
	surface screen = video.get_surface();
	SDL_FillRect(screen.get(), nullptr, 0);
	gui::textbox name(video, 200, ""), chat(video, 200, "");
	name.set_location(10, 10);
	chat.set_location(10, 100);
	name.set_focus(true);
	// No input, only a process and draw pass to bring the caret onto the screen.
	pump({});
	ASSERT_GE(caret_column(name), 0);
	ASSERT_EQ(caret_column(chat), -1);
	// Clicks back and forth, the screen drawing only what changed; what is typed goes to the box clicked last.
	for(int n = 0; n < 5; ++n) {
		// Rounds 0, 2 and 4 click chat and rounds 1 and 3 click name, which gives three x's and
		// two. The screen is not wiped between rounds, so a box that loses the focus without being
		// repainted would still show its old caret.
		gui::textbox& clicked = n % 2 == 0 ? chat : name;
		gui::textbox& other = n % 2 == 0 ? name : chat;
		SCOPED_TRACE(n);
		click(20, clicked.location().y + 3);
		pump({typed(SDLK_x, 'x')});
		EXPECT_GE(caret_column(clicked), 0);
		EXPECT_EQ(caret_column(other), -1);
	}
	EXPECT_EQ(chat.text(), "xxx");
	EXPECT_EQ(name.text(), "xx");
}

TEST_F(textbox_test, a_list_clicked_beside_the_box_leaves_the_caret_where_typing_goes)
{
	// The Create Game screen: the game's name above a list of maps that keeps only the arrows.
	surface screen = video.get_surface();
	SDL_FillRect(screen.get(), nullptr, 0);
	gui::textbox name(video, 200, "");
	name.set_location(10, 10);
	gui::menu maps(video, {"Freelands", "River Ford", "Cave Passage"}, false, 200, 300);
	maps.set_location(10, 60);
	name.set_focus(true);
	pump({});
	ASSERT_GE(caret_column(name), 0);
	click(20, maps.location().y + 5);
	pump({});
	// Checked before the next key, since typing would repaint the box and could hide a caret lost
	// to the click.
	EXPECT_GE(caret_column(name), 0) << "a letter still goes into the box";
	pump({typed(SDLK_x, 'x')});
	EXPECT_EQ(name.text(), "x");
	EXPECT_GE(caret_column(name), 0);
}

} // namespace
