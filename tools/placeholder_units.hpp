#pragma once

// The placeholder pictures of the unit types: every picture data/core/units
// names, and the attack icons.

#include "png_writer.hpp"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace placeholders {

/** What tells a unit type's picture from the others of its race. */
struct unit_figure
{
	std::string id;
	std::string race;
	std::string movement_type;
	/** Two capitals that read the same mirrored, no other type of the race wearing the same. */
	std::string badge;
	/** The weapons in its hands: the names of its first and second attack (empty: none). */
	std::string right_hand, left_hand;
	/** The picture the type names as its own ("image"). */
	std::string image;
};

/** The figures of the unit types of @a data (data/core), in the order of their files. */
std::vector<unit_figure> unit_figures(const std::filesystem::path& data);

/** Writes one picture under its data name; false on failure. */
using writer = std::function<bool(const std::string& name, const picture& pic)>;

/** Reads the unit files of @a data (data/core) and writes their pictures through @a write. */
bool write_unit_pictures(const std::filesystem::path& data, const writer& write);

} // namespace placeholders
