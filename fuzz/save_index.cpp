// The save index from hostile bytes: read once (binary or text KVL), an entry
// looked up and made, written back and read again. A damaged index must read
// as what could be read or as empty, and what is written must read back the same.

#include "base/config.hpp"
#include "base/filesystem.hpp"
#include "base/log.hpp"
#include "serialization/binary_kvl.hpp"
#include "sides/savegame.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

void check(bool ok)
{
	if(!ok) {
		std::abort();
	}
}

struct environment
{
	std::ostringstream sink;
	environment()
	{
		lg::set_log_timestamps(false);
		char dir[] = "/tmp/fuzz_save_index_XXXXXX";
		if(::mkdtemp(dir) == nullptr || ::chdir(dir) != 0) {
			std::abort();
		}
		get_user_data_dir();
		std::cerr.rdbuf(sink.rdbuf());
	}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	if(size > 65536) {
		return 0;
	}
	static environment* env = new environment();
	lg::output_scope quiet(env->sink);
	env->sink.str("");
	{
		std::ofstream out(get_save_index_file(), std::ios::binary | std::ios::trunc);
		out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
	}

	save_index_scope fresh;
	config& index = read_save_index();
	config& entry = save_index_summary("fuzz save");
	check(entry["save"] == "fuzz save");
	check(&save_index_summary("fuzz save") == &entry);
	entry["label"] = "fuzz";
	const config written = index;
	if(!write_save_index()) {
		return 0; // a document the binary form cannot hold is reported, the file stays
	}

	save_index_scope again;
	check(read_save_index() == written);
	return 0;
}
