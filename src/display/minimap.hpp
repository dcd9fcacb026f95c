#pragma once

// The minimap: a whole map as a small picture, one 8x8 tile of its terrain's
// symbol image per hex, fog darkened and shroud shown as void, fitted to a box.

#include "media/sdl_utils.hpp"

class gamemap;
class viewpoint;

namespace image {

/**
 * The minimap of @a map fitted into @a w x @a h pixels, keeping its aspect
 * ratio (the caller centres it); null for an empty map. Without @a vw every
 * hex shows. Throws tkvl_exception when a terrain's symbol image is missing.
 */
surface getMinimap(int w, int h, const gamemap& map, const viewpoint* vw = nullptr);

} // namespace image
