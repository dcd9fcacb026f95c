/*
 * Drives the mouse handler on a headless play screen and checks what clicks, hovers and wheel
 * turns do to it, to the display, to the unit map and to the recorder. A test first starts a game
 * through duel() or start_commands(), then sends input with hover(), click() and button(). The
 * order of hovers matters, because the hex the pointer came from decides the hex an attack is made
 * from. Handler state is compared with what the display shows, and the recorder's command count
 * tells a real move from a mere selection.
 */
#include "commands/mouse_handler.hpp"

#include "base/log.hpp"
#include "display/game_display.hpp"
#include "map/map.hpp"
#include "media/cursor.hpp"
#include "media/sound.hpp"
#include "preferences/general.hpp"
#include "replay/replay.hpp"
#include "rules/command_disabler.hpp"
#include "rules/unit_display_hooks.hpp"
#include "sides/team.hpp"
#include "support/command_play.hpp"
#include "support/scopes.hpp"
#include "units/unit.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

using korvane::test::command_level;
using korvane::test::placed_unit;

// Hexes here are 0-based, while event scripts see them 1-based: this one would read as 4,4 in a
// script variable.
const map_location blade_hex(3, 3);
const map_location enemy_hex(6, 3);

class mouse_handler_test : public korvane::test::command_play
{
protected:
	/** Side 1's Fixture Blade at blade_hex and side 2's Fixture Target at enemy_hex, 3 hexes apart. */
	korvane::test::headless_controller& duel(std::vector<placed_unit> more = {})
	{
		// The list is taken by value, so the two duellists are appended to the test's own copy,
		// after any extra units it asked for.
		more.push_back({"Fixture Blade", 1, blade_hex});
		more.push_back({"Fixture Target", 2, enemy_hex});
		return start_commands(command_level(10, 8, more));
	}

	/** The neighbours of @a hex in direction order. */
	static std::vector<map_location> around(const map_location& hex)
	{
		// The array is filled in direction order, so the result can be indexed with
		// map_location::south_west and the like.
		map_location adj[6];
		hex_neighbours(hex, adj);
		return std::vector<map_location>(adj, adj + 6);
	}

	std::size_t commands() const { return recorder.command_count(); }
	// Needs at least one recorded command, since back() on an empty list is undefined; the tests
	// call it after a move has been recorded.
	const config& last_command() const { return *recorder.command_list().back(); }
};

TEST_F(mouse_handler_test, selecting_an_own_unit_shows_its_reach_and_hovering_a_free_hex_previews_the_route)
{
	duel();
	std::vector<std::string> sounds;
	// The listener works for as long as this object lives and writes to the vector by reference,
	// so the vector is declared before it.
	const sound::ui_sound_scope listen([&](const sound::sound_call& c) { sounds.push_back(c.files); });
	click(blade_hex);
	EXPECT_EQ(mouse().get_selected_hex(), blade_hex);
	EXPECT_EQ(gui().selected_hex(), blade_hex);
	EXPECT_FALSE(gui().reach_map().empty());
	// Comparing the whole list also proves that the selection sound played once and that nothing
	// else sounded.
	EXPECT_EQ(sounds, std::vector<std::string>{"select-unit.wav"});

	const map_location free_hex(3, 6);
	hover(free_hex);
	ASSERT_FALSE(mouse().current_route().steps.empty());
	EXPECT_EQ(mouse().current_route().steps.front(), blade_hex);
	EXPECT_EQ(mouse().current_route().steps.back(), free_hex);
	EXPECT_EQ(gui().route().steps, mouse().current_route().steps);
	EXPECT_EQ(cursor::get(), cursor::MOVE);
	EXPECT_FALSE(gui().attack_indicator_src().valid());

	// Over its own hex there is no route; a hex far outside the reach still gets one, over more turns.
	hover(blade_hex);
	EXPECT_TRUE(mouse().current_route().steps.empty());
	EXPECT_TRUE(gui().route().steps.empty());
	hover(map_location(9, 0));
	ASSERT_FALSE(mouse().current_route().steps.empty());
	// More than one waypoint means that the route needs more than one turn.
	EXPECT_GT(mouse().current_route().turn_waypoints.size(), 1u);
	EXPECT_EQ(cursor::get(), cursor::NORMAL);
}

