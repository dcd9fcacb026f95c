#pragma once

#include "map/location.hpp"

/** What a viewer sees of the map: code that only needs visibility (the display) holds a side through this. */
class viewpoint
{
public:
	/** Whether the hex was never seen. */
	virtual bool shrouded(const map_location& loc) const = 0;
	/** Whether the hex is not seen now (every shrouded hex is fogged). */
	virtual bool fogged(const map_location& loc) const = 0;
	virtual ~viewpoint();
};
