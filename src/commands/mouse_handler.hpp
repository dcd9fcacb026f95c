#pragma once

// The pointer on the play screen: the hovered and the selected hex, the reach
// of the selected (or a hovered) unit, the route preview, the cursor, moves,
// attacks after a move from the neighbour the pointer approached from,
// cycling through the units that can act, and scrolling by the minimap, the
// middle button and the wheel. It never draws: it drives the game display.
// A click leaves two requests for the play controller: an undo (a cancelled
// attack after a move) and the context menu.
//
// One lives per scenario; the newest is published through instance(), and
// while it lives the unit display's scenes mark its reach stale. Main thread
// only.

#include "map/location.hpp"
#include "map/pathfind.hpp"
#include "rules/actions.hpp"
#include "rules/unit_display_hooks.hpp"
#include "units/unit_map.hpp"

#include <SDL.h>

#include <vector>

class game_display;
class gamemap;
class gamestatus;
class team;
class unit;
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
	static mouse_handler* instance() { return singleton_; }

	void set_gui(game_display* gui) { gui_ = gui; }
	/** The side (1-based) whose turn it is; the play controller sets it at each side's start. */
	void set_team(int side_num) { side_num_ = side_num; }
	int team_number() const { return side_num_; }

	void mouse_motion_event(const SDL_MouseMotionEvent& event, bool browse);
	/** The hover at the current pointer position again (each frame, after a scroll). */
	void mouse_update(bool browse);
	/** Hover handling at screen pixel (@a x, @a y); @a update redoes it on the same hex. */
	void mouse_motion(int x, int y, bool browse, bool update = false);
	void mouse_press(const SDL_MouseButtonEvent& event, bool browse);
	/** Selects, moves along the previewed route, or attacks from the hex the approach chose. */
	void left_click(const SDL_MouseButtonEvent& event, bool browse);
	/** Selects @a hex and shows the reach of the unit there (full movement for another side's unit). */
	void select_hex(const map_location& hex, bool browse);
	/** Drops the selection, its reach and route. */
	void deselect_hex();
	/** Selects the side's next (or previous) unit in unit-map order that can still act; wraps around. */
	void cycle_units(bool browse, bool reverse = false);
	/** Replaces the reach and drops the route and both drawings; the caller draws the new reach. */
	void set_current_paths(const paths& new_paths);

	/** The visible unit on the selected hex, else on the hovered hex, else end. */
	unit_map::iterator selected_unit();
	/** The unit at @a loc unless the display's viewing side cannot see it. */
	unit_map::iterator visible_unit_at(const map_location& loc);

	/**
	 * The route @a u would take to @a dest as @a side sees it, split into
	 * turns: A* with the unit's own movement rules, through the villages of
	 * @a side the unit could teleport to.
	 */
	paths::route plan_route(unit_map::const_iterator u, const map_location& dest, const team& side);

	/**
	 * The hex from which the selected unit would attack the unit at @a loc:
	 * the free neighbour within reach on the side the pointer came from, the
	 * hex hovered before breaking near ties; null when it cannot attack there.
	 */
	map_location choose_attack_hex(const map_location& loc);

	/**
	 * The attack dialog for the unit at @a attacker against @a defender; true
	 * when an attack was made. Running out of memory counts as no attack.
	 */
	bool start_attack(unit_map::iterator attacker, unit_map::iterator defender);

	/** Empties the undo stack, applying what it owes the current side's shroud first when updates are delayed. */
	void clear_undo_stack();

	/** The reach is recomputed at the next motion (after a scene moved or removed units). */
	void mark_reach_stale() { reach_stale_ = true; }
	bool reach_stale() const { return reach_stale_; }

	const map_location& get_selected_hex() const { return selection_; }
	/** The hex under the pointer at the last motion. */
	const map_location& get_last_hex() const { return hover_hex_; }
	/** Additional turns of the reach and the route preview (the held digit key minus one). */
	void set_extra_turns(unsigned turns) { extra_turns_ = turns; }
	unsigned extra_turns() const { return extra_turns_; }
	const paths& current_paths() const { return reach_; }
	const paths::route& current_route() const { return route_; }
	bool foreign_reach_shown() const { return foreign_reach_shown_; }

	/** A click asked to undo the last move; the controller reads and clears it after each press. */
	bool undo_requested() const { return undo_requested_; }
	void set_undo(bool undo) { undo_requested_ = undo; }
	/** A click asked for the context menu; the controller reads and clears it after each press. */
	bool context_menu_requested() const { return menu_requested_; }
	void set_show_menu(bool show) { menu_requested_ = show; }

private:
	/** Walks the selected unit along the previewed route; whether it got to the route's end. */
	bool follow_current_route(bool check_shroud, bool attacking);
	/** Enemies next to @a u that it could attack join the reach with an empty route. */
	void add_attack_targets(unit_map::const_iterator u);
	/** The reach of @a u at @a loc, as the viewing side sees it, with the extra turns. */
	paths reach_of(const unit& u, const map_location& loc) const;
	bool is_cycle_candidate(unit_map::const_iterator it) const;
	bool run_attack_dialog(unit_map::iterator attacker, unit_map::iterator defender);
	const team& viewing_team() const;
	team& current_team();
	bool commands_enabled() const;
	/** Empties the route's steps and its drawing. */
	void clear_route();
	/** Hides the reach drawing. */
	void unhighlight_reach();

	game_display* gui_;
	std::vector<team>& teams_;
	unit_map& units_;
	gamemap& map_;
	gamestatus& status_;
	const game_data& data_;
	undo_stack& undo_stack_;
	undo_stack& redo_stack_;

	bool minimap_dragging_ = false;
	bool button_held_ = false;
	bool drag_active_ = false;
	int drag_origin_x_ = 0;
	int drag_origin_y_ = 0;
	map_location hover_hex_;
	map_location prev_hover_hex_;
	map_location last_free_hex_;
	map_location selection_;
	map_location cycle_hex_;
	paths::route route_;
	paths reach_;
	bool foreign_reach_shown_ = false;
	unsigned extra_turns_ = 0;
	int side_num_ = 1;
	bool undo_requested_ = false;
	bool menu_requested_ = false;
	bool goto_route_shown_ = false;
	bool moving_to_attack_ = false;
	bool reach_stale_ = false;
	bool partial_move_shown_ = false;

	mouse_handler* previous_;
	unit_display::hover_refresh_scope hover_refresh_;
	static mouse_handler* singleton_;
};

} // namespace events