TEST_F(mouse_handler_test, the_attack_hex_is_the_free_neighbour_in_reach_the_pointer_came_from)
{
	// A friend stands on one neighbour of the enemy; the enemy's far side is out of reach.
	const map_location friend_hex = around(enemy_hex)[map_location::south_west];
	duel({{"Fixture Rogue", 1, friend_hex}});
	click(blade_hex);
	const std::vector<map_location> adj = around(enemy_hex);
	int chosen_some = 0;
	// Approaches the enemy from each of its six sides in turn. The handler is not reset between
	// rounds, so a choice left over from an earlier side would show up as a wrong target.
	for(int d = 0; d < 6; ++d) {
		const map_location& from = adj[d];
		SCOPED_TRACE(d);
		// The neighbour has to be hovered before the enemy: the attack hex follows from where the
		// pointer was just before.
		hover(from);
		hover(enemy_hex);
		const map_location target = mouse().choose_attack_hex(enemy_hex);
		// A neighbour can be attacked from if no friend stands on it and the selected unit's paths
		// reach it; otherwise the handler has to fall back on another hex.
		const bool usable = from != friend_hex && mouse().current_paths().routes.count(from) != 0;
		if(usable) {
			EXPECT_EQ(target, from);
			++chosen_some;
		} else {
			// Never an occupied hex nor one outside the reach.
			EXPECT_NE(target, friend_hex);
			ASSERT_TRUE(target.valid());
			EXPECT_EQ(mouse().current_paths().routes.count(target), 1u);
		}
		EXPECT_TRUE(hexes_adjacent(target, enemy_hex));
		EXPECT_EQ(cursor::get(), cursor::ATTACK);
		EXPECT_EQ(gui().attack_indicator_src(), target);
		EXPECT_EQ(gui().attack_indicator_dst(), enemy_hex);
		// The route preview leads to the attack hex.
		ASSERT_FALSE(mouse().current_route().steps.empty());
		EXPECT_EQ(mouse().current_route().steps.back(), target);
	}
	// Guards against an empty success: at least two sides must have taken the branch where the
	// hovered neighbour itself is chosen.
	EXPECT_GE(chosen_some, 2);
	EXPECT_LT(chosen_some, 6);
}

TEST_F(mouse_handler_test, clicking_a_free_hex_moves_the_unit_along_the_route_once_recorded_and_undoable)
{
	auto& c = duel();
	// Puts an entry on the redo stack so that the empty stack checked after the move proves that
	// the move cleared it.
	c.redos().push_back(undo_entry({}, 0, -1, map_location::null_location, -1, unit_at(blade_hex)));
	unit_at(blade_hex).set_goto(map_location(9, 0));
	click(blade_hex);
	// Clicking the selected own unit drops its standing order.
	click(blade_hex);
	EXPECT_FALSE(unit_at(blade_hex).get_goto().valid());
	EXPECT_EQ(mouse().get_selected_hex(), blade_hex);

	// Counted after the selecting clicks, so the difference of one below belongs to the move
	// alone.
	const std::size_t before = commands();
	const map_location dest(3, 5);
	click(dest);
	ASSERT_NE(c.units().find(dest), c.units().end());
	EXPECT_EQ(c.units().find(blade_hex), c.units().end());
	EXPECT_EQ(commands(), before + 1);
	EXPECT_NE(last_command().child("move"), nullptr);
	EXPECT_EQ(c.undos().size(), 1u);
	EXPECT_TRUE(c.redos().empty());
	// The blade starts with 5 moves and walks two hexes down its column, from (3,3) to (3,5),
	// which leaves 3.
	EXPECT_EQ(unit_at(dest).movement_left(), 3);
	// The whole route was walked: nothing stays selected.
	EXPECT_FALSE(mouse().get_selected_hex().valid());
}

