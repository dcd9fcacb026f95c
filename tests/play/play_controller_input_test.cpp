/*
 * Drives the play controller with simulated input on a headless screen and checks the scrolling,
 * hover, route preview, text box and objectives that result. Input takes two paths: the pointer
 * and held keys are set in the fixture's input state and read by play_slice, while key presses,
 * clicks and motions come as SDL events, passed to handle_event or pushed on the SDL queue. The
 * controller is built by start and needs init_gui before it gets a step or an event. Scrolling is
 * measured as the change of the display's scroll position over one step.
 */
#include "play/play_controller.hpp"

#include "display/game_display.hpp"
#include "display/theme.hpp"
#include "media/key.hpp"
#include "preferences/general.hpp"
#include "support/headless_play.hpp"
#include "support/screenshot.hpp"
#include "units/unit.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using korvane::test::crossing_level;

class play_controller_input : public korvane::test::headless_play
{
protected:
	/** A 40 by 30 map, larger than the screen, scrolled to its middle. */
	korvane::test::headless_controller& on_a_large_map()
	{
		config lvl = crossing_level();
		lvl["map_data"] = korvane::test::two_keep_map(40, 30);
		auto& c = start(lvl);
		c.init_gui();
		// Starting away from the map's borders leaves room on all sides, so a step can move by the
		// full amount the tests compare with instead of being cut short.
		c.gui().scroll(600, 600);
		return c;
	}

	/** The screen point at the middle of @a hex. */
	SDL_MouseButtonEvent click_on(const map_location& hex, Uint8 button = SDL_BUTTON_LEFT)
	{
		SDL_MouseButtonEvent click{};
		click.type = SDL_MOUSEBUTTONDOWN;
		click.button = button;
		// The hex has to be on the screen: the cast to Uint16 would wrap a negative position, so a
		// hex at x -100 would give -64 and become 65472.
		click.x = static_cast<Uint16>(controller->gui().get_location_x(hex) + 36);
		click.y = static_cast<Uint16>(controller->gui().get_location_y(hex) + 36);
		return click;
	}

	static SDL_Event key(SDLKey sym, bool down)
	{
		SDL_Event ev{};
		// SDL_Event is a union whose members all begin with the type, so ev.key.type below names
		// the same byte. Zeroing the event first leaves no modifier keys set.
		ev.type = down ? SDL_KEYDOWN : SDL_KEYUP;
		ev.key.type = ev.type;
		ev.key.state = down ? SDL_PRESSED : SDL_RELEASED;
		ev.key.keysym.sym = sym;
		return ev;
	}

	/** The scroll position after one frame step. */
	std::pair<int, int> step(play_controller& c)
	{
		// Returning the difference makes the result independent of where earlier steps left the
		// map. Going from x 600 to 600 - speed gives -speed, so negative means left or up.
		const int x = c.gui().get_scroll_x();
		const int y = c.gui().get_scroll_y();
		c.play_slice();
		return {c.gui().get_scroll_x() - x, c.gui().get_scroll_y() - y};
	}

	// Keys and pointer stay as set from one step to the next, so a test has to release the old
	// keys before it tries others.
	input::state_scope input_;
};

TEST_F(play_controller_input, the_play_screen_shows_the_map_the_theme_and_its_buttons)
{
	auto& c = start(crossing_level());
	c.init_gui();
	c.set_player_number(1);
	// Player numbers count from 1 and init_side takes an index from 0, so both calls mean the
	// first side.
	c.init_side(0);
	// A pointer well inside the screen keeps edge scrolling out of the steps.
	input_.set_mouse(400, 300);
	for(int i = 0; i < 3; ++i) {
		c.play_slice();
	}
	const std::string file = korvane::test::save_screenshot(video.get_surface());
	EXPECT_FALSE(file.empty());
	// The theme's menu buttons exist and the map is drawn inside its area.
	EXPECT_NE(c.gui().find_button("menu-main"), nullptr);
	const SDL_Rect area = c.gui().map_area();
	EXPECT_GT(area.w, 0);
	EXPECT_NE(at(area.x + area.w / 2, area.y + area.h / 2), 0u);
}

