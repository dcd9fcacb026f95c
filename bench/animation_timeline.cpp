// Every redraw asks and updates each animated terrain image of the visible
// hexes. One pass here is one redraw of 10,000 cycling image timelines (need
// an update? advance, and take the frame of those redrawn) beside the same answers read from a
// precomputed frame table; and progressive<double>::value_at on five
// segments beside a table of its value for every millisecond. Allocations in
// the timed passes are counted: there must be none (the target, which decides
// the exit status).
//
//   bench_animation_timeline --benchmark_counters_tabular=true

#include "animation/progressive.hpp"
#include "base/log.hpp"
#include "media/animated.hpp"
#include "media/animation_clock.hpp"
#include "media/events.hpp"
#include "media/image.hpp"

#include "allocation_count.hpp"
#include "gated_benchmark.hpp"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <utility>
#include <vector>

using bench::allocations;

namespace {

/** Shows @a allocated, made in the timed passes of @a state, against the target of none. */
void count_allocations(benchmark::State& state, std::size_t allocated)
{
	state.counters["allocations"] = static_cast<double>(allocated);
	if(!bench::gate().check(allocated == 0, "no allocation in a timed pass")) {
		state.SkipWithError("a pass allocated");
	}
}

// One redraw every 16 ms, as at 60 frames a second.
constexpr Uint32 frame_ms = 16;

Uint32 fake_now = 100000;

Uint32 fake_ticks()
{
	return fake_now;
}

struct clock_installed
{
	clock_installed()
	{
		lg::clock c;
		c.ticks = fake_ticks;
		scope = std::make_unique<lg::clock_scope>(c);
	}
	std::unique_ptr<lg::clock_scope> scope;
};

// Water and lava frame lists as the terrain builder makes them: a few frames
// of differing lengths, every hex started at 0 and looping.
const std::vector<std::vector<int>> frame_lists = {{150, 150, 150, 150}, {100, 60, 100, 60, 100}, {200, 250}};

std::vector<animated<image::locator>> make_timelines(int timelines)
{
	std::vector<std::vector<std::pair<int, image::locator>>> lists;
	for(std::size_t l = 0; l < frame_lists.size(); ++l) {
		std::vector<std::pair<int, image::locator>> frames;
		for(std::size_t f = 0; f < frame_lists[l].size(); ++f) {
			frames.emplace_back(frame_lists[l][f],
				image::locator("terrain/anim-" + std::to_string(l) + "-" + std::to_string(f) + ".png"));
		}
		lists.push_back(frames);
	}
	std::vector<animated<image::locator>> all;
	all.reserve(static_cast<std::size_t>(timelines));
	std::mt19937 rng(60);
	for(int i = 0; i < timelines; ++i) {
		all.emplace_back(lists[static_cast<std::size_t>(i) % lists.size()], 0);
		// Hexes come into view at different times.
		fake_now = 100000 + static_cast<Uint32>(rng() % 1000);
		new_animation_frame();
		all.back().start_animation(0, true);
	}
	return all;
}

void BM_image_timelines(benchmark::State& state)
{
	clock_installed clock;
	std::vector<animated<image::locator>> all = make_timelines(static_cast<int>(state.range(0)));
	long redraws = 0;
	int sink = 0;
	const std::size_t before = allocations;
	for(auto _ : state) {
		fake_now += frame_ms;
		new_animation_frame();
		// As the map display does: a hex whose frame is over is redrawn with
		// the frame the update shows.
		for(animated<image::locator>& a : all) {
			const bool redraw = a.need_update();
			a.update_last_draw_time(0);
			if(redraw) {
				++redraws;
				sink += a.get_current_frame().get_index();
			}
		}
	}
	// Read before the counters are filled in: their map allocates.
	const std::size_t allocated = allocations - before;
	benchmark::DoNotOptimize(sink);
	count_allocations(state, allocated);
	state.counters["redraws_per_pass"] = static_cast<double>(redraws) / static_cast<double>(state.iterations());
}
// 10,000 is the target; 1,000 fit in the cache and show the work alone.
BENCHMARK(BM_image_timelines)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The same answers without a timeline: per frame list, the frame shown at
// every millisecond of its cycle, and per hex its start tick.
void BM_image_frame_table(benchmark::State& state)
{
	std::vector<std::vector<int>> tables;
	std::vector<std::vector<image::locator>> images;
	for(std::size_t l = 0; l < frame_lists.size(); ++l) {
		std::vector<int> table;
		std::vector<image::locator> frames;
		for(std::size_t f = 0; f < frame_lists[l].size(); ++f) {
			table.insert(table.end(), static_cast<std::size_t>(frame_lists[l][f]), static_cast<int>(f));
			frames.emplace_back("terrain/anim-" + std::to_string(l) + "-" + std::to_string(f) + ".png");
		}
		tables.push_back(table);
		images.push_back(frames);
	}
	struct hex
	{
		std::uint32_t start;
		int list;
		int shown;
	};
	std::vector<hex> hexes;
	std::mt19937 rng(60);
	for(int i = 0; i < state.range(0); ++i) {
		hexes.push_back(
			{100000 + static_cast<std::uint32_t>(rng() % 1000), i % static_cast<int>(frame_lists.size()), 0});
	}
	std::uint32_t now = 100000;
	long redraws = 0;
	int sink = 0;
	const std::size_t before = allocations;
	for(auto _ : state) {
		now += frame_ms;
		for(hex& h : hexes) {
			const std::vector<int>& table = tables[static_cast<std::size_t>(h.list)];
			const int frame = table[(now - h.start) % table.size()];
			if(frame != h.shown) {
				++redraws;
				h.shown = frame;
				sink += images[static_cast<std::size_t>(h.list)][static_cast<std::size_t>(frame)].get_index();
			}
		}
	}
	const std::size_t allocated = allocations - before;
	benchmark::DoNotOptimize(sink);
	count_allocations(state, allocated);
	state.counters["redraws_per_pass"] = static_cast<double>(redraws) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_image_frame_table)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

const char* const five_segments = "0~0.2:100,0.2~0.5:50,0.5:30,0.5~1:200,1~0:120";

void BM_progressive_value_at(benchmark::State& state)
{
	const progressive<double> p(five_segments, 0);
	const int total = p.total_duration();
	int t = 0;
	double sum = 0;
	const std::size_t before = allocations;
	for(auto _ : state) {
		sum += p.value_at(t, 0.0);
		t = t == total ? 0 : t + 1;
		benchmark::DoNotOptimize(t);
	}
	const std::size_t allocated = allocations - before;
	benchmark::DoNotOptimize(sum);
	count_allocations(state, allocated);
}
BENCHMARK(BM_progressive_value_at);

void BM_progressive_table(benchmark::State& state)
{
	const progressive<double> p(five_segments, 0);
	const int total = p.total_duration();
	std::vector<double> table;
	for(int t = 0; t <= total; ++t) {
		table.push_back(p.value_at(t, 0.0));
	}
	int t = 0;
	double sum = 0;
	for(auto _ : state) {
		sum += table[static_cast<std::size_t>(t)];
		t = t == total ? 0 : t + 1;
		benchmark::DoNotOptimize(t);
	}
	benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_progressive_table);

} // namespace

GATED_BENCHMARK_MAIN();