TEST_F(mouse_handler_test, a_cancelled_attack_after_a_move_asks_for_the_undo_and_restores_the_selection)
{
	auto& c = duel();
	click(blade_hex);
	// The size of the reach before the walk, to be compared with the reach restored after the
	// cancel.
	const std::size_t reach = mouse().current_paths().routes.size();
	const map_location from = around(enemy_hex)[map_location::north_west];
	hover(from);
	hover(enemy_hex);
	ASSERT_EQ(mouse().choose_attack_hex(enemy_hex), from);
	const std::size_t before = commands();
	// The key is scripted before the button goes down, because the attack's prompt is answered
	// while that press is still being handled.
	set_script(press(SDLK_ESCAPE));
	button(SDL_BUTTON_LEFT, true);
	// The unit walked to the attack hex; the controller undoes that.
	EXPECT_NE(c.units().find(from), c.units().end());
	EXPECT_TRUE(mouse().undo_requested());
	// The handler already points back at the starting hex although the unit still stands on the
	// attack hex. It raises the undo request and leaves the unit map alone, so the two disagree
	// until the undo is carried out.
	EXPECT_EQ(mouse().get_selected_hex(), blade_hex);
	EXPECT_EQ(gui().selected_hex(), blade_hex);
	EXPECT_EQ(mouse().current_paths().routes.size(), reach);
	// One command more, and it is the move: the cancelled attack left nothing in the record.
	EXPECT_EQ(commands(), before + 1);
	EXPECT_NE(last_command().child("move"), nullptr);
	EXPECT_EQ(c.undos().size(), 1u);
	// The next left click starts without the request.
	button(SDL_BUTTON_LEFT, false);
	// The test takes the request back itself, as no controller loop runs here; the click that
	// follows must not raise it again.
	mouse().set_undo(false);
	click(map_location(0, 7));
	EXPECT_FALSE(mouse().undo_requested());
}

TEST_F(mouse_handler_test, a_move_that_stops_short_with_moves_left_reselects_the_unit_where_it_stopped)
{
	// Side 1 in fog: the enemy far east is sighted on the way, and the walk stops there.
	const map_location start(1, 3);
	config lvl = command_level(14, 8, {{"Fixture Blade", 1, start}, {"Fixture Target", 2, map_location(10, 3)}});
	(*lvl.child("side"))["fog"] = "yes";
	auto& c = start_commands(lvl);
	// Without this the test would prove nothing: an enemy seen from the start would not interrupt
	// the walk.
	ASSERT_TRUE(c.teams()[0].fogged(map_location(10, 3)));
	c.redos().push_back(undo_entry({}, 0, -1, map_location::null_location, -1, unit_at(start)));
	click(start);
	const map_location dest(6, 3);
	click(dest);
	// Looked up by type, since the hex where the walk stops depends on the unit's sight and is not
	// fixed here.
	const auto moved = std::find_if(c.units().begin(), c.units().end(),
		[](const auto& p) { return p.second.type_id() == "Fixture Blade"; });
	ASSERT_NE(moved, c.units().end());
	EXPECT_NE(moved->first, start);
	EXPECT_NE(moved->first, dest);
	EXPECT_GT(moved->second.movement_left(), 0);
	EXPECT_EQ(mouse().get_selected_hex(), moved->first);
	// The unit is selected again where it stopped, but its reach is not drawn.
	EXPECT_TRUE(gui().reach_map().empty());
	EXPECT_TRUE(c.redos().empty());
}

