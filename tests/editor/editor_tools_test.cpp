// The editor's tools on an instance: painting, filling, the selection with
// its commands, pasting, moving, rotating, the command menus, and what each
// records for undo.

#include "editor/editor_dialogs.hpp"
#include "editor_board.hpp"
#include "support/pushed_input.hpp"
#include "support/terrain_cfg.hpp"

#include "base/filesystem.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using map_editor::num_operations_since_save;

t_translation::terrain_code code(const char* text)
{
	return t_translation::read_terrain_code(text);
}

// Reads a map from the source tree by its full path, so the result doesn't depend on the directory
// the tests run in. The text goes straight to open().
std::string fixture(const std::string& name)
{
	return read_file(std::string(KORVANE_SOURCE_DIR) + "/tests/fixtures/editor/" + name);
}

// Each test starts on a 5x3 map with a ring of border hexes around it, so 15 hexes inside and 7 x
// 5 = 35 in all. The counts 15 and 35 below rest on this size. Playable hexes run from (0, 0) to
// (4, 2); coordinate -1 is the border.
class EditorTools : public korvane::test::editor_board
{
protected:
	void SetUp() override
	{
		// The base must come first: it resets the editor's module state and prepares the screen
		// that open() draws on. A test that needs another map calls open() again, which closes
		// this instance before building the new one.
		editor_board::SetUp();
		open(korvane::test::uniform_map(5, 3));
	}
};

TEST_F(EditorTools, painting_the_same_terrain_records_nothing)
{
	editor->palette().select_fg_terrain(code("Gg"));
	hover(map_location(2, 1));
	// Both the single hex and the larger brush are tried, since a record could come from either
	// even though every hex under them is already Gg.
	for(const int size : {1, 2}) {
		editor->brushes().set_brush_size(size);
		editor->draw_terrain(code("Gg"));
	}
	EXPECT_FALSE(map_editor::can_undo());
	EXPECT_EQ(num_operations_since_save, 0);

	// Off the map nothing is painted.
	hover(map_location::null_location);
	editor->draw_terrain(code("Ds"));
	EXPECT_FALSE(map_editor::can_undo());
}

TEST_F(EditorTools, a_brush_paints_its_area_as_one_record)
{
	const std::string before = map->write();
	editor->brushes().set_brush_size(2);
	hover(map_location(2, 1));
	editor->draw_terrain(code("Ds"));
	ASSERT_EQ(map_editor::undo_stack.size(), 1u);
	// Size 2 covers the centre and its six neighbours. Around (2, 1) all of them lie on the map,
	// hence 7.
	EXPECT_EQ(map_editor::undo_stack.back().new_terrains().size(), 7u);
	EXPECT_EQ(num_operations_since_save, 1);
	EXPECT_TRUE(editor->map_dirty());
	for(const map_location& h : map_editor::hexes_within_radius(*map, map_location(2, 1), 2)) {
		EXPECT_EQ(terrain(h), "Ds");
	}
	// A stroke on to the next hex: a record for the hexes that changed only.
	hover(map_location(3, 1));
	editor->draw_terrain(code("Ds"));
	ASSERT_EQ(map_editor::undo_stack.size(), 2u);
	// The areas around (2, 1) and (3, 1) share four hexes, the two centres and their two common
	// neighbours, which are Ds already. That leaves three to record.
	EXPECT_LT(map_editor::undo_stack.back().new_terrains().size(), 7u);

	editor->undo();
	// (4, 1) belongs to the second stroke only and (2, 1) to the first, so this pair shows that
	// one undo takes back one stroke and leaves the other.
	EXPECT_EQ(terrain(map_location(4, 1)), "Gg");
	EXPECT_EQ(terrain(map_location(2, 1)), "Ds");
	editor->undo();
	EXPECT_EQ(map->write(), before);
	// Undo also lowers the count of operations, so a map taken back to its start counts as
	// unchanged since the save.
	EXPECT_EQ(num_operations_since_save, 0);
	editor->redo();
	editor->redo();
	EXPECT_EQ(terrain(map_location(4, 1)), "Ds");
}

