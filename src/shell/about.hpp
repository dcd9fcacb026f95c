#pragma once

// The credits: the [about] sections of the game configuration and of its
// campaigns, collected once at start-up.

#include <string>

class config;
class map_screen;

namespace about {

/**
 * Collects the credits' sections of the game configuration; appends, never clears.
 * Least form until the credits screen lands: it collects nothing yet.
 */
void set_about(const config& cfg);

/**
 * The credits screen for @a campaign (empty: the game's own credits). Least
 * form until the credits screen lands: it shows nothing yet and returns at once.
 */
void show_about(map_screen& disp, const std::string& campaign);

} // namespace about
