#pragma once

// The in-game command tests' game: the headless play screen over a grass map
// with the fixture unit types of tests/fixtures/commands (weapons with
// specials, resistances, a leader, units one fight from advancing) beside the
// game's own data, units placed where a test puts them, the pointer moved
// through synthetic SDL events, and a script of input steps that the modal
// loops of dialogs run one per idle pass.

#include "commands/mouse_handler.hpp"
#include "display/game_display.hpp"
#include "media/key.hpp"
#include "support/corner_keeps_map.hpp"
#include "support/headless_play.hpp"
#include "units/unit.hpp"
#include "widgets/dialog_frame.hpp"

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace korvane::test {

/** The game's data with the fixture unit types added to its [units]. */
inline const unit_data& command_unit_data()
{
	static const unit_data data = [] {
		config cfg = core_unit_data().cfg;
		config fixture;
		read_kvl_string(fixture, slurp(std::string(KORVANE_FIXTURES_DIR) + "/commands/units.cfg"));
		config& units = *cfg.child("units");
		for(const config* race : fixture.child("units")->get_children("race")) {
			units.add_child("race", *race);
		}
		for(const config* move : fixture.child("units")->get_children("movetype")) {
			units.add_child("movetype", *move);
		}
		for(const config* type : fixture.child("units")->get_children("unit")) {
			units.add_child("unit", *type);
		}
		return unit_data(cfg);
	}();
	return data;
}

/** A unit a test places: its type, side (1-based) and hex. */
struct placed_unit
{
	std::string type;
	int side;
	map_location loc;
	int experience = 0;
};

/**
 * A scenario on a @a w by @a h grass map (border excluded) with side 1's keep
 * in the top left corner and side 2's in the bottom right, both sides human
 * unless @a side2_controller says otherwise, leaders "Fixture Captain" and
 * "Fixture Target" on the keeps, and @a units.
 */
inline config command_level(int w, int h, const std::vector<placed_unit>& units,
	const std::string& side2_controller = "human")
{
	config level = crossing_level();
	level["map_data"] = corner_keeps_map(w, h);
	level["turns"] = "10";
	level.clear_children("side");
	for(int side = 1; side <= 2; ++side) {
		config& s = level.add_child("side");
		s["side"] = std::to_string(side);
		s["controller"] = side == 1 ? "human" : side2_controller;
		s["team_name"] = side == 1 ? "west" : "east";
		s["canrecruit"] = "yes";
		s["type"] = side == 1 ? "Fixture Captain" : "Fixture Target";
		s["description"] = side == 1 ? "Captain" : "Warden";
		s["gold"] = "100";
		s["fog"] = "no";
		s["shroud"] = "no";
		s["colour"] = std::to_string(side);
		for(const placed_unit& u : units) {
			if(u.side != side) {
				continue;
			}
			config& c = s.add_child("unit");
			c["type"] = u.type;
			c["x"] = std::to_string(u.loc.x + 1);
			c["y"] = std::to_string(u.loc.y + 1);
			c["random_traits"] = "no";
			if(u.experience != 0) {
				c["experience"] = std::to_string(u.experience);
			}
		}
	}
	return level;
}

/**
 * The four sides of the chat, console and information tests on command_level's
 * map: side 1 "west" (the viewer, @a fog as asked), side 2 "east" the enemy
 * (its income no number), side 3 empty, side 4 a "west" ally of
 * @a ally_controller played by "Bren", without a leader, -5 gold, income -10.
 */
inline config four_sides(const std::vector<placed_unit>& units, bool fog, const std::string& ally_controller)
{
	config lvl = command_level(10, 8, units);
	(*lvl.child("side"))["fog"] = fog ? "yes" : "no";
	(*lvl.get_children("side")[1])["income"] = "lots";
	config& empty = lvl.add_child("side");
	empty["side"] = "3";
	empty["controller"] = "null";
	empty["team_name"] = "north";
	config& ally = lvl.add_child("side");
	ally["side"] = "4";
	ally["controller"] = ally_controller;
	ally["team_name"] = "west";
	ally["save_id"] = "Bren";
	ally["no_leader"] = "yes";
	ally["gold"] = "-5";
	ally["income"] = "-10";
	ally["colour"] = "4";
	return lvl;
}

class command_play : public headless_play
{
protected:
	void SetUp() override
	{
		headless_play::SetUp();
		// Waits go to the injected clock, which passes at once and runs the script.
		game_config::no_delay = false;
		clock.on_delay = [this] {
			// Scenes wait too: the steps are the dialogs' input only.
			if(!gui::in_dialog()) {
				return;
			}
			if(script_next_ < script.size()) {
				script[script_next_++]();
			} else if(dialog_guard_ && ++waits_after_script_ > 100) {
				throw std::runtime_error("a modal loop is still open after its script");
			}
		};
	}
	void TearDown() override
	{
		clock.on_delay = nullptr;
		headless_play::TearDown();
	}

	/** The controller on @a lvl with the fixture unit types, its display up, side 1 in turn. */
	headless_controller& start_commands(const config& lvl)
	{
		controller.reset();
		level = lvl;
		const unit_data& data = command_unit_data();
		controller = std::make_unique<headless_controller>(level, data.data, state, 0,
			std::atoi(level["turns"].c_str()), data.cfg, video, false);
		controller->init_gui();
		controller->mouse().set_team(1);
		return *controller;
	}

	events::mouse_handler& mouse() { return controller->mouse(); }
	game_display& gui() { return controller->gui(); }
	unit& unit_at(const map_location& loc) { return controller->units().find(loc)->second; }

	/** The screen point at the middle of @a hex. */
	std::pair<int, int> point_of(const map_location& hex)
	{
		return {gui().get_location_x(hex) + 36, gui().get_location_y(hex) + 36};
	}
	/** Moves the pointer onto @a hex (the input seam follows). */
	void hover(const map_location& hex)
	{
		const auto [x, y] = point_of(hex);
		move_to(x, y);
	}
	void move_to(int x, int y)
	{
		input.set_mouse(x, y, buttons_);
		SDL_MouseMotionEvent motion{};
		motion.type = SDL_MOUSEMOTION;
		motion.x = static_cast<Uint16>(x);
		motion.y = static_cast<Uint16>(y);
		mouse().mouse_motion_event(motion, browse);
	}
	/** A press (@a down) or release of @a button at the pointer. */
	void button(Uint8 button, bool down)
	{
		int x = 0;
		int y = 0;
		input::mouse_state(&x, &y);
		const Uint8 mask = button <= 3 ? SDL_BUTTON(button) : 0;
		buttons_ = down ? (buttons_ | mask) : (buttons_ & ~mask);
		input.set_mouse(x, y, buttons_);
		SDL_MouseButtonEvent e{};
		e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
		e.state = down ? SDL_PRESSED : SDL_RELEASED;
		e.button = button;
		e.x = static_cast<Uint16>(x);
		e.y = static_cast<Uint16>(y);
		mouse().mouse_press(e, browse);
	}
	/** A left click on @a hex: the pointer comes onto it, presses and releases. */
	void click(const map_location& hex, Uint8 which = SDL_BUTTON_LEFT)
	{
		hover(hex);
		button(which, true);
		button(which, false);
	}

	/** Steps run one per idle pass of the modal loops; a loop left open after them fails the test. */
	void set_script(std::vector<std::function<void()>> steps)
	{
		script = std::move(steps);
		script_next_ = 0;
		waits_after_script_ = 0;
		dialog_guard_ = true;
	}
	bool script_done() const { return script_next_ >= script.size(); }
	/** Holds key @a k for one pass. */
	std::vector<std::function<void()>> press(SDLKey k)
	{
		return {[this, k] { input.set_key(k); }, [this, k] { input.set_key(k, false); }};
	}
	/** A key event for the menus, which read keys from the event queue. */
	static std::function<void()> key_event(SDLKey k)
	{
		return [k] {
			SDL_Event e{};
			e.type = SDL_KEYDOWN;
			e.key.type = SDL_KEYDOWN;
			e.key.state = SDL_PRESSED;
			e.key.keysym.sym = k;
			SDL_PushEvent(&e);
		};
	}
	static std::vector<std::function<void()>> then(std::vector<std::function<void()>> a,
		const std::vector<std::function<void()>>& b)
	{
		a.insert(a.end(), b.begin(), b.end());
		return a;
	}

	/** A key press carrying the character @a c (8 is backspace), as text boxes read it. */
	static SDL_Event char_key(char c)
	{
		SDL_Event e{};
		e.type = SDL_KEYDOWN;
		e.key.type = SDL_KEYDOWN;
		e.key.state = SDL_PRESSED;
		e.key.keysym.sym = static_cast<SDLKey>(c);
		e.key.keysym.unicode = static_cast<Uint16>(static_cast<unsigned char>(c));
		return e;
	}
	/** A step that types @a text into the focused text box. */
	static std::function<void()> type_text(const std::string& text)
	{
		return [text] {
			for(char c : text) {
				SDL_Event e = char_key(c);
				SDL_PushEvent(&e);
			}
		};
	}
	/** A recall-list unit of @a type with @a experience, named @a name, of side 1. */
	static config veteran(const std::string& type, int experience, const std::string& name)
	{
		config u;
		u["type"] = type;
		u["experience"] = std::to_string(experience);
		u["gender"] = "male";
		u["random_traits"] = "no";
		u["user_description"] = name;
		u["description"] = name;
		u["side"] = "1";
		return u;
	}
	/** @a steps once a notice's guard against stray input is over. */
	static std::vector<std::function<void()>> after_guard(const std::vector<std::function<void()>>& steps)
	{
		std::vector<std::function<void()>> idle(40, [] {});
		return then(idle, steps);
	}

	bool browse = false;
	input::state_scope input;
	std::vector<std::function<void()>> script;

private:
	std::size_t script_next_ = 0;
	bool dialog_guard_ = false;
	int waits_after_script_ = 0;
	Uint8 buttons_ = 0;
};

} // namespace korvane::test