TEST_F(EditorTools, ctrl_with_the_right_button_picks_the_background)
{
	map->set_terrain(map_location(1, 1), code("Hh"));
	editor->palette().select_fg_terrain(code("Hh"));
	// A background other than Hh is chosen first; otherwise the check below would hold even if the
	// click picked nothing.
	editor->palette().select_bg_terrain(code("Ww"));
	input.set_key(SDLK_RCTRL);
	editor->right_click(map_location(1, 1));
	EXPECT_EQ(editor->palette().selected_bg_terrain(), code("Hh"));
	EXPECT_FALSE(map_editor::can_undo());
}

TEST_F(EditorTools, a_right_fill_records_the_background)
{
	editor->set_left_button_func(map_editor::tool_flood_fill);
	editor->palette().select_fg_terrain(code("Hh"));
	editor->palette().select_bg_terrain(code("Ww"));
	hover(map_location(0, 0));
	editor->right_click(map_location(0, 0));
	EXPECT_EQ(terrain(map_location(4, 2)), "Ww");
	ASSERT_EQ(map_editor::undo_stack.size(), 1u);
	// The fill spreads from (0, 0) through the border too: 7 x 5 hexes, not just the 15 inside.
	EXPECT_EQ(map_editor::undo_stack.back().new_terrains().size(), 35u);
	editor->undo();
	EXPECT_EQ(terrain(map_location(4, 2)), "Gg");
	editor->redo();
	EXPECT_EQ(terrain(map_location(4, 2)), "Ww");

	// Other tools do nothing on a right click.
	editor->set_left_button_func(map_editor::tool_draw);
	// The map is all Ww by now. With the background still Ww, a wrongly run fill would leave no
	// trace, so another terrain is chosen.
	editor->palette().select_bg_terrain(code("Ds"));
	editor->right_click(map_location(0, 0));
	EXPECT_EQ(terrain(map_location(0, 0)), "Ww");
}

TEST_F(EditorTools, a_fill_on_its_own_terrain_still_counts)
{
	editor->set_left_button_func(map_editor::tool_flood_fill);
	editor->palette().select_fg_terrain(code("Gg"));
	hover(map_location(1, 1));
	editor->left_click(map_location(1, 1));
	ASSERT_EQ(map_editor::undo_stack.size(), 1u);
	// The record exists but holds no terrain, unlike painting the same terrain with the brush,
	// which leaves no record at all. An undo step can therefore change nothing on the map.
	EXPECT_FALSE(map_editor::undo_stack.back().terrain_set());
	EXPECT_EQ(num_operations_since_save, 1);
}

TEST_F(EditorTools, select_all_is_a_toggle)
{
	editor->edit_select_all();
	EXPECT_EQ(editor->selection().size(), 15u);
	// Selecting all leaves the border out: (-1, -1) is its top left corner.
	EXPECT_EQ(editor->selection().count(map_location(-1, -1)), 0u);
	editor->edit_select_all();
	EXPECT_TRUE(editor->selection().empty());

	// A click beside the selection empties it, but the toggle stays on.
	editor->edit_select_all();
	hover(map_location(-1, -1));
	editor->left_click(map_location(-1, -1));
	EXPECT_TRUE(editor->selection().empty());
	// This call only switches the toggle off, on a selection that is already empty. It takes one
	// more call to select the 15 hexes again.
	editor->edit_select_all();
	EXPECT_TRUE(editor->selection().empty());
	editor->edit_select_all();
	EXPECT_EQ(editor->selection().size(), 15u);
	EXPECT_FALSE(map_editor::can_undo());
}

