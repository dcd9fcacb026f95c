#pragma once

// The units of a game as two runs of it can compare them.

#include "base/config.hpp"
#include "units/unit.hpp"
#include "units/unit_map.hpp"

namespace korvane::test {

/** A [unit] in @a out for each of @a units: written, with its hex and its checksum. */
inline void add_unit_snapshots(config& out, const unit_map& units)
{
	for(auto it = units.begin(); it != units.end(); ++it) {
		config& u = out.add_child("unit");
		it->second.write(u);
		it->first.write(u);
		u["checksum"] = get_checksum(it->second);
	}
}

} // namespace korvane::test
