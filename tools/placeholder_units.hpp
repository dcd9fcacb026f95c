#pragma once

// The placeholder pictures of the unit types: every picture data/core/units
// names, and the attack icons.

#include "png_writer.hpp"

#include <filesystem>
#include <functional>
#include <string>

namespace placeholders {

/** Writes one picture under its data name; false on failure. */
using writer = std::function<bool(const std::string& name, const picture& pic)>;

/** Reads the unit files of @a data (data/core) and writes their pictures through @a write. */
bool write_unit_pictures(const std::filesystem::path& data, const writer& write);

} // namespace placeholders
