#pragma once

// The credits: the [about] sections of the game configuration and of its
// campaigns, collected once at start-up, as lines ("+" a heading, "-" an
// entry) and as the endlessly scrolling credits screen. Main thread only.

#include "base/config.hpp"

#include <map>
#include <string>
#include <vector>

class map_screen;

namespace about {

/**
 * Collects the top-level [about] sections of @a cfg and, for each campaign
 * with [about] children, one section built from them (its name the heading);
 * their background pictures too. Appends, never clears.
 */
void set_about(const config& cfg);

/**
 * The credit lines: for a non-empty @a campaign first the sections whose id
 * it is, then, always, every section in the order collected.
 */
std::vector<std::string> get_text(const std::string& campaign = "");

/** Appends the lines of the [about] section @a c to @a res. */
void add_lines(std::vector<std::string>& res, const config& c);

/**
 * The scrolling credits over full-screen backgrounds (@a campaign's own when
 * it has some) until Close or a new press of Escape; the screen is put back.
 */
void show_about(map_screen& disp, const std::string& campaign);

/** An empty collection of credits for its lifetime (a test, a new run); the previous one comes back after. */
class credits_scope
{
public:
	credits_scope();
	~credits_scope();
	credits_scope(const credits_scope&) = delete;
	credits_scope& operator=(const credits_scope&) = delete;

private:
	config sections_;
	std::map<std::string, std::string> campaign_images_;
	std::string default_images_;
};

} // namespace about