TEST_F(EditorTools, shift_adds_the_brush_area_and_takes_it_away)
{
	shift_click(map_location(2, 1));
	EXPECT_EQ(editor->selection(), (std::set<map_location>{{2, 1}}));
	editor->brushes().set_brush_size(2);
	shift_click(map_location(0, 0));
	// The hex (2, 1) chosen before stays selected and lies outside the area around (0, 0), so the
	// sizes simply add up.
	EXPECT_EQ(editor->selection().size(), 1u + map_editor::hexes_within_radius(*map, map_location(0, 0), 2).size());
	editor->brushes().set_brush_size(1);
	// The hex under the mouse is selected, so the same click now removes. The brush is back to
	// size 1 to take away this hex alone.
	shift_click(map_location(2, 1));
	EXPECT_EQ(editor->selection().count(map_location(2, 1)), 0u);

	// With Alt the whole area of one terrain.
	map->set_terrain(map_location(4, 2), code("Ds"));
	map->set_terrain(map_location(4, 1), code("Ds"));
	// The brush size is 1 here, so (4, 1) can only join the selection through the Alt fill. (3, 2)
	// touches the clicked hex but is Gg, and must stay out.
	input.set_key(SDLK_LALT);
	shift_click(map_location(4, 2));
	EXPECT_EQ(editor->selection().count(map_location(4, 1)), 1u);
	EXPECT_EQ(editor->selection().count(map_location(3, 2)), 0u);
}

TEST_F(EditorTools, copy_takes_the_hex_under_the_mouse_as_origin_and_paste_adds_offsets)
{
	map->set_terrain(map_location(1, 1), code("Ds"));
	map->set_terrain(map_location(2, 1), code("Hh"));
	shift_click(map_location(1, 1));
	shift_click(map_location(2, 1));
	hover(map_location(2, 1));
	editor->edit_copy();
	ASSERT_EQ(editor->clipboard().size(), 2u);
	// The mouse was over (2, 1) when copying, so that hex gets the offset (0, 0) and the Ds hex
	// lies one column to its left.
	EXPECT_EQ(editor->clipboard()[1].offset, map_location(0, 0));
	EXPECT_EQ(editor->clipboard()[1].terrain, code("Hh"));
	EXPECT_EQ(editor->clipboard()[0].starting_side, -1);
	EXPECT_FALSE(map_editor::can_undo());

	editor->set_left_button_func(map_editor::tool_paste);
	hover(map_location(3, 2));
	// One click pastes: the selection the copy came from gives way to the pasted hexes.
	editor->left_click(map_location(3, 2));
	for(const map_editor::clipboard_item& item : editor->clipboard()) {
		EXPECT_EQ(map->get_terrain(item.offset.vector_sum(map_location(3, 2))), item.terrain);
	}
	// The item with the zero offset lands exactly under the mouse.
	EXPECT_EQ(terrain(map_location(3, 2)), "Hh");
	EXPECT_EQ(editor->selection().size(), 2u);
	EXPECT_EQ(num_operations_since_save, 1);

	// Pasted at the left border, the item left of it is dropped.
	hover(map_location(-1, 1));
	editor->paste_clipboard();
	// The border column x = -1 is still part of the map and takes the item with the zero offset.
	// The other would land at x = -2, off the map.
	ASSERT_EQ(editor->selection().size(), 1u);
	EXPECT_EQ(editor->selection().begin()->x, -1);
}

TEST_F(EditorTools, cut_fills_with_the_background_and_keeps_the_old_terrain)
{
	map->set_terrain(map_location(1, 1), code("Ds"));
	editor->palette().select_bg_terrain(code("Ww"));
	shift_click(map_location(1, 1));
	editor->edit_cut();
	EXPECT_EQ(terrain(map_location(1, 1)), "Ww");
	ASSERT_EQ(editor->clipboard().size(), 1u);
	// The clipboard must be filled before the background is painted; in the other order it would
	// hold Ww.
	EXPECT_EQ(editor->clipboard()[0].terrain, code("Ds"));
	EXPECT_EQ(num_operations_since_save, 1);
}

