// The map editor end to end, as a map maker uses it: the whole program from
// its entry, in a window on a virtual X server of the test's own, played by a
// script of X input through the xdotool wrapper, so that SDL's mouse and key
// state follow it as they follow a person. Each run is a child process in an
// empty folder; what it leaves there is checked here, and the saved map is
// played for two turns by the headless play program.

#include "editor/editor_display.hpp"
#include "editor/editor_main.hpp"
#include "editor/editor_palettes.hpp"
#include "editor/map_editor.hpp"
#include "map/location.hpp"
#include "map/map.hpp"
#include "map/terrain_translation.hpp"
#include "media/events.hpp"
#include "media/floating_label.hpp"
#include "media/key.hpp"
#include "media/video.hpp"
#include "support/program_run.hpp"
#include "support/screenshot.hpp"
#include "support/test_support.hpp"
#include "widgets/button.hpp"

#include <gtest/gtest.h>

#include <SDL.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace korvane::test {
void seed_map_generator(std::uint32_t seed);
std::string map_generated_from(std::uint32_t seed);
} // namespace korvane::test

namespace {

namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;
using t_translation::terrain_code;

// Generous: the sanitizer build of a fresh clone is slow.
constexpr auto step_bound = std::chrono::seconds(60);
constexpr int run_bound_seconds = 240;
constexpr std::uint32_t generator_seed = 20261227;
const terrain_code water = t_translation::SHALLOW_WATER_CODE;
const std::string maps_folder = "userdata/editor/maps";

/** A step that did not happen in time, or a check that failed; it ends the run. */
struct script_failure
{
	std::string message;
};

/**
 * Saves the screen as <build>/screenshots/e2e_editor_workflow_<name>.png as
 * the window shows it: with the floating labels (the starting positions'),
 * which the display paints only around each flip. False when it failed.
 */
bool save_screen(const std::string& name)
{
	const surface window = get_video_surface();
	// A copy in the window's own format, so that the labels blend as they do there.
	const surface screen(SDL_ConvertSurface(window.get(), window->format, SDL_SWSURFACE));
	if(screen.null()) {
		return false;
	}
	font::draw_floating_labels(screen);
	const bool saved = !korvane::test::save_screenshot(screen, "e2e_editor_workflow_" + name).empty();
	font::undraw_floating_labels(screen);
	return saved;
}

[[noreturn]] void fail(const std::string& message)
{
	save_screen("failed");
	throw script_failure{message};
}

std::string text_of(const map_location& hex)
{
	return "(" + std::to_string(hex.x) + ", " + std::to_string(hex.y) + ")";
}

/** Runs @a args through the xdotool wrapper; a failure (or none within 20 s) ends the run. */
void xdotool(const std::vector<std::string>& args)
{
	std::vector<std::string> all{KORVANE_PYTHON, std::string(KORVANE_SOURCE_DIR) + "/tests/support/xdotool.py", "run"};
	all.insert(all.end(), args.begin(), args.end());
	std::vector<char*> argv;
	for(std::string& a : all) {
		argv.push_back(a.data());
	}
	argv.push_back(nullptr);
	pid_t pid = 0;
	if(::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
		fail("cannot start the xdotool wrapper");
	}
	const auto end = clock_type::now() + std::chrono::seconds(20);
	int status = 0;
	while(::waitpid(pid, &status, WNOHANG) == 0) {
		if(clock_type::now() > end) {
			::kill(pid, SIGKILL);
			::waitpid(pid, &status, 0);
			fail("the xdotool wrapper did not end within 20 s");
		}
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	}
	if(!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
		std::string call;
		for(const std::string& a : args) {
			call += " " + a;
		}
		fail("xdotool" + call + " failed");
	}
}

map_editor::map_editor& editor()
{
	map_editor::map_editor* e = map_editor::map_editor::current();
	if(e == nullptr) {
		fail("no editor instance runs");
	}
	return *e;
}

bool editor_runs()
{
	return map_editor::map_editor::current() != nullptr;
}

terrain_code terrain_at(const map_location& hex)
{
	return editor().map().get_terrain(hex);
}

struct point
{
	int x = 0, y = 0;
};

/** The middle of the cells of [x0, x1) x [y0, y1) that @a inside takes; a failure naming @a what when none does. */
point middle_of(int x0, int x1, int y0, int y1, const std::function<bool(int, int)>& inside, const std::string& what)
{
	int left = INT_MAX, right = INT_MIN, top = INT_MAX, bottom = INT_MIN;
	for(int y = y0; y < y1; ++y) {
		for(int x = x0; x < x1; ++x) {
			if(inside(x, y)) {
				left = std::min(left, x);
				right = std::max(right, x);
				top = std::min(top, y);
				bottom = std::max(bottom, y);
			}
		}
	}
	if(left > right) {
		fail(what + " is not on the screen");
	}
	return {(left + right) / 2, (top + bottom) / 2};
}

/** The middle of @a hex on the screen, where the display itself finds the hex. */
point hex_point(const map_location& hex)
{
	const editor_display& gui = editor().gui();
	const int half = gui.hex_size() / 2;
	const point p{gui.get_location_x(hex) + half, gui.get_location_y(hex) + half};
	if(gui.hex_clicked_on(p.x, p.y) != hex) {
		fail("hex " + text_of(hex) + " is not on the screen");
	}
	return p;
}

/** The middle of @a terrain's cell in the terrain palette, found through the palette's own hit test. */
point palette_point(const terrain_code& terrain)
{
	map_editor::terrain_palette& palette = editor().palette();
	const t_translation::terrain_list& list = palette.terrains();
	const auto found = std::find(list.begin(), list.end(), terrain);
	const int cell = static_cast<int>(found - list.begin()) - static_cast<int>(palette.tstart());
	if(found == list.end() || cell < 0 || cell >= static_cast<int>(palette.shown_cells())) {
		fail("terrain " + t_translation::write_terrain_code(terrain) + " is not shown in the palette");
	}
	const editor_size_spec& sizes = editor().size_specs();
	const int h = get_video_surface()->h;
	return middle_of(
		sizes.palette_x, sizes.palette_x + sizes.terrain_width * sizes.terrain_space, palette.top(), h,
		[&](int x, int y) { return palette.tile_selected(x, y) == cell; }, "the palette cell");
}

/** The middle of brush @a size's button in the brush bar, found through the bar's own hit test. */
point brush_point(int size)
{
	map_editor::brush_bar& brushes = editor().brushes();
	const editor_size_spec& sizes = editor().size_specs();
	const int w = get_video_surface()->w;
	return middle_of(
		sizes.brush_x, w, sizes.brush_y, sizes.brush_y + 80,
		[&](int x, int y) { return brushes.selected_index(x, y) == size - 1; }, "the brush button");
}

/** The middle of the layout's button @a id. */
point button_point(const std::string& id)
{
	for(const auto& b : editor().gui().buttons()) {
		if(b->id() == id) {
			const SDL_Rect r = b->location();
			return {r.x + r.w / 2, r.y + r.h / 2};
		}
	}
	fail("no button " + id);
	return {};
}

/** Where the new-map dialog puts "Generate Random Map": its left, 352 pixels under the dialog's top. */
point generate_random_map_point()
{
	const surface screen = get_video_surface();
	return {screen->w / 2 - 300 + 5 + 20, screen->h / 2 - 200 + 352 - 8};
}

/** An X key name and the SDL key it becomes. */
struct key
{
	std::string x_name;
	int sdl;
};

const key ctrl{"Control_L", SDLK_LCTRL};
const key shift{"Shift_L", SDLK_LSHIFT};
const key enter{"Return", SDLK_RETURN};
const key escape{"Escape", SDLK_ESCAPE};
const key down{"Down", SDLK_DOWN};

key letter(char c)
{
	if(c == '.') {
		return {"period", SDLK_PERIOD};
	}
	return {std::string(1, c), c};
}

/**
 * The script: steps played from the event pump, one after another. A step
 * acts once (X input, a pushed event, a check), then is done when its
 * condition holds, at the earliest after its count of pumps; it fails when
 * that takes longer than the bound. A done step's successor acts in the same
 * pump, so that a press is released as soon as SDL has seen it: whoever
 * polls after that pump sees it once, and a dialog opened by it sees no key
 * held.
 */
class script : public events::pump_monitor
{
public:
	struct step
	{
		std::string what;
		std::function<void()> act;
		std::function<bool()> done;
		int pumps = 0;
		clock_type::duration rest{};
	};

