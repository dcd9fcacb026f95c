#pragma once

// The mouse on the play screen: the hovered and the selected hex, the
// selected unit's reach, and the requests a click leaves for the controller
// (an undo, the context menu). The least the play controller needs: it
// selects and deselects units, shows their reach and asks for the context
// menu; moving, attacking and the route preview are not built yet.
// Main thread only.

#include "map/location.hpp"
#include "map/pathfind.hpp"
#include "rules/actions.hpp"
#include "units/unit_map.hpp"

#include <SDL.h>

#include <vector>

class game_display;
class gamemap;
class gamestatus;
class team;
struct game_data;

namespace events {

class mouse_handler
{
public:
	mouse_handler(game_display* gui, std::vector<team>& teams, unit_map& units, gamemap& map, gamestatus& status,
		const game_data& data, undo_stack& undo, undo_stack& redo);
	~mouse_handler();
	mouse_handler(const mouse_handler&) = delete;
	mouse_handler& operator=(const mouse_handler&) = delete;

	/** The mouse handler of the running scenario, or null. */
	static mouse_handler* get_singleton() { return singleton_; }

	void set_gui(game_display* gui) { gui_ = gui; }
	/** The side (1-based) whose units the clicks select. */
	void set_team(int team_number) { team_num_ = team_number; }
	int team_number() const { return team_num_; }

	/** Selects the side's next (or previous) unit after the selected one that can still move. */
	void cycle_units(bool browse, bool reverse = false);
	/** Drops the selection, its reach and route. */
	void deselect_hex();
	/** The hover at the current pointer position again (after a scroll). */
	void mouse_update(bool browse);
	void mouse_motion_event(const SDL_MouseMotionEvent& event, bool browse);
	void mouse_press(const SDL_MouseButtonEvent& event, bool browse);

	/** The selected unit, or end. */
	unit_map::iterator selected_unit();
	const map_location& get_selected_hex() const { return selected_hex_; }
	const map_location& get_last_hex() const { return last_hex_; }
	/** Extra turns of the route preview. */
	int get_path_turns() const { return path_turns_; }
	void set_path_turns(int turns) { path_turns_ = turns; }
	const paths& current_paths() const { return current_paths_; }
	void set_current_paths(const paths& new_paths);

	/** A click asked to undo the last move; the controller clears it. */
	bool get_undo() const { return undo_; }
	void set_undo(bool undo) { undo_ = undo; }
	/** A click asked for the context menu; the controller clears it. */
	bool get_show_menu() const { return show_menu_; }
	void set_show_menu(bool show) { show_menu_ = show; }

private:
	void select_hex(const map_location& hex, bool browse);
	const team& viewing_team() const;

	game_display* gui_;
	std::vector<team>& teams_;
	unit_map& units_;
	gamemap& map_;
	gamestatus& status_;
	const game_data& data_;
	undo_stack& undo_stack_;
	undo_stack& redo_stack_;
	int team_num_ = 1;
	map_location selected_hex_;
	map_location last_hex_;
	int path_turns_ = 0;
	paths current_paths_;
	bool undo_ = false;
	bool show_menu_ = false;
	mouse_handler* previous_;
	static mouse_handler* singleton_;
};

} // namespace events