TEST_F(EditorTools, a_paste_moves_player_two_and_undo_moves_them_back)
{
	open(fixture("columns.map"));
	// Kept before the paste, since the map gives only the current position and the undo is
	// compared with the old one.
	const map_location player2 = map->starting_position(2);
	shift_click(player2);
	editor->edit_copy();
	ASSERT_EQ(editor->clipboard().size(), 1u);
	EXPECT_EQ(editor->clipboard()[0].starting_side, 2);
	hover(map_location(0, 2));
	editor->paste_clipboard();
	EXPECT_EQ(map->starting_position(2), map_location(0, 2));
	editor->undo();
	EXPECT_EQ(map->starting_position(2), player2);
	// The undo brings back the selection as well: the copied hex, not the pasted one.
	EXPECT_EQ(editor->selection(), (std::set<map_location>{player2}));
	editor->redo();
	EXPECT_EQ(map->starting_position(2), map_location(0, 2));
}

TEST_F(EditorTools, two_new_players_pasted_are_cleared_by_undo)
{
	editor->set_starting_position(3, map_location(1, 1));
	editor->set_starting_position(4, map_location(2, 1));
	shift_click(map_location(1, 1));
	shift_click(map_location(2, 1));
	editor->edit_copy();
	// The clipboard already holds sides 3 and 4, so clearing them on the map makes the paste place
	// two players the map doesn't have. Undo then has no earlier position to return to and must
	// clear them.
	editor->set_starting_position(3, map_location::null_location);
	editor->set_starting_position(4, map_location::null_location);
	hover(map_location(2, 2));
	editor->paste_clipboard();
	EXPECT_NE(map->starting_position(3), map_location::null_location);
	EXPECT_NE(map->starting_position(4), map_location::null_location);
	// Both players belong to the one paste record, so a single undo has to clear the two.
	editor->undo();
	EXPECT_EQ(map->starting_position(3), map_location::null_location);
	EXPECT_EQ(map->starting_position(4), map_location::null_location);
	// Each position change was one record too.
	EXPECT_EQ(map_editor::undo_stack.size(), 4u);
}

TEST_F(EditorTools, rotations)
{
	map->set_terrain(map_location(2, 1), code("Ds"));
	shift_click(map_location(2, 1));
	const std::string before = map->write();
	hover(map_location(2, 1));
	editor->edit_rotate_selection();
	// A hex turned around itself stays in place, so the map text is the same, yet the turn counts
	// as an operation.
	EXPECT_EQ(map->write(), before);
	EXPECT_EQ(num_operations_since_save, 1);

	// Around the hex above: the image lands on one of its neighbours; the hex keeps its terrain.
	hover(map_location(2, 0));
	editor->edit_rotate_selection();
	ASSERT_EQ(editor->selection().size(), 1u);
	const map_location image = *editor->selection().begin();
	EXPECT_EQ(hex_distance(image, map_location(2, 0)), 1u);
	EXPECT_NE(image, map_location(2, 1));
	EXPECT_EQ(terrain(image), "Ds");
	// Turning copies the terrain to the new place and leaves the old hex as it was. A move, by
	// contrast, fills it with the background.
	EXPECT_EQ(terrain(map_location(2, 1)), "Ds");

	// Six turns around a hex bring a hex back where it started.
	map_location at = image;
	// Each turn is a sixth of a circle around (2, 0), where the mouse still is. Its neighbours
	// above are border hexes, which are on the map, so the image is never dropped and begin()
	// always has a hex to read.
	for(int turn = 0; turn < 6; ++turn) {
		editor->edit_rotate_selection();
		at = *editor->selection().begin();
		EXPECT_EQ(hex_distance(at, map_location(2, 0)), 1u);
	}
	EXPECT_EQ(at, image);

	// An empty selection turns nothing and records nothing.
	editor->edit_select_all();
	// The first call selected everything and this one empties the selection again, which also
	// leaves the toggle off.
	editor->edit_select_all();
	const std::size_t records = map_editor::undo_stack.size();
	editor->edit_rotate_selection();
	EXPECT_EQ(map_editor::undo_stack.size(), records);
}

