// The pointer over the play screen with a unit selected: a 40x40 grass map
// with 60 units of two sides, the selected unit in the middle of the view.
// A motion into a new hex (hover handling with the route preview to it) is
// timed beside the bare route search to the same hex, and a motion that stays
// within its hex beside finding the hex under the same pixels, each in
// alternating rounds of one run.
// Targets, ratios of the same run (medians of the rounds) that twice the work
// misses: the new hex at most 2x the bare search (1.14 to 1.19 measured); the
// same hex at most 2x finding the hex (1.21 to 1.27). They replace under 2 ms
// and under 50 us, wall-clock figures met a hundred and a thousand times over
// (15 to 26 us and 24 to 38 ns measured), which no slowdown short of that
// would miss and the machine's load decides.

#include "bench_support.hpp"
#include "idle_play.hpp"
#include "screen_support.hpp"

#include "base/game_config.hpp"
#include "base/log.hpp"
#include "commands/mouse_handler.hpp"
#include "display/game_display.hpp"
#include "map/astar.hpp"
#include "media/events.hpp"
#include "media/key.hpp"
#include "play/play_controller.hpp"
#include "rules/pathfind.hpp"
#include "rules/video_hooks.hpp"
#include "sides/game_state.hpp"
#include "support/corner_keeps_map.hpp"
#include "units/game_data.hpp"

#include <SDL.h>

#include <cstdio>
#include <ostream>
#include <string>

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
		level["map_data"] = korvane::test::corner_keeps_map(40, 40, [](int x, int y) {
			return (x + y) % 7 == 0 ? "Hh" : (x * 3 + y) % 11 == 0 ? "Gg^Ff" : "Gg";
		});
		// 29 units beside each leader, spread over the map in rows.
		config::child_list sides = level.get_children("side");
		for(int side = 0; side < 2 && side < static_cast<int>(sides.size()); ++side) {
			config& s = *sides[static_cast<std::size_t>(side)];
			s["fog"] = "no";
			s["shroud"] = "no";
			for(int i = 0; i < 29; ++i) {
				config& u = s.add_child("unit");
				u["type"] = side == 0 ? "Vell Spearhand" : "Ysk Husk";
				u["x"] = std::to_string(3 + (i % 10) * 3 + side);
				u["y"] = std::to_string(4 + (i / 10) * 12 + side * 6);
				u["random_traits"] = "no";
			}
		}
		game_state state;
		state.label = "Bench";

		const video_hooks::no_video_surface_scope with_window(&CVideo::no_video_surface);
		const bench::quiet_play quiet;
		input::state_scope pointer;

		bench::idle_controller c(level, data, state, 0, 12, game_cfg, screen.video, false);
		c.init_gui();
		events::mouse_handler& mouse = c.mouse();
		mouse.set_team(1);
		const map_location selected(19, 17);
		c.units().insert(std::make_unique<unit_pair>(selected, c.units().find(map_location(2, 3))->second));
		c.gui().scroll_to_tile(selected, display::SCROLL_WARP, false);
		c.gui().draw(true, true);
		mouse.select_hex(selected, true);

		// Two hexes 8 apart from the unit, both on screen; each motion goes to the other.
		const map_location a(13, 13);
		const map_location b(25, 21);
		const auto point = [&](const map_location& hex) {
			return std::pair<int, int>(c.gui().get_location_x(hex) + 36, c.gui().get_location_y(hex) + 36);
		};
		bool at_a = false;
		const auto new_hex = [&] {
			at_a = !at_a;
			const auto [x, y] = point(at_a ? a : b);
			mouse.mouse_motion(x, y, false, false);
		};
		const unit& u = c.units().find(selected)->second;
		const team& viewer = c.teams()[0];
		const auto bare_search = [&] {
			const shortest_path_calculator calc(u, viewer, c.units(), c.teams(), c.map());
			const paths::route r = a_star_search(selected, at_a ? a : b, 10000.0, &calc,
				static_cast<std::size_t>(c.map().width()), static_cast<std::size_t>(c.map().height()));
			if(r.steps.empty()) {
				std::fprintf(stderr, "no route\n");
			}
		};
		const bench::comparison hover = bench::alternate(400, new_hex, bare_search);
		if(mouse.current_route().steps.empty()) {
			std::fprintf(stderr, "the motion previewed no route\n");
			return 1;
		}

		// Within one hex: the pointer moves by a pixel back and forth, beside
		// finding the hex under the same pixels, which each motion must do.
		const auto [x0, y0] = point(a);
		mouse.mouse_motion(x0, y0, false, false);
		constexpr int motions = 2000;
		map_location under;
		const bench::comparison same_hex = bench::alternate(
			100,
			[&] {
				for(int i = 0; i < motions; ++i) {
					mouse.mouse_motion(x0 + (i & 1), y0, false, false);
				}
			},
			[&] {
				for(int i = 0; i < motions; ++i) {
					under = c.gui().hex_clicked_on(x0 + (i & 1), y0);
				}
			});
		if(under != a) {
			std::fprintf(stderr, "the pointer left the hex\n");
			return 1;
		}

		std::printf("pointer over a 40x40 map with 60 units, a unit selected\n");
		std::printf("into a new hex    %8.3f ms (best)\n", hover.best_a() * 1e3);
		std::printf("bare route search %8.3f ms (best)\n", hover.best_b() * 1e3);
		std::printf("ratio             %8.2f x (median of rounds), target at most 2x\n", hover.ratio());
		std::printf("within the hex    %8.1f ns (best)\n", same_hex.best_a() * 1e9 / motions);
		std::printf("hex under a pixel %8.1f ns (best)\n", same_hex.best_b() * 1e9 / motions);
		std::printf("ratio             %8.2f x (median of rounds), target at most 2x\n", same_hex.ratio());
		gate.check(hover.ratio() <= 2.0, "into a new hex at most 2x the bare route search");
		gate.check(same_hex.ratio() <= 2.0, "within the hex at most 2x finding the hex");
	}
	return gate.status();
}
