#pragma once

// Pictures and their caches. For now only the screen's pixel format is kept
// here; the locators, the caches and their flush on a format change are not
// built yet.

#include <SDL.h>

namespace image {

/** The screen's pixel format as the video layer last set it; null before the first mode. Not owned. */
extern SDL_PixelFormat* pixel_format;

/** Keeps the screen's pixel format; the video layer calls it at every mode set. */
void set_pixel_format(SDL_PixelFormat* format);

} // namespace image
