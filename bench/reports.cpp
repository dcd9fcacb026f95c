// The sidebar reports on a 1024x768 dummy screen in the Default theme, on the
// sidebar tests' scenario (tests/fixtures/display/sidebar.cfg) with 40 more
// enemy units in sight, each pair in alternating rounds of one run:
// - an unchanged 32-report sidebar refreshed per frame beside redrawing it
//   (every report changed each pass): at least 55x cheaper (73 to 86
//   measured, so an unchanged frame twice as dear misses, where the former
//   20x let a fourfold slowdown pass);
// - all 32 kinds generated for the pikewarden, whose weapons report looks at
//   every enemy, beside a redrawn sidebar: at most 2 times (1.19 to 1.44
//   measured, so generating twice as dear misses; the former 1000 us let a
//   threefold slowdown pass).

#include "bench_support.hpp"

#include "base/log.hpp"
#include "display/generate_report.hpp"
#include "media/floating_label.hpp"
#include "screen_support.hpp"
#include "support/sidebar_board.hpp"
#include "support/terrain_display.hpp"

#include <SDL.h>

#include <array>
#include <cstdio>
#include <memory>
#include <ostream>
#include <vector>

namespace {

using korvane::test::sidebar_board;

/** 40 side-2 units on free hexes, all in sight of side 1. */
void add_enemies(sidebar_board& b)
{
	const auto& d = korvane::test::core_unit_data();
	const char* const types[] = {"Ysk Husk", "Ysk Hollow", "Ysk Mourner", "Ysk Flicker", "Ysk Glimmer", "Vell Slinger",
		"Vell Outrider", "Vell Drover"};
	int placed = 0;
	for(int x = 0; x < b.map->width() && placed < 40; ++x) {
		for(int y = 0; y < b.map->height() && placed < 40; ++y) {
			const map_location loc(x, y);
			b.teams[0].clear_fog(loc);
			if(x < 5 || b.units.find(loc) != b.units.end()) {
				continue;
			}
			config c;
			c["type"] = types[placed % 8];
			c["side"] = "2";
			c["random_traits"] = "no";
			unit made(&d.data, &b.units, b.map.get(), b.status.get(), &b.teams, c);
			b.units.insert(std::make_unique<unit_pair>(loc, made));
			++placed;
		}
	}
	for(int x = 0; x < b.map->width(); ++x) {
		for(int y = 0; y < b.map->height(); ++y) {
			b.teams[0].clear_fog(map_location(x, y));
		}
	}
}

} // namespace

int main()
{
	bench::targets gate;
	{
		bench::screen_1024 screen;
		CVideo& video = screen.video;
		const font::floating_label_context labels;
		// The placeholder data has no unit pictures: their errors are not what is timed.
		std::ostream quiet(nullptr);
		const lg::output_scope log(quiet);

		sidebar_board b("[time]\nid=highsun\nname=High Sun\nimage=misc/time-highsun.png\nlawful_bonus=25\n[/time]\n");
		add_enemies(b);
		b.shown = b.selected = sidebar_board::hex(3, 3);
		b.mouseover = sidebar_board::hex(3, 5);
		b.observers = {"Kit", "Ada"};
		korvane::test::terrain_display disp(video, *b.map);
		disp.draw(true, true);

		// Two contents per kind that differ in every report, so that each pass redraws all 32.
		std::array<reports::report, reports::NUM_REPORTS> first, second;
		for(int k = 0; k < reports::NUM_REPORTS; ++k) {
			first[k] = b.report(static_cast<reports::TYPE>(k));
			second[k] = first[k];
			second[k].add_text(" ", "");
		}
		bool flip = false;
		const auto unchanged = [&] {
			for(int k = 0; k < reports::NUM_REPORTS; ++k) {
				disp.refresh_report(static_cast<reports::TYPE>(k), first[k]);
			}
		};
		const auto redrawn = [&] {
			flip = !flip;
			for(int k = 0; k < reports::NUM_REPORTS; ++k) {
				disp.refresh_report(static_cast<reports::TYPE>(k), flip ? second[k] : first[k]);
			}
		};
		// A round times 150 unchanged frames and two redrawn (the second content,
		// then the first again), each side about 0.45 ms.
		const int unchanged_frames = 150, redrawn_frames = 2;
		const bench::comparison sidebar = bench::alternate(
			30,
			[&] {
				for(int i = 0; i < unchanged_frames; ++i) {
					unchanged();
				}
			},
			[&] {
				flip = false;
				for(int i = 0; i < redrawn_frames; ++i) {
					redrawn();
				}
			});
		unchanged();
		const double cheaper = static_cast<double>(unchanged_frames) / redrawn_frames / sidebar.ratio();
		// 73 to 86 measured: an unchanged frame twice as dear misses.
		const double min_cheaper = 55;
		std::printf("sidebar of 32 reports at 1024x768, %zu units, 40 of them added enemies in sight\n",
			b.units.size());
		std::printf("redrawn sidebar      %8.1f us a frame (best)\n", sidebar.best_b() / redrawn_frames * 1e6);
		std::printf("unchanged sidebar    %8.1f us a frame (best)   %.0fx cheaper (median of rounds), target %.0fx\n",
			sidebar.best_a() / unchanged_frames * 1e6, cheaper, min_cheaper);

		// One generation of all kinds against one redrawn sidebar, both about 0.3 ms.
		std::size_t elements = 0;
		const bench::comparison generation = bench::alternate(
			41,
			[&] {
				for(int k = 0; k < reports::NUM_REPORTS; ++k) {
					elements += b.report(static_cast<reports::TYPE>(k)).size();
				}
			},
			redrawn);
		// 1.19 to 1.44 measured: generating twice as dear misses.
		const double max_generation_ratio = 2.0;
		std::printf("all 32 kinds generated %8.1f us (best), %.2f times a redrawn sidebar (median of rounds), "
					"target %.1f\n",
			generation.best_a() * 1e6, generation.ratio(), max_generation_ratio);
		std::printf("(check: %zu)\n", elements);
		gate.check(cheaper >= min_cheaper, "unchanged sidebar cheaper than redrawn");
		gate.check(generation.ratio() <= max_generation_ratio, "all kinds against a redrawn sidebar");
	}
	return gate.status();
}