TEST_F(play_controller_input, held_digits_set_the_route_previews_extra_turns)
{
	auto& c = start(crossing_level());
	c.init_gui();
	c.gui().draw(true, true);
	const map_location leader = c.map().starting_position(1);
	SDL_Event press{};
	// Copying the button member also sets the event's type, since both share the start of the
	// union.
	press.button = click_on(leader);
	c.handle_event(press);
	ASSERT_EQ(c.mouse().get_selected_hex(), leader);
	const std::size_t this_turn = c.mouse().current_paths().routes.size();

	// The digit counts the current turn too, so 3 asks for two extra turns.
	c.handle_event(key(SDLK_3, true));
	EXPECT_EQ(c.mouse().extra_turns(), 2u);
	const std::size_t three_turns = c.mouse().current_paths().routes.size();
	EXPECT_GT(three_turns, this_turn);
	// The display has to follow the mouse handler: its reach map holds one entry for each route of
	// the longer preview.
	EXPECT_EQ(c.gui().reach_map().size(), three_turns);

	// "8" is no route key: nothing changes.
	c.handle_event(key(SDLK_8, true));
	EXPECT_EQ(c.mouse().extra_turns(), 2u);

	// Letting the key go ends the preview, and the route count must return to exactly what the
	// plain selection gave.
	c.handle_event(key(SDLK_3, false));
	EXPECT_EQ(c.mouse().extra_turns(), 0u);
	EXPECT_EQ(c.mouse().current_paths().routes.size(), this_turn);
}

TEST_F(play_controller_input, held_arrows_scroll_also_diagonally_but_not_while_typing)
{
	auto& c = on_a_large_map();
	const int speed = preferences::scroll_speed();
	input_.set_mouse(400, 300);
	EXPECT_EQ(step(c), std::make_pair(0, 0));
	EXPECT_FALSE(c.scrolling());

	input_.set_key(SDLK_UP);
	input_.set_key(SDLK_LEFT);
	EXPECT_EQ(step(c), std::make_pair(-speed, -speed));
	EXPECT_TRUE(c.scrolling());
	// Without this, up and left would still be held together with the opposite arrows.
	input_.release_keys();
	input_.set_key(SDLK_DOWN);
	input_.set_key(SDLK_RIGHT);
	EXPECT_EQ(step(c), std::make_pair(speed, speed));

	// Down and right are still held, so a zero move shows that the open box holds the arrows back.
	c.menu().get_textbox().show(gui::TEXTBOX_MESSAGE, "Message:", "", false, c.gui());
	EXPECT_EQ(step(c), std::make_pair(0, 0));
}

TEST_F(play_controller_input, the_screen_edge_scrolls_only_with_mouse_scrolling_on)
{
	auto& c = on_a_large_map();
	const int speed = preferences::scroll_speed();
	struct row
	{
		int x, y;
		std::pair<int, int> moved;
	};
	// Each row pairs a pointer position with the move it causes. A y of 2 still counts as the top
	// edge, and in the corner both directions apply at once.
	const row rows[] = {
		{0, 300, {-speed, 0}},
		{1023, 300, {speed, 0}},
		{400, 2, {0, -speed}},
		{400, 767, {0, speed}},
		{0, 0, {-speed, -speed}},
	};
	for(const row& r : rows) {
		SCOPED_TRACE(std::to_string(r.x) + "," + std::to_string(r.y));
		input_.set_mouse(r.x, r.y);
		preferences::set_mouse_scrolling(true);
		EXPECT_EQ(step(c), r.moved);
		// The pointer stays where it is and only the preference changes, so the edge alone
		// explains the difference. The last pass leaves the preference off for the arrow check
		// below.
		preferences::set_mouse_scrolling(false);
		EXPECT_EQ(step(c), std::make_pair(0, 0));
	}
	// The arrows still scroll.
	input_.set_mouse(0, 300);
	// The pointer rests on the left edge while the right arrow is held, so a full step to the
	// right shows that the edge no longer counts.
	input_.set_key(SDLK_RIGHT);
	EXPECT_EQ(step(c), std::make_pair(speed, 0));
}

