// The editor instance and its loop: scrolling by the screen's edges, the
// arrows, the wheel and the middle button; the hotkeys of the first and of
// later instances; the starting-position tool; quitting.

#include "editor_fixture.hpp"

#include "media/hotkeys.hpp"
#include "preferences/general.hpp"
#include "support/test_support.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using korvane::test::editor_screen;

class map_editor_loop : public editor_screen
{
protected:
	void SetUp() override
	{
		editor_screen::SetUp();
		open();
		// From the middle of the map, so that every direction can scroll.
		gui->scroll(100, 200);
		input.set_mouse(400, 400);
		editor->run_pass();
	}

	/** How far one pass moved the view. */
	std::pair<int, int> pass_moves(const std::function<void()>& before)
	{
		const int x = gui->get_scroll_x(), y = gui->get_scroll_y();
		before();
		EXPECT_TRUE(editor->run_pass());
		return {gui->get_scroll_x() - x, gui->get_scroll_y() - y};
	}
};

TEST_F(map_editor_loop, scrolls_by_edges_arrows_wheel_and_middle_button)
{
	const int s = preferences::scroll_speed();
	ASSERT_GT(s, 0);
	const SDL_Rect area = gui->map_area();
	struct
	{
		const char* what;
		std::function<void()> input;
		std::pair<int, int> moved;
	} cases[] = {
		{"right edge", [&] { input.set_mouse(1023, 400); }, {s, 0}},
		{"bottom edge", [&] { input.set_mouse(400, 767); }, {0, s}},
		{"left edge", [&] { input.set_mouse(0, 400); }, {-s, 0}},
		{"arrow up", [&] { input.set_key(SDLK_UP); }, {0, -s}},
		{"arrows down and right",
			[&] {
				input.set_key(SDLK_DOWN);
				input.set_key(SDLK_RIGHT);
			},
			{s, s}},
		{"wheel down over the map", [&] { push_button(SDL_BUTTON_WHEELDOWN, true, 400, 400); }, {0, s}},
		{"wheel up with Alt: sideways",
			[&] {
				input.set_key(SDLK_LALT);
				push_button(SDL_BUTTON_WHEELUP, true, 400, 400);
			},
			{-s, 0}},
		{"wheel over the palette",
			[&] {
				input.set_mouse(950, 500);
				push_button(SDL_BUTTON_WHEELDOWN, true, 950, 500);
			},
			{0, 0}},
		{"buttons 6 and 7 scroll sideways", [&] { push_button(7, true, 400, 400); }, {s, 0}},
		{"middle click",
			[&] {
				input.set_mouse(area.x + area.w / 2 + 20, (area.y + area.h) / 2 + 10);
				push_button(SDL_BUTTON_MIDDLE, true, (area.x + area.w) / 2 + 20, (area.y + area.h) / 2 + 10);
			},
			{20, 10}},
	};
	for(const auto& c : cases) {
		SCOPED_TRACE(c.what);
		input.release_keys();
		input.set_mouse(400, 400);
		EXPECT_EQ(pass_moves(c.input), c.moved);
	}
}

TEST_F(map_editor_loop, closing_the_window_quits_as_escape_does)
{
	// No changes: the loop ends.
	SDL_Event quit{};
	quit.type = SDL_QUIT;
	SDL_PushEvent(&quit);
	EXPECT_FALSE(editor->run_pass());
	EXPECT_EQ(editor->abort_mode(), 1);

	// With a change, the question comes first; "No" keeps the map open.
	open();
	map_editor::num_operations_since_save = 1;
	const std::size_t depth = events::context_depth();
	bool asked = false;
	clock.on_delay = [&] {
		if(events::context_depth() > depth) {
			// Escape held for one pass of the question's loop, then let go.
			input.set_key(SDLK_ESCAPE, !asked);
			asked = true;
		}
	};
	SDL_PushEvent(&quit);
	EXPECT_TRUE(editor->run_pass());
	EXPECT_TRUE(asked);
	EXPECT_EQ(editor->abort_mode(), 0);
}

