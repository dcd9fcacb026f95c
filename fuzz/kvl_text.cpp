// The KVL text parser on arbitrary bytes: only config::error may leave it, and
// whatever it reads must come back unchanged through the writer.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "base/config.hpp"
#include "serialization/parser.hpp"
#include "serialization/writer.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	const std::string text(reinterpret_cast<const char*>(data), size);
	config cfg;
	std::string log;
	// Alternate between throwing on the first error and collecting them.
	const bool with_log = size > 0 && (data[0] & 1) != 0;
	try {
		read_kvl_string(cfg, text, with_log ? &log : nullptr);
	} catch(const config::error&) {
		return 0;
	}
	cfg.remove_empty_attributes();
	std::ostringstream out;
	try {
		write_kvl(out, cfg);
	} catch(const config::error&) {
		return 0; // deeper than the writer takes
	}
	config back;
	read_kvl_string(back, out.str());
	if(back != cfg) {
		std::abort();
	}
	return 0;
}