TEST_F(play_controller_input, the_middle_button_scrolls_by_the_pointers_place_in_the_map_area)
{
	auto& c = on_a_large_map();
	const int speed = preferences::scroll_speed();
	const SDL_Rect rect = c.gui().get_theme().main_map_location(c.gui().screen_area());
	// The pointer positions below are worked out from the width alone, which holds only while the
	// map area begins at x 0.
	ASSERT_EQ(rect.x, 0);
	input_.set_mouse(rect.w / 2, rect.h / 2, SDL_BUTTON_MMASK);
	EXPECT_EQ(step(c), std::make_pair(0, 0));
	// With the button held in the middle the map stays still, yet the step counts as scrolling,
	// unlike an idle step.
	EXPECT_TRUE(c.scrolling());
	// The pull depends on the distance from the middle: nothing there, twice the scroll speed at
	// the right border. Only the horizontal part is compared.
	input_.set_mouse(rect.w - 1, rect.h / 2, SDL_BUTTON_MMASK);
	EXPECT_EQ(step(c).first, 2 * speed);
	// Outside the map area the button does nothing.
	input_.set_mouse(rect.x + rect.w + 20, 300, SDL_BUTTON_MMASK);
	EXPECT_EQ(step(c), std::make_pair(0, 0));
}

TEST_F(play_controller_input, a_step_without_scrolling_waits_20_ms_unless_there_is_no_delay)
{
	auto& c = on_a_large_map();
	input_.set_mouse(400, 300);
	game_config::no_delay = true;
	clock.waited = 0;
	c.play_slice();
	// This is the baseline: whatever else a step waits for is in both measurements, so the
	// comparison below isolates the 20 ms.
	const Uint32 without_delay = clock.waited;
	game_config::no_delay = false;
	clock.waited = 0;
	c.play_slice();
	EXPECT_EQ(clock.waited, without_delay + 20);
	// A step that scrolls does not wait.
	input_.set_key(SDLK_UP);
	// The delay is still switched on here, so matching the baseline shows that scrolling itself
	// skips the wait.
	clock.waited = 0;
	c.play_slice();
	EXPECT_EQ(clock.waited, without_delay);
}

TEST_F(play_controller_input, the_hover_is_looked_at_again_once_scrolling_stops)
{
	auto& c = on_a_large_map();
	input_.set_mouse(400, 300);
	input_.set_key(SDLK_LEFT);
	c.play_slice();
	// While the map scrolls no hex counts as hovered, and the default location stands for that.
	EXPECT_EQ(c.mouse().get_last_hex(), map_location());
	// No motion event follows: the pointer stays put while the map has moved under it, so the step
	// itself has to look the hex up again.
	input_.release_keys();
	c.play_slice();
	EXPECT_EQ(c.mouse().get_last_hex(), c.gui().hex_clicked_on(400, 300));
	// Two invalid locations would also compare equal above, so validity is checked separately.
	EXPECT_TRUE(c.mouse().get_last_hex().valid());
}

TEST_F(play_controller_input, changed_objectives_are_shown_once_the_player_may_act)
{
	auto& c = start(crossing_level());
	c.init_gui();
	input_.set_mouse(400, 300);
	c.set_player_number(1);
	c.current_team().set_objectives(translatable_string("Hold the ford"));
	ASSERT_TRUE(c.current_team().objectives_changed());
	// While the player only browses, the step must leave the changed flag set, or the objectives
	// would never be shown later.
	c.set_browse(true);
	c.play_slice();
	EXPECT_TRUE(c.current_team().objectives_changed());
	c.set_browse(false);
	c.play_slice();
	ASSERT_EQ(objectives_shown.size(), 1u);
	EXPECT_EQ(objectives_shown[0], "*~" + level["name"].str() + "\nHold the ford");
	// Showing the objectives clears the flag, so later steps do not show them again.
	EXPECT_FALSE(c.current_team().objectives_changed());
}

