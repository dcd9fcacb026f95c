#pragma once

#include "base/config.hpp"
#include "serialization/parser.hpp"

#include <string>

namespace korvane::test {

/** A config read from KVL text written in a test. */
inline config parse(const std::string& text)
{
	config cfg;
	read_kvl_string(cfg, text);
	return cfg;
}

} // namespace korvane::test
