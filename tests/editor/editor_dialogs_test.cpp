// The editor's dialogs on the dummy screen, answered by pushed clicks and
// keys while their loop waits: the confirmation, the flip dialog and the
// new-map dialog with the random map generator kept for the run.

#include "editor_fixture.hpp"

#include "editor/editor_dialogs.hpp"
#include "mapgen/map_generator.hpp"
#include "media/marked-up_text.hpp"
#include "preferences/display/preferences_display.hpp"
#include "preferences/general.hpp"
#include "support/screenshot.hpp"
#include "widgets/button.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using editor_dialogs = korvane::test::editor_screen;

TEST_F(editor_dialogs, the_confirmation_and_the_flip_dialog)
{
	open();
	EXPECT_TRUE(answered({key(SDLK_RETURN)}, [&] { return map_editor::confirm_modification_disposal(*gui); }));
	EXPECT_FALSE(answered({key(SDLK_ESCAPE)}, [&] { return map_editor::confirm_modification_disposal(*gui); }));

	// Return without any other key takes the axis selected at the start, X. One Down moves the
	// selection to Y, and Escape then gives NO_FLIP even though Y was selected.
	EXPECT_EQ(answered({key(SDLK_RETURN)}, [&] { return map_editor::flip_dialog(*gui); }), map_editor::FLIP_X);
	EXPECT_EQ(answered({push(SDLK_DOWN), key(SDLK_RETURN)}, [&] { return map_editor::flip_dialog(*gui); }),
		map_editor::FLIP_Y);
	EXPECT_EQ(answered({push(SDLK_DOWN), key(SDLK_ESCAPE)}, [&] { return map_editor::flip_dialog(*gui); }),
		map_editor::NO_FLIP)
		<< "Cancel whatever the selected axis";
}

// The dialog writes through its reference arguments while it is open, so a caller must look at the
// returned flag before using them: after Cancel they hold what was last shown, not what was passed
// in.
TEST_F(editor_dialogs, resizing_keeps_the_last_shown_values_also_on_cancel)
{
	open();
	// The layout is computed again here so that the clicks hit the widgets: x = 512 - 300 = 212
	// and y = 384 - 175 = 209. A change to the dialog's spacing has to be repeated in these sums.
	const int x = 1024 / 2 - 300, y = 768 / 2 - 175;
	const SDL_Rect title = font::text_area("Resize Map", 24);
	int right = 0, row_h = 0;
	std::vector<int> tops;
	int top = y + title.h + 40;
	for(const char* label : {"Width:", "Height:", "X offset:", "Y offset:"}) {
		const SDL_Rect r = font::text_area(label, 14);
		right = std::max(right, x + 5 + r.w);
		tops.push_back(top);
		// The top is pushed before the step is chosen, so size() is 2 after "Height:", and the
		// wider gap of 40 separates the size rows from the offset rows. The other rows are 20
		// apart.
		top += r.h + (tops.size() == 2 ? 40 : 20);
		row_h = tops.size() == 1 ? r.h : row_h;
	}
	// The sliders share one left edge, 10 pixels right of the widest label. The end is one pixel
	// inside the right edge: 212 + 495 - 1 = 706.
	const int slider_x = right + 10, slider_end = x + 495 - 1;
	// These two buttons are only measured. Their widths depend on the font, and the click
	// positions are derived from them.
	gui::button cancel_button(video, "Cancel", gui::button::PRESS, "", gui::button::FIT_IMAGE, false);
	gui::button ok_button(video, "OK", gui::button::PRESS, "", gui::button::FIT_IMAGE, false);
	const int cw = static_cast<int>(cancel_button.width()), ow = static_cast<int>(ok_button.width());
	// Cancel ends at x + 595, and OK ends 20 pixels left of where Cancel begins, at x + 575 - cw.
	// Half of each width is taken off to click in the middle.
	const auto cancel = click(x + 595 - cw / 2, y + 336 - 8), ok = click(x + 575 - cw - ow / 2, y + 336 - 8);
	const auto picture = [this] { korvane::test::save_screenshot(video.get_surface(), "editor_resize_dialog"); };

	struct result
	{
		bool ok;
		unsigned w, h;
		int dx, dy;
		bool smart;
	};
	const auto dialog = [&] {
		// Each run starts from the same values, so whatever differs afterwards was changed by the
		// dialog of that run.
		result r{false, 22, 22, 0, 0, true};
		r.ok = map_editor::resize_dialog(*gui, r.w, r.h, r.dx, r.dy, r.smart);
		return r;
	};
	// Width to its least, the x offset to its most, smart expand off; then Cancel.
	const result cancelled =
		answered({wait(), click(slider_x, tops[0] + row_h / 2), wait(), click(slider_end, tops[2] + row_h / 2), wait(),
					 click(slider_x + 20, tops[3] + row_h + 40 + row_h / 2), wait(), picture, cancel},
			dialog);
	EXPECT_FALSE(cancelled.ok);
	// The click at the left end of the width slider gives 1 and the one at the right end of the x
	// offset gives 200. Height and y offset were not touched and keep 22 and 0.
	EXPECT_EQ(cancelled.w, 1u);
	EXPECT_EQ(cancelled.h, 22u);
	EXPECT_EQ(cancelled.dx, 200);
	EXPECT_EQ(cancelled.dy, 0);
	EXPECT_FALSE(cancelled.smart);

	// Only OK is clicked, so the 22 and the smart flag also show that nothing of the cancelled run
	// is carried over.
	const result confirmed = answered({wait(), ok}, dialog);
	EXPECT_TRUE(confirmed.ok);
	EXPECT_EQ(confirmed.w, 22u);
	EXPECT_TRUE(confirmed.smart) << "the values as they came";
}

