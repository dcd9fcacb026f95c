#pragma once

#include "base/config.hpp"
#include "serialization/parser.hpp"
#include "serialization/writer.hpp"

#include <sstream>
#include <string>

namespace korvane::test {

/** A config read from KVL text written in a test. */
inline config parse(const std::string& text)
{
	config cfg;
	read_kvl_string(cfg, text);
	return cfg;
}

/** The KVL text of @a cfg, for comparing whole trees with a readable difference. */
inline std::string kvl_string(const config& cfg)
{
	std::ostringstream out;
	write_kvl(out, cfg);
	return out.str();
}

} // namespace korvane::test