TEST_F(EditorTools, a_one_hex_move_leaves_the_background_behind)
{
	map->set_terrain(map_location(1, 1), code("Ds"));
	editor->palette().select_bg_terrain(code("Ww"));
	shift_click(map_location(1, 1));
	hover(map_location(1, 1));
	editor->left_click(map_location(1, 1));
	// Pressing on a hex that is selected starts a move instead of using the tool. The terrain
	// changes only in perform_selection_move, called directly here rather than from the loop's
	// mouse state.
	EXPECT_EQ(editor->l_button_held_func(), 3);
	hover(map_location(2, 1));
	editor->perform_selection_move();
	EXPECT_EQ(terrain(map_location(2, 1)), "Ds");
	EXPECT_EQ(terrain(map_location(1, 1)), "Ww");
	EXPECT_EQ(editor->selection(), (std::set<map_location>{{2, 1}}));
	// Setting terrain on the map itself bypasses the undo history, so the move is the only record,
	// and one undo restores both hexes and the selection.
	ASSERT_EQ(map_editor::undo_stack.size(), 1u);
	editor->undo();
	EXPECT_EQ(terrain(map_location(1, 1)), "Ds");
	EXPECT_EQ(terrain(map_location(2, 1)), "Gg");
	EXPECT_EQ(editor->selection(), (std::set<map_location>{{1, 1}}));
}

TEST_F(EditorTools, filling_an_empty_selection_counts)
{
	editor->edit_fill_selection();
	// An empty fill still leaves a record and counts, whereas turning an empty selection does
	// neither.
	ASSERT_EQ(map_editor::undo_stack.size(), 1u);
	EXPECT_FALSE(map_editor::undo_stack.back().terrain_set());
	EXPECT_EQ(num_operations_since_save, 1);
}

TEST_F(EditorTools, a_quit_menu_item_asks_first_and_a_tool_button_chooses)
{
	editor->show_command_menu({"quit"}, 0, 0);
	EXPECT_EQ(editor->abort_mode(), 1);
	// A single command runs at once, without a list to choose from: no key or click is fed here,
	// as the tests with two commands have to do.
	editor->show_command_menu({"editfloodfill"}, 0, 0);
	EXPECT_EQ(map_editor::l_button_func, map_editor::tool_flood_fill);
	// Choosing the tool again changes no report.
	gui->set_report_content(reports::EDIT_LEFT_BUTTON_FUNCTION, "unchanged");
	// The marker text would be overwritten if choosing the same tool wrote its report again.
	editor->set_left_button_func(map_editor::tool_flood_fill);
	EXPECT_EQ(gui->get_report_contents().at(reports::EDIT_LEFT_BUTTON_FUNCTION), "unchanged");
}

TEST_F(EditorTools, a_cancelled_menu_of_several_commands_runs_none)
{
	editor->set_left_button_func(map_editor::tool_draw);
	const std::size_t depth = events::context_depth();
	int step = 0;
	// The menu runs its own loop, so its input has to come from inside the delays of that loop.
	// The depth check holds the input back until the menu has opened its event context.
	clock.on_delay = [&] {
		if(events::context_depth() <= depth) {
			return;
		}
		// Without this limit a menu that ignores its input would hang the whole test run.
		if(step > 200) {
			throw std::runtime_error("the menu is still open");
		}
		// Escape goes down on even steps and up on odd ones, so the menu sees a fresh press every
		// second delay, however the first one was timed.
		input.set_key(SDLK_ESCAPE, step++ % 2 == 0);
	};
	editor->show_command_menu({"editfloodfill", "editsetstartpos"}, 100, 100);
	// The hook refers to local variables of this test and must not outlive them. Escape may still
	// be down when the menu closes, hence the release below.
	clock.on_delay = nullptr;
	input.release_keys();
	// Shows that a menu really opened; otherwise the unchanged tool would prove nothing.
	EXPECT_GE(step, 1);
	EXPECT_EQ(map_editor::l_button_func, map_editor::tool_draw);
}

