#pragma once

#include "base/color_range.hpp"

#include <map>
#include <string>
#include <vector>

namespace korvane::test {

/** Empties the colour registry for a test and puts the previous one back. */
class color_registry_scope
{
public:
	color_registry_scope() { swap(); }
	~color_registry_scope() { swap(); }
	color_registry_scope(const color_registry_scope&) = delete;
	color_registry_scope& operator=(const color_registry_scope&) = delete;

private:
	void swap()
	{
		ranges_.swap(game_config::color_ranges);
		names_.swap(game_config::color_range_names);
		palettes_.swap(game_config::color_palettes);
	}

	std::map<std::string, color_range> ranges_;
	std::map<std::string, translatable_string> names_;
	std::map<std::string, std::vector<rgb_color>> palettes_;
};

} // namespace korvane::test
