// Turns of the single-player play loop beside the engine's turn driver on the
// same script: "2p_shallow_crossing" with 20 units on each side, every unit
// that is no leader stepping one hex north in odd turns and back in even
// ones. The play loop runs its whole turn (side starts and ends, the
// controller's human-turn steps, the frame of each side's start, the victory
// check, the turn's end) on a fake screen without frame waits; the driver
// runs the rules' side-turn steps with a display on the same screen, which
// its rules and events draw on as the controller's do. Timed in alternating
// rounds of one run; the loop's overhead over the driver should stay under
// 20 %.

#include "bench_support.hpp"
#include "screen_support.hpp"
#include "scripted_play.hpp"

#include "base/game_config.hpp"
#include "base/log.hpp"
#include "display/game_display.hpp"
#include "media/events.hpp"
#include "media/font.hpp"
#include "media/video.hpp"
#include "play/playsingle_controller.hpp"
#include "replay/random.hpp"
#include "replay/replay.hpp"
#include "rules/video_hooks.hpp"
#include "scenario/game_events.hpp"
#include "sides/config_adapter.hpp"
#include "sides/game_state.hpp"
#include "support/crossing_board.hpp"
#include "support/turn_driver.hpp"
#include "units/game_data.hpp"

#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr int turns = 12;
constexpr int units_per_side = 20;

/** The crossing for more turns than are played. */
config long_scenario()
{
	return bench::stepping_scenario(turns);
}

double seconds_since(std::chrono::steady_clock::time_point t)
{
	return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

} // namespace

int main()
{
	bench::targets gate;
	const config game_cfg = bench::read_game_data();
	game_config::load_config(game_cfg.child("game_config"));
	game_data data;
	data.set_config(bench::units_of(game_cfg));

	const config scenario = long_scenario();
	const std::vector<config> units = bench::stepping_units(game_cfg, scenario, units_per_side);
	// The driver's board places a scenario's own units; the controller, each side's.
	config board_scenario = scenario;
	config level = scenario;
	bench::place_units(units, board_scenario, level);

	const std::unique_ptr<binary_paths_manager> paths = bench::headless_data_paths();
	SDL_Init(SDL_INIT_VIDEO);
	{
		font::load_font_config();
		font::manager fonts;
		CVideo video;
		video.make_fake();
		events::event_context context;
		const bench::quiet_play quiet;
		// The fake screen is a window to the loop: no progress lines.
		const video_hooks::no_video_surface_scope with_window([] { return false; });

		const config* theme_cfg = get_theme(game_cfg, "");
		const config empty_theme;
		std::size_t loop_units = 0, driver_units = 0;
		int loop_commands = 0, driver_commands = 0;
		const auto loop_game = [&] {
			recorder.reset();
			game_state state;
			state.label = "Bench";
			state.seed_random(20261227);
			config lvl = level;
			bench::scripted_controller c(lvl, data, state, 0, turns, game_cfg, video, false);
			korvane::test::turn_driver driver(&c.gui().engine_interface(), c.map(), data, c.units(), c.teams(),
				c.status(), state, 7);
			driver.script = bench::step_turn;
			c.driver = &driver;
			const auto t = std::chrono::steady_clock::now();
			c.play_turns(turns);
			const double s = seconds_since(t);
			loop_units = c.units().size();
			loop_commands = recorder.command_count();
			return s;
		};
		const auto driver_game = [&] {
			recorder.reset();
			// Units placed before the driver draws their names from the stream too.
			const random_source_scope random(&recorder);
			korvane::test::crossing_board board(nullptr, board_scenario);
			// The same display on the same screen: the rules draw alike in both.
			game_display disp(board.units, video, *board.map, *board.status, board.teams,
				theme_cfg != nullptr ? *theme_cfg : empty_theme, game_cfg, board.scenario);
			// Its events see the display too, as the controller's do.
			board.events.reset();
			board.events = std::make_unique<game_events::manager>(board.scenario, &disp.engine_interface(),
				board.map.get(), &board.units, &board.teams, &board.state, board.status.get(), &board.data());
			korvane::test::turn_driver driver(board, &disp.engine_interface(), 7);
			driver.script = bench::step_turn;
			const auto t = std::chrono::steady_clock::now();
			driver.play(turns);
			const double s = seconds_since(t);
			driver_units = board.units.size();
			driver_commands = recorder.command_count();
			return s;
		};

		bench::comparison timed;
		loop_game();
		driver_game();
		for(int round = 0; round < 9; ++round) {
			if(round % 2 == 0) {
				timed.a.push_back(loop_game() / turns);
				timed.b.push_back(driver_game() / turns);
			} else {
				timed.b.push_back(driver_game() / turns);
				timed.a.push_back(loop_game() / turns);
			}
		}

		std::printf("2p_shallow_crossing, %d units, %d turns, scripted, fake screen, no delay\n",
			2 * units_per_side + 2, turns);
		std::printf("units        %zu and %zu; commands recorded %d and %d\n", loop_units, driver_units, loop_commands,
			driver_commands);
		std::printf("play loop    %8.3f ms per turn (best)\n", timed.best_a() * 1e3);
		std::printf("turn driver  %8.3f ms per turn (best)\n", timed.best_b() * 1e3);
		std::printf("ratio        %8.3f (median of rounds), overhead %+6.1f %%, target at most +20 %%\n", timed.ratio(),
			(timed.ratio() - 1.0) * 100);
		gate.check(timed.ratio() <= 1.2, "play loop at most +20 %");
	}
	SDL_Quit();
	return gate.status();
}