TEST_F(EditorTools, a_menu_of_several_commands_runs_the_one_clicked)
{
	editor->set_left_button_func(map_editor::tool_draw);
	const std::size_t depth = events::context_depth();
	int step = 0;
	// Presses walk down from the menu's corner: the first that meets a row chooses it, the top one.
	clock.on_delay = [&] {
		if(events::context_depth() <= depth) {
			return;
		}
		if(++step > 100) {
			throw std::runtime_error("the menu is still open");
		}
		// The clicks fall at y = 103, 106, 109 and so on, up to 400 at step 100. Steps this small
		// can't jump over the top row, which is the first command given.
		push_button(SDL_BUTTON_LEFT, true, 150, 100 + 3 * step);
		push_button(SDL_BUTTON_LEFT, false, 150, 100 + 3 * step);
	};
	editor->show_command_menu({"editfloodfill", "editsetstartpos"}, 100, 100);
	clock.on_delay = nullptr;
	EXPECT_EQ(map_editor::l_button_func, map_editor::tool_flood_fill);
}

TEST_F(EditorTools, a_right_click_on_the_palette_chooses_the_background_and_opens_no_menu)
{
	map_editor::terrain_palette& palette = editor->palette();
	palette.select_bg_terrain(code("Gg"));
	// A cell of a terrain other than the background, found as the palette hits cells.
	int x = 0, y = 0;
	t_translation::terrain_code chosen;
	// Scans pixel by pixel until x is set; x = 0 means nothing found yet, which works because a
	// hit stores at least px + 2 = 2.
	for(int py = palette.top(); py < palette.top() + 200 && x == 0; ++py) {
		for(int px = 0; px < 1024 && x == 0; ++px) {
			const int cell = palette.tile_selected(px, py);
			// A cell number counts from the first one shown, so tstart() is added to get the index
			// in the whole list.
			if(cell >= 0 && palette.terrains().at(palette.tstart() + cell) != code("Gg")) {
				// The scan stops on the outermost pixel of the cell; two pixels further in, the
				// click is clear of its edge.
				x = px + 2;
				y = py + 2;
				chosen = palette.terrains().at(palette.tstart() + cell);
			}
		}
	}
	ASSERT_NE(x, 0) << "no palette cell found";
	const std::size_t depth = events::context_depth();
	bool menu = false;
	int step = 0;
	// No menu is expected here. Should one open, the hook notes it and closes it with Escape, so
	// the test fails at its check instead of hanging.
	clock.on_delay = [&] {
		if(events::context_depth() <= depth) {
			return;
		}
		menu = true;
		if(step > 200) {
			throw std::runtime_error("the menu is still open");
		}
		input.set_key(SDLK_ESCAPE, step++ % 2 == 0);
	};
	// The mouse state and the click event are set to the same point, so code that asks for either
	// finds the mouse over the cell.
	input.set_mouse(x, y);
	korvane::test::push_click(x, y, SDL_BUTTON_RIGHT);
	// The click is only queued until this call hands it to the editor's handlers.
	events::pump();
	clock.on_delay = nullptr;
	input.release_keys();
	EXPECT_FALSE(menu) << "the map's context menu opened over the palette";
	EXPECT_EQ(palette.selected_bg_terrain(), chosen);
}

TEST_F(EditorTools, undo_of_a_flip_asks_for_the_map_before_it)
{
	open(fixture("columns.map"));
	const std::string before = map->write();
	// The second function stands in for the flip dialog and answers at once, so no input has to be
	// played.
	map_editor::dialog_answers_scope answers(nullptr, [] { return map_editor::FLIP_X; });
	const std::string flipped = rebuild_after([&] { editor->edit_flip(); });
	EXPECT_NE(flipped, before);
	EXPECT_EQ(map->height(), 3) << "a mirror keeps the size";
	// A flip is undone as a whole map: the undo asks for a rebuild from the full text before it,
	// and the redo from the flipped one.
	EXPECT_EQ(rebuild_after([&] { editor->undo(); }), before);
	EXPECT_EQ(rebuild_after([&] { editor->redo(); }), flipped);

	// Cancel flips nothing.
	map_editor::dialog_answers_scope cancel(nullptr, [] { return map_editor::NO_FLIP; });
	editor->edit_flip();
	// The one record is the first flip, undone and redone; the cancelled dialog adds none.
	EXPECT_EQ(map_editor::undo_stack.size(), 1u);
}

} // namespace
