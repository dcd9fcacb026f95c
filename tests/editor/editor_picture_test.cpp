// The editor's tools as a person sees them, on a real X server: a selection
// being dragged to its new place and then dropped there, with the frames of
// the tool buttons (red on the active tool). Saved as pictures to look at.

#include "editor_board.hpp"
#include "support/screenshot.hpp"
#include "support/terrain_cfg.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

t_translation::terrain_code code(const char* text)
{
	return t_translation::read_terrain_code(text);
}

bool on_x11()
{
	const char* driver = std::getenv("SDL_VIDEODRIVER");
	return driver != nullptr && std::string(driver) == "x11";
}

class XvfbEditorTools : public korvane::test::editor_board
{
};

TEST_F(XvfbEditorTools, a_selection_moving_and_the_tool_frames)
{
	if(!on_x11()) {
		GTEST_SKIP() << "runs on a virtual X server (label screen_tests)";
	}
	open(korvane::test::uniform_map(11, 9));
	editor->set_left_button_func(map_editor::tool_flood_fill);
	editor->palette().select_bg_terrain(code("Ww"));
	// A patch of sand and hills to carry, painted with the brush.
	for(const map_location& h : {map_location(3, 3), map_location(3, 4), map_location(4, 3), map_location(4, 4)}) {
		hover(h);
		editor->draw_terrain(code(h == map_location(4, 4) ? "Hh" : "Ds"));
	}
	ASSERT_TRUE(editor->run_pass());
	map_editor::clear_undo_history();
	for(const map_location& h : {map_location(3, 3), map_location(3, 4), map_location(4, 3), map_location(4, 4)}) {
		shift_click(h);
	}
	const map_location to(6, 5);
	const std::pair<int, int> from_point = centre_of(map_location(3, 3));
	const std::pair<int, int> to_point = centre_of(to);

	// Press on a selected hex and drag: the loop shows where the hexes will go.
	input.set_mouse(from_point.first, from_point.second, SDL_BUTTON(1));
	hover(map_location(3, 3));
	editor->left_click(map_location(3, 3));
	input.set_mouse(to_point.first, to_point.second, SDL_BUTTON(1));
	for(int pass = 0; pass < 3; ++pass) {
		ASSERT_TRUE(editor->run_pass());
	}
	gui->invalidate_all();
	ASSERT_TRUE(editor->run_pass());
	EXPECT_FALSE(korvane::test::save_screenshot(video.get_surface(), "editor_selection_moving").empty());
	// The red frame of the fill tool's button.
	bool red = false;
	SDL_Rect tools{0, 0, 0, 0};
	for(const theme::menu& m : gui->get_theme().menus()) {
		if(m.items().size() == 1 && m.items().front() == "editfloodfill") {
			const SDL_Rect r = m.location(gui->screen_area());
			red = at(std::max(r.x - 1, 0), r.y + r.h / 2) == 0xFF0000;
			tools = SDL_Rect{static_cast<Sint16>(r.x - 2 * r.w), static_cast<Sint16>(r.y - 4),
				static_cast<Uint16>(5 * r.w), static_cast<Uint16>(r.h + 8)};
		}
	}
	EXPECT_TRUE(red);
	// The tool buttons four times as large, to see their frames.
	ASSERT_GT(tools.w, 0);
	EXPECT_FALSE(
		korvane::test::save_screenshot(scale_surface(portion(tools), tools.w * 4, tools.h * 4), "editor_tool_frames")
			.empty());

	// Let go: the hexes land there, water where they were.
	input.set_mouse(to_point.first, to_point.second, 0);
	ASSERT_TRUE(editor->run_pass());
	EXPECT_EQ(terrain(to), "Ds");
	EXPECT_EQ(terrain(map_location(3, 3)), "Ww");
	EXPECT_EQ(editor->selection().size(), 4u);
	EXPECT_EQ(map_editor::undo_stack.size(), 1u);
	gui->invalidate_all();
	ASSERT_TRUE(editor->run_pass());
	EXPECT_FALSE(korvane::test::save_screenshot(video.get_surface(), "editor_selection_moved").empty());
}

} // namespace
