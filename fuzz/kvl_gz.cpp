// The gzip reader of KVL text on arbitrary bytes: only config::error may leave it.

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "base/config.hpp"
#include "base/log.hpp"
#include "serialization/parser.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	// The readers log what they skip; that is expected here and only slows the run.
	static lg::output_scope quiet(lg::null_stream());
	std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
	config cfg;
	std::string log;
	try {
		read_kvl_gz(cfg, in, &log);
	} catch(const config::error&) {
	}
	return 0;
}