	void add(step s) { steps_.push_back(std::move(s)); }

	/** Whether every step has acted (the last one may end the program before it is seen). */
	bool finished() const { return next_ == steps_.size() || (next_ + 1 == steps_.size() && started_); }
	std::string current() const { return next_ < steps_.size() ? steps_[next_].what : "the end"; }

	void process(events::pump_info& info) override
	{
		(void)info;
		if(running_) {
			return;
		}
		running_ = true;
		try {
			advance();
		} catch(...) {
			running_ = false;
			throw;
		}
		running_ = false;
	}

	// Steps.
	void wait(const std::string& what, std::function<bool()> condition)
	{
		add({"waiting for " + what, nullptr, std::move(condition)});
	}
	void act(const std::string& what, std::function<void()> action) { add({what, std::move(action), nullptr}); }
	void check(const std::string& what, std::function<bool()> condition)
	{
		add({what,
			[what, condition] {
				if(!condition()) {
					fail("not so: " + what);
				}
			},
			nullptr});
	}
	/** The screen as a picture (save_screen), once it had time to be drawn. */
	void shot(const std::string& name)
	{
		add({"the picture " + name, nullptr,
			[name] {
				if(!save_screen(name)) {
					fail("the picture " + name + " could not be saved");
				}
				return true;
			},
			5, std::chrono::milliseconds(600)});
	}
	void move(const std::string& what, std::function<point()> where)
	{
		auto target = std::make_shared<point>();
		add({"the pointer on " + what,
			[target, where] {
				*target = where();
				xdotool({"mousemove", std::to_string(target->x), std::to_string(target->y)});
			},
			[target] {
				int x = 0, y = 0;
				input::mouse_state(&x, &y);
				return x == target->x && y == target->y;
			},
			2});
	}
	void button(const std::string& what, bool pressed)
	{
		add({what + (pressed ? " pressed" : " released"),
			[pressed] {
				xdotool({pressed ? "mousedown" : "mouseup", "1"});
			},
			[pressed] { return ((input::mouse_state() & SDL_BUTTON(1)) != 0) == pressed; }});
	}
	/** The pointer rests on @a where, then a left click. */
	void click(const std::string& what, std::function<point()> where)
	{
		move(what, std::move(where));
		button(what, true);
		button(what, false);
	}
	/** Presses @a keys in order and releases them the other way round. */
	void tap(const std::vector<key>& keys)
	{
		for(const key& k : keys) {
			hold(k, true);
		}
		for(auto k = keys.rbegin(); k != keys.rend(); ++k) {
			hold(*k, false);
		}
	}
	/** Presses (or releases) @a k, until SDL sees it so. */
	void hold(const key& k, bool pressed)
	{
		add({k.x_name + (pressed ? " pressed" : " released"),
			[k, pressed] {
				xdotool({pressed ? "keydown" : "keyup", k.x_name});
			},
			[k, pressed] { return input::key_held(k.sdl) == pressed; }});
	}
	void type(const std::string& text)
	{
		for(const char c : text) {
			tap({letter(c)});
		}
	}
	/** Paints @a hex with the palette's water: it must not be water before, and is once the click is seen. */
	void paint(const map_location& hex, int size = 1)
	{
		check("hex " + text_of(hex) + " is not water before it is painted", [hex] { return terrain_at(hex) != water; });
		click("hex " + text_of(hex), [hex] { return hex_point(hex); });
		wait("water on hex " + text_of(hex) + " and the brush around it", [hex, size] {
			if(terrain_at(hex) != water) {
				return false;
			}
			if(size == 1) {
				return true;
			}
			const gamemap& map = editor().map();
			for(int x = hex.x - 1; x <= hex.x + 1; ++x) {
				for(int y = hex.y - 1; y <= hex.y + 1; ++y) {
					const map_location near(x, y);
					if(hexes_adjacent(hex, near) && map.on_board(near) && map.get_terrain(near) != water) {
						return false;
					}
				}
			}
			return true;
		});
	}
	/** Chooses the palette's water as the terrain of the left button. */
	void choose_water()
	{
		click("Shallow Water in the palette", [] { return palette_point(water); });
		wait("Shallow Water chosen", [] { return editor().palette().selected_fg_terrain() == water; });
	}

private:
	void advance()
	{
		while(next_ < steps_.size()) {
			step& s = steps_[next_];
			const clock_type::time_point now = clock_type::now();
			if(!started_) {
				started_ = true;
				pumps_ = 0;
				began_ = now;
				if(s.act) {
					s.act();
				}
			} else {
				++pumps_;
			}
			if(pumps_ >= s.pumps && clock_type::now() - began_ >= s.rest && (!s.done || s.done())) {
				++next_;
				started_ = false;
				continue;
			}
			if(now - began_ > step_bound) {
				fail(s.what + ": not within " + std::to_string(step_bound.count()) + " s");
			}
			return;
		}
	}

