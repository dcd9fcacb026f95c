// The editor's undo and redo: the two stacks with their limit, the change
// counter, the resize command across rebuilds of the editor, and random runs
// of editing that undo and redo back to where they started.

#include "editor/editor_dialogs.hpp"
#include "editor_board.hpp"
#include "support/terrain_cfg.hpp"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <stdexcept>

namespace {

using map_editor::editor_undo_record;
using map_editor::num_operations_since_save;

// Checks undo at two levels: hand-made records pushed straight onto the stacks, then commands run
// through an editor on a small map. The stacks and the change counter belong to the namespace and
// not to an editor instance, so a resize can still be undone after the editor has been rebuilt.
// Fixture tests paint on the hex that SetUp hovers and compare terrain, counter and whole map
// texts. The seeded runs at the end mix many commands and compare map states taken before and
// after.
t_translation::terrain_code code(const char* text)
{
	return t_translation::read_terrain_code(text);
}

// The old text is n and the new one n + 1, so a record's old text tells which push it came from.
editor_undo_record text_record(int n)
{
	editor_undo_record r;
	r.set_map_data(std::to_string(n), std::to_string(n + 1));
	return r;
}

TEST(EditorUndoStacks, keep_the_newest_hundred_and_push_empties_redo)
{
	// The stacks are shared by the whole program and this test has no fixture, so it empties them
	// itself.
	map_editor::clear_undo_history();
	for(int n = 0; n < 101; ++n) {
		map_editor::push_undo_record(text_record(n));
	}
	EXPECT_EQ(map_editor::undo_stack.size(), 100u);
	// Records 0 to 100 were pushed; the limit of 100 dropped record 0, the oldest, from the front.
	EXPECT_EQ(map_editor::undo_stack.front().old_map_data(), "1");
	for(int n = 0; n < 100; ++n) {
		ASSERT_TRUE(map_editor::can_undo());
		map_editor::pop_undo_record();
	}
	EXPECT_FALSE(map_editor::can_undo());
	EXPECT_EQ(map_editor::redo_stack.size(), 100u);
	// Undo pops the newest first, so record 1 was the last to reach the redo stack and is the
	// first to come back.
	EXPECT_EQ(map_editor::pop_redo_record().old_map_data(), "1");
	map_editor::push_undo_record(text_record(500));
	EXPECT_FALSE(map_editor::can_redo());
	map_editor::clear_undo_history();
	EXPECT_FALSE(map_editor::can_undo());
}

TEST(EditorUndoRecord, a_hex_added_twice_keeps_one_entry)
{
	editor_undo_record r;
	EXPECT_FALSE(r.terrain_set() || r.selection_set() || r.map_data_set() || r.starting_locations_set());
	r.add_terrain(code("Gg"), code("Ds"), map_location(1, 1));
	r.add_terrain(code("Ds"), code("Hh"), map_location(1, 1));
	EXPECT_EQ(r.old_terrains().size(), 1u);
	// The second call replaces the new terrain of the hex: Gg to Ds, then Ds to Hh, ends as one
	// entry with Hh.
	EXPECT_EQ(r.new_terrains().at(map_location(1, 1)), code("Hh"));
	EXPECT_TRUE(r.terrain_set());
}

class EditorUndo : public korvane::test::editor_board
{
protected:
	void SetUp() override
	{
		editor_board::SetUp();
		open(korvane::test::uniform_map(5, 3));
		// Painting acts on the hovered hex, so the tests read their results at (2,1).
		hover(map_location(2, 1));
	}
	void paint(const char* terrain) { editor->draw_terrain(code(terrain)); }
};

TEST_F(EditorUndo, hundred_and_one_actions_leave_a_hundred)
{
	for(int n = 0; n < 101; ++n) {
		// Alternating terrains make each paint a real change of the hex.
		paint(n % 2 == 0 ? "Ds" : "Hh");
	}
	EXPECT_EQ(num_operations_since_save, 101);
	// One undo more than the history holds: the last finds nothing and leaves the counter at 101 -
	// 100 = 1.
	for(int n = 0; n < 101; ++n) {
		editor->undo();
	}
	EXPECT_EQ(num_operations_since_save, 1);
	// The oldest paint stays: it made Ds, and undoing the rest leaves it.
	EXPECT_EQ(terrain(map_location(2, 1)), "Ds");
}

TEST_F(EditorUndo, a_new_action_ends_redo)
{
	paint("Ds");
	editor->undo();
	ASSERT_TRUE(map_editor::can_redo());
	paint("Hh");
	EXPECT_FALSE(map_editor::can_redo());
	// The redo stack is empty here, so this must change neither the terrain nor the counter.
	editor->redo();
	EXPECT_EQ(terrain(map_location(2, 1)), "Hh");
	EXPECT_EQ(num_operations_since_save, 1);
}

TEST_F(EditorUndo, the_counter_goes_below_zero_after_a_save)
{
	paint("Ds");
	// Stands for a save. The undo then takes the map away from the saved one, so a negative count
	// has to mean unsaved changes too.
	num_operations_since_save = 0;
	editor->undo();
	EXPECT_EQ(num_operations_since_save, -1);
	EXPECT_TRUE(editor->changes_since_save());
	// With nothing to undo the counter stays.
	editor->undo();
	EXPECT_EQ(num_operations_since_save, -1);
}

TEST_F(EditorUndo, resize_undone_and_redone_across_rebuilds)
{
	map->set_starting_position(1, map_location(1, 1));
	// Reopening from the text makes the starting position part of the map the editor begins with,
	// not an edit.
	open(map->write());
	const std::string before = map->write();
	map_editor::dialog_answers_scope answers(
		[](unsigned& w, unsigned& h, int& x, int& y, bool& smart) {
			EXPECT_EQ(w, 5u);
			EXPECT_EQ(h, 3u);
			EXPECT_EQ(x, 0);
			EXPECT_EQ(y, 0);
			EXPECT_TRUE(smart);
			// Width 5 becomes 7 with x offset -1: one column is added on the left and one on the
			// right. Old hexes move one to the right, so player 1 goes from (1,1) to (2,1), and
			// the old left border becomes column 0.
			w = 7;
			x = -1;
			smart = false;
			return true;
		},
		nullptr);
	// With smart expansion off, the new cells take the background terrain, so it is chosen before
	// the resize.
	editor->palette().select_bg_terrain(code("Ww"));
	const std::string resized = rebuild_after([&] { editor->edit_resize(); });
	EXPECT_EQ(map->width(), 7);
	EXPECT_EQ(map->starting_position(1), map_location(2, 1));
	EXPECT_EQ(terrain(map_location(-1, 0)), "Ww");
	EXPECT_EQ(terrain(map_location(7, 2)), "Ww");
	EXPECT_EQ(terrain(map_location(0, 0)), "Gg");
	EXPECT_EQ(num_operations_since_save, 1);
	// The background carried over into the new instance.
	EXPECT_EQ(editor->palette().selected_bg_terrain(), code("Ww"));

	// Whole texts are compared, so terrain and the player's start must both come back.
	EXPECT_EQ(rebuild_after([&] { editor->undo(); }), before);
	EXPECT_EQ(map->width(), 5);
	EXPECT_EQ(rebuild_after([&] { editor->redo(); }), resized);
	EXPECT_EQ(num_operations_since_save, 1);
}

TEST_F(EditorUndo, an_unchanged_or_cancelled_resize_records_nothing)
{
	{
		// Accepting the dialog with its values untouched asks for the size the map already has.
		map_editor::dialog_answers_scope same([](unsigned&, unsigned&, int&, int&, bool&) { return true; }, nullptr);
		editor->edit_resize();
	}
	{
		map_editor::dialog_answers_scope cancelled([](unsigned&, unsigned&, int&, int&, bool&) { return false; },
			nullptr);
		editor->edit_resize();
	}
	EXPECT_FALSE(map_editor::can_undo());
	EXPECT_EQ(num_operations_since_save, 0);
}

TEST_F(EditorUndo, a_resize_past_the_map_is_reported_and_records_nothing)
{
	map_editor::dialog_answers_scope answers(
		[](unsigned& w, unsigned&, int& x, int&, bool&) {
			w = 1;
			// The right side would have to lose 5 + 10 - 1 = 14 columns, while the map with its
			// border has 7.
			x = -10;
			return true;
		},
		nullptr);
	// The message waits for a key: Escape, pressed and let go in turn, answers it.
	bool held = false;
	int passes = 0;
	clock.on_delay = [&] {
		// Ends the test with an exception if Escape never closes the message, which would
		// otherwise loop for ever.
		if(++passes > 1000) {
			throw std::runtime_error("the message is still open");
		}
		held = !held;
		input.set_key(SDLK_ESCAPE, held);
	};
	testing::internal::CaptureStderr();
	editor->edit_resize();
	const std::string err = testing::internal::GetCapturedStderr();
	// The handler refers to local variables, so it is removed before they go out of scope.
	clock.on_delay = nullptr;
	EXPECT_NE(err.find("ERROR: Can't resize the map, the requested size is bigger than the maximum, size=14 maximum=7"),
		std::string::npos)
		<< err;
	EXPECT_FALSE(map_editor::can_undo());
	EXPECT_EQ(map->width(), 5);
}

// Random editing on small maps, all of it undone, gives back the first map; all redone, the last.
class EditorUndoRuns : public korvane::test::editor_board, public testing::WithParamInterface<unsigned>
{
};

struct map_state
{
	std::string text;
	std::array<map_location, gamemap::STARTING_POSITIONS> starts;
	bool operator==(const map_state& o) const { return text == o.text && starts == o.starts; }
};

TEST_P(EditorUndoRuns, all_undone_then_all_redone)
{
	// The test parameter is the seed, so a failing run can be repeated by its number.
	std::mt19937 rng(GetParam());
	// Gives 0 to n - 1; n must be above zero.
	const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
	const char* const terrains[] = {"Gg", "Ds", "Hh", "Ww", "Gd", "Mm"};
	const char* const maps[] = {"columns.map", "rows.map"};
	open(read_file(std::string(KORVANE_SOURCE_DIR) + "/tests/fixtures/editor/" + maps[GetParam() % 2]));
	const auto state = [&] {
		map_state s{map->write(), {}};
		for(int n = 0; n < gamemap::STARTING_POSITIONS; ++n) {
			s.starts[static_cast<std::size_t>(n)] = map->starting_position(n);
		}
		return s;
	};
	// Covers the border ring as well: at width 5, x runs from -1 to 5.
	const auto random_hex = [&] { return map_location(pick(map->width() + 2) - 1, pick(map->height() + 2) - 1); };
	const map_state first = state();

	// Between 20 and 98 actions, fewer than the 100 records the history keeps.
	const int actions = 20 + pick(79);
	for(int a = 0; a < actions; ++a) {
		editor->palette().select_fg_terrain(code(terrains[pick(6)]));
		editor->palette().select_bg_terrain(code(terrains[pick(6)]));
		editor->brushes().set_brush_size(1 + pick(3));
		const map_location hex = random_hex();
		hover(hex);
		switch(pick(8)) {
		case 0:
			editor->draw_terrain(editor->palette().selected_fg_terrain());
			break;
		case 1:
			editor->flood_fill_at_selected_hex(editor->palette().selected_bg_terrain());
			break;
		case 2:
			editor->paste_clipboard();
			break;
		case 3:
			editor->edit_rotate_selection();
			break;
		case 4:
			// An empty selection has no first hex to take hold of.
			if(!editor->selection().empty()) {
				editor->left_click(*editor->selection().begin());
				hover(random_hex());
				editor->perform_selection_move();
			}
			break;
		case 5:
			editor->edit_fill_selection();
			break;
		case 6:
			// Selects around the hex and fills the clipboard, which gives later pastes, fills and
			// moves something to work on.
			shift_click(hex);
			editor->edit_copy();
			break;
		default:
			editor->edit_cut();
			break;
		}
		// Keeps the count of recorded actions within what the history holds.
		ASSERT_LT(map_editor::undo_stack.size(), map_editor::undo_limit);
	}
	const map_state last = state();
	while(map_editor::can_undo()) {
		editor->undo();
	}
	EXPECT_TRUE(state() == first) << state().text << "\nshould be\n" << first.text;
	while(map_editor::can_redo()) {
		editor->redo();
	}
	EXPECT_TRUE(state() == last) << state().text << "\nshould be\n" << last.text;
}

// The upper end is excluded: seeds 1 to 12, the odd ones on rows.map and the even ones on
// columns.map.
INSTANTIATE_TEST_SUITE_P(Seeds, EditorUndoRuns, testing::Range(1u, 13u));

} // namespace
