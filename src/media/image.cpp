#include "media/image.hpp"

namespace image {

SDL_PixelFormat* pixel_format = nullptr;

void set_pixel_format(SDL_PixelFormat* format)
{
	pixel_format = format;
}

} // namespace image
