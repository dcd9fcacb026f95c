#pragma once

#include "map/location.hpp"

/** A yes/no question about a location, e.g. "does this hex pass the filter". */
class xy_pred
{
public:
	virtual bool operator()(const map_location& loc) const = 0;
	virtual ~xy_pred() {}
};
