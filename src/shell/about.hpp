#pragma once

// The credits: the [about] sections of the game configuration and of its
// campaigns, collected once at start-up.

class config;

namespace about {

/**
 * Collects the credits' sections of the game configuration; appends, never clears.
 * Least form until the credits screen lands: it collects nothing yet.
 */
void set_about(const config& cfg);

} // namespace about