// The steps hold a single Escape after the click at y + 158, so preferences_dialog has to return
// without a second one. The click before it, in the second column, is the one that flips the grid
// preference.
TEST_F(editor_dialogs, preferences_close_after_the_video_mode_dialog)
{
	open();
	// The preference outlives the dialog, so the old value is kept and put back at the end. The
	// check before that is an EXPECT, which lets the restoring line run even when it fails.
	const bool grid_before = preferences::grid();
	const int x = 1024 / 2 - 300, y = 768 / 2 - 100;
	const int slider_x = x + 5 + font::text_area("Scroll Speed:", 14).w + 10;
	// Measured only, like the buttons of the resize test: the second column starts 100 pixels
	// right of this check box's width.
	gui::button fullscreen(video, "Toggle Full Screen", gui::button::CHECK, "", gui::button::FIT_IMAGE, false);
	const int second_column = slider_x + static_cast<int>(fullscreen.width()) + 100;
	const auto picture = [this] { korvane::test::save_screenshot(video.get_surface(), "editor_preferences_dialog"); };
	config hotkeys_cfg;
	answered({wait(), click(second_column + 8, y + 108), wait(), picture, click(slider_x + 10, y + 158), wait(),
				 key(SDLK_ESCAPE)},
		[&] {
			map_editor::preferences_dialog(*gui, hotkeys_cfg);
			return 0;
		});
	EXPECT_NE(preferences::grid(), grid_before);
	preferences::set_grid(grid_before);
}

/** Makes what the test asks for and counts how often it was made and asked. */
struct fake_generator : map_generator
{
	// The counters and the next map are static because the factory makes the object and the test
	// never holds it. The test sets next before a dialog runs and reads the counters afterwards.
	static inline int made = 0;
	static inline int asked = 0;
	static inline std::string next;
	bool allow_user_config() const override { return false; }
	void user_config(display&) override {}
	std::string name() const override { return "fake"; }
	std::string create_map(const std::vector<std::string>& args) override
	{
		EXPECT_TRUE(args.empty());
		++asked;
		return next;
	}
};

