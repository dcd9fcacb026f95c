#pragma once

// A map display that draws terrain only: each invalidated hex gets its
// background, foreground and fog or shroud transition pictures, then the
// border picture when it lies off the map. For the display's tests and
// benchmark, with the game data that such a display needs.

#include "base/config.hpp"
#include "display/display.hpp"
#include "map/map.hpp"
#include "media/video.hpp"
#include "serialization/parser.hpp"
#include "serialization/preprocessor.hpp"

#include <istream>
#include <memory>
#include <string>

namespace korvane::test {

/** The game's terrain types and terrain graphics rules, read once. */
inline const config& terrain_graphics_cfg()
{
	static const config cfg = [] {
		config c;
		for(const char* file : {"/data/core/terrain.cfg", "/data/core/terrain-graphics.cfg"}) {
			std::unique_ptr<std::istream> in(preprocess_file(std::string(KORVANE_SOURCE_DIR) + file));
			config part;
			read_kvl(part, *in);
			c.append(part);
		}
		return c;
	}();
	return cfg;
}

/** The Default theme of the game data, read once. */
inline const config& default_theme_cfg()
{
	static const config cfg = [] {
		config all;
		std::unique_ptr<std::istream> in(preprocess_file(KORVANE_SOURCE_DIR "/data/core/themes/"));
		read_kvl(all, *in);
		for(const config* t : all.get_children("theme")) {
			if((*t)["name"].str() == "Default") {
				return *t;
			}
		}
		return config();
	}();
	return cfg;
}

class terrain_display : public display
{
public:
	terrain_display(CVideo& video, const gamemap& map, const config& theme_cfg = default_theme_cfg())
		: display(video, map, theme_cfg, terrain_graphics_cfg(), config())
	{
	}

	void draw(bool update = true, bool force = false) override
	{
		const bool changed = draw_init();
		const SDL_Rect area = map_area();
		const bool drew = !invalidated_.empty();
		{
			surface screen = screen_.get_surface();
			const clip_rect_setter clip(screen, area);
			for(const map_location& loc : invalidated_) {
				const int x = get_location_x(loc), y = get_location_y(loc);
				const SDL_Rect hex{static_cast<Sint16>(x), static_cast<Sint16>(y), static_cast<Uint16>(zoom_),
					static_cast<Uint16>(zoom_)};
				if(!rects_overlap(hex, area)) {
					continue;
				}
				tile_stack_append(get_terrain_images(loc, time_of_day, image::SCALED_TO_HEX, BACKGROUND));
				tile_stack_append(get_terrain_images(loc, time_of_day, image::SCALED_TO_HEX, FOREGROUND));
				tile_stack_append(get_terrain_images(loc, time_of_day, image::SCALED_TO_HEX, TRANSITIONS));
				tile_stack_render(x, y);
				if(!map_.on_board(loc)) {
					draw_border(loc, x, y);
				}
				++hexes_drawn;
			}
		}
		last_drawn.swap(invalidated_);
		invalidated_.clear();
		++frames;
		draw_wrap(update, force, changed || drew);
	}

	/** The hexes the last frame drew. */
	std::set<map_location> last_drawn;
	int frames = 0;
	int hexes_drawn = 0;
	std::string time_of_day;
};

} // namespace korvane::test
