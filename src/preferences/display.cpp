#include "preferences/display.hpp"

#include "preferences/general.hpp"

namespace preferences {

void set_resolution(const std::pair<int, int>& size)
{
	const char* const width = fullscreen() ? "xresolution" : "xwindowsize";
	const char* const height = fullscreen() ? "yresolution" : "ywindowsize";
	set_int(width, size.first);
	set_int(height, size.second);
}

void set_fullscreen(bool on)
{
	store_fullscreen(on);
}

void set_turbo(bool on)
{
	store_turbo(on);
}

void set_colour_cursors(bool on)
{
	store_colour_cursors(on);
}

} // namespace preferences
