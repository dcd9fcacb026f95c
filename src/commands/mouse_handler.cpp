/*
 * Turns pointer movement and mouse buttons into selection, planned routes, moves and attacks on
 * the map. mouse_motion follows the hovered hex and derives the cursor, attack indicator, route
 * and reach from it; mouse_press calls it before and after handling a button, and left_click
 * carries out what the hover prepared. They share selection_, reach_ and route_: select_hex fills
 * reach_, choose_attack_hex and the route planning read it, and follow_current_route empties all
 * three before the unit walks. The code keeps apart side_num_, the side whose turn it is, and the
 * side that is viewing.
 */
#include "commands/mouse_handler.hpp"

#include "base/log.hpp"
#include "display/game_display.hpp"
#include "display/theme.hpp"
#include "map/astar.hpp"
#include "map/map.hpp"
#include "media/cursor.hpp"
#include "media/events.hpp"
#include "media/key.hpp"
#include "media/sound.hpp"
#include "preferences/general.hpp"
#include "replay/replay.hpp"
#include "rules/command_disabler.hpp"
#include "rules/pathfind.hpp"
#include "scenario/game_events.hpp"
#include "sides/team.hpp"
#include "units/unit.hpp"
#include "units/unit_queries.hpp"

#include <cstdlib>
#include <set>
#include <utility>

