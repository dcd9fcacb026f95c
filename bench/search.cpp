// The play screen's search on a 200x200 grass map with 500 labels and 60
// units: a text that only the last label holds makes every search scan the
// whole map once (a single match is found again). Timed beside a bare loop
// over the same hexes that looks up each label and unit and compares its text,
// in alternating rounds of one run.
// Target: at most 2x the bare loop (the median of the rounds; 1.2 measured),
// so that twice the work misses. It was within 3x, which let a doubling pass,
// and under 10 ms a search, a wall-clock figure that a search at 1.4 ms met
// seven times slower and that the machine's load decides.

#include "bench_support.hpp"
#include "idle_play.hpp"
#include "screen_support.hpp"

#include "base/game_config.hpp"
#include "base/lexical_cast.hpp"
#include "commands/menu_handler.hpp"
#include "display/game_display.hpp"
#include "display/map_label.hpp"
#include "play/play_controller.hpp"
#include "rules/video_hooks.hpp"
#include "sides/game_state.hpp"
#include "support/corner_keeps_map.hpp"
#include "units/game_data.hpp"
#include "units/unit.hpp"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

bool contains(const std::string& text, const std::string& part)
{
	return std::search(text.begin(), text.end(), part.begin(), part.end(), chars_equal_insensitive) != text.end();
}

} // namespace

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
		const int size = 200;
		level["map_data"] = korvane::test::corner_keeps_map(size, size);
		config::child_list sides = level.get_children("side");
		for(int side = 0; side < 2 && side < static_cast<int>(sides.size()); ++side) {
			config& s = *sides[static_cast<std::size_t>(side)];
			s["fog"] = "no";
			s["shroud"] = "no";
			for(int i = 0; i < 29; ++i) {
				config& u = s.add_child("unit");
				u["type"] = side == 0 ? "Vell Spearhand" : "Ysk Husk";
				u["x"] = std::to_string(5 + (i % 10) * 19 + side);
				u["y"] = std::to_string(5 + (i / 10) * 60 + side * 30);
				u["random_traits"] = "no";
				u["user_description"] = "Soldier " + std::to_string(i);
			}
		}
		game_state state;
		state.label = "Bench";

		const video_hooks::no_video_surface_scope with_window(&CVideo::no_video_surface);
		const bench::quiet_play quiet;
		bench::idle_controller c(level, data, state, 0, 12, game_cfg, screen.video, false);
		c.init_gui();
		map_labels& labels = c.gui().labels();
		for(int i = 0; i < 499; ++i) {
			labels.set_label(map_location((i * 37) % size, (i * 53) % (size - 1)), "Camp " + std::to_string(i));
		}
		const map_location needle(size - 2, size - 1);
		labels.set_label(needle, "The needle");
		c.gui().draw(true, true);

		events::menu_handler& menu = c.menu();
		menu.do_search("needle");
		if(menu.search_hit() != needle) {
			std::fprintf(stderr, "the search did not find the label\n");
			return 1;
		}
		const unit_map& units = c.units();
		int found = 0;
		const auto bare_loop = [&] {
			for(int y = 0; y < size; ++y) {
				for(int x = 0; x < size; ++x) {
					const map_location loc(x, y);
					const terrain_label* l = labels.get_label(loc);
					if(l != nullptr && contains(l->text(), "needle")) {
						++found;
					}
					const unit_map::const_iterator u = units.find(loc);
					if(u != units.end() && contains(u->second.user_description(), "needle")) {
						++found;
					}
				}
			}
		};
		const bench::comparison search = bench::alternate(
			100, [&] { menu.do_search(""); }, bare_loop);
		if(menu.search_hit() != needle || found == 0) {
			std::fprintf(stderr, "the search lost the label\n");
			return 1;
		}

		std::printf("search on a %dx%d map with 500 labels and 60 units, one match\n", size, size);
		std::printf("search            %8.3f ms (best)\n", search.best_a() * 1e3);
		std::printf("bare loop         %8.3f ms (best)\n", search.best_b() * 1e3);
		std::printf("ratio             %8.2f x (median of rounds), target at most 2x\n", search.ratio());
		gate.check(search.ratio() <= 2.0, "at most 2x the bare loop");
	}
	return gate.status();
}