TEST_F(mouse_handler_test, after_a_move_and_attack_in_fog_each_newly_seen_unit_is_sighted_once)
{
	// The target is seen from the start; the unit far east only from the attack hex.
	const map_location start(1, 3);
	const map_location target(5, 3);
	config lvl = command_level(14, 8,
		{{"Fixture Blade", 1, start}, {"Fixture Target", 2, target}, {"Fixture Target", 2, map_location(9, 3)}});
	(*lvl.child("side"))["fog"] = "yes";
	config more;
	// The handler may run repeatedly, so the counter would read 2 if the move and the attack both
	// sighted the same unit. The second variable keeps who was seen and from where.
	read_kvl_string(more, "[event]\nname=sighted\nfirst_time_only=no\n[set_variable]\nname=sighted\nadd=1\n"
						  "[/set_variable]\n[set_variable]\nname=seen_at\nvalue=$x1,$y1 from $x2,$y2\n"
						  "[/set_variable]\n[/event]\n");
	lvl.append(more);
	auto& c = start_commands(lvl);
	// The two preconditions: the target is visible at the start and must not be counted, the unit
	// at (9,3) is fogged and must be.
	ASSERT_FALSE(c.teams()[0].fogged(target));
	ASSERT_TRUE(c.teams()[0].fogged(map_location(9, 3)));
	click(start);
	const map_location from = around(target)[map_location::north_west];
	hover(from);
	hover(target);
	ASSERT_EQ(mouse().choose_attack_hex(target), from);
	set_script(press(SDLK_RETURN));
	button(SDL_BUTTON_LEFT, true);
	button(SDL_BUTTON_LEFT, false);
	EXPECT_EQ(state.get_variable_const("sighted").str(), "1");
	// Script coordinates are 1-based, so the unit at (9,3) reads 10,4; an attack hex of (4,3)
	// would give "10,4 from 5,4".
	EXPECT_EQ(state.get_variable_const("seen_at").str(),
		"10,4 from " + std::to_string(from.x + 1) + "," + std::to_string(from.y + 1));
	// Clearing the fog showed something: the move can no longer be undone.
	EXPECT_TRUE(c.undos().empty());
}

TEST_F(mouse_handler_test, right_click_deselects_or_asks_for_the_context_menu)
{
	duel();
	click(blade_hex);
	// While a unit is selected, a right click just drops the selection; it takes another one, with
	// nothing selected, to ask for the menu.
	click(map_location(8, 6), SDL_BUTTON_RIGHT);
	EXPECT_FALSE(mouse().get_selected_hex().valid());
	EXPECT_TRUE(gui().reach_map().empty());
	EXPECT_FALSE(mouse().context_menu_requested());
	// The controller reads the request after the press.
	button(SDL_BUTTON_RIGHT, true);
	ASSERT_NE(gui().get_theme().context_menu(), nullptr);
	EXPECT_TRUE(mouse().context_menu_requested());
	// The next press clears it again.
	button(SDL_BUTTON_RIGHT, false);
	EXPECT_FALSE(mouse().context_menu_requested());
}

TEST_F(mouse_handler_test, the_wheel_scrolls_on_press_and_on_release_and_alt_turns_it)
{
	start_commands(command_level(40, 30, {}));
	// Starts away from the map's edges, where scrolling would be cut short and the exact
	// differences below would fail.
	gui().scroll(600, 600);
	preferences::set_scroll_speed(50);
	// One wheel event: the mouse button number that stands for it, whether Alt is held, and the
	// scroll in pixels expected from a single press or release.
	struct row
	{
		Uint8 button;
		bool alt;
		int dx, dy;
	};
	// Alt swaps the axes and keeps the sign: button 4 goes from (0,-50) to (-50,0). Neighbouring
	// rows cancel out, so the view is back where it began after every two.
	const row rows[] = {
		{4, false, 0, -50},
		{5, false, 0, 50},
		{6, false, -50, 0},
		{7, false, 50, 0},
		{4, true, -50, 0},
		{5, true, 50, 0},
		{6, true, 0, -50},
		{7, true, 0, 50},
	};
	move_to(400, 300);
	for(const row& r : rows) {
		SCOPED_TRACE(std::to_string(r.button) + (r.alt ? " alt" : ""));
		// Set for every row, in both directions, before the button event that reads it.
		input.set_key(SDLK_LALT, r.alt);
		const int x = gui().get_scroll_x();
		const int y = gui().get_scroll_y();
		button(r.button, true);
		EXPECT_EQ(gui().get_scroll_x() - x, r.dx);
		EXPECT_EQ(gui().get_scroll_y() - y, r.dy);
		button(r.button, false);
		// The starting offsets are not read again, so this is the sum of press and release: button
		// 4 gives -50 after the press and -100 after the release.
		EXPECT_EQ(gui().get_scroll_x() - x, 2 * r.dx);
		EXPECT_EQ(gui().get_scroll_y() - y, 2 * r.dy);
	}
	input.set_key(SDLK_LALT, false);
}

