#pragma once

// A viewer whose shroud and fog are given as predicates; shrouded hexes count
// as fogged too.

#include "map/location.hpp"
#include "sides/viewpoint.hpp"

#include <functional>
#include <utility>

namespace korvane::test {

class test_viewpoint : public viewpoint
{
public:
	test_viewpoint(std::function<bool(const map_location&)> shroud, std::function<bool(const map_location&)> fog)
		: shroud_(std::move(shroud)), fog_(std::move(fog))
	{
	}
	bool shrouded(const map_location& loc) const override { return shroud_(loc); }
	bool fogged(const map_location& loc) const override { return shroud_(loc) || fog_(loc); }

private:
	std::function<bool(const map_location&)> shroud_;
	std::function<bool(const map_location&)> fog_;
};

} // namespace korvane::test
