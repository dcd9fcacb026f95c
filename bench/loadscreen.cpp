// The loading screen under the KVL parser's 50,448 steps, on the dummy video
// driver at 1024x768 with the data folder's fonts and logo: the counter (which
// draws only when the bar gains a point) beside calling set_progress on every
// step, in alternating rounds; then the same steps with no screen, where the
// hook is not installed at all.

#include "bench_support.hpp"

#include "base/binary_paths.hpp"
#include "media/font.hpp"
#include "media/video.hpp"
#include "serialization/loading_hooks.hpp"
#include "widgets/loadscreen.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>

namespace {

constexpr int parser_steps = 50448;

} // namespace

int main()
{
	std::unique_ptr<binary_paths_manager> paths = bench::headless_data_paths();
	CVideo video;
	if(video.set_mode(1024, 768, 32, 0) == 0) {
		std::fprintf(stderr, "bench_loadscreen: no 1024x768 mode\n");
		return 1;
	}
	font::manager fonts;
	font::load_font_config();

	bench::comparison c;
	{
		loadscreen_manager manager(video);
		loadscreen& screen = *loadscreen::global_loadscreen;
		c = bench::alternate(
			10,
			[] {
				for(int i = 0; i < parser_steps; ++i) {
					increment_parser_progress();
				}
			},
			[&screen] {
				for(int i = 0; i < parser_steps; ++i) {
					screen.set_progress(i * 20 / parser_steps, "", true);
				}
			});
	}

	// No screen: the hook is empty, each step one relaxed load and a branch.
	constexpr int rounds = 200;
	double best = 1e9;
	for(int r = 0; r < 5; ++r) {
		const auto t = std::chrono::steady_clock::now();
		for(int n = 0; n < rounds; ++n) {
			for(int i = 0; i < parser_steps; ++i) {
				increment_parser_progress();
				benchmark::ClobberMemory();
			}
		}
		best = std::min(best, bench::seconds_since(t));
	}
	const double per_step_ns = best * 1e9 / (static_cast<double>(rounds) * parser_steps);

	const double speedup = 1.0 / c.ratio();
	std::printf("%d parser steps on a 1024x768 dummy screen; best of 10 alternating rounds\n", parser_steps);
	std::printf("%14s %14s %9s\n", "counter ms", "per step ms", "cheaper");
	std::printf("%14.3f %14.3f %8.1fx\n", c.best_a() * 1e3, c.best_b() * 1e3, speedup);
	std::printf("targets: at least 50x cheaper %s, under 10 ms %s\n", speedup >= 50 ? "met" : "MISSED",
		c.best_a() < 0.010 ? "met" : "MISSED");
	std::printf("without a screen: %.3f ns a step (target under 2 ns: %s)\n", per_step_ns,
		per_step_ns < 2.0 ? "met" : "MISSED");
	bench::targets gate;
	gate.check(speedup >= 50, "at least 50x cheaper");
	gate.check(c.best_a() < 0.010, "under 10 ms");
	gate.check(per_step_ns < 2.0, "under 2 ns a step without a screen");
	return gate.status();
}