	std::vector<step> steps_;
	std::size_t next_ = 0;
	bool started_ = false;
	bool running_ = false;
	int pumps_ = 0;
	clock_type::time_point began_;
};

/** The start map of a run without a map file: 22 by 22 hexes of grass, the border ring included. */
bool on_start_map()
{
	if(!editor_runs()) {
		return false;
	}
	const gamemap& map = editor().map();
	if(map.full_width() != 22 || map.full_height() != 22) {
		return false;
	}
	for(int x = 0; x < map.width(); ++x) {
		for(int y = 0; y < map.height(); ++y) {
			if(map.get_terrain(map_location(x, y)) != t_translation::GRASS_CODE) {
				return false;
			}
		}
	}
	return true;
}

/** The editor's exit code, or 3 when the script failed, 4 when the editor ended before the script did. */
int run_editor(script& s)
{
	std::vector<std::string> args{"korvane_editor", "-w", "-r", "1024x768", "--datadir", KORVANE_SOURCE_DIR};
	std::vector<char*> argv;
	for(std::string& a : args) {
		argv.push_back(a.data());
	}
	argv.push_back(nullptr);
	try {
		const int code = editor_entry(static_cast<int>(args.size()), argv.data());
		if(!s.finished()) {
			std::cerr << "e2e_editor_workflow: the editor ended (code " << code << ") at: " << s.current() << "\n";
			return 4;
		}
		return code;
	} catch(const script_failure& f) {
		std::cerr << "e2e_editor_workflow: " << f.message << "\n";
		return 3;
	}
}

/** A virtual X server of the program's own, 1024x768x24; stopped at the end. */
class own_xvfb
{
public:
	/** Empty when it runs (DISPLAY then names it), else why not. */
	std::string start()
	{
		int fds[2];
		if(::pipe(fds) != 0) {
			return "no pipe";
		}
		std::vector<std::string> args{"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1024x768x24",
			"-nolisten", "tcp", "-noreset"};
		std::vector<char*> argv;
		for(std::string& a : args) {
			argv.push_back(a.data());
		}
		argv.push_back(nullptr);
		posix_spawn_file_actions_t actions;
		posix_spawn_file_actions_init(&actions);
		posix_spawn_file_actions_addclose(&actions, fds[0]);
		posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
		const int spawned = ::posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ);
		posix_spawn_file_actions_destroy(&actions);
		::close(fds[1]);
		if(spawned != 0) {
			::close(fds[0]);
			pid_ = -1;
			return "Xvfb is missing (scripts/setup installs it)";
		}
		// Xvfb writes its display number once it listens.
		std::string number;
		const auto end = clock_type::now() + std::chrono::seconds(30);
		while(number.find('\n') == std::string::npos && clock_type::now() < end) {
			pollfd p{fds[0], POLLIN, 0};
			if(::poll(&p, 1, 200) > 0) {
				char buffer[32];
				const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
				if(n <= 0) {
					break;
				}
				number.append(buffer, static_cast<std::size_t>(n));
			}
		}
		::close(fds[0]);
		if(number.find('\n') == std::string::npos) {
			stop();
			return "the virtual X server (Xvfb) did not start";
		}
		number.erase(number.find('\n'));
		::setenv("DISPLAY", (":" + number).c_str(), 1);
		::setenv("SDL_VIDEODRIVER", "x11", 1);
		::setenv("SDL_AUDIODRIVER", "dummy", 1);
		return "";
	}
	void stop()
	{
		if(pid_ > 0) {
			::kill(pid_, SIGTERM);
			::waitpid(pid_, nullptr, 0);
			pid_ = -1;
		}
	}
	~own_xvfb() { stop(); }

private:
	pid_t pid_ = -1;
};

