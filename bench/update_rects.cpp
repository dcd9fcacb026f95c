// The frame's update queue: 500 random rectangles a frame through update_rect
// (cut to an 800x600 screen and merged with the queue) beside plain appending
// to a vector, and a frame of widgets that queue the same 50 rectangles ten
// times each. The flip that empties the queue counts in each frame; it goes
// to a backend that shows nothing.

#include "media/video.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int per_frame = 500;
constexpr int frames = 64;

std::vector<SDL_Rect> random_rects(int n, unsigned seed)
{
	std::mt19937 gen(seed);
	std::uniform_int_distribution<int> x(-40, 799);
	std::uniform_int_distribution<int> y(-40, 599);
	std::uniform_int_distribution<int> size(1, 120);
	std::vector<SDL_Rect> rects;
	rects.reserve(static_cast<std::size_t>(n));
	for(int i = 0; i < n; ++i) {
		rects.push_back(SDL_Rect{static_cast<Sint16>(x(gen)), static_cast<Sint16>(y(gen)),
			static_cast<Uint16>(size(gen)), static_cast<Uint16>(size(gen))});
	}
	return rects;
}

/** An 800x600 window on the dummy driver whose flips show nothing. */
struct screen
{
	screen()
	{
		setenv("SDL_VIDEODRIVER", "dummy", 0);
		video_backend quiet;
		quiet.flip = [](SDL_Surface*) { return 0; };
		quiet.update_rects = [](SDL_Surface*, int, SDL_Rect*) {};
		backend = std::make_unique<video_backend_scope>(quiet);
		video = std::make_unique<CVideo>(800, 600, 32, 0);
	}
	std::unique_ptr<video_backend_scope> backend;
	std::unique_ptr<CVideo> video;
};

void run_frames(benchmark::State& state, const std::vector<SDL_Rect>& rects)
{
	screen s;
	std::size_t frame = 0;
	const std::size_t nframes = rects.size() / per_frame;
	for(auto _ : state) {
		const SDL_Rect* r = rects.data() + (frame % nframes) * per_frame;
		for(int i = 0; i < per_frame; ++i) {
			update_rect(r[i]);
		}
		s.video->flip();
		++frame;
	}
	state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * per_frame);
}

void BM_update_rect_random(benchmark::State& state)
{
	run_frames(state, random_rects(per_frame * frames, 42));
}
BENCHMARK(BM_update_rect_random);

void BM_update_rect_repeated_widgets(benchmark::State& state)
{
	const std::vector<SDL_Rect> widgets = random_rects(50, 7);
	std::vector<SDL_Rect> rects;
	for(int f = 0; f < frames; ++f) {
		for(int i = 0; i < per_frame; ++i) {
			rects.push_back(widgets[static_cast<std::size_t>(i % 50)]);
		}
	}
	run_frames(state, rects);
}
BENCHMARK(BM_update_rect_repeated_widgets);

void BM_plain_append(benchmark::State& state)
{
	const std::vector<SDL_Rect> rects = random_rects(per_frame * frames, 42);
	std::vector<SDL_Rect> queue;
	std::size_t frame = 0;
	for(auto _ : state) {
		const SDL_Rect* r = rects.data() + (frame % frames) * per_frame;
		for(int i = 0; i < per_frame; ++i) {
			queue.push_back(r[i]);
		}
		benchmark::DoNotOptimize(queue.data());
		queue.clear();
		++frame;
	}
	state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * per_frame);
}
BENCHMARK(BM_plain_append);

} // namespace

BENCHMARK_MAIN();
