#pragma once

// The editor's map display: terrain only, always in the morning's light, the
// hex under the mouse brightened and the brush outline half brightened, the
// optional grid and the border ring, and the sidebar reports of the terrain
// under the mouse, its position and the villages of the map.

#include "display/display.hpp"

#include <string>

namespace map_editor {

/**
 * The name of @a terrain's type, then, for an alias, @a before (a space, or a
 * line break where the room is narrow), "(" and its underlying terrains' names
 * joined by "," and ")".
 */
std::string terrain_text(const gamemap& map, const t_translation::terrain_code& terrain,
	const std::string& before = " ");

} // namespace map_editor

class editor_display : public display
{
public:
	/** The base display over the same five, then the whole screen black. */
	editor_display(CVideo& video, const gamemap& map, const config& theme_cfg, const config& cfg, const config& level);

	void draw(bool update = true, bool force = false) override;

	/** The image drawn over the hex under the mouse; an empty one for none. */
	void set_mouseover_hex_overlay(const surface& image) { mouseover_hex_image_ = image; }
	const surface& mouseover_hex_overlay() const { return mouseover_hex_image_; }
	/** Drops the minimap picture, so that the next frame draws the map's new terrain there. */
	void clear_minimap();
};
