#pragma once

// A temporary working directory holding the data cache fixture: its data/
// as the game's data directory and its add-ons in the user data tree, every
// file dated data_cache_sandbox::t0. Each sandbox is a new run for the data
// tree checksum. Error boxes are recorded, the log is captured.

#include "base/binary_paths.hpp"
#include "base/filesystem.hpp"
#include "base/kvl_exception.hpp"
#include "base/log.hpp"
#include "media/cursor.hpp"
#include "support/scopes.hpp"
#include "support/test_support.hpp"

#include <SDL.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace korvane::test {

class data_cache_sandbox
{
public:
	static constexpr std::time_t t0 = 1700000000;

	explicit data_cache_sandbox(bool with_addons = true)
	{
		namespace fs = std::filesystem;
		::setenv("SDL_VIDEODRIVER", "dummy", 0);
		const fs::path root = dir_.path();
		const fs::path fixture = KORVANE_FIXTURES_DIR "/data_cache";
		fs::create_directories(root / "userdata/data/campaigns");
		fs::copy(fixture / "data", root / "data", fs::copy_options::recursive);
		if(with_addons) {
			fs::copy(fixture / "addons", root / "userdata/data/campaigns", fs::copy_options::recursive);
		}
		for(const auto& entry : fs::recursive_directory_iterator(root)) {
			if(entry.is_regular_file()) {
				set_time(entry.path().string(), t0);
			}
		}
		boxes().clear();
		box_cursors().clear();
	}
	data_cache_sandbox(const data_cache_sandbox&) = delete;
	data_cache_sandbox& operator=(const data_cache_sandbox&) = delete;

	std::string root() const { return dir_.path(); }
	/** The path of @a rel below the working directory. */
	std::string path(const std::string& rel) const { return dir_.path() + "/" + rel; }
	/** Writes @a rel (parents created) and dates it @a time. */
	void write(const std::string& rel, const std::string& content, std::time_t time = t0) const
	{
		dir_.write(rel, content);
		set_time(path(rel), time);
	}
	static void set_time(const std::string& file, std::time_t time)
	{
		const struct timespec times[2] = {{time, 0}, {time, 0}};
		::utimensat(AT_FDCWD, file.c_str(), times, 0);
	}
	/** The game's fonts, and the interface pictures outside the data trees, for dialogs on a real screen. */
	void add_fonts_and_pictures(binary_paths_manager& pictures) const
	{
		write("data/hardwired/fonts.cfg", slurp(KORVANE_SOURCE_DIR "/data/hardwired/fonts.cfg"));
		std::filesystem::create_directory_symlink(KORVANE_SOURCE_DIR "/fonts", path("fonts"));
		std::filesystem::create_directory_symlink(KORVANE_SOURCE_DIR "/data/core", path("core"));
		config paths;
		paths.add_child("binary_path")["path"] = "core";
		pictures.set_paths(paths);
	}
	/** The cache file for a defines string such as " MEDIUM NORMAL PYTHON". */
	std::string cache_file(const std::string& sha1) const { return path("userdata/cache/cache-v1.4.1-" + sha1); }

	/** The error boxes shown since the sandbox was made, in order. */
	static std::vector<std::string>& boxes()
	{
		static std::vector<std::string> shown;
		return shown;
	}

	/** The cursor shape in force when each box was shown. */
	static std::vector<cursor::CURSOR_TYPE>& box_cursors()
	{
		static std::vector<cursor::CURSOR_TYPE> shapes;
		return shapes;
	}

	std::string log() const { return log_.str(); }

private:
	static void record_box(map_screen&, const std::string& message)
	{
		boxes().push_back(message);
		box_cursors().push_back(cursor::get());
	}

	temp_dir dir_;
	cwd_scope cwd_{dir_.path()};
	data_dir_scope data_dir_{""};
	data_tree_checksum_scope checksum_;
	severity_scope config_log_{"config", 2};
	severity_scope fs_log_{"filesystem", 0};
	severity_scope general_log_{"general", 3};
	captured_log log_;
	error_box_scope box_{&record_box};
};

/** The SHA-1 digests of the shell's defines strings. */
inline const char* const base_sha1 = "8aeb2c18b52f1da12a7548eee0667b3190199086";     // " MEDIUM NORMAL PYTHON"
inline const char* const tutorial_sha1 = "5fa6a5dab8c937177e047f0996ea118d659ba3f2"; // " PYTHON TUTORIAL"

} // namespace korvane::test