TEST_F(mouse_handler_test, a_minimap_click_only_scrolls_and_scrolling_ends_with_the_buttons)
{
	auto& c = duel();
	// Draws the screen before the minimap's rectangle is used to aim the pointer; the check on its
	// width makes sure there is something to click.
	gui().draw(true, true);
	const SDL_Rect& mini = gui().minimap_rect();
	ASSERT_GT(mini.w, 0);
	click(blade_hex);
	const std::size_t before = commands();
	move_to(mini.x + mini.w / 2, mini.y + mini.h / 2);
	const map_location on_minimap = gui().minimap_location_on(mini.x + mini.w / 2, mini.y + mini.h / 2);
	ASSERT_TRUE(on_minimap.valid());
	button(SDL_BUTTON_LEFT, true);
	// The click lands on a valid map hex with a unit selected, which on the main map could order a
	// move. Here the selection, the unit and the record stay as they were.
	EXPECT_EQ(mouse().get_selected_hex(), blade_hex);
	EXPECT_EQ(commands(), before);
	EXPECT_EQ(mouse().get_last_hex(), on_minimap);
	EXPECT_NE(c.units().find(blade_hex), c.units().end());
	// Held, the drag scrolls along; released, motion over the map hovers again.
	button(SDL_BUTTON_LEFT, false);
	hover(map_location(4, 5));
	EXPECT_EQ(mouse().get_last_hex(), map_location(4, 5));
	// The middle button scrolls there too.
	move_to(mini.x + 2, mini.y + 2);
	button(SDL_BUTTON_MIDDLE, true);
	EXPECT_EQ(mouse().get_last_hex(), gui().minimap_location_on(mini.x + 2, mini.y + 2));
	button(SDL_BUTTON_MIDDLE, false);
	EXPECT_EQ(mouse().get_selected_hex(), blade_hex);
}

TEST_F(mouse_handler_test, cycling_skips_what_cannot_act_and_wraps_both_ways)
{
	// Unit-map order is hex order: the captain at (0,0), then these.
	auto& c = start_commands(command_level(10, 8,
		{{"Fixture Blade", 1, map_location(2, 2)}, {"Fixture Rogue", 1, map_location(4, 4)},
			{"Fixture Squire", 1, map_location(6, 2)}, {"Fixture Target", 2, map_location(8, 4)}}));
	// Marks the rogue as done for this turn, so the cycle has to pass over it, as it does over the
	// enemy at (8,4).
	unit_at(map_location(4, 4)).set_user_end_turn(true);
	std::vector<map_location> forward;
	// Three units can act, so four calls go once round and wrap: (2,2), (6,2), the captain at
	// (0,0), then (2,2) again.
	for(int i = 0; i < 4; ++i) {
		mouse().cycle_units(false);
		forward.push_back(mouse().get_selected_hex());
	}
	const std::vector<map_location> expected{map_location(2, 2), map_location(6, 2), map_location(0, 0),
		map_location(2, 2)};
	EXPECT_EQ(forward, expected);
	std::vector<map_location> backward;
	// Goes on from (2,2), where the forward cycle ended, and returns there after three steps; the
	// last check of the test relies on that.
	for(int i = 0; i < 3; ++i) {
		mouse().cycle_units(false, true);
		backward.push_back(mouse().get_selected_hex());
	}
	const std::vector<map_location> back_expected{map_location(0, 0), map_location(6, 2), map_location(2, 2)};
	EXPECT_EQ(backward, back_expected);
	// Nobody able to act: nothing changes.
	for(auto it = c.units().begin(); it != c.units().end(); ++it) {
		it->second.set_user_end_turn(true);
	}
	mouse().cycle_units(false);
	EXPECT_EQ(mouse().get_selected_hex(), map_location(2, 2));
}

