/*
 * Runs dialogs through their modal loop with scripted input and checks how they end. A test sets
 * up a dialog, fills the fixture's script and starts the loop, which takes one step per idle pass.
 * The loop's result is the index of a button or menu item, or a negative value when nothing was
 * chosen. A loop that outlives its script throws, so an ignored input is proved by a later one
 * that ends the dialog with a different result.
 */
#include "widgets/dialog.hpp"

#include "dialog_support.hpp"
#include "support/scopes.hpp"
#include "widgets/kvl_event_dialog.hpp"
#include "widgets/tooltips.hpp"

#include <memory>
#include <string>
#include <vector>

namespace {

using gui::dialog;
using korvane::test::dialog_screen;

class dialog_test : public dialog_screen
{
protected:
	/** The n-th standard button, looked up when the step runs. */
	step click_standard(gui::dialog& d, std::size_t n)
	{
		// The lambda keeps a reference to the dialog, so the dialog has to outlive the script. The
		// lookup waits for the step because the button has no place before the layout.
		return click_on([&d, n] { return d.standard_buttons().at(n); });
	}
};

// The modal loop, one row per case: how the dialog is built, the input, the result.
TEST_F(dialog_test, the_loop_answers_by_button_set_and_input)
{
	struct row
	{
		const char* name;
		int type;
		bool with_menu, with_textbox;
		std::function<std::vector<step>(dialog&)> input;
		// The value -100 is not a dialog result but a marker for the row that clicks the menu,
		// which the loop below checks separately.
		int result;
		std::vector<SDLKey> held_at_start = {};
	};
	const int far_x = 5, far_y = 5;
	const std::vector<row> rows = {
		{"message: a new left click anywhere", dialog::MESSAGE, false, false,
			[&](dialog&) {
				// The idle step gives the loop one pass with the button up, so that the press
				// after it counts as new.
				return join({{idle()}, mouse(SDL_BUTTON_LMASK, far_x, far_y)});
			},
			-1},
		{"message: Space", dialog::MESSAGE, false, false, [&](dialog&) { return press(SDLK_SPACE); }, -1},
		{"message: Escape", dialog::MESSAGE, false, false, [&](dialog&) { return press(SDLK_ESCAPE); }, -1},
		{"message: right click", dialog::MESSAGE, false, false,
			[&](dialog&) {
				return join({{idle()}, mouse(SDL_BUTTON_RMASK, 400, 300)});
			},
			-1},
		{"yes/no: Yes", dialog::YES_NO, false, false,
			[&](dialog& d) {
				return std::vector<step>{click_standard(d, 0), idle()};
			},
			0},
		{"yes/no: No", dialog::YES_NO, false, false,
			[&](dialog& d) {
				return std::vector<step>{click_standard(d, 1), idle()};
			},
			1},
		{"yes/no: Return", dialog::YES_NO, false, false, [&](dialog&) { return press(SDLK_RETURN); }, 0},
		{"yes/no menu: Yes gives the item", dialog::YES_NO, true, false,
			[&](dialog& d) {
				return std::vector<step>{click_standard(d, 0), idle()};
			},
			2},
		{"yes/no menu: No closes without a choice", dialog::YES_NO, true, false,
			[&](dialog& d) {
				return std::vector<step>{click_standard(d, 1), idle()};
			},
			-1},
		{"yes/no menu: a right click outside is ignored", dialog::YES_NO, true, false,
			[&](dialog&) {
				// If the right click closed the dialog, the result would not be the selected item
				// 2 that Return gives afterwards.
				return join({mouse(SDL_BUTTON_RMASK, far_x, far_y), press(SDLK_RETURN)});
			},
			2},
		{"ok with text box: Escape and Space ignored, Return", dialog::OK_ONLY, false, true,
			[&](dialog&) {
				return join({press(SDLK_ESCAPE), press(SDLK_SPACE), press(SDLK_RETURN)});
			},
			0},
		{"cancel: Return", dialog::CANCEL_ONLY, false, false, [&](dialog&) { return press(SDLK_RETURN); }, -1},
		{"cancel: Escape", dialog::CANCEL_ONLY, false, false, [&](dialog&) { return press(SDLK_ESCAPE); }, -1},
		{"cancel: its button", dialog::CANCEL_ONLY, false, false,
			[&](dialog& d) {
				// The click reports the button's index, 0, while Return and Escape on the same
				// dialog give -1.
				return std::vector<step>{click_standard(d, 0), idle()};
			},
			0},
		{"yes/no: Return held from before counts only when pressed anew", dialog::YES_NO, false, false,
			[&](dialog& d) {
				// Had the held Return been taken as an answer, the result would be 0 for Yes. The
				// 1 shows that the loop was still open for the click on No.
				return std::vector<step>{idle(), [this] { input.set_key(SDLK_RETURN, false); }, click_standard(d, 1),
					idle()};
			},
			1, {SDLK_RETURN}},
		{"ok: keypad Enter held from before confirms at once", dialog::OK_ONLY, false, false,
			[&](dialog&) { return std::vector<step>{}; }, 0, {SDLK_KP_ENTER}},
		{"message with menu: clicking an item", dialog::MESSAGE, true, false,
			[&](dialog& d) {
				return std::vector<step>{click_on([&d]() -> const gui::widget* { return &d.get_menu(); }), idle()};
			},
			-100},
	};
	for(const row& r : rows) {
		SCOPED_TRACE(r.name);
		// The rows share one input state, and a loop that ends on a key press never reaches the
		// step that releases the key. Without this reset the key would still be down when the next
		// dialog opens.
		input.release_keys();
		input.set_mouse(0, 0, 0);
		for(SDLKey k : r.held_at_start) {
			input.set_key(k);
		}
		dialog d(screen, "Title", "A question?", r.type);
		if(r.with_menu) {
			d.set_menu({"first", "second", "third"});
			d.get_menu().move_selection(2);
		}
		if(r.with_textbox) {
			d.set_textbox("Name:", "Kel");
		}
		const int result = run(d, r.input(d));
		if(r.result == -100) {
			// A click on the menu's middle row.
			EXPECT_EQ(result, 1);
		} else {
			EXPECT_EQ(result, r.result);
		}
	}
}

TEST_F(dialog_test, locked_and_fake_screens_show_nothing)
{
	{
		korvane::test::captured_log log;
		video.lock_updates(true);
		dialog d(screen, "Locked", "Not now", dialog::OK_ONLY);
		// show() is called directly with an empty script. If the loop ran after all, its first
		// idle pass would throw.
		EXPECT_EQ(d.show(), -1);
		video.lock_updates(false);
		EXPECT_NE(log.str().find("display locked ignoring dialog 'Locked' 'Not now'"), std::string::npos) << log.str();
		EXPECT_EQ(screen.flips, 0);
	}
	{
		korvane::test::captured_log log;
		video.make_fake();
		dialog d(screen, "Fake", "No screen", dialog::OK_ONLY);
		EXPECT_EQ(d.show(), -1);
		EXPECT_EQ(log.str(), "");
	}
}

/** An action whose result is fixed; counts its calls. */
struct fixed_action : gui::dialog_button_action
{
	explicit fixed_action(int r) : result(r) {}
	int button_pressed(int selection) override
	{
		selections.push_back(selection);
		return result;
	}
	int result;
	std::vector<int> selections;
};

TEST_F(dialog_test, action_buttons_keep_running_close_or_remove_the_item)
{
	// The dialog gets pointers to these actions, so they are declared before it and destroyed
	// after it. A result of 0 keeps the dialog open, -1 closes it, and -4 removes the selected
	// item.
	fixed_action keep(0), close(-1), remove(-4);
	dialog d(screen, "Saves", "", dialog::OK_CANCEL);
	d.set_menu({"one", "two", "three"});
	d.add_button(dialog::dialog_button_info(&keep, "Keep"), dialog::BUTTON_EXTRA);
	d.add_button(dialog::dialog_button_info(&remove, "Delete"), dialog::BUTTON_EXTRA);
	d.add_button(dialog::dialog_button_info(&close, "Leave"), dialog::BUTTON_EXTRA);
	// OK and Cancel hold places 0 and 1 of the pool, so the extra buttons start at 2 in the order
	// they were added.
	const auto extra = [&d](std::size_t n) {
		return [&d, n]() -> const gui::widget* { return d.button_pool().at(2 + n).first; };
	};
	// Keep is pressed on item 0 and changes nothing. Delete removes "one", the selection stays at
	// 0, and the second Delete removes "two". Leave then closes the dialog with only "three" in
	// the menu.
	const int result = run(d, {click_on(extra(0)), idle(), click_on(extra(1)), idle(), click_on(extra(1)), idle(),
								  click_on(extra(2)), idle()});
	EXPECT_EQ(result, -1);
	EXPECT_EQ(keep.selections, std::vector<int>{0});
	EXPECT_EQ(remove.selections, (std::vector<int>{0, 0}));
	EXPECT_EQ(close.selections.size(), 1u);
	ASSERT_EQ(d.get_menu().number_of_items(), 1u);
	EXPECT_EQ(d.get_menu().item_at_position(0).fields.at(0), "three");

	// Removing the last item closes without a choice.
	dialog last(screen, "Saves", "", dialog::OK_CANCEL);
	last.set_menu({"only"});
	last.add_button(dialog::dialog_button_info(&remove, "Delete"), dialog::BUTTON_EXTRA);
	// No idle step follows the click, so a dialog that stayed open with its empty menu would
	// throw.
	EXPECT_EQ(run(last, {click_on([&last]() -> const gui::widget* { return last.button_pool().at(2).first; })}), -1);
}

TEST_F(dialog_test, options_and_a_replaced_help_button)
{
	dialog d(screen, "Options", "Pick", dialog::OK_ONLY);
	d.add_option("first", true);
	d.add_option("second", false);
	d.add_button(new gui::dialog_button(video, "Help"), dialog::BUTTON_HELP);
	d.add_button(new gui::dialog_button(video, "Help!"), dialog::BUTTON_HELP);
	// The replaced help button left the pool: one help button, two options, OK.
	EXPECT_EQ(d.button_pool().size(), 4u);
	EXPECT_EQ(d.help_button()->caption(), "Help!");
	// The click on the first option unchecks it, and neither that click nor the one on the help
	// button ends the loop; OK does, with 0.
	const int result = run(d,
		{click_on([&d]() -> const gui::widget* { return d.button_pool().at(1).first; }), idle(),
			click_on([&d]() -> const gui::widget* { return d.help_button(); }), idle(), click_standard(d, 0), idle()});
	EXPECT_EQ(result, 0);
	EXPECT_FALSE(d.option_checked(0));
	EXPECT_FALSE(d.option_checked(1));
	// An index past the last option reads as unchecked instead of failing.
	EXPECT_FALSE(d.option_checked(5));
}

TEST_F(dialog_test, message_dialog_ignores_answers_inside_its_guard)
{
	// Return at once is ignored inside the 300 ms; the one after them closes it.
	for(const Uint32 wait : {0u, 300u}) {
		SCOPED_TRACE(wait);
		input.release_keys();
		gui::message_dialog d(screen, "Guard", "Wait", dialog::OK_ONLY);
		std::vector<step> steps = join({{[this, wait] { screen.elapsed += wait; }}, press(SDLK_RETURN)});
		// These passes have to carry the clock beyond 300 ms. If they took less, the second Return
		// would be ignored as well and the script would run out.
		steps.insert(steps.end(), 35, idle());
		const std::vector<step> again = press(SDLK_RETURN);
		steps.insert(steps.end(), again.begin(), again.end());
		const Uint32 before = screen.elapsed;
		script = steps;
		EXPECT_EQ(run_message(d, 300), 0);
		const Uint32 took = screen.elapsed - before;
		if(wait == 0) {
			EXPECT_GE(took, 300u);
		} else {
			// Closing this early means the first Return was enough and the 35 idle passes were not
			// needed.
			EXPECT_LT(took, 340u);
		}
	}
}

TEST_F(dialog_test, escape_through_the_guard_of_a_scenario_message)
{
	{
		// A fresh Escape closes a plain message at once, with -3.
		input.release_keys();
		kvl_event_dialog d(screen, "Speaker", "Hello", dialog::MESSAGE);
		script = press(SDLK_ESCAPE);
		EXPECT_EQ(run_message(d, 300), -3);
	}
	{
		// Escape held since before the dialog says nothing; a click after the guard closes it.
		input.release_keys();
		input.set_key(SDLK_ESCAPE);
		kvl_event_dialog d(screen, "Speaker", "Hello", dialog::MESSAGE);
		// Escape is seen held, then released, and the clock moves past the 300 ms. Had the held
		// key counted, the result would be -3 and not the click's -1.
		std::vector<step> steps{idle(), [this] { input.set_key(SDLK_ESCAPE, false); },
			[this] { screen.elapsed += 400; }};
		const std::vector<step> click = mouse(SDL_BUTTON_LMASK, 2, 2);
		steps.insert(steps.end(), click.begin(), click.end());
		script = steps;
		EXPECT_EQ(run_message(d, 300), -1);
	}
	{
		// An OK dialog with a menu ignores Escape; Return chooses.
		input.release_keys();
		kvl_event_dialog d(screen, "Speaker", "Choose", dialog::OK_ONLY);
		d.set_menu({"left", "right"});
		// Escape would end the dialog with a negative value, so the 0 means that Return chose the
		// first item, "left".
		script = join({press(SDLK_ESCAPE), {[this] { screen.elapsed += 400; }}, press(SDLK_RETURN)});
		EXPECT_EQ(run_message(d, 300), 0);
	}
}

/** The popup of the screen under a dialog goes when the dialog opens ("Play one side" over the Quit dialog). */
TEST_F(dialog_test, a_tooltip_popup_goes_when_a_dialog_opens_over_it)
{
	const tooltip_manager tips(video);
	tooltips_add(SDL_Rect{20, 20, 90, 20}, "Play one side");
	process_tooltips(30, 30);
	const int popup = tooltip_label();
	ASSERT_NE(popup, 0);
	dialog d(screen, "", "Do you really want to quit?", dialog::YES_NO);
	// Starts as true so that the test fails if the step that looks for the popup never runs.
	bool shown_under = true;
	run(d, {[&] { shown_under = tooltip_label() != 0 || font::find_floating_label(popup) != nullptr; },
			   [this] { input.set_key(SDLK_ESCAPE); }, [this] { input.set_key(SDLK_ESCAPE, false); }});
	EXPECT_FALSE(shown_under);
	// Still there for the mouse: back over its area, the popup comes again.
	ASSERT_EQ(get_tooltips().size(), 1u);
	process_tooltips(31, 31);
	EXPECT_NE(tooltip_label(), 0);
	clear_tooltips();
}

} // namespace
