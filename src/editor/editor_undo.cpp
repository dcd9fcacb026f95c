/*
 * Keeps the editor's history as two capped stacks between which records travel. A new action goes
 * on the undo stack and empties the redo stack; popping moves the newest record across and returns
 * a copy for the caller to apply. Nothing here changes the map itself.
 */
#include "editor/editor_undo.hpp"

namespace map_editor {

std::deque<editor_undo_record> undo_stack;
std::deque<editor_undo_record> redo_stack;

void editor_undo_record::add_terrain(const t_translation::terrain_code& old_terrain,
	const t_translation::terrain_code& new_terrain, const map_location& loc)
{
	old_terrains_[loc] = old_terrain;
	new_terrains_[loc] = new_terrain;
	terrain_set_ = true;
}

void editor_undo_record::add_starting_location(int old_player, int new_player, const map_location& old_loc,
	const map_location& new_loc)
{
	old_starting_locations_[old_player] = old_loc;
	new_starting_locations_[new_player] = new_loc;
	starting_locations_set_ = true;
}

void editor_undo_record::set_selection(const std::set<map_location>& old_selection,
	const std::set<map_location>& new_selection)
{
	old_selection_ = old_selection;
	new_selection_ = new_selection;
	selection_set_ = true;
}

void editor_undo_record::set_map_data(const std::string& old_data, const std::string& new_data)
{
	old_map_data_ = old_data;
	new_map_data_ = new_data;
	map_data_set_ = true;
}

namespace {

void push_limited(std::deque<editor_undo_record>& stack, editor_undo_record record)
{
	stack.push_back(std::move(record));
	// Checked after the push, so the 101st record pushes out the first.
	if(stack.size() > undo_limit) {
		stack.pop_front();
	}
}

} // namespace

void push_undo_record(const editor_undo_record& record)
{
	push_limited(undo_stack, record);
	// Redo records continue from a state that the new action has just replaced, so they no longer
	// fit.
	redo_stack.clear();
}

editor_undo_record pop_undo_record()
{
	// back() on an empty deque is undefined behaviour, so callers ask can_undo() first.
	editor_undo_record record = std::move(undo_stack.back());
	undo_stack.pop_back();
	push_limited(redo_stack, record);
	return record;
}

editor_undo_record pop_redo_record()
{
	editor_undo_record record = std::move(redo_stack.back());
	redo_stack.pop_back();
	push_limited(undo_stack, record);
	return record;
}

bool can_undo()
{
	return !undo_stack.empty();
}

bool can_redo()
{
	return !redo_stack.empty();
}

void clear_undo_history()
{
	undo_stack.clear();
	redo_stack.clear();
}

} // namespace map_editor