namespace events {

namespace {

/**
 * Gives a unit its whole movement while it lives, and puts back what it had
 * (also when an exception leaves the scope): another side's reach and routes
 * are shown as they would be at the start of its turn. A stoned unit moves
 * nowhere either way and is left alone.
 */
class full_movement
{
public:
	// The other members are initialised by reading u_, so u_ must stay declared first. A null or
	// stoned unit leaves u_ null, and then both constructor and destructor do nothing.
	explicit full_movement(unit* u)
		: u_(u != nullptr && !u->is_stoned() ? u : nullptr)
		, moves_(u_ != nullptr ? u_->movement_left() : 0)
		, hold_(u_ != nullptr && u_->hold_position())
		, ended_(u_ != nullptr && u_->user_end_turn())
	{
		if(u_ != nullptr) {
			u_->set_movement(u_->total_movement());
		}
	}
	~full_movement()
	{
		// The two flags are written after the movement, so they end up as they were whatever
		// set_movement does to them.
		if(u_ != nullptr) {
			u_->set_movement(moves_);
			u_->set_hold_position(hold_);
			u_->set_user_end_turn(ended_);
		}
	}
	full_movement(const full_movement&) = delete;
	full_movement& operator=(const full_movement&) = delete;

private:
	unit* u_;
	int moves_;
	bool hold_;
	bool ended_;
};

/** Distance of two of the six directions around a hex (0 to 3; "no direction" counts as 6). */
int direction_distance(int a, int b)
{
	// The directions form a ring, so the way round may be shorter: 0 and 5 differ by 5 but lie 1
	// apart, 1 and 5 lie 2 apart.
	const int d = std::abs(a - b);
	return d > 3 ? 6 - d : d;
}

bool alt_held()
{
	return input::key_held(SDLK_LALT) || input::key_held(SDLK_RALT);
}

} // namespace

mouse_handler* mouse_handler::singleton_ = nullptr;

mouse_handler::mouse_handler(game_display* gui, std::vector<team>& teams, unit_map& units, gamemap& map,
	gamestatus& status, const game_data& data, undo_stack& undo, undo_stack& redo)
	: gui_(gui)
	, teams_(teams)
	, units_(units)
	, map_(map)
	, status_(status)
	, data_(data)
	, undo_stack_(undo)
	, redo_stack_(redo)
	, previous_(singleton_)
	, hover_refresh_([this] { mark_reach_stale(); })
{
	// The handler before this one was stored in previous_ by the initialiser list, and the
	// destructor puts it back. Nested handlers must therefore be destroyed in reverse order.
	singleton_ = this;
}

mouse_handler::~mouse_handler()
{
	singleton_ = previous_;
}

// An index out of range falls back to the first side, so there must be at least one; callers check
// teams_ beforehand.
const team& mouse_handler::viewing_team() const
{
	const std::size_t viewing = gui_ != nullptr ? gui_->viewing_team() : 0;
	return teams_[viewing < teams_.size() ? viewing : 0];
}

team& mouse_handler::current_team()
{
	const std::size_t index = side_num_ >= 1 ? static_cast<std::size_t>(side_num_ - 1) : 0;
	return teams_[index < teams_.size() ? index : 0];
}

bool mouse_handler::commands_enabled() const
{
	return commands_disabled() == 0;
}

// Finds a unit only if the viewing side may see it. Most of the mouse code looks units up this
// way, so a hidden unit is treated as an empty hex.
unit_map::iterator mouse_handler::visible_unit_at(const map_location& loc)
{
	if(teams_.empty()) {
		return units_.find(loc);
	}
	const std::size_t viewing = gui_ != nullptr ? gui_->viewing_team() : 0;
	return find_visible_unit(units_, loc, map_, teams_, static_cast<int>(viewing < teams_.size() ? viewing : 0) + 1);
}

// Prefers the unit on the selected hex and falls back to the one under the pointer.
unit_map::iterator mouse_handler::selected_unit()
{
	unit_map::iterator u = visible_unit_at(selection_);
	if(u == units_.end()) {
		u = visible_unit_at(hover_hex_);
	}
	return u;
}

void mouse_handler::clear_route()
{
	route_.steps.clear();
	if(gui_ != nullptr) {
		gui_->set_route(nullptr);
	}
}

void mouse_handler::unhighlight_reach()
{
	if(gui_ != nullptr) {
		gui_->unhighlight_reach();
	}
}

void mouse_handler::set_current_paths(const paths& new_paths)
{
	unhighlight_reach();
	reach_ = new_paths;
	clear_route();
}

paths mouse_handler::reach_of(const unit& u, const map_location& loc) const
{
	const bool teleport = u.has_active_ability("teleport", loc);
	return paths(map_, units_, loc, teams_, false, teleport, viewing_team(), static_cast<int>(extra_turns_));
}

void mouse_handler::deselect_hex()
{
	select_hex(map_location::null_location, true);
}

// Makes hex the selection and rebuilds the reach for the unit seen there. An invalid or empty hex
// clears the reach and route instead, which is how deselect_hex works. With browse set, the reach
// is shown but no sound is played and no event fires.
void mouse_handler::select_hex(const map_location& hex, bool browse)
{
	selection_ = hex;
	partial_move_shown_ = false;
	if(gui_ != nullptr) {
		gui_->select_hex(hex);
		gui_->clear_attack_indicator();
		gui_->set_route(nullptr);
	}
	const unit_map::iterator u = visible_unit_at(hex);
	if(!hex.valid() || u == units_.end() || teams_.empty()) {
		unhighlight_reach();
		reach_ = paths();
		route_.steps.clear();
		return;
	}
	cycle_hex_ = u->first;
	{
		// A unit of another side is measured with full movement, one of the side in turn with what
		// it has left.
		const full_movement full(u->second.side() != side_num_ ? &u->second : nullptr);
		reach_ = reach_of(u->second, hex);
	}
	add_attack_targets(u);
	// This reach belongs to the selection, so the next mouse_motion must not drop it as it does a
	// reach shown by hovering.
	foreign_reach_shown_ = false;
	if(gui_ != nullptr) {
		gui_->highlight_reach(reach_);
		gui_->set_route(nullptr);
	}
	if(!browse && commands_enabled() && gui_ != nullptr
		&& u->second.side() == static_cast<int>(gui_->viewing_team()) + 1) {
		sound::play_ui_sound("select-unit.wav");
		u->second.set_selecting(hex);
		const game_events::entity_location nowhere(map_location::null_location);
		game_events::fire("select", game_events::entity_location(hex), nowhere, config());
	}
}

// Adds the hexes of adjacent enemies to reach_ with empty routes, so that they are highlighted
// along with the reach. Enemies are judged from the side in turn.
void mouse_handler::add_attack_targets(unit_map::const_iterator u)
{
	if(u == units_.end() || u->second.attacks_left() == 0 || u->second.is_stoned()) {
		return;
	}
	const team& current = current_team();
	for(auto v = units_.begin(); v != units_.end(); ++v) {
		if(current.is_enemy(v->second.side()) && hexes_adjacent(u->first, v->first) && !v->second.is_stoned()) {
			reach_.routes[v->first] = paths::route();
		}
	}
}

// Picks the hex from which the selected unit would attack the enemy on loc, or the null location
// when no attack is possible. The side from which the pointer came decides among the free hexes.
map_location mouse_handler::choose_attack_hex(const map_location& loc)
{
	const unit_map::const_iterator sel = visible_unit_at(selection_);
	if(sel == units_.end() || sel->second.side() != side_num_ || sel->second.attacks_left() == 0
		|| sel->second.is_stoned()) {
		return map_location::null_location;
	}
	const unit_map::const_iterator enemy = visible_unit_at(loc);
	if(enemy == units_.end() || !current_team().is_enemy(enemy->second.side()) || enemy->second.is_stoned()) {
		return map_location::null_location;
	}
	// The loop below compares its index with these directions, so hex_neighbours must list the
	// neighbours in direction order.
	const int preferred = loc.get_relative_dir(prev_hover_hex_);
	const int second = loc.get_relative_dir(last_free_hex_);
	map_location adj[6];
	hex_neighbours(loc, adj);
	map_location chosen = map_location::null_location;
	int best = 100;
	for(int i = 0; i < 6; ++i) {
		const map_location& n = adj[i];
		// The unit's own hex is allowed although occupied, which lets it attack from where it
		// stands.
		if(!map_.on_board(n) || (n != selection_ && visible_unit_at(n) != units_.end())
			|| reach_.routes.count(n) == 0) {
			continue;
		}
		const int d = direction_distance(preferred, i);
		const int d2 = direction_distance(second, i);
		// Closeness to the pointer's last hex counts double and the last free hex settles ties.
		// With directions 1 and 3, neighbour 1 rates 1, neighbour 2 rates 2 and neighbour 0 rates
		// 3, so 2 is next if 1 is taken.
		const int rating = 2 * d + (d < d2 ? 1 : 0);
		if(!chosen.valid() || rating < best) {
			chosen = n;
			best = rating;
		}
	}
	return chosen;
}

// Finds a route for u to dest and then has its turns worked out. A unit with teleport may also
// pass through the villages of the given side.
paths::route mouse_handler::plan_route(unit_map::const_iterator u, const map_location& dest, const team& side)
{
	const shortest_path_calculator calc(u->second, side, units_, teams_, map_);
	std::set<map_location> teleports;
	if(u->second.has_active_ability("teleport", u->first)) {
		const team& viewer = viewing_team();
		const bool friendly = !viewer.is_enemy(u->second.side());
		for(const map_location& village : side.villages()) {
			const auto occupant = units_.find(village);
			// A village counts when no other unit stands on it. For an enemy of the viewer, fogged
			// villages are left out, so the route does not show what lies in them.
			if((friendly || !viewer.fogged(village)) && (occupant == units_.end() || occupant->first == u->first)) {
				teleports.insert(village);
			}
		}
	}
	paths::route route = a_star_search(u->first, dest, 10000.0, &calc, static_cast<std::size_t>(map_.width()),
		static_cast<std::size_t>(map_.height()), &teleports);
	route_turns_to_complete(u->second, route, viewing_team(), units_, teams_, map_);
	return route;
}

void mouse_handler::mouse_motion_event(const SDL_MouseMotionEvent& event, bool browse)
{
	mouse_motion(event.x, event.y, browse, false);
}

void mouse_handler::mouse_update(bool browse)
{
	int x = 0;
	int y = 0;
	input::mouse_state(&x, &y);
	mouse_motion(x, y, browse, true);
}

// Takes a pointer position and brings everything shown for the hovered hex up to date. Without
// update set, it goes on only if the hex changed or the reach is stale. It does nothing during a
// walk to an attack, which would otherwise have its route and reach changed under way.
void mouse_handler::mouse_motion(int x, int y, bool browse, bool update)
{
	if(moving_to_attack_ || gui_ == nullptr || teams_.empty()) {
		return;
	}
	const Uint8 buttons = input::mouse_state();
	// While the button is held over the minimap, the pointer just scrolls the map. Leaving the
	// minimap ends this, and the position is then handled as a normal one.
	if(minimap_dragging_) {
		minimap_dragging_ = (buttons & (SDL_BUTTON(SDL_BUTTON_LEFT) | SDL_BUTTON(SDL_BUTTON_MIDDLE))) != 0;
		if(minimap_dragging_) {
			const map_location m = gui_->minimap_location_on(x, y);
			if(!m.valid()) {
				minimap_dragging_ = false;
			} else {
				if(m != hover_hex_) {
					hover_hex_ = m;
					gui_->scroll_to_tile(m, display::SCROLL_WARP, false);
				}
				return;
			}
		}
	}

	const map_location h = gui_->hex_clicked_on(x, y);
	if(button_held_ && !drag_active_ && (buttons & SDL_BUTTON(SDL_BUTTON_LEFT)) != 0) {
		const int dx = drag_origin_x_ - x;
		const int dy = drag_origin_y_ - y;
		// The pointer must travel more than 14 pixels (14 squared is 196) before a press becomes a
		// drag: 10 across and 10 down give 200 and start one, 14 straight across do not.
		if(dx * dx + dy * dy > 196) {
			drag_active_ = true;
			cursor::set_dragging(true);
		}
	}

	if(h != hover_hex_) {
		if(hover_hex_.valid()) {
			prev_hover_hex_ = hover_hex_;
			// Remembers the last hex where the selected unit could stand, for choose_attack_hex to
			// settle ties.
			if(hover_hex_ == selection_ || visible_unit_at(hover_hex_) == units_.end()) {
				last_free_hex_ = hover_hex_;
			}
		}
		hover_hex_ = h;
		update = true;
	}

	// The hex is selected again as if browsing, so the reach is rebuilt without firing the select
	// event again. After a partial move the reach is hidden on purpose, and selecting would bring
	// it back.
	if(reach_stale_) {
		reach_stale_ = false;
		if(!reach_.routes.empty() && !partial_move_shown_ && selection_.valid()
			&& visible_unit_at(selection_) != units_.end()) {
			select_hex(selection_, true);
		}
	} else if(!update) {
		return;
	}

	if(!h.valid()) {
		clear_route();
	}
	gui_->highlight_hex(h);

	const unit_map::iterator sel = visible_unit_at(selection_);
	const unit_map::iterator over = visible_unit_at(h);
	const map_location target = choose_attack_hex(h);

	// A waiting cursor is left alone until something else takes it away.
	if(cursor::get() != cursor::WAIT) {
		cursor::CURSOR_TYPE type = cursor::NORMAL;
		if(sel == units_.end() || sel->second.side() != side_num_ || sel->second.is_stoned() || browse) {
			type = cursor::NORMAL;
		} else if(target.valid()) {
			type = drag_active_ ? cursor::ATTACK_DRAG : cursor::ATTACK;
		} else if(over != units_.end()) {
			type = cursor::NORMAL;
		} else if(reach_.routes.count(h) != 0) {
			type = drag_active_ ? cursor::MOVE_DRAG : cursor::MOVE;
		}
		cursor::set(type);
	}

	if(!target.valid() || browse) {
		gui_->clear_attack_indicator();
	} else {
		gui_->set_attack_indicator(target, h);
	}

	// What hovering had put up is removed before the tests below, because a reach left in reach_
	// would look like one of a selected unit.
	if(foreign_reach_shown_) {
		foreign_reach_shown_ = false;
		reach_ = paths();
		unhighlight_reach();
	} else if(goto_route_shown_) {
		goto_route_shown_ = false;
		clear_route();
	}

	// When attacking, the route leads to the hex chosen beside the enemy, not to the enemy's own.
	const map_location dest = target.valid() ? target : h;
	const unit_map::iterator dest_unit = target.valid() ? visible_unit_at(target) : over;
	// Nothing has to be walked when attacking from the selected hex; the route left empty here
	// goes with left_click attacking at once.
	if(dest == selection_ || dest_unit != units_.end()) {
		clear_route();
	} else if(!reach_.routes.empty() && map_.on_board(selection_) && map_.on_board(h) && sel != units_.end()
			  && !sel->second.is_stoned()) {
		const full_movement full(sel->second.side() != side_num_ ? &sel->second : nullptr);
		route_ = plan_route(sel, dest, viewing_team());
		if(!browse) {
			gui_->set_route(&route_);
		}
	}

	// A reach still present belongs to a selection, so hovering over another unit must not replace
	// it.
	if(over == units_.end() || !reach_.routes.empty() || gui_->fogged(over->first)) {
		return;
	}
	// A unit of the side in turn shows the route to its standing goal, while one of another side
	// shows its reach with full movement.
	if(over->second.side() == side_num_) {
		const map_location& go_to = over->second.get_goto();
		if(map_.on_board(go_to)) {
			const paths::route to_goal = plan_route(over, go_to, current_team());
			gui_->set_route(&to_goal);
		}
		goto_route_shown_ = true;
	} else {
		{
			const full_movement full(&over->second);
			reach_ = reach_of(over->second, h);
		}
		gui_->highlight_reach(reach_);
		foreign_reach_shown_ = true;
	}
}

// Sorts the buttons: left acts and drags, middle drags the minimap, right deselects or asks for
// the context menu, and 4 to 7 scroll.
void mouse_handler::mouse_press(const SDL_MouseButtonEvent& event, bool browse)
{
	if(moving_to_attack_ || gui_ == nullptr || teams_.empty()) {
		return;
	}
	menu_requested_ = false;
	// The press's own position is where the pointer was when it happened.
	mouse_motion(event.x, event.y, browse, true);

	const bool pressed = event.type == SDL_MOUSEBUTTONDOWN;
	if(event.button == SDL_BUTTON_LEFT) {
		if(!pressed) {
			minimap_dragging_ = false;
			button_held_ = false;
			cursor::set_dragging(false);
			if(drag_active_ && !browse && commands_enabled()) {
				// Dropping a drag acts on the drop hex.
				left_click(event, browse);
			}
			drag_active_ = false;
		} else {
			left_click(event, browse);
			// This must follow left_click, which resets the same flags. Remembering the origin
			// lets mouse_motion tell a drag from a click.
			if(!browse && commands_enabled()) {
				button_held_ = true;
				drag_active_ = false;
				drag_origin_x_ = event.x;
				drag_origin_y_ = event.y;
			}
		}
	} else if(event.button == SDL_BUTTON_MIDDLE) {
		minimap_dragging_ = false;
		if(pressed) {
			const map_location m = gui_->minimap_location_on(event.x, event.y);
			if(m.valid()) {
				minimap_dragging_ = true;
				hover_hex_ = m;
				gui_->scroll_to_tile(m, display::SCROLL_WARP, false);
			}
		}
	} else if(event.button == SDL_BUTTON_RIGHT) {
		if(pressed) {
			button_held_ = false;
			drag_active_ = false;
			cursor::set_dragging(false);
			// With a visible unit selected, a right click lets go of it; the menu is asked for
			// when there is none.
			if(!selection_.valid() || visible_unit_at(selection_) == units_.end()) {
				gui_->draw(true, false);
				if(gui_->get_theme().context_menu() != nullptr) {
					menu_requested_ = true;
				} else {
					WRN_LOG(lg::log_domain_display) << "no context menu found...\n";
				}
			} else {
				select_hex(map_location::null_location, browse);
			}
		}
	} else if(event.button >= 4 && event.button <= 7) {
		// The wheel scrolls on the press and again on the release of a notch.
		int dx = 0;
		int dy = 0;
		events::wheel_scroll(event.button, preferences::scroll_speed(), alt_held(), dx, dy);
		if(dx != 0 || dy != 0) {
			gui_->scroll(dx, dy);
		}
	}

	if(!button_held_ && drag_active_) {
		drag_active_ = false;
		cursor::set_dragging(false);
	}
	// The click may have changed the selection or the units, so the hover is worked out once more.
	mouse_motion(event.x, event.y, browse, true);
}

// Handles a click or the drop of a drag on the hovered hex: first the minimap, then an attack,
// then a move along the shown route, and selecting the hex if none of these applies.
void mouse_handler::left_click(const SDL_MouseButtonEvent& event, bool browse)
{
	button_held_ = false;
	drag_active_ = false;
	cursor::set_dragging(false);
	undo_requested_ = false;
	if(gui_ == nullptr || teams_.empty()) {
		return;
	}
	team& current = current_team();
	const bool auto_updates = current.auto_shroud_updates();

	const map_location m = gui_->minimap_location_on(event.x, event.y);
	minimap_dragging_ = false;
	if(m.valid()) {
		minimap_dragging_ = true;
		hover_hex_ = m;
		gui_->scroll_to_tile(m, display::SCROLL_WARP, false);
		return;
	}

	const map_location h = hover_hex_;
	const unit_map::iterator sel = visible_unit_at(selection_);
	if(sel != units_.end() && !browse && selection_ == h && sel->second.side() == side_num_) {
		// A click on the selected own unit cancels its standing order.
		sel->second.set_goto(map_location::null_location);
	}

	const unit_map::iterator clicked = visible_unit_at(h);
	const map_location src = selection_;
	// follow_current_route empties reach_ and the selection, so both are copied here for the case
	// that the attack is cancelled.
	const paths saved = reach_;
	const map_location target = choose_attack_hex(h);
	display_interface* disp = &gui_->engine_interface();

	if(!browse && commands_enabled()) {
		if(target.valid()) {
			if(target == selection_) {
				if(!start_attack(sel, clicked)) {
					return;
				}
			} else if(follow_current_route(auto_updates, true)) {
				// Both units are looked up again and checked, since the move may have changed what
				// stands on these hexes.
				const unit_map::iterator a = visible_unit_at(target);
				const unit_map::iterator e = visible_unit_at(h);
				if(a != units_.end() && a->second.side() == side_num_ && e != units_.end()
					&& current.is_enemy(e->second.side()) && !e->second.is_stoned()) {
					const bool uses_maps = current.uses_shroud() || current.uses_fog();
					gui_->select_hex(target);
					if(commands_enabled() && !start_attack(a, e)) {
						// Cancelled: the controller undoes the move; the selection comes back.
						undo_requested_ = true;
						selection_ = src;
						gui_->select_hex(src);
						reach_ = saved;
						gui_->highlight_reach(reach_);
						return;
					}
					// With automatic updates off, the shroud changes held back so far are applied
					// by clear_undo_stack before the moves can no longer be undone.
					if(uses_maps
						&& (clear_shroud(disp, map_, units_, teams_, side_num_ - 1)
							|| !current.auto_shroud_updates())) {
						clear_undo_stack();
						gui_->invalidate_all();
						gui_->draw(true, false);
						return;
					}
				}
			}
			if(auto_updates && clear_shroud(disp, map_, units_, teams_, side_num_ - 1)) {
				clear_undo_stack();
				gui_->invalidate_all();
				gui_->draw(true, false);
			}
			return;
		}
		// The route must begin at the selected hex, so that a route left from elsewhere is not
		// walked.
		if(selection_.valid() && selection_ != h && sel != units_.end() && sel->second.side() == side_num_
			&& clicked == units_.end() && !route_.steps.empty() && route_.steps.front() == selection_) {
			unhighlight_reach();
			follow_current_route(auto_updates, false);
			return;
		}
	}
	select_hex(h, browse);
}

// Walks the planned route and returns true only if the unit got to its last step. An empty route,
// a missing unit or one of another side gives false before anything is changed.
bool mouse_handler::follow_current_route(bool check_shroud, bool attacking)
{
	// A copy, because route_ is emptied before the walk.
	const std::vector<map_location> steps = route_.steps;
	if(steps.empty() || gui_ == nullptr) {
		return false;
	}
	// Only a route of the side's own unit from where it stands is walked.
	const unit_map::const_iterator mover = units_.find(steps.front());
	if(mover == units_.end() || mover->second.side() != side_num_) {
		return false;
	}
	gui_->set_route(nullptr);
	selection_ = map_location::null_location;
	gui_->select_hex(map_location::null_location);
	reach_ = paths();
	route_.steps.clear();

	std::size_t moves = 0;
	// Makes mouse_motion and mouse_press ignore input during the walk to an attack. It is reset on
	// an exception too, or the mouse would stay dead.
	moving_to_attack_ = attacking;
	try {
		// A unit on its way to attack walks on past what it sights: the player chose the fight.
		moves = move_unit(&gui_->engine_interface(), map_, units_, teams_, steps, &recorder, &undo_stack_, &cycle_hex_,
			attacking, check_shroud);
	} catch(...) {
		moving_to_attack_ = false;
		throw;
	}
	moving_to_attack_ = false;
	cursor::set(cursor::NORMAL);
	gui_->invalidate_game_status();

	if(moves == 0) {
		return false;
	}
	// Once a unit has moved, the undone moves no longer fit the map.
	redo_stack_.clear();

	// The count includes the starting hex: 3 out of 5 steps means the unit stands on steps[2].
	const map_location dst = steps[moves - 1];
	const unit_map::iterator u = visible_unit_at(dst);
	if(u != units_.end() && dst != steps.back() && u->second.movement_left() > 0) {
		// Stopped short with moves left: the unit stays selected where it stopped.
		select_hex(dst, false);
		// Set after select_hex, which clears this flag.
		partial_move_shown_ = true;
		unhighlight_reach();
	}
	return moves == steps.size();
}

// Goes through the unit map from the last unit visited and selects the next one that can still
// act. The starting unit is tried last, so it is chosen again if it alone qualifies, and the loop
// ends after one round.
void mouse_handler::cycle_units(bool browse, bool reverse)
{
	if(units_.empty() || teams_.empty()) {
		return;
	}
	unit_map::iterator start = units_.find(cycle_hex_);
	if(start == units_.end()) {
		start = units_.begin();
	}
	unit_map::iterator it = start;
	do {
		if(!reverse) {
			// The last unit is followed by the end, the end by the first unit.
			it = it == units_.end() ? units_.begin() : std::next(it);
		} else {
			it = it == units_.begin() ? std::prev(units_.end()) : std::prev(it);
		}
	} while(it != start && !is_cycle_candidate(it));

	// The loop also stops on coming back to the start, so the unit has to be tested once more
	// here.
	if(is_cycle_candidate(it)) {
		const map_location hex = it->first;
		if(gui_ != nullptr) {
			gui_->scroll_to_tile(hex, display::SCROLL_WARP, true);
		}
		select_hex(hex, browse);
		mouse_update(browse);
	}
}

// A unit qualifies when it belongs to the side in turn, has not ended its turn, is not under fog
// and can move.
bool mouse_handler::is_cycle_candidate(unit_map::const_iterator it) const
{
	if(it == units_.end()) {
		return false;
	}
	const unit& u = it->second;
	if(u.side() != side_num_ || u.user_end_turn()) {
		return false;
	}
	if(gui_ != nullptr && gui_->fogged(it->first)) {
		return false;
	}
	if(!unit_can_move(it->first, units_, map_, teams_)) {
		return false;
	}
	const std::size_t current = static_cast<std::size_t>(side_num_ - 1);
	const int viewing = static_cast<int>(gui_ != nullptr ? gui_->viewing_team() : current) + 1;
	// A side number of 0 wraps to a huge index, which the first test catches before teams_ is
	// read. Invisibility matters only if the viewer is an enemy of the side in turn, as cycling
	// would then reveal the unit.
	if(current >= teams_.size() || !teams_[current].is_enemy(viewing)) {
		return true;
	}
	return !u.invisible_at(it->first, units_, teams_, true);
}

void mouse_handler::clear_undo_stack()
{
	// With automatic updates off, the changes held back are worked out from the undo stack, so
	// they must be applied before it is cleared.
	if(!teams_.empty() && !current_team().auto_shroud_updates()) {
		apply_shroud_changes(undo_stack_, gui_ != nullptr ? &gui_->engine_interface() : nullptr, map_, units_, teams_,
			side_num_ - 1, &recorder);
	}
	undo_stack_.clear();
}

} // namespace events