class e2e_editor_workflow : public testing::Test
{
protected:
	static void SetUpTestSuite()
	{
		xvfb_ = new own_xvfb;
		if(std::system("command -v xdotool >/dev/null 2>&1") != 0) {
			cannot_run_ = "xdotool is missing (scripts/setup installs it)";
			return;
		}
		cannot_run_ = xvfb_->start();
	}
	static void TearDownTestSuite()
	{
		delete xvfb_;
		xvfb_ = nullptr;
	}
	void SetUp() override
	{
		if(!cannot_run_.empty()) {
			GTEST_SKIP() << cannot_run_;
		}
	}

	/**
	 * Runs the editor in the empty folder @a dir, its input the script that
	 * @a build writes, in a child process of its own (a run is a program's
	 * whole life: the user data tree is made once per process); its exit code.
	 */
	static int run_in(const std::string& dir, const std::function<void(script&)>& build)
	{
		std::cout.flush();
		std::cerr.flush();
		const pid_t pid = ::fork();
		if(pid == 0) {
			if(::chdir(dir.c_str()) != 0) {
				std::_Exit(120);
			}
			int code = 0;
			{
				script s;
				build(s);
				code = run_editor(s);
			}
			std::cout.flush();
			std::cerr.flush();
			std::exit(code);
		}
		int status = 0;
		const auto end = clock_type::now() + std::chrono::seconds(run_bound_seconds);
		while(::waitpid(pid, &status, WNOHANG) == 0) {
			if(clock_type::now() > end) {
				::kill(pid, SIGKILL);
				::waitpid(pid, &status, 0);
				ADD_FAILURE() << "the editor run did not end within " << run_bound_seconds << " s";
				return -1;
			}
			std::this_thread::sleep_for(std::chrono::milliseconds(50));
		}
		return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
	}

