// The pixel operations the image caches lean on, each beside the plain loop
// it must keep up with: the sprite scaler against nearest-neighbour copying,
// recolouring by 19 team-colour shades against a std::map lookup per pixel,
// blitting an optimized surface against blitting its neutral copy, and a
// cached picture lookup. A 72x72 sprite (a disc in magenta shades on a
// transparent ground) on an 800x600 window of the dummy driver.

#include "base/binary_paths.hpp"
#include "base/filesystem.hpp"
#include "media/image.hpp"
#include "media/sdl_utils.hpp"
#include "media/video.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

const std::vector<Uint32> shades = {0xF49AC1, 0x3F0016, 0x55002A, 0x690039, 0x7B0045, 0x8C0051, 0x9E005D, 0xB10069,
	0xC30074, 0xD6007F, 0xEC008C, 0xEE3D96, 0xEF5BA1, 0xF172AC, 0xF287B6, 0xF6ADCD, 0xF8C1D9, 0xFAD5E5, 0xFDE9F1};

surface sprite()
{
	surface s(SDL_CreateRGBSurface(SDL_SWSURFACE, 72, 72, 32, 0x00ff0000, 0x0000ff00, 0x000000ff, 0xff000000));
	Uint32* p = static_cast<Uint32*>(s->pixels);
	for(int y = 0; y < 72; ++y) {
		for(int x = 0; x < 72; ++x) {
			const int dx = x - 36, dy = y - 36;
			const bool inside = dx * dx + dy * dy < 32 * 32;
			const Uint32 shade = (x + y) % 3 == 0 ? 0x404040 : shades[static_cast<std::size_t>((x * 3 + y) % 19)];
			p[y * 72 + x] = inside ? 0xFF000000 | shade : 0;
		}
	}
	return s;
}

/** The window, made once for the whole run. */
struct screen
{
	screen()
	{
		setenv("SDL_VIDEODRIVER", "dummy", 0);
		video = std::make_unique<CVideo>();
		video->set_mode(800, 600, 32, 0);
	}
	std::unique_ptr<CVideo> video;
};

screen& the_screen()
{
	static screen s;
	return s;
}

void BM_scale_surface_72_to_54(benchmark::State& state)
{
	the_screen();
	const surface src = make_neutral_surface(sprite());
	for(auto _ : state) {
		surface res = scale_surface(src, 54, 54);
		benchmark::DoNotOptimize(res.get());
	}
}
BENCHMARK(BM_scale_surface_72_to_54);

// The same work around the loop as scale_surface: a neutral copy of the
// source, a new destination, the optimized result.
void BM_naive_nearest_72_to_54(benchmark::State& state)
{
	the_screen();
	const surface src = make_neutral_surface(sprite());
	for(auto _ : state) {
		const surface copy = make_neutral_surface(src);
		surface dst(SDL_CreateRGBSurface(SDL_SWSURFACE, 54, 54, 32, 0x00ff0000, 0x0000ff00, 0x000000ff, 0xff000000));
		const Uint32* sp = static_cast<const Uint32*>(copy->pixels);
		Uint32* dp = static_cast<Uint32*>(dst->pixels);
		for(int y = 0; y < 54; ++y) {
			for(int x = 0; x < 54; ++x) {
				dp[y * 54 + x] = sp[(y * 72 / 54) * 72 + x * 72 / 54];
			}
		}
		surface res = create_optimized_surface(dst);
		benchmark::DoNotOptimize(res.get());
	}
}
BENCHMARK(BM_naive_nearest_72_to_54);

std::map<Uint32, Uint32> team_map()
{
	std::map<Uint32, Uint32> m;
	for(std::size_t i = 0; i < shades.size(); ++i) {
		m[shades[i]] = 0x100000 * static_cast<Uint32>(i % 15) + 0x1818;
	}
	return m;
}

void BM_recolor_surface_19_shades(benchmark::State& state)
{
	the_screen();
	const surface src = sprite();
	const std::map<Uint32, Uint32> m = team_map();
	for(auto _ : state) {
		surface res = recolor_surface(src, m);
		benchmark::DoNotOptimize(res.get());
	}
}
BENCHMARK(BM_recolor_surface_19_shades);

void BM_naive_map_per_pixel(benchmark::State& state)
{
	the_screen();
	const surface src = sprite();
	const std::map<Uint32, Uint32> m = team_map();
	for(auto _ : state) {
		surface res = make_neutral_surface(src);
		Uint32* p = static_cast<Uint32*>(res->pixels);
		for(int i = 0; i < res->w * res->h; ++i) {
			if((p[i] >> 24) == 0) {
				continue;
			}
			const auto it = m.find(p[i] & 0xFFFFFF);
			if(it != m.end()) {
				p[i] = (p[i] & 0xFF000000) | it->second;
			}
		}
		benchmark::DoNotOptimize(res.get());
	}
}
BENCHMARK(BM_naive_map_per_pixel);

void blit_many(benchmark::State& state, const surface& s)
{
	surface target = the_screen().video->get_surface();
	int i = 0;
	for(auto _ : state) {
		SDL_Rect dst = {static_cast<Sint16>((i * 37) % 700), static_cast<Sint16>((i * 53) % 500), 0, 0};
		SDL_BlitSurface(s.get(), nullptr, target.get(), &dst);
		++i;
	}
}

void BM_blit_optimized(benchmark::State& state)
{
	the_screen();
	blit_many(state, create_optimized_surface(sprite()));
}
BENCHMARK(BM_blit_optimized);

void BM_blit_neutral(benchmark::State& state)
{
	the_screen();
	blit_many(state, make_neutral_surface(sprite()));
}
BENCHMARK(BM_blit_neutral);

void BM_cached_get_image(benchmark::State& state)
{
	the_screen();
	const std::string dir = std::filesystem::temp_directory_path().string() + "/korvane-bench-images";
	std::filesystem::create_directories(dir + "/images");
	SDL_SaveBMP(sprite().get(), (dir + "/images/sprite.bmp").c_str());
	const std::string old = std::filesystem::current_path().string();
	std::filesystem::current_path(dir);
	clear_binary_paths_cache();
	const image::locator loc("sprite.bmp");
	if(image::get_image(loc).null()) {
		state.SkipWithError("the picture did not load");
	}
	for(auto _ : state) {
		surface s = image::get_image(loc, image::UNSCALED);
		benchmark::DoNotOptimize(s.get());
	}
	image::flush_cache();
	std::filesystem::current_path(old);
	clear_binary_paths_cache();
	std::filesystem::remove_all(dir);
}
BENCHMARK(BM_cached_get_image);

} // namespace

BENCHMARK_MAIN();
