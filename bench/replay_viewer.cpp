// The replay viewer watching a 100-turn save with animations skipped, beside
// do_replay of the same commands alone. The save is made first by the
// single-player loop: "2p_shallow_crossing" with 6 units on each side, every
// unit that is no leader stepping one hex north in odd turns and back in even
// ones. The viewer runs Play (side starts and ends, each side's commands, the
// view updates and a frame step per side) on a fake screen without frame
// waits; the other arm gives each side's units their moves back and replays
// its commands on a display on the same screen. Timed in alternating rounds
// of one game each.
//
// A third arm runs the rules' own turn and side starts and ends around the
// same do_replay calls (the scenario's "new turn" event stores every unit of
// side 1 each turn; healing, income): work any player of the save does, the
// single-player loop alike. Against it the viewer's own share shows: its view
// updates, its frame steps and the rest of its side starts. That share is the
// target: at most 20 % (+7 to +15 % in six runs at load 34 to 36, in 61
// alternating rounds; five rounds with the viewer always first measured -14
// to +22 %). Against do_replay alone the viewer
// measured +258 to +266 %, nearly all of it the rules' work, which no viewer
// can skip; that figure is printed, not a target.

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
#include "play/replay_controller.hpp"
#include "replay/random.hpp"
#include "replay/replay.hpp"
#include "replay/replay_interpreter.hpp"
#include "rules/side_turn.hpp"
#include "rules/video_hooks.hpp"
#include "scenario/game_events.hpp"
#include "sides/config_adapter.hpp"
#include "sides/game_state.hpp"
#include "support/crossing_board.hpp"
#include "support/turn_driver.hpp"
#include "units/game_data.hpp"
#include "units/unit.hpp"

#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr int turns = 100;
constexpr int units_per_side = 6;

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

	const config scenario = bench::stepping_scenario(turns);
	const std::vector<config> units = bench::stepping_units(game_cfg, scenario, units_per_side);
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
		const video_hooks::no_video_surface_scope with_window([] { return false; });

		// The save: the loop's game, its commands.
		config commands;
		{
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
			c.play_turns(turns);
			commands = recorder.get_commands();
		}

		const config* theme_cfg = get_theme(game_cfg, "");
		const config empty_theme;
		std::size_t viewer_units = 0, alone_units = 0;
		int viewer_turn = 0;
		const auto viewer_game = [&] {
			recorder = replay(commands);
			recorder.set_skip(true);
			game_state state;
			state.label = "Bench";
			state.seed_random(20261227);
			config lvl = level;
			replay_controller viewer(lvl, data, state, 0, turns, game_cfg, video);
			const auto t = std::chrono::steady_clock::now();
			viewer.execute_command(hotkey::HOTKEY_PLAYREPLAY);
			const double s = seconds_since(t);
			viewer_units = viewer.units().size();
			viewer_turn = viewer.current_turn();
			return s;
		};
		const auto alone_game = [&](bool rules) {
			recorder = replay(commands);
			recorder.set_skip(true);
			const random_source_scope random(&recorder);
			// The board takes a scenario's units from its sides, as the level holds them.
			korvane::test::crossing_board board(nullptr, level);
			game_display disp(board.units, video, *board.map, *board.status, board.teams,
				theme_cfg != nullptr ? *theme_cfg : empty_theme, game_cfg, board.scenario);
			board.events.reset();
			board.events = std::make_unique<game_events::manager>(board.scenario, &disp.engine_interface(),
				board.map.get(), &board.units, &board.teams, &board.state, board.status.get(), &board.data());
			const game_board game{*board.map, board.units, board.teams, *board.status, board.data(), board.state};
			const auto t = std::chrono::steady_clock::now();
			bool first_turn = true;
			for(int side = 1; !recorder.at_end(); side = side % 2 + 1) {
				if(rules) {
					side_turn_start how;
					how.first_turn = first_turn;
					how.refresh = board.status->turn() > 1;
					first_turn = false;
					start_side_turn(&disp.engine_interface(), game, side, how);
				}
				for(auto it = board.units.begin(); it != board.units.end(); ++it) {
					if(it->second.side() == side) {
						it->second.new_turn();
					}
				}
				try {
					do_replay(&disp.engine_interface(), *board.map, board.data(), board.units, board.teams, side,
						*board.status, board.state);
				} catch(const end_level_exception&) {
				}
				if(rules) {
					end_side_units(&disp.engine_interface(), game, side);
					game_events::pump();
					if(side == 2 && board.status->next_turn()) {
						start_turn(game);
					}
				}
			}
			const double s = seconds_since(t);
			alone_units = board.units.size();
			return s;
		};

		// Each comparison in alternating rounds of its own (a game a pass, some 15 ms), each game timed without
		// its set-up.
		const auto viewer_turn_time = [&] { return viewer_game() / turns; };
		const bench::comparison timed =
			bench::alternate(61, viewer_turn_time, [&] { return alone_game(false) / turns; });
		const bench::comparison ruled =
			bench::alternate(61, viewer_turn_time, [&] { return alone_game(true) / turns; });

		std::printf("2p_shallow_crossing, %d units, %d turns, %d commands, skipping, fake screen, no delay\n",
			2 * units_per_side + 2, turns, static_cast<int>(replay(commands).command_count()));
		std::printf("units        %zu and %zu; the viewer ended in turn %d\n", viewer_units, alone_units, viewer_turn);
		std::printf("viewer       %8.3f ms per turn (best)\n", timed.best_a() * 1e3);
		std::printf("do_replay    %8.3f ms per turn (best)\n", timed.best_b() * 1e3);
		std::printf("ratio        %8.3f (median of rounds), overhead %+6.1f %%\n", timed.ratio(),
			(timed.ratio() - 1.0) * 100);
		std::printf("with rules   %8.3f ms per turn (best): do_replay with the turn and side starts and ends\n",
			ruled.best_b() * 1e3);
		std::printf(
			"ratio        %8.3f (median of rounds), the viewer's own overhead %+6.1f %%, target at most +20 %%\n",
			ruled.ratio(), (ruled.ratio() - 1.0) * 100);
		gate.check(ruled.ratio() <= 1.2, "the viewer's own overhead at most +20 %");
	}
	SDL_Quit();
	return gate.status();
}
