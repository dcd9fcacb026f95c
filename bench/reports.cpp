// The sidebar reports on a 1024x768 dummy screen in the Default theme, on the
// sidebar tests' scenario (tests/fixtures/display/sidebar.cfg) with 40 more
// enemy units in sight: an unchanged 32-report sidebar refreshed per frame
// beside redrawing it (every report changed each pass), in alternating rounds
// of one run; and all 32 kinds generated for the pikewarden, whose weapons
// report looks at every enemy.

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
		// Each side is timed over 20 frames a round.
		const bench::comparison sidebar = bench::alternate(
			30,
			[&] {
				for(int i = 0; i < 20; ++i) {
					unchanged();
				}
			},
			[&] {
				for(int i = 0; i < 20; ++i) {
					redrawn();
				}
			});
		unchanged();
		std::printf("sidebar of 32 reports at 1024x768, %zu units, 40 of them added enemies in sight\n",
			b.units.size());
		std::printf("redrawn sidebar      %8.1f us a frame (best)\n", sidebar.best_b() / 20 * 1e6);
		std::printf("unchanged sidebar    %8.1f us a frame (best)   %.0fx cheaper (median of rounds), target 20x\n",
			sidebar.best_a() / 20 * 1e6, 1.0 / sidebar.ratio());

		std::size_t elements = 0;
		const double generate = bench::best_of(50, [&] {
			for(int k = 0; k < reports::NUM_REPORTS; ++k) {
				elements += b.report(static_cast<reports::TYPE>(k)).size();
			}
		});
		std::printf("all 32 kinds generated %8.1f us (best), target under 1000 us\n", generate * 1e6);
		std::printf("(check: %zu)\n", elements);
		gate.check(1.0 / sidebar.ratio() >= 20.0, "unchanged sidebar 20x cheaper");
		gate.check(generate < 0.001, "all kinds under 1000 us");
	}
	return gate.status();
}
