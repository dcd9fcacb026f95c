#pragma once

#include "preferences/preferences.hpp"
#include "support/scopes.hpp"
#include "support/test_support.hpp"

#include <cstdio>
#include <string>
#include <sys/stat.h>

namespace korvane::test {

/**
 * A temporary working directory with an empty user data tree, and an empty
 * preferences store with nothing marked changed. Tests that read or write the
 * preferences file run inside one.
 */
class prefs_sandbox
{
public:
	prefs_sandbox()
	{
		::mkdir((dir_.path() + "/userdata").c_str(), 0777);
		{
			preferences_file_scope empty; // reads no file, writes an empty one
		}
		std::remove(file().c_str());
	}
	prefs_sandbox(const prefs_sandbox&) = delete;
	prefs_sandbox& operator=(const prefs_sandbox&) = delete;

	const temp_dir& dir() const { return dir_; }
	std::string file() const { return dir_.path() + "/userdata/preferences"; }
	void write_file(const std::string& content) const { dir_.write("userdata/preferences", content); }
	std::string read_file() const { return slurp(file()); }

private:
	temp_dir dir_;
	cwd_scope cwd_{dir_.path()};
};

} // namespace korvane::test
