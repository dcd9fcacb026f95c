// The loading screen under the KVL parser's 50,448 steps, on the dummy video
// driver at 1024x768 with the data folder's fonts and logo: the counter (which
// draws only when the bar gains a point) beside calling set_progress on every
// step (timed on 64 of them and scaled), in alternating rounds; then the
// same steps with no screen, where the hook is not installed at all, beside a
// plain loop of steps that do nothing.
// Targets, each a ratio of the same run that twice the work misses:
// - the counter at least 450 times cheaper than set_progress on every step
//   (730 to 980 measured). It was 50 times, and under 10 ms for the counter:
//   both let a counter ten times slower pass (0.4 to 0.6 ms measured), and
//   the time is the machine's load as much as the counter's;
// - a step without a screen at most 3 steps of the plain loop (1.82 to 2.03
//   measured). It was under 2 ns, which a loaded machine missed
//   at 2.17 ns after 0.71 ns in the run before.

#include "bench_support.hpp"

#include "base/binary_paths.hpp"
#include "media/font.hpp"
#include "media/video.hpp"
#include "serialization/loading_hooks.hpp"
#include "widgets/loadscreen.hpp"

#include <benchmark/benchmark.h>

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

	// As many set_progress calls as take about the counter's time: on a machine
	// with more work than cores, the longer pass is the one a preemption falls
	// into more often.
	constexpr int calls = 64;
	bench::comparison c;
	{
		loadscreen_manager manager(video);
		loadscreen& screen = *loadscreen::global_loadscreen;
		c = bench::alternate(
			40,
			[] {
				for(int i = 0; i < parser_steps; ++i) {
					increment_parser_progress();
				}
			},
			[&screen] {
				for(int i = 0; i < calls; ++i) {
					screen.set_progress(i * 20 / calls, "", true);
				}
			});
	}

	// No screen: the hook is empty, each step one relaxed load and a branch,
	// beside a plain loop of twice the steps that does neither.
	constexpr int passes = 10;
	const bench::comparison bare = bench::alternate(
		40,
		[] {
			for(int n = 0; n < passes; ++n) {
				for(int i = 0; i < parser_steps; ++i) {
					increment_parser_progress();
					benchmark::ClobberMemory();
				}
			}
		},
		[] {
			for(int n = 0; n < 2 * passes; ++n) {
				for(int i = 0; i < parser_steps; ++i) {
					benchmark::ClobberMemory();
				}
			}
		});
	const double steps = static_cast<double>(passes) * parser_steps;
	const double step_ratio = bare.ratio() * 2;

	// set_progress on every step: the time of its calls scaled to the steps.
	const double every_step = c.best_b() * parser_steps / calls;
	const double speedup = parser_steps / (calls * c.ratio());
	std::printf("%d parser steps on a 1024x768 dummy screen; best of 40 alternating rounds\n", parser_steps);
	std::printf("%14s %14s %9s\n", "counter ms", "per step ms", "cheaper");
	std::printf("%14.3f %14.3f %8.1fx\n", c.best_a() * 1e3, every_step * 1e3, speedup);
	std::printf("without a screen: %.3f ns a step, a plain loop %.3f ns; ratio %.2f\n", bare.best_a() * 1e9 / steps,
		bare.best_b() * 1e9 / (2 * steps), step_ratio);
	bench::targets gate;
	gate.check(speedup >= 450, "at least 450x cheaper");
	gate.check(step_ratio <= 3, "at most 3 plain steps a step without a screen");
	return gate.status();
}
