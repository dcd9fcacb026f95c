#include "shell/about.hpp"

namespace about {

void set_about(const config& /*cfg*/)
{
	// Nothing is collected until the credits screen, which reads the sections, exists.
}

} // namespace about