TEST_F(play_controller_input, the_text_box_takes_keys_while_open)
{
	auto& c = start(crossing_level());
	c.init_gui();
	gui::floating_textbox& box = c.menu().get_textbox();
	box.show(gui::TEXTBOX_SEARCH, "Search:", "", false, c.gui());
	box.set_text("Mor");
	// Tab completes from the players' names; Return runs the search and closes the box.
	c.handle_event(key(SDLK_TAB, true));
	EXPECT_EQ(box.text(), "Morwe");
	// Typed coordinates count from 1 and map locations from 0, so "2,3" has to find the location
	// 1, 2.
	box.set_text("2,3");
	c.handle_event(key(SDLK_RETURN, true));
	EXPECT_FALSE(box.active());
	EXPECT_EQ(c.menu().search_hit(), map_location(1, 2));

	// Escape closes it; digits typed into it do not change the route preview.
	box.show(gui::TEXTBOX_COMMAND, "Command:", "", false, c.gui());
	c.handle_event(key(SDLK_3, true));
	EXPECT_EQ(c.mouse().extra_turns(), 0u);
	c.handle_event(key(SDLK_ESCAPE, true));
	EXPECT_FALSE(box.active());
}

TEST_F(play_controller_input, a_human_turn_played_by_frame_steps_with_pushed_events)
{
	auto& c = start(crossing_level());
	c.init_gui();
	c.gui().draw(true, true);
	c.set_player_number(1);
	c.init_side(0);
	input_.set_mouse(400, 300);
	const map_location leader = c.map().starting_position(1);
	// The actions run one after another as frames are played, and each is removed from the list
	// once it has had its turn.
	korvane::test::scripted_input script;
	// A click on the leader, pushed as SDL delivers it; then the end of the turn.
	script.actions.push_back([&] {
		SDL_Event ev{};
		ev.button = click_on(leader);
		SDL_PushEvent(&ev);
	});
	// The empty action gives the pushed click a frame to be taken from the queue before the next
	// action checks the selection.
	script.actions.push_back([] {});
	script.actions.push_back([&] {
		EXPECT_EQ(c.mouse().get_selected_hex(), leader);
		c.execute_command(hotkey::HOTKEY_ENDTURN);
	});
	// Three actions fit within ten frames, so a true result comes from the end-turn command and
	// not from the limit.
	EXPECT_TRUE(c.play_frames_until_end_turn(10));
	EXPECT_TRUE(script.actions.empty());
	// Without an end of turn the steps are bounded.
	EXPECT_FALSE(c.play_frames_until_end_turn(5));
}

TEST_F(play_controller_input, only_the_latest_waiting_motion_is_handled)
{
	auto& c = start(crossing_level());
	c.init_gui();
	const map_location a = c.map().starting_position(1);
	const map_location b = c.map().starting_position(2);
	const auto motion = [&](const map_location& hex) {
		SDL_Event ev{};
		ev.type = SDL_MOUSEMOTION;
		ev.motion.type = SDL_MOUSEMOTION;
		ev.motion.x = static_cast<Uint16>(c.gui().get_location_x(hex) + 36);
		ev.motion.y = static_cast<Uint16>(c.gui().get_location_y(hex) + 36);
		return ev;
	};
	SDL_Event queued[2] = {motion(a), motion(b)};
	SDL_PushEvent(&queued[0]);
	SDL_PushEvent(&queued[1]);
	// The event handed over points at the first hex, but a newer one waits in the queue, so the
	// hover must end up on the second.
	c.handle_event(motion(a));
	EXPECT_EQ(c.mouse().get_last_hex(), b);
	SDL_Event left;
	// Peeking with the motion mask counts what is left without removing it. Zero means the older
	// motion was dropped too and cannot move the hover back later.
	EXPECT_EQ(SDL_PeepEvents(&left, 1, SDL_PEEKEVENT, SDL_EVENTMASK(SDL_MOUSEMOTION)), 0);
}

} // namespace
