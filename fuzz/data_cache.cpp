// Bytes as the data cache and its checksum file: the game reads the data
// files instead (the same tree as without a cache), or a pair that really is
// valid; it never crashes.

#include "base/binary_paths.hpp"
#include "base/filesystem.hpp"
#include "fuzz_support.hpp"
#include "serialization/binary_kvl.hpp"
#include "serialization/parser.hpp"
#include "support/game_controller_access.hpp"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct sandbox
{
	sandbox()
	{
		namespace fs = std::filesystem;
		::setenv("SDL_VIDEODRIVER", "dummy", 0);
		fuzz::quiet_logs();
		root = (fs::temp_directory_path() / ("korvane-fuzz-data-cache-" + std::to_string(::getpid()))).string();
		fs::remove_all(root);
		fs::create_directories(root + "/userdata/data/campaigns");
		fs::copy(KORVANE_FIXTURES_DIR "/data_cache/data", root + "/data", fs::copy_options::recursive);
		fs::current_path(root);
		controller = std::make_unique<korvane::test::controller_with_args>(std::vector<std::string>{});
		defines = {{"MEDIUM", preproc_define()}, {"NORMAL", preproc_define()}, {"PYTHON", preproc_define()}};
		(*controller)->read_game_cfg(defines, reference, false);
		cache = get_cache_dir() + "/cache-v1.4.1-8aeb2c18b52f1da12a7548eee0667b3190199086";
	}
	~sandbox()
	{
		std::error_code ec;
		std::filesystem::current_path(std::filesystem::temp_directory_path(), ec);
		std::filesystem::remove_all(root, ec);
	}
	std::string root, cache;
	std::unique_ptr<korvane::test::controller_with_args> controller;
	preproc_map defines;
	config reference;
};

void write_raw(const std::string& name, const std::string& bytes)
{
	std::ofstream out(name, std::ios::binary | std::ios::trunc);
	out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	static sandbox box;
	if(size == 0) {
		return 0;
	}
	const std::size_t split = std::min<std::size_t>(data[0], size - 1);
	const std::string checksum_bytes(reinterpret_cast<const char*>(data) + 1, split);
	const std::string cache_bytes(reinterpret_cast<const char*>(data) + 1 + split, size - 1 - split);
	write_raw(box.cache, cache_bytes);
	write_raw(box.cache + ".checksum", checksum_bytes);
	// Later than the data, so only the contents decide.
	const struct timespec later[2] = {{2000000000, 0}, {2000000000, 0}};
	::utimensat(AT_FDCWD, box.cache.c_str(), later, 0);

	config read;
	(*box.controller)->read_game_cfg(box.defines, read, true);
	if(read == box.reference) {
		return 0;
	}
	// Anything else only from a pair that is valid: a checksum equal to the data's and a cache that reads.
	config checksum_cfg;
	try {
		read_kvl_string(checksum_cfg, checksum_bytes);
	} catch(const config::error&) {
		fuzz::check(false);
	}
	fuzz::check(file_tree_checksum(checksum_cfg) == data_tree_checksum());
	config decoded;
	std::istringstream in(cache_bytes);
	read_compressed(decoded, in);
	// The record of the add-ons left out is shown and taken out of the data.
	fuzz::check(read.child("addon_failures") == nullptr);
	decoded.clear_children("addon_failures");
	fuzz::check(decoded == read);
	return 0;
}
