// The play screen's frame step when nothing happens: the "2p_shallow_crossing"
// scenario of the game data on a 1024x768 dummy screen in the Default theme,
// the pointer still in the middle of the map. One frame step (input pump,
// sound sources, tooltips, the scrolling tests, the draw) beside the display's
// draw alone, timed in alternating rounds of one run; the step's overhead
// over the draw should stay under 20 %. Neither side waits: the game runs
// with no frame delay and the clock's waits return at once.

#include "bench_support.hpp"
#include "idle_play.hpp"
#include "screen_support.hpp"

#include "base/game_config.hpp"
#include "base/log.hpp"
#include "display/game_display.hpp"
#include "media/events.hpp"
#include "media/key.hpp"
#include "play/play_controller.hpp"
#include "replay/replay.hpp"
#include "rules/video_hooks.hpp"
#include "sides/game_state.hpp"
#include "units/game_data.hpp"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <ostream>

int main()
{
	bench::targets gate;
	{
		bench::screen_1024 screen;
		const config game_cfg = bench::read_game_data();
		game_config::load_config(game_cfg.child("game_config"));
		game_data data;
		data.set_config(bench::units_of(game_cfg));
		config level = bench::multiplayer_scenario(game_cfg, "2p_shallow_crossing");
		game_state state;
		state.label = "Bench";

		const video_hooks::no_video_surface_scope with_window(&CVideo::no_video_surface);
		const bench::quiet_play quiet;
		input::state_scope pointer;
		pointer.set_mouse(400, 380);

		bench::idle_controller c(level, data, state, 0, 12, game_cfg, screen.video, false);
		c.init_gui();
		c.gui().draw(true, true);

		const auto step = [&] { c.play_slice(); };
		const auto draw = [&] { c.gui().draw(true, false); };
		const bench::comparison idle = bench::alternate(200, step, draw);

		std::printf("play screen at 1024x768, 2p_shallow_crossing, idle\n");
		std::printf("frame step   %8.3f ms (best)\n", idle.best_a() * 1e3);
		std::printf("draw alone   %8.3f ms (best)\n", idle.best_b() * 1e3);
		std::printf("overhead     %+7.1f %% (median of rounds), target at most +20 %%\n", (idle.ratio() - 1.0) * 100);
		gate.check(idle.ratio() <= 1.2, "frame step at most +20 %");
	}
	return gate.status();
}
