// Bytes as a downloaded add-on: read as binary KVL the way the transport
// hands it over, checked as the add-on client checks it, and unpacked into
// a temporary add-ons folder. Whatever the bytes, nothing is written outside
// that folder and nothing crashes.

#include "base/filesystem.hpp"
#include "fuzz_support.hpp"
#include "serialization/binary_kvl.hpp"
#include "shell/addon_archive.hpp"
#include "shell/addon_info.hpp"

#include <filesystem>
#include <set>
#include <sstream>
#include <string>

#include <unistd.h>

namespace {

struct sandbox
{
	sandbox()
	{
		namespace fs = std::filesystem;
		fuzz::quiet_logs();
		root = (fs::temp_directory_path() / ("korvane-fuzz-addon-archive-" + std::to_string(::getpid()))).string();
		fs::remove_all(root);
		fs::create_directories(root);
		fs::current_path(root);
		get_user_data_dir();
		addons = get_addon_dir();
		fs::create_directories(addons);
		outside = listing();
	}
	~sandbox()
	{
		std::error_code ec;
		std::filesystem::current_path(std::filesystem::temp_directory_path(), ec);
		std::filesystem::remove_all(root, ec);
	}
	/** Everything below the root but the add-ons folder's content. */
	std::set<std::string> listing() const
	{
		std::set<std::string> res;
		for(auto it = std::filesystem::recursive_directory_iterator(root);
			it != std::filesystem::recursive_directory_iterator(); ++it) {
			if(it->path().string().rfind(addons + "/", 0) == 0) {
				it.disable_recursion_pending();
				continue;
			}
			res.insert(it->path().string());
		}
		return res;
	}
	std::string root, addons;
	std::set<std::string> outside;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	static sandbox box;
	config archive;
	try {
		std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
		read_compressed(archive, in);
	} catch(const config::error&) {
		return 0;
	}

	// The client's check, then the weaker one unpacking itself relies on.
	const bool fits = archive_fits_addon(archive, "Fuzzed");
	fuzz::check(!fits || check_names_legal(archive));
	if(check_names_legal(archive)) {
		try {
			unarchive_addon(archive);
		} catch(const io_exception&) {
			// A name that is legal but cannot be written here (too long, say).
		}
	}
	fuzz::check(box.listing() == box.outside);
	if(fits) {
		for(const auto& e : std::filesystem::directory_iterator(box.addons)) {
			const std::string name = e.path().filename().string();
			fuzz::check(name == "Fuzzed" || name == "Fuzzed.cfg");
		}
		// What the next install asks of the unpacked files (its info.cfg among them) reads them safely.
		addon_install_clash("Fuzzed");
		addon_replaceable_from("Fuzzed", "127.0.0.1:15002");
	}
	std::error_code ec;
	std::filesystem::remove_all(box.addons, ec);
	std::filesystem::create_directories(box.addons, ec);
	return 0;
}
