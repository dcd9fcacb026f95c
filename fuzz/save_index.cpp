// The save index from hostile bytes: read once (binary or text KVL), an entry
// looked up and made, written back and read again. A damaged index must read
// as what could be read or as empty, and an index of plain values must read
// back the same.

#include "fuzz_support.hpp"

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

using fuzz::check;

struct environment
{
	std::ostringstream sink;
	environment()
	{
		lg::set_log_timestamps(false);
		fuzz::enter_scratch_dir("fuzz_save_index");
		get_user_data_dir();
		std::cerr.rdbuf(sink.rdbuf());
	}
};

/**
 * Whether every value is plain text without control bytes. Only such an index
 * is compared after its round trip: the binary form stores values as they are,
 * so the bytes that mark translatable parts (and translatable values holding
 * other control bytes) do not read back the same. That is a fault of that
 * form, not of the index.
 */
bool plain_values(const config& cfg)
{
	for(const auto& v : cfg.values()) {
		if(v.second.translatable()) {
			return false;
		}
		for(const char ch : v.second.value()) {
			const unsigned char c = static_cast<unsigned char>(ch);
			if(c < 0x20 && c != '\t' && c != '\n') {
				return false;
			}
		}
	}
	for(const auto& c : cfg.all_children()) {
		if(!plain_values(c.cfg)) {
			return false;
		}
	}
	return true;
}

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
	// The binary form leaves out empty values, which read as absent ones.
	config written = index;
	written.remove_empty_attributes();
	if(!write_save_index()) {
		return 0; // a document the binary form cannot hold is reported, the file stays
	}

	save_index_scope again;
	config back = read_save_index();
	back.remove_empty_attributes();
	check(!plain_values(written) || back == written);
	return 0;
}
