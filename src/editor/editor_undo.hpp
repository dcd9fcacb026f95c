#pragma once

// The editor's undo and redo: one record per recorded action, in two stacks
// that outlive the editor instance, so that resizing, flipping and the undo
// or redo of those (which rebuild the editor from new map text) keep the
// history. Main thread only.

#include "map/location.hpp"
#include "map/terrain_translation.hpp"

#include <deque>
#include <map>
#include <set>
#include <string>

namespace map_editor {

/** One undoable action: terrain, selection, starting positions or the whole map text, before and after. */
class editor_undo_record
{
public:
	/** The entry of @a loc in both terrain maps is replaced. */
	void add_terrain(const t_translation::terrain_code& old_terrain, const t_translation::terrain_code& new_terrain,
		const map_location& loc);
	void add_starting_location(int old_player, int new_player, const map_location& old_loc,
		const map_location& new_loc);
	void set_selection(const std::set<map_location>& old_selection, const std::set<map_location>& new_selection);
	void set_map_data(const std::string& old_data, const std::string& new_data);

	const std::map<map_location, t_translation::terrain_code>& old_terrains() const { return old_terrains_; }
	const std::map<map_location, t_translation::terrain_code>& new_terrains() const { return new_terrains_; }
	bool terrain_set() const { return terrain_set_; }
	const std::set<map_location>& old_selection() const { return old_selection_; }
	const std::set<map_location>& new_selection() const { return new_selection_; }
	bool selection_set() const { return selection_set_; }
	const std::string& old_map_data() const { return old_map_data_; }
	const std::string& new_map_data() const { return new_map_data_; }
	bool map_data_set() const { return map_data_set_; }
	const std::map<int, map_location>& old_starting_locations() const { return old_starting_locations_; }
	const std::map<int, map_location>& new_starting_locations() const { return new_starting_locations_; }
	bool starting_locations_set() const { return starting_locations_set_; }

private:
	std::map<map_location, t_translation::terrain_code> old_terrains_;
	std::map<map_location, t_translation::terrain_code> new_terrains_;
	bool terrain_set_ = false;
	std::set<map_location> old_selection_;
	std::set<map_location> new_selection_;
	bool selection_set_ = false;
	std::string old_map_data_;
	std::string new_map_data_;
	bool map_data_set_ = false;
	std::map<int, map_location> old_starting_locations_;
	std::map<int, map_location> new_starting_locations_;
	bool starting_locations_set_ = false;
};

/** Records each stack keeps; the oldest goes beyond it. */
constexpr std::size_t undo_limit = 100;

/** The histories, newest at the back; only the functions below change them. */
extern std::deque<editor_undo_record> undo_stack;
extern std::deque<editor_undo_record> redo_stack;

/** To the undo stack; the redo stack is emptied. */
void push_undo_record(const editor_undo_record& record);
/** The newest undo record, moved to the redo stack. The undo stack must not be empty. */
editor_undo_record pop_undo_record();
/** The newest redo record, moved to the undo stack. The redo stack must not be empty. */
editor_undo_record pop_redo_record();
bool can_undo();
bool can_redo();
/** Empties both stacks: a new or loaded map starts without history. */
void clear_undo_history();

} // namespace map_editor