// The steps build on each other: the size chosen in the second dialog is the one offered in the
// third, and the generator made for the first random map serves the second. Reordering them
// changes the expected values.
TEST_F(editor_dialogs, new_maps_filled_or_generated)
{
	// The hook gives access to the factory itself, so the old one is copied here and assigned back
	// at the end, after the last dialog.
	map_generator_factory saved = map_generator_factory_hook();
	map_generator_factory_hook() = [](const std::string& name, const config&) -> std::unique_ptr<map_generator> {
		EXPECT_EQ(name, "") << "the default generator";
		++fake_generator::made;
		return std::make_unique<fake_generator>();
	};
	open();
	// Where the dialog puts its widgets on the 1024x768 screen.
	const int x = 1024 / 2 - 300, y = 768 / 2 - 200;
	const SDL_Rect title = font::text_area("Create New Map", 24);
	const SDL_Rect w = font::text_area("Width:", 14), h = font::text_area("Height:", 14);
	// Each slider row begins 20 pixels below the text of the row before it; the first one begins
	// 40 below the title.
	const int r1 = y + title.h + 40, r2 = r1 + w.h + 20;
	const int slider_x = x + 5 + std::max(w.w, h.w) + 10;
	const auto new_map = click(x + 15, r2 + h.h + 25), random_map = click(x + 15, y + 352 - 8),
			   cancel = click(x + 590, y + 386 - 8);
	const auto dialog = [&](bool confirm) {
		// The inner function outlives the call that makes it, so confirm is captured by value; a
		// reference to that parameter would dangle by the time the dialog runs.
		return [&, confirm] {
			return map_editor::new_map_dialog(*gui, t_translation::SHALLOW_WATER_CODE, confirm,
				korvane::test::editor_game_config());
		};
	};
	const auto size_of = [](const std::string& made) {
		const gamemap m(korvane::test::editor_game_config(), made);
		return std::make_pair(m.width(), m.height());
	};

	const auto picture = [this] { korvane::test::save_screenshot(video.get_surface(), "editor_new_map_dialog"); };
	const std::pair<int, int> size_before = map_editor::new_map_size();
	// A size away from the minimum, so that the 1 x 1 map below can only come from the slider
	// clicks.
	map_editor::new_map_size() = {40, 40};
	EXPECT_EQ(answered({wait(), picture, cancel}, dialog(false)), "");

	// Both clicks land on the left end of their slider, which is the least size, 1. The filled
	// text then measures 1 + 2 = 3 each way with the border ring.
	const std::string smallest =
		answered({wait(), click(slider_x, r1 + w.h / 2), click(slider_x, r2 + h.h / 2), new_map}, dialog(false));
	ASSERT_FALSE(smallest.empty());
	EXPECT_EQ(smallest, map_editor::make_filled_map_text(3, 3, t_translation::SHALLOW_WATER_CODE))
		<< "1 x 1 hexes with their border ring";

	// A refused confirmation keeps the dialog open; the last size is offered again.
	const std::string again = answered(
		{
			wait(),
			new_map,
			key(SDLK_ESCAPE),
			key(SDLK_ESCAPE, false),
			wait(),
			new_map,
			key(SDLK_RETURN),
		},
		dialog(true));
	// No slider was clicked in this run, so 1 x 1 is the size remembered from the run before.
	EXPECT_EQ(size_of(again), std::make_pair(1, 1));

	// Random maps come from one generator for the run; an empty map is told.
	fake_generator::next = map_editor::make_filled_map_text(9, 8, t_translation::GRASS_CODE);
	bool generated = false;
	EXPECT_EQ(answered({wait(), random_map},
				  [&] {
					  return map_editor::new_map_dialog(*gui, t_translation::SHALLOW_WATER_CODE, false,
						  korvane::test::editor_game_config(), &generated);
				  }),
		fake_generator::next);
	EXPECT_TRUE(generated);
	// With next empty the generator returns an empty map text, which the dialog has to report as a
	// failure and not hand on as a map.
	fake_generator::next.clear();
	std::vector<std::string> messages;
	map_editor::dialog_answers_scope seen(nullptr, nullptr);
	seen.message = [&](const std::string& m) { messages.push_back(m); };
	EXPECT_EQ(answered({wait(), random_map}, dialog(false)), "");
	EXPECT_EQ(messages, std::vector<std::string>{"Map creation failed."});
	// Two random maps were asked for but only one generator was made, so the second request used
	// the kept object.
	EXPECT_EQ(fake_generator::made, 1);
	EXPECT_EQ(fake_generator::asked, 2);
	map_generator_factory_hook() = saved;
	map_editor::new_map_size() = size_before;
}

} // namespace
