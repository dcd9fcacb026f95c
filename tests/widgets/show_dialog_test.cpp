#include "widgets/dialog.hpp"

#include "base/kvl_exception.hpp"
#include "dialog_support.hpp"
#include "support/scopes.hpp"
#include "widgets/combo.hpp"

#include <string>
#include <vector>

namespace {

using gui::dialog;
using korvane::test::dialog_screen;

class show_dialog_test : public dialog_screen
{
protected:
	/** The middle of the n-th row of a menu of @a items whose top-left corner is at (x, y). */
	SDL_Rect row_of(const std::vector<std::string>& items, int x, int y, unsigned n)
	{
		gui::menu probe(video, items, true, -1, -1, nullptr, nullptr, false);
		probe.set_location(x, y);
		return probe.row_rect(n);
	}
	step click_at(int x, int y)
	{
		return [x, y] {
			SDL_Event e[3]{motion(x, y), mouse_button(true, x, y), mouse_button(false, x, y)};
			for(SDL_Event& one : e) {
				SDL_PushEvent(&one);
			}
		};
	}
};

TEST_F(show_dialog_test, options_and_text_are_written_back)
{
	std::vector<gui::check_item> options{{"Loud", true}, {"Fast", false}};
	std::string name = "Kel";
	// A dialog built alike lays out alike: it shows where the option boxes will be.
	dialog mirror(screen, "", "Your name?", dialog::OK_ONLY);
	mirror.set_textbox("Name:", name, 20);
	for(const gui::check_item& o : options) {
		mirror.add_option(o.label, o.checked);
	}
	const dialog::dimension_measurements dim = mirror.layout();
	const auto box = [&](std::size_t n) {
		gui::dialog_button* b = mirror.button_pool().at(1 + n).first;
		const auto at = dim.buttons.at(b);
		return std::make_pair(at.first + static_cast<int>(b->width()) / 2,
			at.second + static_cast<int>(b->height()) / 2);
	};
	const auto loud = box(0), fast = box(1);
	SDL_Event typed{};
	typed.type = SDL_KEYDOWN;
	typed.key.state = SDL_PRESSED;
	typed.key.keysym.sym = SDLK_a;
	typed.key.keysym.unicode = 'a';
	script = join({{[typed]() mutable { SDL_PushEvent(&typed); }, click_at(loud.first, loud.second), idle(),
					   click_at(fast.first, fast.second), idle()},
		press(SDLK_RETURN)});
	next_step_from_start();
	const int result = gui::show_dialog(screen, surface(), "", "Your name?", dialog::OK_ONLY, nullptr, nullptr,
		"Name:", &name, 20, &options);
	EXPECT_EQ(result, 0);
	EXPECT_EQ(name, "Kela");
	EXPECT_FALSE(options[0].checked);
	EXPECT_TRUE(options[1].checked);
}

TEST_F(show_dialog_test, a_menu_replaces_the_shared_empty_one_without_freeing_it)
{
	dialog plain(screen, "", "No menu", dialog::OK_ONLY);
	gui::menu* shared = &plain.get_menu();
	EXPECT_TRUE(dialog::is_shared_empty_menu(shared));
	EXPECT_EQ(shared->height(), 0u);
	plain.set_menu({"own"});
	EXPECT_FALSE(dialog::is_shared_empty_menu(&plain.get_menu()));
	{
		dialog other(screen, "", "", dialog::OK_ONLY);
		EXPECT_EQ(&other.get_menu(), shared);
	}
	dialog later(screen, "", "", dialog::OK_ONLY);
	EXPECT_EQ(&later.get_menu(), shared);
	EXPECT_EQ(later.get_menu().number_of_items(), 0u);

	// A message with a menu: a click on the second row chooses it.
	const std::vector<std::string> items{"north", "south", "east"};
	// Laid out at (100, 100), the menu starts 10 pixels inside.
	dialog chooser(screen, "", "", dialog::MESSAGE);
	chooser.set_menu(items);
	const SDL_Rect r = row_of(items, 110, 110, 1);
	script = {click_at(r.x + 5, r.y + r.h / 2), idle()};
	EXPECT_EQ(run_at(chooser, 100, 100), 1);
}

TEST_F(show_dialog_test, the_error_box_logs_before_it_shows)
{
	const error_box_scope box(&gui::show_error_box);
	{
		korvane::test::captured_log log;
		video.lock_updates(true);
		show_error_box(screen, "The map is broken.");
		video.lock_updates(false);
		const std::string out = log.str();
		const auto message = out.find("The map is broken.");
		const auto locked = out.find("display locked ignoring dialog 'Error'");
		ASSERT_NE(message, std::string::npos) << out;
		ASSERT_NE(locked, std::string::npos) << out;
		EXPECT_LT(message, locked);
	}
	{
		// Shown: one OK button, Return closes it.
		korvane::test::captured_log log;
		script = press(SDLK_RETURN);
		next_step_from_start();
		show_error_box(screen, "Still broken.");
		EXPECT_NE(log.str().find("Still broken."), std::string::npos);
		EXPECT_GT(screen.flips, 0);
	}
}

TEST_F(show_dialog_test, combo_choices)
{
	gui::combo empty(screen, {});
	EXPECT_EQ(empty.caption(), "");
	EXPECT_EQ(empty.selected(), 0);

	const std::vector<std::string> items{"small", "medium", "large"};
	gui::combo c(screen, items);
	c.set_location(100, 100);
	EXPECT_EQ(c.caption(), "small");
	EXPECT_FALSE(c.changed());

	c.set_items(items);
	EXPECT_EQ(c.selected(), -1);
	c.set_selected(-1);
	EXPECT_EQ(c.selected(), -1);
	c.set_selected(1);
	EXPECT_EQ(c.selected(), 1);
	// The label keeps the combo's size, shortened where it must be.
	EXPECT_EQ(c.caption().substr(0, 4), "medi");
	EXPECT_FALSE(c.changed()); // chosen from code

	const SDL_Rect loc = c.location();
	const SDL_Rect third = row_of(items, loc.x + 10, loc.y + loc.h + 10, 2);
	// The drop-down opens under the combo; a click on its third row chooses it.
	script = {click_at(third.x + 5, third.y + third.h / 2), idle()};
	next_step_from_start();
	click(loc.x + 5, loc.y + 5);
	EXPECT_EQ(c.selected(), 2);
	EXPECT_EQ(c.caption(), "large");
	EXPECT_TRUE(c.changed());
	EXPECT_FALSE(c.changed());

	// Dismissed by a click outside: nothing changes.
	script = join({{idle()}, mouse(SDL_BUTTON_LMASK, 790, 590)});
	next_step_from_start();
	click(loc.x + 5, loc.y + 5);
	EXPECT_EQ(c.selected(), 2);
	EXPECT_FALSE(c.changed());
}

} // namespace