TEST_F(editor_screen, first_instance_lets_the_user_bindings_win_later_ones_the_layout)
{
	// The layout binds "togglegrid" to ctrl+g; the user's editor preferences to "h".
	map_editor::prefs_filename =
		prefs.dir().write("preferences", "[hotkey]\n    command=togglegrid\n    key=\"h\"\n[/hotkey]\n");
	open();
	const hotkey::hotkey_item& first = hotkey::get_hotkey_by_command("togglegrid");
	EXPECT_EQ(first.get_character(), 'h');
	EXPECT_FALSE(first.get_ctrl());

	open();
	const hotkey::hotkey_item& later = hotkey::get_hotkey_by_command("togglegrid");
	EXPECT_EQ(later.get_character(), 'g');
	EXPECT_TRUE(later.get_ctrl());
	// The preferences file was written back whole, through a temporary.
	EXPECT_NE(korvane::test::slurp(map_editor::prefs_filename).find("key=\"h\""), std::string::npos);
}

TEST_F(editor_screen, starting_position_tool_moves_and_clears_players)
{
	// Player 5 starts on (3,3); the tool asks which player starts there.
	std::string start_map = gamemap::default_map_header;
	for(int y = 0; y < 8; ++y) {
		for(int x = 0; x < 8; ++x) {
			start_map += std::string(x != 0 ? ", " : "") + (x == 4 && y == 4 ? "5 Gg" : "Gg");
		}
		start_map += "\n";
	}
	struct
	{
		const char* what;
		int downs; // rows moved down in the menu: 0 is "None"
		int player_at_hex;
	} cases[] = {
		{"Player 3", 3, 3},
		{"None", 0, -1},
	};
	for(const auto& c : cases) {
		SCOPED_TRACE(c.what);
		open(start_map);
		const map_location hex(3, 3);
		ASSERT_EQ(map->starting_position(5), hex);
		editor->set_left_button_func(map_editor::tool_set_start_position);
		const auto [x, y] = centre_of(hex);
		input.set_mouse(x, y);
		editor->run_pass();

		const std::size_t depth = events::context_depth();
		int step = 0;
		clock.on_delay = [&] {
			if(events::context_depth() <= depth) {
				return;
			}
			if(step == 0) {
				for(int i = 0; i < c.downs; ++i) {
					push_key(SDLK_DOWN);
				}
			} else if(step == 1) {
				input.set_key(SDLK_RETURN);
			} else if(step == 2) {
				input.set_key(SDLK_RETURN, false);
			}
			++step;
		};
		// Two clicks on one spot would make a double click, which the question's menu would take.
		events::reset_double_click();
		push_button(SDL_BUTTON_LEFT, true, x, y);
		editor->run_pass();
		clock.on_delay = nullptr;
		input.release_keys();
		EXPECT_GE(step, 2);
		EXPECT_FALSE(map->starting_position(5).valid());
		for(int n = 1; n < gamemap::STARTING_POSITIONS; ++n) {
			EXPECT_EQ(map->starting_position(n) == hex, n == c.player_at_hex) << n;
		}
	}
}

TEST_F(editor_screen, painting_counts_changes_and_rebuilds_after_release)
{
	open();
	editor->palette().select_fg_terrain(t_translation::SHALLOW_WATER_CODE);
	const map_location hex(5, 5);
	const auto [x, y] = centre_of(hex);
	input.set_mouse(x, y);
	editor->run_pass();
	push_button(SDL_BUTTON_LEFT, true, x, y);
	input.set_mouse(x, y, SDL_BUTTON(1));
	editor->run_pass();
	editor->run_pass();
	EXPECT_EQ(map->get_terrain(hex), t_translation::SHALLOW_WATER_CODE);
	EXPECT_TRUE(editor->map_dirty()) << "no rebuild while the button is held";
	EXPECT_GE(map_editor::num_operations_since_save, 1);
	input.set_mouse(x, y, 0);
	push_button(SDL_BUTTON_LEFT, false, x, y);
	editor->run_pass();
	editor->run_pass();
	EXPECT_FALSE(editor->map_dirty());
}

} // namespace
