// Terrain graphics of the 40x40 fixture map (tests/fixtures/maps/40x40_mixed.map,
// written once by bench_support.hpp's varied_map(std::mt19937(40), 40, 40, no road)) under the
// game's rules: build_terrains beside the naive reference (every rule at
// every origin, all constraints tested), a warm terrain_images_at, and the
// minimap into 200x200 with its tile caches warm beside a per-pixel loop over
// the symbol images. Both sides of each pair are timed in turns in one run.

#include "bench_support.hpp"

#include "display/builder.hpp"
#include "display/minimap.hpp"
#include "media/image.hpp"
#include "support/terrain_reference.hpp"

#include <SDL.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string slurp(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	std::ostringstream out;
	out << in.rdbuf();
	return out.str();
}

/** Best times of @a a and @a b over @a rounds turns, each turn timing both once. */
template<typename A, typename B>
std::pair<double, double> in_turns(int rounds, const A& a, const B& b)
{
	double ta = HUGE_VAL, tb = HUGE_VAL;
	for(int i = 0; i < rounds; ++i) {
		ta = std::min(ta, bench::best_of(1, a));
		tb = std::min(tb, bench::best_of(1, b));
	}
	return {ta, tb};
}

/** The minimap the slow way: every pixel of the fitted picture looked up in its hex's symbol image. */
surface per_pixel_minimap(int w, int h, const gamemap& map)
{
	const int full_w = map.width() * 6, full_h = map.height() * 8;
	const double ratio = std::min(double(w) / full_w, double(h) / full_h);
	const int out_w = static_cast<int>(full_w * ratio), out_h = static_cast<int>(full_h * ratio);
	const SDL_PixelFormat& f = get_neutral_pixel_format();
	surface out(SDL_CreateRGBSurface(SDL_SWSURFACE, out_w, out_h, 32, f.Rmask, f.Gmask, f.Bmask, f.Amask));
	for(int oy = 0; oy < out_h; ++oy) {
		Uint32* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(out->pixels) + oy * out->pitch);
		for(int ox = 0; ox < out_w; ++ox) {
			const double sx = (ox + 0.5) / ratio, sy = (oy + 0.5) / ratio;
			const int x = std::min(map.width() - 1, static_cast<int>(sx / 6));
			const double top = x % 2 == 0 ? -3 : 1;
			const int y = std::max(0, std::min(map.height() - 1, static_cast<int>((sy - top) / 8)));
			const surface symbol = image::get_image(
				image::locator("terrain/" + map.get_terrain_info(map_location(x, y)).symbol_image() + ".png"),
				image::SCALED_TO_HEX);
			const int px = std::min(symbol->w - 1, static_cast<int>((sx - (6 * x - 1)) * symbol->w / 8));
			const int py = std::min(symbol->h - 1, std::max(0, static_cast<int>((sy - 8 * y - top) * symbol->h / 8)));
			row[ox] = reinterpret_cast<const Uint32*>(
				static_cast<const Uint8*>(symbol->pixels) + py * symbol->pitch)[std::max(0, px)];
		}
	}
	return out;
}

} // namespace

int main()
{
	const auto paths = bench::headless_data_paths();
	SDL_Init(SDL_INIT_VIDEO);
	const config game_cfg = bench::read_game_data();
	const gamemap map(game_cfg, slurp(KORVANE_SOURCE_DIR "/tests/fixtures/maps/40x40_mixed.map"));
	terrain_builder builder(game_cfg, config(), map, "off-map/alpha");
	std::printf("terrain graphics of the 40x40 fixture map, %zu rules\n", builder.rules().size());

	std::size_t placed = 0;
	const auto build = in_turns(
		15, [&] { builder.rebuild_all(); },
		[&] {
			const korvane::test::terrain_reference ref(map, builder.rules());
			placed += ref.at(map_location(0, 0)).images.size();
		});
	std::printf("build_terrains       %8.3f ms   naive reference %8.3f ms   %.1fx faster\n", build.first * 1e3,
		build.second * 1e3, build.second / build.first);

	// Every hex asked once per pass at an unchanged time of day.
	std::size_t lists = 0;
	const int hexes = (map.width() + 4) * (map.height() + 4);
	for(int pass = 0; pass < 2; ++pass) {
		for(int x = -2; x <= map.width() + 1; ++x) {
			for(int y = -2; y <= map.height() + 1; ++y) {
				lists += builder.terrain_images_at(map_location(x, y), "highsun", 0) != nullptr;
			}
		}
	}
	const double warm = bench::best_of(50, [&] {
		for(int x = -2; x <= map.width() + 1; ++x) {
			for(int y = -2; y <= map.height() + 1; ++y) {
				lists += builder.terrain_images_at(map_location(x, y), "highsun", 0) != nullptr;
				lists += builder.terrain_images_at(map_location(x, y), "highsun", 1) != nullptr;
			}
		}
	});
	std::printf("terrain_images_at    %8.1f ns a call, warm\n", warm * 1e9 / (2.0 * hexes));

	image::getMinimap(200, 200, map);
	per_pixel_minimap(200, 200, map);
	std::size_t pixels = 0;
	const auto mini = in_turns(
		20, [&] { pixels += image::getMinimap(200, 200, map)->w; },
		[&] { pixels += per_pixel_minimap(200, 200, map)->w; });
	std::printf("getMinimap 200x200   %8.3f ms   per-pixel loop  %8.3f ms   %.1fx faster\n", mini.first * 1e3,
		mini.second * 1e3, mini.second / mini.first);
	const double unscaled = bench::best_of(20, [&] { pixels += image::getMinimap(240, 320, map)->w; });
	std::printf("getMinimap unscaled  %8.3f ms\n", unscaled * 1e3);
	std::printf("(checks: %zu %zu %zu)\n", placed, lists, pixels);
	SDL_Quit();
	return 0;
}
