// Carries out the edits and makes them reversible. A command notes old and new values in an
// editor_undo_record, changes map_, refreshes the touched hexes and hands the record to
// save_undo_action; undo and redo feed a record back through apply_undo_record, which writes one
// of its two sides. Flip and resize work on a copy of the map and record whole map texts, then
// throw new_map_exception, on which run_editor replaces the editor. An old value has to be noted
// before the map is written, because the write destroys it.
#define GETTEXT_DOMAIN "korvane-editor"

// What the map editor does to the map: the flood fill and paste tools, the
// selection and its commands, the flip and resize commands, undo and redo,
// and the refreshing of changed hexes. Every change makes one undo record.

#include "base/kvl_exception.hpp"
#include "editor/editor_dialogs.hpp"
#include "editor/editor_display.hpp"
#include "editor/map_editor.hpp"
#include "editor/map_manip.hpp"
#include "map/map.hpp"
#include "media/image.hpp"
#include "widgets/dialog.hpp"

#include <iostream>

namespace map_editor {

void map_editor::save_undo_action(const editor_undo_record& record)
{
	push_undo_record(record);
	// Goes up here and in redo and down in undo, so undoing an edit brings back the value from
	// before it.
	++num_operations_since_save;
}

void map_editor::refresh_hexes(const std::vector<map_location>& hexes)
{
	if(auto_update_) {
		refresh_hexes_around(std::set<map_location>(hexes.begin(), hexes.end()));
	} else {
		for(const map_location& h : hexes) {
			gui_.get_builder().rebuild_terrain(h);
			gui_.invalidate(h);
		}
	}
	map_dirty_ = true;
}

void map_editor::refresh_hexes_around(const std::set<map_location>& hexes)
{
	// A set, so that hexes shared by neighbours are handled once: two adjacent hexes with six
	// neighbours each come to 10 entries, not 14.
	std::set<map_location> around;
	for(const map_location& h : hexes) {
		around.insert(h);
		map_location adj[6];
		hex_neighbours(h, adj);
		around.insert(adj, adj + 6);
	}
	for(const map_location& h : around) {
		if(!map_.on_board(h, true)) {
			// Beyond the ring the terrain follows the border: a change there reaches further out.
			const t_translation::terrain_code before = map_.get_terrain(h);
			// The old value has to be read before it is dropped; get_terrain then works it out
			// anew. The recursion ends where the answer comes out unchanged.
			map_.forget_border_terrain(h);
			if(map_.get_terrain(h) != before) {
				refresh_hexes_around(std::set<map_location>{h});
			}
		}
		gui_.invalidate(h);
	}
	map_dirty_ = true;
}

void map_editor::flood_fill_at_selected_hex(const t_translation::terrain_code& terrain)
{
	std::vector<fill_log_entry> log;
	flood_fill(map_, selected_hex_, terrain, &log);
	editor_undo_record record;
	std::vector<map_location> changed;
	changed.reserve(log.size());
	for(const fill_log_entry& e : log) {
		record.add_terrain(e.old_terrain, terrain, e.location);
		changed.push_back(e.location);
	}
	refresh_hexes(changed);
	// Also a fill that changed nothing counts, as an empty record.
	save_undo_action(record);
}

void map_editor::right_click(const map_location& hex)
{
	// Ctrl is tested first, so with it held a click picks up the terrain under the hex and never
	// fills.
	if(key_[SDLK_LCTRL] || key_[SDLK_RCTRL]) {
		palette_.select_bg_terrain(map_.get_terrain(hex));
	} else if(l_button_func == tool_flood_fill) {
		flood_fill_at_selected_hex(palette_.selected_bg_terrain());
	}
}

void map_editor::replace_selection(std::set<map_location> hexes)
{
	selection_ = std::move(hexes);
	gui_.clear_highlighted_locs();
	highlight_cleared_ = true;
	for(const map_location& h : selection_) {
		gui_.add_highlighted_loc(h);
	}
}

std::vector<clipboard_item> map_editor::copy_hexes(const std::set<map_location>& hexes,
	const map_location& origin) const
{
	std::vector<clipboard_item> items;
	items.reserve(hexes.size());
	for(const map_location& h : hexes) {
		clipboard_item item;
		item.offset = h.vector_difference(origin);
		item.terrain = map_.get_terrain(h);
		for(int side = 0; side < gamemap::STARTING_POSITIONS; ++side) {
			if(map_.starting_position(side) == h) {
				item.starting_side = side;
			}
		}
		items.push_back(item);
	}
	return items;
}

void map_editor::paste_items(const std::vector<clipboard_item>& items, const map_location& origin,
	editor_undo_record& record)
{
	std::set<map_location> pasted;
	std::vector<map_location> targets;
	for(const clipboard_item& item : items) {
		const map_location target = item.offset.vector_sum(origin);
		if(!map_.on_board(target, true)) {
			continue;
		}
		record.add_terrain(map_.get_terrain(target), item.terrain, target);
		map_.set_terrain(target, item.terrain);
		if(item.starting_side >= 0) {
			record.add_starting_location(item.starting_side, item.starting_side,
				map_.starting_position(item.starting_side), target);
			map_.set_starting_position(item.starting_side, target);
		}
		pasted.insert(target);
		targets.push_back(target);
	}
	refresh_hexes(targets);
	record.set_selection(selection_, pasted);
	replace_selection(std::move(pasted));
}

void map_editor::set_terrain_on_hexes(const std::set<map_location>& hexes, const t_translation::terrain_code& terrain,
	editor_undo_record& record)
{
	for(const map_location& h : hexes) {
		if(map_.on_board(h, true)) {
			record.add_terrain(map_.get_terrain(h), terrain, h);
			map_.set_terrain(h, terrain);
		}
	}
	refresh_hexes(std::vector<map_location>(hexes.begin(), hexes.end()));
}

void map_editor::paste_clipboard()
{
	editor_undo_record record;
	// The origin of the copy lands on selected_hex_. An empty clipboard still clears the selection
	// and leaves an empty record to undo.
	paste_items(clipboard_, selected_hex_, record);
	save_undo_action(record);
}

void map_editor::perform_selection_move()
{
	editor_undo_record record;
	// paste_items replaces selection_, so the old set is kept for the comparison. Moving (3,3) and
	// (3,4) one hex south selects (3,4) and (3,5); just (3,3) is left behind and gets the
	// background terrain. The overlap does no harm, because copy_hexes has read the terrains
	// before the first write.
	const std::set<map_location> old_selection = selection_;
	paste_items(copy_hexes(selection_, selection_move_start_), selected_hex_, record);
	std::set<map_location> left_behind;
	for(const map_location& h : old_selection) {
		if(selection_.count(h) == 0) {
			left_behind.insert(h);
		}
	}
	set_terrain_on_hexes(left_behind, palette_.selected_bg_terrain(), record);
	save_undo_action(record);
}

void map_editor::edit_select_all()
{
	std::set<map_location> hexes;
	if(!everything_selected_) {
		// The first call adds the board to what is selected; the next one finds the flag set and
		// passes on the empty set, which deselects everything.
		hexes = selection_;
		for(int x = 0; x < map_.width(); ++x) {
			for(int y = 0; y < map_.height(); ++y) {
				hexes.insert(map_location(x, y));
			}
		}
	}
	everything_selected_ = !everything_selected_;
	replace_selection(std::move(hexes));
}

void map_editor::edit_copy()
{
	clipboard_.clear();
	// The selected hex nearest the mouse; the first in location order among equals.
	map_location origin(1000, 1000);
	for(const map_location& h : selection_) {
		if(hex_distance(h, selected_hex_) < hex_distance(origin, selected_hex_)) {
			origin = h;
		}
	}
	clipboard_ = copy_hexes(selection_, origin);
}

void map_editor::edit_cut()
{
	// The copy comes first, since the fill overwrites the terrains it reads. One undo record
	// results, from the fill.
	edit_copy();
	edit_fill_selection();
}

void map_editor::edit_fill_selection()
{
	editor_undo_record record;
	set_terrain_on_hexes(selection_, palette_.selected_bg_terrain(), record);
	save_undo_action(record);
}

void map_editor::edit_rotate_selection()
{
	if(selection_.empty()) {
		return;
	}
	map_location centre = selected_hex_;
	if(centre.x < 0 || centre.y < 0) {
		map_location sum(0, 0);
		for(const map_location& h : selection_) {
			sum = sum.vector_sum(h);
		}
		const int n = static_cast<int>(selection_.size());
		centre = map_location(sum.x / n, sum.y / n);
	}
	std::vector<clipboard_item> items = copy_hexes(selection_, centre);
	for(clipboard_item& item : items) {
		// Clockwise by 60 degrees: the hex vector's three axes each turn into the next.
		const int dx = item.offset.x, dy = item.offset.y;
		// Splits an odd column distance into two unequal halves: 1 gives one step south and none
		// south-east, so the offset (1, 0) becomes (0, 1). The test is against 0 because -1 % 2 is
		// -1 in C++.
		const int o = dx % 2 != 0 ? 1 : 0;
		item.offset = map_location(0, 0)
						  .get_direction(map_location::south, (dx + o) / 2)
						  .get_direction(map_location::south_east, (dx - o) / 2)
						  .get_direction(map_location::south_west, dy);
	}
	editor_undo_record record;
	// Done while selection_ still names the old hexes. Those the turned shape does not cover keep
	// their terrain.
	refresh_hexes(std::vector<map_location>(selection_.begin(), selection_.end()));
	paste_items(items, centre, record);
	save_undo_action(record);
}

void map_editor::edit_flip()
{
	const flip_axis axis = flip_dialog(gui_);
	if(axis == NO_FLIP) {
		return;
	}
	const std::string old_text = map_.write();
	gamemap working(map_);
	const std::string new_text = flip_map(working, axis);
	editor_undo_record record;
	record.set_map_data(old_text, new_text);
	// Saved before the throw, as nothing after it runs in this function.
	save_undo_action(record);
	throw new_map_exception(new_text, filename_, from_scenario_);
}

void map_editor::edit_resize()
{
	unsigned width = static_cast<unsigned>(map_.width()), height = static_cast<unsigned>(map_.height());
	int x_offset = 0, y_offset = 0;
	bool smart = true;
	if(!resize_dialog(gui_, width, height, x_offset, y_offset, smart)) {
		return;
	}
	std::string new_text;
	const std::string old_text = map_.write();
	// Caught here to show the reason and go on editing; let through, the same exceptions would end
	// the program in editor_entry. Only the copy was resized, so there is nothing to take back.
	try {
		gamemap working(map_);
		new_text = resize_map(working, width, height, x_offset, y_offset, smart, palette_.selected_bg_terrain());
	} catch(const tkvl_exception& e) {
		e.show(gui_);
		return;
	} catch(const gamemap::incorrect_format_exception& e) {
		std::cerr << "ERROR: " << e.message << '\n';
		gui::message_dialog(gui_, "", e.message).show();
		return;
	}
	if(new_text.empty()) {
		return;
	}
	editor_undo_record record;
	record.set_map_data(old_text, new_text);
	save_undo_action(record);
	throw new_map_exception(new_text, filename_, from_scenario_);
}

void map_editor::edit_refresh()
{
	image::flush_cache();
	redraw_everything();
}

void map_editor::undo()
{
	if(!can_undo()) {
		return;
	}
	// Counted before the record is applied, because apply_undo_record may leave by an exception.
	// redo keeps the same order.
	--num_operations_since_save;
	apply_undo_record(pop_undo_record(), true);
}

void map_editor::redo()
{
	if(!can_redo()) {
		return;
	}
	++num_operations_since_save;
	apply_undo_record(pop_redo_record(), false);
}

void map_editor::apply_undo_record(const editor_undo_record& record, bool old_side)
{
	std::vector<map_location> refresh;
	// The parts are independent, and one record can carry several: a selection move has terrains
	// and a selection, and starting positions if any went along.
	if(record.selection_set()) {
		replace_selection(old_side ? record.old_selection() : record.new_selection());
		refresh.insert(refresh.end(), selection_.begin(), selection_.end());
	}
	if(record.terrain_set()) {
		for(const auto& [loc, terrain] : old_side ? record.old_terrains() : record.new_terrains()) {
			map_.set_terrain(loc, terrain);
			refresh.push_back(loc);
		}
	}
	if(record.starting_locations_set()) {
		for(const auto& [player, loc] : old_side ? record.old_starting_locations() : record.new_starting_locations()) {
			map_.set_starting_position(player, loc);
			// A cleared position has no hex to redraw.
			if(loc != map_location::null_location) {
				refresh.push_back(loc);
			}
		}
	}
	refresh_hexes(refresh);
	map_dirty_ = true;
	if(record.map_data_set()) {
		// Comes last, since the throw abandons this editor. Undoing a flip hands the old text to
		// run_editor, which opens it as a new map under the same file name.
		throw new_map_exception(old_side ? record.old_map_data() : record.new_map_data(), filename_, from_scenario_);
	}
}

} // namespace map_editor
