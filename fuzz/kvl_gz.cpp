// The gzip reader of KVL text on arbitrary bytes: only config::error may leave it.

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "base/config.hpp"
#include "serialization/parser.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
	config cfg;
	std::string log;
	try {
		read_kvl_gz(cfg, in, &log);
	} catch(const config::error&) {
	}
	return 0;
}
