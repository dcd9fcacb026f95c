#include "display/minimap.hpp"

#include "base/gettext.hpp"
#include "base/kvl_exception.hpp"
#include "base/log.hpp"
#include "map/map.hpp"
#include "media/image.hpp"
#include "serialization/interpolate.hpp"
#include "sides/viewpoint.hpp"

#include <algorithm>
#include <climits>
#include <utility>

namespace image {

namespace {

constexpr int tile_pixels = 8;
constexpr int column_pixels = 6;

// A picture of the whole map larger than this many pixels (and than 16
// previews) is not drawn: the preview is drawn at its own size instead.
constexpr long long max_full_pixels = 1 << 20;

/** Source pixel @a s laid "over" @a d, which keeps the picture's alpha right. */
Uint32 over(Uint32 d, Uint32 s)
{
	const Uint32 sa = s >> 24;
	if(sa == 0) {
		return d;
	}
	if(sa == 255) {
		return s;
	}
	const Uint32 da = d >> 24;
	const Uint32 oa = sa + da * (255 - sa) / 255;
	auto channel = [&](int shift) {
		const Uint32 sc = (s >> shift) & 0xFF, dc = (d >> shift) & 0xFF;
		return (sc * sa + dc * da * (255 - sa) / 255) / oa;
	};
	return (oa << 24) | (channel(16) << 16) | (channel(8) << 8) | channel(0);
}

/** Lays the neutral 8x8 @a tile over @a pic at (@a x, @a y), clipped. */
void draw_tile(const surface& pic, const surface& tile, int x, int y)
{
	const int x0 = std::max(x, 0), y0 = std::max(y, 0);
	const int x1 = std::min(x + tile->w, pic->w), y1 = std::min(y + tile->h, pic->h);
	if(x0 >= x1 || y0 >= y1) {
		return;
	}
	auto* dst_base = static_cast<Uint8*>(pic->pixels);
	const auto* src_base = static_cast<const Uint8*>(tile->pixels);
	for(int py = y0; py < y1; ++py) {
		Uint32* dst = reinterpret_cast<Uint32*>(dst_base + static_cast<std::size_t>(py) * pic->pitch);
		const Uint32* src = reinterpret_cast<const Uint32*>(src_base + static_cast<std::size_t>(py - y) * tile->pitch);
		for(int px = x0; px < x1; ++px) {
			dst[px] = over(dst[px], src[px - x]);
		}
	}
}

/** The plain 8x8 tile of @a code, loaded and scaled once. */
const surface& plain_tile(const gamemap& map, const t_translation::terrain_code& code)
{
	const auto cached = minimap_tiles.plain.find(code);
	if(cached != minimap_tiles.plain.end()) {
		return cached->second;
	}
	const surface symbol =
		get_image(locator("terrain/" + map.get_terrain_info(code).symbol_image() + ".png"), SCALED_TO_HEX);
	if(symbol.null()) {
		utils::string_map symbols;
		symbols["terrain"] = t_translation::write_terrain_code(code);
		kvl_exception("false", __FILE__, __LINE__, "getMinimap",
			gettext_interpolate(N_("Could not get image for terrain: $terrain."), symbols));
	}
	// The picture of every later step is neutral, so tiles composite as plain words.
	surface scaled = make_neutral_surface(scale_surface_blended(symbol, tile_pixels, tile_pixels));
	VALIDATE(!scaled.null(), _("Error creating or aquiring an image."));
	return minimap_tiles.plain.emplace(code, scaled).first->second;
}

const surface& fogged_tile(const gamemap& map, const t_translation::terrain_code& code)
{
	const auto cached = minimap_tiles.fogged.find(code);
	if(cached != minimap_tiles.fogged.end()) {
		return cached->second;
	}
	surface dark = make_neutral_surface(adjust_surface_colour(plain_tile(map, code), -50, -50, -50));
	VALIDATE(!dark.null(), _("Error creating or aquiring an image."));
	return minimap_tiles.fogged.emplace(code, dark).first->second;
}

/** The tile hex (@a x, @a y) shows: fogged, plain, or void under shroud. */
const surface& hex_tile(const gamemap& map, const viewpoint* vw, int x, int y)
{
	const map_location loc(x, y);
	const bool shrouded = vw != nullptr && vw->shrouded(loc);
	const bool fogged = vw != nullptr && !shrouded && vw->fogged(loc);
	const t_translation::terrain_code code = shrouded ? t_translation::VOID_CODE : map.get_terrain(loc);
	const surface& tile = fogged ? fogged_tile(map, code) : plain_tile(map, code);
	VALIDATE(!tile.null(), _("Error creating or aquiring an image."));
	return tile;
}

/** Where the tile of hex (@a x, @a y) lies in the picture of the whole map. */
int tile_left(int x)
{
	return column_pixels * x - 1;
}
int tile_top(int x, int y)
{
	return tile_pixels * y - 1 + (x % 2 == 0 ? -2 : 2);
}

/** Rounds towards minus infinity, as pixel positions left of or above the map need. */
int floor_div(int a, int b)
{
	return a >= 0 ? a / b : -((-a + b - 1) / b);
}

/**
 * The picture of the whole map (@a full_w x @a full_h) taken at @a out_w x
 * @a out_h points, one a pixel: each point composes the tiles that cover it
 * in the order the whole picture lays them, so the cost follows the pixels
 * drawn, not the hexes of the map.
 */
surface sampled_minimap(const gamemap& map, const viewpoint* vw, long long full_w, long long full_h, int out_w,
	int out_h)
{
	const SDL_PixelFormat& f = get_neutral_pixel_format();
	surface out(SDL_CreateRGBSurface(SDL_SWSURFACE, out_w, out_h, f.BitsPerPixel, f.Rmask, f.Gmask, f.Bmask, f.Amask));
	if(out.null()) {
		return surface();
	}
	auto* base = static_cast<Uint8*>(out->pixels);
	for(int oy = 0; oy < out_h; ++oy) {
		const int py = static_cast<int>((2LL * oy + 1) * full_h / (2LL * out_h));
		Uint32* row = reinterpret_cast<Uint32*>(base + static_cast<std::size_t>(oy) * out->pitch);
		for(int ox = 0; ox < out_w; ++ox) {
			const int px = static_cast<int>((2LL * ox + 1) * full_w / (2LL * out_w));
			// At most two columns of tiles cover a pixel, each with one tile.
			struct cover
			{
				int x, y;
			} covers[2];
			int n = 0;
			for(int x = floor_div(px - 6, column_pixels); x <= floor_div(px + 1, column_pixels); ++x) {
				if(x < 0 || x >= map.width() || px < tile_left(x) || px >= tile_left(x) + tile_pixels) {
					continue;
				}
				const int y = floor_div(py - tile_top(x, 0), tile_pixels);
				if(y >= 0 && y < map.height() && n < 2) {
					covers[n++] = cover{x, y};
				}
			}
			// Rows first, then columns: the order the whole picture is drawn in.
			if(n == 2 && (covers[1].y < covers[0].y || (covers[1].y == covers[0].y && covers[1].x < covers[0].x))) {
				std::swap(covers[0], covers[1]);
			}
			Uint32 colour = 0;
			for(int i = 0; i < n; ++i) {
				const surface& tile = hex_tile(map, vw, covers[i].x, covers[i].y);
				const int tx = px - tile_left(covers[i].x), ty = py - tile_top(covers[i].x, covers[i].y);
				if(tx < tile->w && ty < tile->h) {
					const auto* src = reinterpret_cast<const Uint32*>(
						static_cast<const Uint8*>(tile->pixels) + static_cast<std::size_t>(ty) * tile->pitch);
					colour = over(colour, src[tx]);
				}
			}
			row[ox] = colour;
		}
	}
	return out;
}

} // namespace

surface getMinimap(int w, int h, const gamemap& map, const viewpoint* vw)
{
	DBG_LOG(lg::log_domain_display) << "creating minimap " << static_cast<int>(map.width() * 8 * 0.75) << ","
									<< map.height() * tile_pixels << "\n";
	// In int: a peer's map of thousands of columns would wrap 16-bit tile positions.
	const long long full_w = static_cast<long long>(map.width()) * column_pixels;
	const long long full_h = static_cast<long long>(map.height()) * tile_pixels;
	if(full_w <= 0 || full_h <= 0 || full_w > INT_MAX / 4 || full_h > INT_MAX / 4) {
		return surface();
	}
	const double ratio = std::min(static_cast<double>(w) / static_cast<double>(full_w),
		static_cast<double>(h) / static_cast<double>(full_h));
	const int out_w = static_cast<int>(static_cast<double>(full_w) * ratio);
	const int out_h = static_cast<int>(static_cast<double>(full_h) * ratio);
	if(full_w * full_h > std::max(max_full_pixels, 16LL * out_w * out_h)) {
		if(out_w <= 0 || out_h <= 0) {
			return surface();
		}
		return sampled_minimap(map, vw, full_w, full_h, out_w, out_h);
	}

	const SDL_PixelFormat& f = get_neutral_pixel_format();
	surface minimap(SDL_CreateRGBSurface(SDL_SWSURFACE, static_cast<int>(full_w), static_cast<int>(full_h),
		f.BitsPerPixel, f.Rmask, f.Gmask, f.Bmask, f.Amask));
	if(minimap.null()) {
		return surface();
	}
	for(int y = 0; y < map.height(); ++y) {
		for(int x = 0; x < map.width(); ++x) {
			draw_tile(minimap, hex_tile(map, vw, x, y), tile_left(x), tile_top(x, y));
		}
	}

	surface result = out_w == minimap->w && out_h == minimap->h ? minimap : scale_surface(minimap, out_w, out_h);
	DBG_LOG(lg::log_domain_display) << "done generating minimap\n";
	return result;
}

} // namespace image
