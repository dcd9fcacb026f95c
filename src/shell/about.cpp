#include "shell/about.hpp"

namespace about {

void set_about(const config& /*cfg*/)
{
	// Nothing is collected until the credits screen, which reads the sections, exists.
}

void show_about(map_screen& /*disp*/, const std::string& /*campaign*/)
{
	// The credits screen, which scrolls the collected sections, is not built yet.
}

} // namespace about
