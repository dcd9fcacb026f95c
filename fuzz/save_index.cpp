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
		// In memory when the system offers it: every save is synced to disk.
		char shm[] = "/dev/shm/fuzz_save_index_XXXXXX";
		char tmp[] = "/tmp/fuzz_save_index_XXXXXX";
		const char* dir = ::mkdtemp(shm);
		if(dir == nullptr) {
			dir = ::mkdtemp(tmp);
		}
		if(dir == nullptr || ::chdir(dir) != 0) {
			std::abort();
		}
		get_user_data_dir();
		std::cerr.rdbuf(sink.rdbuf());
	}
};

bool has_marker(const std::string& text)
{
	return text.find('\x01') != std::string::npos || text.find('\x02') != std::string::npos;
}

/**
 * Equal trees, except for plain values holding the bytes that mark
 * translatable parts: the binary form stores those as they are, so they read
 * back as translatable (a fault of that form, not of the index).
 */
bool same_index(const config& a, const config& b)
{
	if(a.child_count() != b.child_count()) {
		return false;
	}
	for(const auto& v : a.values()) {
		if(has_marker(v.second.value())) {
			continue; // may read back as anything, or as nothing
		}
		const auto other = b.values().find(v.first);
		if(other == b.values().end() || v.second != other->second) {
			return false;
		}
	}
	for(const auto& v : b.values()) {
		if(a.values().count(v.first) == 0) {
			return false;
		}
	}
	auto i = a.ordered_begin();
	auto j = b.ordered_begin();
	for(; i != a.ordered_end(); ++i, ++j) {
		if(i.get_key() != j.get_key() || !same_index(i.get_child(), j.get_child())) {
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
	check(same_index(written, back));
	return 0;
}