	static std::vector<std::string> maps_in(const std::string& dir)
	{
		std::vector<std::string> names;
		std::error_code ec;
		for(const fs::directory_entry& e : fs::directory_iterator(fs::path(dir) / maps_folder, ec)) {
			names.push_back(e.path().filename().string());
		}
		std::sort(names.begin(), names.end());
		return names;
	}

	/** Why the runs cannot be made here (no X server, no xdotool); empty when they can. */
	static std::string cannot_run_;
	static own_xvfb* xvfb_;
};

std::string e2e_editor_workflow::cannot_run_;
own_xvfb* e2e_editor_workflow::xvfb_ = nullptr;

// The hexes the script works on; all on the screen at 1024x768.
const map_location first_paint(3, 3);
const map_location second_paint(7, 2);
const map_location player1(4, 6);
const map_location player2(9, 6);
const map_location later_paint(10, 3);

TEST_F(e2e_editor_workflow, a_generated_map_painted_placed_saved_loaded_and_saved_on_the_way_out)
{
	korvane::test::temp_dir dir;
	const std::string expected_file = dir.path() + "/expected.map";
	const std::string saved_file = dir.path() + "/" + maps_folder + "/first.map";
	const int code = run_in(dir.path(), [&](script& s) {
		s.wait("the editor on its start map", on_start_map);
		s.shot("start");
		s.tap({ctrl, letter('n')});
		s.shot("new_map_dialog");
		s.act("the map generator seeded", [] { korvane::test::seed_map_generator(generator_seed); });
		s.click("Generate Random Map", generate_random_map_point);
		s.wait("the generated map", [] { return editor_runs() && !on_start_map(); });
		s.check("the map is the one the seeded generator makes", [] {
			gamemap again = editor().map();
			again.read(korvane::test::map_generated_from(generator_seed));
			return again.write() == editor().map().write();
		});
		s.shot("generated");

		s.choose_water();
		s.paint(first_paint);
		s.click("brush 2", [] { return brush_point(2); });
		s.wait("brush 2 chosen", [] { return editor().brushes().selected_brush_size() == 2; });
		s.paint(second_paint, 2);
		s.shot("painted");

		s.tap({letter('s')});
		s.wait("the starting-position tool",
			[] { return map_editor::l_button_func == map_editor::tool_set_start_position; });
		s.click("the hex of player 1", [] { return hex_point(player1); });
		s.shot("which_player");
		s.tap({down});
		s.tap({enter});
		s.wait("player 1 placed", [] { return editor().map().starting_position(1) == player1; });
		s.click("the hex of player 2", [] { return hex_point(player2); });
		s.tap({down});
		s.tap({down});
		s.tap({enter});
		s.wait("player 2 placed", [] { return editor().map().starting_position(2) == player2; });
		s.shot("players");
		s.tap({ctrl, letter('z')});
		s.wait("player 2's placing undone", [] { return editor().map().starting_position(2) != player2; });
		s.shot("undone");
		s.tap({ctrl, letter('r')});
		s.wait("player 2's placing redone", [] { return editor().map().starting_position(2) == player2; });
		s.shot("redone");

		s.tap({ctrl, letter('s')});
		s.shot("save_chooser");
		s.type("first.map");
		s.tap({enter});
		s.wait("the map saved", [saved_file] {
			return map_editor::num_operations_since_save == 0
				   && korvane::test::slurp(saved_file) == editor().map().write();
		});
		s.shot("map_saved");

		// The notice goes by itself: the very next key is the map maker's.
		s.tap({letter('d')});
		s.wait("the draw tool", [] { return map_editor::l_button_func == map_editor::tool_draw; });
		s.paint(later_paint, 2);
		s.tap({ctrl, letter('o')});
		s.shot("load_chooser");
		s.tap({enter});
		s.shot("load_confirm");
		s.tap({enter});
		s.wait("the map as its file holds it",
			[saved_file] { return editor_runs() && editor().map().write() == korvane::test::slurp(saved_file); });
		s.shot("loaded");

		s.paint(later_paint, 2);
		s.check("the hexes and players as placed", [] {
			const gamemap& map = editor().map();
			return map.get_terrain(first_paint) == water && map.get_terrain(second_paint) == water
				   && map.get_terrain(later_paint) == water && map.starting_position(1) == player1
				   && map.starting_position(2) == player2;
		});
		s.act("the map kept to compare", [expected_file] {
			FILE* f = std::fopen(expected_file.c_str(), "w");
			const std::string text = editor().map().write();
			if(f == nullptr || std::fwrite(text.data(), 1, text.size(), f) != text.size() || std::fclose(f) != 0) {
				fail("cannot write " + expected_file);
			}
		});
		s.act("the window closed", [] {
			SDL_Event quit{};
			quit.type = SDL_QUIT;
			SDL_PushEvent(&quit);
		});
		s.shot("quit_question");
		s.tap({enter}); // "Quit Editor": Yes
		s.shot("save_question");
		s.tap({enter}); // save first: Yes
	});
	ASSERT_EQ(code, 0);
	EXPECT_EQ(maps_in(dir.path()), std::vector<std::string>{"first.map"});
	const std::string saved = korvane::test::slurp(saved_file);
	ASSERT_FALSE(saved.empty());
	EXPECT_EQ(saved, korvane::test::slurp(expected_file));

	// Two sides on the saved map, their leaders on the players' hexes, play two turns.
	korvane::test::temp_dir play_dir;
	korvane::test::run_options options;
	options.program_name = "edited_map_play";
	const auto played = korvane::test::run_program(KORVANE_EDITED_MAP_PLAY, play_dir.path(),
		{saved_file, std::to_string(player1.x) + "," + std::to_string(player1.y),
			std::to_string(player2.x) + "," + std::to_string(player2.y)},
		options);
	EXPECT_EQ(played.code, 0) << played.out << played.err;
}