TEST_F(mouse_handler_test, hovering_another_sides_unit_shows_its_full_reach_and_keeps_its_moves)
{
	duel();
	unit& enemy = unit_at(enemy_hex);
	// With no moves left the enemy could reach nothing beyond its own hex, so a large reach below
	// shows that full movement was assumed. The moves and the hold order must then read as they
	// were set here.
	enemy.set_movement(0);
	enemy.set_hold_position(true);
	hover(enemy_hex);
	EXPECT_TRUE(mouse().foreign_reach_shown());
	EXPECT_GT(mouse().current_paths().routes.size(), 10u);
	EXPECT_FALSE(gui().reach_map().empty());
	EXPECT_EQ(enemy.movement_left(), 0);
	EXPECT_TRUE(enemy.hold_position());
	// Leaving it hides that reach.
	hover(map_location(8, 0));
	EXPECT_FALSE(mouse().foreign_reach_shown());
	EXPECT_TRUE(mouse().current_paths().routes.empty());

	// An own unit with a goto shows the route to it.
	unit_at(blade_hex).set_goto(map_location(0, 6));
	hover(blade_hex);
	// Nothing has been clicked: hovering the unit is enough to show the route of its standing
	// order.
	ASSERT_FALSE(gui().route().steps.empty());
	EXPECT_EQ(gui().route().steps.back(), map_location(0, 6));
	hover(map_location(8, 0));
	EXPECT_TRUE(gui().route().steps.empty());
}

TEST_F(mouse_handler_test, browsing_selects_without_moving_sounds_or_attack_cursor)
{
	auto& c = duel();
	// Set before the first click, so that the selection itself is already made while browsing and
	// must stay silent.
	browse = true;
	std::vector<std::string> sounds;
	const sound::ui_sound_scope listen([&](const sound::sound_call& s) { sounds.push_back(s.files); });
	click(blade_hex);
	EXPECT_EQ(mouse().get_selected_hex(), blade_hex);
	hover(around(enemy_hex)[map_location::north_west]);
	hover(enemy_hex);
	EXPECT_EQ(cursor::get(), cursor::NORMAL);
	EXPECT_FALSE(gui().attack_indicator_src().valid());
	const std::size_t before = commands();
	// The same free hex that the blade walks to in normal play; here neither the unit nor the
	// record changes.
	click(map_location(3, 5));
	EXPECT_NE(c.units().find(blade_hex), c.units().end());
	EXPECT_EQ(commands(), before);
	EXPECT_TRUE(sounds.empty());
}

TEST_F(mouse_handler_test, a_scene_marks_the_reach_stale_and_the_next_motion_recomputes_it)
{
	auto& c = duel();
	click(blade_hex);
	const std::size_t reach = mouse().current_paths().routes.size();
	// Another unit comes into the reach: the scene's hook marks it stale.
	c.units().insert(std::make_unique<unit_pair>(map_location(3, 4), unit_at(enemy_hex)));
	// The hook only marks the reach as out of date. The new paths are worked out on the next mouse
	// motion, which is why the flag is checked before the hover and again after it.
	unit_display::refresh_hover();
	EXPECT_TRUE(mouse().reach_stale());
	hover(map_location(3, 6));
	EXPECT_FALSE(mouse().reach_stale());
	// The copied enemy stands directly south of the blade and takes hexes out of its reach, so a
	// recomputed reach must be smaller.
	EXPECT_LT(mouse().current_paths().routes.size(), reach);
	EXPECT_EQ(events::mouse_handler::instance(), &mouse());
}

TEST_F(mouse_handler_test, commands_disabled_leave_clicks_as_selection_only)
{
	auto& c = duel();
	click(blade_hex);
	// Commands stay disabled while this object lives, here until the test ends. It is created
	// after the first click, so the blade is already selected when the second one comes.
	const command_disabler busy;
	click(map_location(3, 5));
	EXPECT_NE(c.units().find(blade_hex), c.units().end());
	// The click is treated as a selection of the empty hex, which replaces the blade's, instead of
	// as an order to move there.
	EXPECT_EQ(mouse().get_selected_hex(), map_location(3, 5));
}

} // namespace
