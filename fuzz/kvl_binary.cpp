// The binary KVL reader on arbitrary bytes: only config::error may leave it, and
// a tree it reads must come back unchanged through the binary writer.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "base/config.hpp"
#include "base/log.hpp"
#include "serialization/binary_kvl.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	// The readers log what they skip; that is expected here and only slows the run.
	static lg::output_scope quiet(lg::null_stream());
	config cfg;
	{
		std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
		try {
			read_compressed(cfg, in);
		} catch(const config::error&) {
			return 0;
		}
	}
	// Empty values are not written.
	cfg.remove_empty_attributes();
	std::ostringstream out;
	write_compressed(out, cfg);
	config back;
	std::istringstream in2(out.str());
	read_compressed(back, in2);
	if(back != cfg) {
		std::abort();
	}
	return 0;
}