TEST_F(e2e_editor_workflow, a_blob_flipped_and_back_and_pasted_with_one_click)
{
	korvane::test::temp_dir dir;
	const map_location pasted(12, 8);
	const int code = run_in(dir.path(), [&](script& s) {
		s.wait("the editor on its start map", on_start_map);
		s.shot("tool_bar");
		s.choose_water();
		s.click("brush 2", [] { return brush_point(2); });
		s.wait("brush 2 chosen", [] { return editor().brushes().selected_brush_size() == 2; });
		s.paint(first_paint, 2);
		auto before = std::make_shared<std::string>();
		s.act("the painted map kept", [before] { *before = editor().map().write(); });
		for(int flip = 1; flip <= 2; ++flip) {
			s.click("the flip button", [] { return button_point("flip_button_editor"); });
			s.shot("flip_dialog_" + std::to_string(flip));
			s.tap({enter}); // around the X axis, the first choice
			s.wait("the map flipped", [before, flip] {
				if(!editor_runs()) {
					return false;
				}
				const bool back = editor().map().write() == *before;
				return flip == 2 ? back : !back && editor().map().get_terrain(first_paint) != water;
			});
			s.shot("flipped_" + std::to_string(flip));
		}

		s.hold(shift, true);
		s.click("the blob", [] { return hex_point(first_paint); });
		s.hold(shift, false);
		s.wait("the blob selected", [] { return editor().selection().size() == 7; });
		s.tap({ctrl, letter('c')});
		s.wait("the blob copied", [] { return editor().clipboard().size() == 7; });
		s.tap({ctrl, letter('v')});
		s.wait("the paste tool", [] { return map_editor::l_button_func == map_editor::tool_paste; });
		s.click("hex " + text_of(pasted), [pasted] { return hex_point(pasted); });
		s.wait("the blob pasted by the one click",
			[pasted] { return terrain_at(pasted) == water && editor().selection().count(pasted) == 1; });
		s.shot("pasted");
		s.tap({escape});
		s.tap({enter});  // "Quit Editor": Yes
		s.tap({escape}); // save first: No
	});
	ASSERT_EQ(code, 0);
}

TEST_F(e2e_editor_workflow, quitting_asks_and_a_cancelled_save_keeps_the_editor_open)
{
	korvane::test::temp_dir dir;
	const int code = run_in(dir.path(), [](script& s) {
		s.wait("the editor on its start map", on_start_map);
		s.choose_water();
		s.paint(first_paint);
		s.shot("second_painted");
		s.tap({escape});
		s.shot("second_quit_question");
		s.tap({enter}); // "Quit Editor": Yes
		s.tap({enter}); // save first: Yes, into a file still to be chosen
		s.shot("second_chooser");
		s.tap({escape}); // Cancel
		s.add({"the editor still open", nullptr,
			[] { return editor_runs() && editor().abort_mode() == 0 && editor().changes_since_save(); }, 10});
		s.shot("second_still_open");
		s.tap({escape});
		s.tap({enter});  // "Quit Editor": Yes
		s.tap({escape}); // save first: No
	});
	ASSERT_EQ(code, 0);
	EXPECT_EQ(maps_in(dir.path()), std::vector<std::string>{});
}

} // namespace
