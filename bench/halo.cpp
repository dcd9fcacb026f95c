// A frame of 200 halos on a 1024x768 screen where 5 of them change picture,
// beside the same frame with every hex redrawn, so that every halo is erased
// and drawn again. The halo pictures are 40x40 and come from the image cache.

#include "base/filesystem.hpp"
#include "base/log.hpp"
#include "media/animation_clock.hpp"
#include "media/events.hpp"
#include "media/halo.hpp"
#include "media/image.hpp"
#include "support/recording_map_screen.hpp"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <istream>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

Uint32 now = 0;

void write_picture(const std::string& name, Uint32 rgb)
{
	SDL_Surface* s = SDL_CreateRGBSurface(SDL_SWSURFACE, 40, 40, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0);
	SDL_FillRect(s, nullptr, rgb);
	SDL_SaveBMP(s, name.c_str());
	SDL_FreeSurface(s);
}

struct halo_frame
{
	halo_frame()
	{
		char dir[] = "/tmp/bench_halo.XXXXXX";
		if(::mkdtemp(dir) == nullptr || ::chdir(dir) != 0) {
			std::abort();
		}
		::mkdir("images", 0777);
		setenv("SDL_VIDEODRIVER", "dummy", 0);
		SDL_Init(SDL_INIT_VIDEO);
		write_picture("images/a.bmp", 0xC08020);
		write_picture("images/b.bmp", 0x2080C0);
		game_config::data_dir = "";
		for(int i = 0; i < 200; ++i) {
			const int x = 30 + (i % 20) * 50;
			const int y = 30 + (i / 20) * 70;
			// Five of them change picture every 10 ms; the rest keep theirs.
			halo::add(x, y, i % 40 == 0 ? "a.bmp:10,b.bmp:10" : "a.bmp", map_location(-1, -1));
		}
		step();
		for(int x = -1; x <= 20; ++x) {
			for(int y = -1; y <= 12; ++y) {
				every_hex.emplace(x, y);
			}
		}
	}

	void step()
	{
		now += 11;
		new_animation_frame();
	}

	lg::clock_scope clock{lg::clock{[] { return now; }, [](Uint32) {}}};
	korvane::test::recording_map_screen screen;
	halo::manager halos{screen};
	std::set<map_location> every_hex;
};

halo_frame& frame()
{
	static halo_frame f;
	return f;
}

void BM_halo_frame_five_changed(benchmark::State& state)
{
	halo_frame& f = frame();
	for(auto _ : state) {
		f.step();
		halo::unrender({});
		halo::render();
	}
}
BENCHMARK(BM_halo_frame_five_changed);

void BM_halo_frame_all_redrawn(benchmark::State& state)
{
	halo_frame& f = frame();
	for(auto _ : state) {
		f.step();
		halo::unrender(f.every_hex);
		halo::render();
	}
}
BENCHMARK(BM_halo_frame_all_redrawn);

} // namespace

BENCHMARK_MAIN();
