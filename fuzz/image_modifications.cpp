// Image names come from scenario and add-on data, with chains of
// modifications after them and hexes to cut out. Each input is one name (the
// first line), read against a small picture and the hex mask written once to a
// folder of its own; nothing may crash, and every picture made has a sane size.

#include "base/binary_paths.hpp"
#include "base/color_range.hpp"
#include "base/config.hpp"
#include "base/filesystem.hpp"
#include "base/game_config.hpp"
#include "base/log.hpp"
#include "media/image.hpp"
#include "serialization/parser.hpp"

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <stdlib.h>

namespace {

void write_bmp(const char* path, int w, int h)
{
	SDL_Surface* s = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 24, 0xff0000, 0x00ff00, 0x0000ff, 0);
	if(s == nullptr) {
		std::abort();
	}
	Uint8* p = static_cast<Uint8*>(s->pixels);
	for(int y = 0; y < h; ++y) {
		for(int x = 0; x < w * 3; ++x) {
			// A few shades of the palettes below among other colours.
			p[y * s->pitch + x] = static_cast<Uint8>((x * 37 + y * 11) % 3 == 0 ? 0xF4 : x * 7 + y);
		}
	}
	if(SDL_SaveBMP(s, path) != 0) {
		std::abort();
	}
	SDL_FreeSurface(s);
}

bool set_up()
{
	// The folder is found through a binary path: the working directory stays
	// where libFuzzer reads its corpus from.
	static char dir[] = "/tmp/korvane-fuzz-images-XXXXXX";
	if(mkdtemp(dir) == nullptr) {
		std::abort();
	}
	const std::string root = dir;
	if(system(("mkdir -p " + root + "/images/terrain " + root + "/images/units").c_str()) != 0) {
		std::abort();
	}
	// BMP files have no alpha: the mask hides nothing, but it has the hex's width.
	write_bmp((root + "/images/terrain/alphamask.png").c_str(), 72, 72);
	write_bmp((root + "/images/pic.png").c_str(), 150, 150);
	write_bmp((root + "/images/units/unit.png").c_str(), 20, 30);
	config paths;
	paths.add_child("binary_path")["path"] = root;
	static binary_paths_manager manager(paths);
	game_config::data_dir.clear();
	game_config::terrain_mask_image = "terrain/alphamask.png";
	clear_binary_paths_cache();
	std::istringstream colours("[color_range]\nid=1\nrgb=E01818,FFD0C8,2A0000,FF0000\n[/color_range]\n"
							   "[color_range]\nid=2\nrgb=1E4AE0,D0DEFF,00062E,2E58FF\n[/color_range]\n"
							   "[color_palette]\nmagenta=F49AC1,3F0016,55002A,690039\n[/color_palette]\n");
	config cfg;
	read_kvl(cfg, colours);
	game_config::add_color_info(cfg);
	// Reports of bad names are expected by the thousand.
	lg::set_log_domain_severity("all", -1);
	return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	static const bool ready = set_up();
	(void)ready;
	if(size > 512) {
		return 0;
	}
	const std::string text(reinterpret_cast<const char*>(data), size);
	const std::string name = text.substr(0, text.find('\n'));

	static int runs = 0;
	if(++runs % 64 == 0) {
		// Keeps the memory bounded; the index of every locator stays valid.
		image::flush_cache();
	}
	const std::vector<std::string> sides = {"2", name.substr(0, 8)};
	image::set_team_colors(size % 2 == 0 ? &sides : nullptr);
	image::set_zoom(size % 3 == 0 ? 54 : 72);

	const image::locator plain(name);
	const int col = size > 0 ? static_cast<int>(data[0] % 8) - 1 : 0;
	const int row = size > 1 ? static_cast<int>(data[1] % 8) - 1 : 0;
	const image::locator hex("pic.png", map_location(col, row), name);
	for(const image::locator* loc : {&plain, &hex}) {
		for(const image::TYPE type :
			{image::UNSCALED, image::SCALED_TO_HEX, image::SCALED_TO_ZOOM, image::BRIGHTENED}) {
			const surface s = image::get_image(*loc, type, size % 5 != 0);
			if(!s.null() && (s->w <= 0 || s->h <= 0 || s->w > 4096 || s->h > 4096)) {
				std::abort();
			}
		}
		image::exists(*loc);
	}
	const surface cut = image::get_image(hex);
	if(col >= 0 && row >= 0 && !cut.null() && (cut->w != 72 || cut->h != 72)) {
		std::abort();
	}
	return 0;
}
