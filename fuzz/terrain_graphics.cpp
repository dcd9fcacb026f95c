// Terrain graphics rules come with the game data and with a scenario, which a
// network game's host sends. The input's first bytes give a small map (its
// size, then one terrain per hex of the map and its border); the rest is KVL
// text whose [terrain_graphics] children are the level's rules, their images
// checked against the game's own terrain pictures. Every hex is asked for its
// images at two times of day, animated, quickly rebuilt and asked again; the
// map is also drawn as a minimap with fog and shroud. Nothing may crash, hang
// or grow without bound; a bad rule is only logged and dropped.

#include "base/binary_paths.hpp"
#include "base/config.hpp"
#include "base/kvl_exception.hpp"
#include "base/log.hpp"
#include "display/builder.hpp"
#include "display/minimap.hpp"
#include "fuzz_support.hpp"
#include "map/map.hpp"
#include "media/image.hpp"
#include "sides/viewpoint.hpp"

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace {

const char* const codes[] = {"Gg", "Gd", "Rr", "Ds", "Dd", "Gg^Ff", "Gd^Fp", "Hh^Ff", "Hh", "Hd", "Mm", "Ww", "Wo",
	"Ss", "Uu", "Uf", "Xx", "Xm", "Xu", "Ch", "Kh", "Cud", "Kud", "Gg^Vh", "Hh^Vh", "Ds^Vd", "Ww^Vw", "Uu^Vu", "_s",
	"_f", "_off^_usr"};
constexpr std::size_t num_codes = sizeof(codes) / sizeof(*codes);

struct setup
{
	setup()
	{
		lg::set_log_domain_severity("all", -1);
		fuzz::read_game_data(game_cfg);
		config paths;
		paths.add_child("binary_path")["path"] = std::string("data/core");
		binary_paths = std::make_unique<binary_paths_manager>(paths);
		SDL_Init(SDL_INIT_VIDEO);
	}
	config game_cfg;
	std::unique_ptr<binary_paths_manager> binary_paths;
};

/** Fog and shroud from the bits of one byte, by the hex's position. */
class byte_viewpoint : public viewpoint
{
public:
	explicit byte_viewpoint(std::uint8_t bits) : bits_(bits) {}
	bool shrouded(const map_location& loc) const override { return (bits_ >> ((loc.x + 2 * loc.y) & 7) & 1) != 0; }
	bool fogged(const map_location& loc) const override
	{
		return shrouded(loc) || (bits_ >> ((3 * loc.x + loc.y) & 7) & 1) == 0;
	}

private:
	std::uint8_t bits_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	static setup s;
	if(size < 4) {
		return 0;
	}
	const int w = data[0] % 8, h = data[1] % 8;
	const std::uint8_t fog = data[2], pick = data[3];
	std::size_t at = 4;
	std::string text = "border_size=1\nusage=map\n\n";
	for(int y = 0; y < h + 2; ++y) {
		for(int x = 0; x < w + 2; ++x) {
			const std::uint8_t c = at < size ? data[at++] : 0;
			text += std::string(x > 0 ? ", " : "") + codes[c % num_codes];
		}
		text += "\n";
	}
	config level;
	if(!fuzz::read_kvl_input(level, data + at, size - at)) {
		level.clear();
	}

	try {
		const gamemap map(s.game_cfg, text);
		terrain_builder builder(s.game_cfg, level, map, "off-map/alpha");
		std::size_t images = 0;
		for(const char* tod : {"highsun", "deepdark"}) {
			for(int x = -3; x <= w + 2; ++x) {
				for(int y = -3; y <= h + 2; ++y) {
					for(int selector : {0, 1, 2}) {
						if(const terrain_builder::imagelist* list = builder.terrain_images_at({x, y}, tod, selector)) {
							fuzz::check(!list->empty());
							images += list->size();
						}
					}
					builder.advance_hex_animations({x, y});
				}
			}
		}
		const map_location edited(pick % (w + 4) - 2, pick / 16 % (h + 4) - 2);
		builder.rebuild_terrain(edited);
		const terrain_builder::imagelist* quick = builder.terrain_images_at(edited, "deepdark", 0);
		fuzz::check(quick != nullptr && quick->size() == 1);
		builder.terrain_images_at(edited, "highsun", 1);
		builder.rebuild_all();
		(void)images;

		const byte_viewpoint vw(fog);
		const surface plain = image::getMinimap(1 + pick, 1 + fog, map);
		const surface veiled = image::getMinimap(200, 150, map, &vw);
		fuzz::check(plain.null() || (plain->w <= 1 + pick && plain->h <= 1 + fog));
		fuzz::check(veiled.null() == (w == 0 || h == 0));
	} catch(const gamemap::incorrect_format_exception&) {
	} catch(const tkvl_exception&) {
	} catch(const config::error&) {
	}
	return 0;
}
