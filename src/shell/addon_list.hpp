#pragma once

// What a visit to an add-on server makes of the server's list: the rows of
// the chooser and, by item index, what each row stands for.

#include "base/config.hpp"

#include <string>
#include <vector>

struct addon_list
{
	/** Per offered add-on, in reply order. */
	std::vector<std::string> names, versions, uploads;
	/** The negative size of each offered add-on: the sort key that puts the largest first. */
	std::vector<int> size_keys;
	/** The player's publishable add-ons, and those of them the server lists. */
	std::vector<std::string> publishable, deletable;
	/** The chooser's items: the add-on rows, the heading (no item), the publish rows, the delete rows. */
	std::vector<std::string> items;
};

/** "500B", "1.46KB", "146KB", "1.91MB"; empty for 0 or text that is no number. */
std::string format_addon_size(const std::string& size);

/**
 * The visit's lists from the [campaign] children of @a campaigns. A listed
 * name that could not be a folder of its own is left out (logged).
 */
addon_list build_addon_list(const config& campaigns, const std::vector<std::string>& publishable);
