#pragma once

#include "base/filesystem.hpp"

#include <filesystem>
#include <string>

namespace korvane::test {

/** Changes the working directory for a test and restores it. */
class cwd_scope
{
public:
	explicit cwd_scope(const std::string& dir) : old_(std::filesystem::current_path())
	{
		std::filesystem::current_path(dir);
	}
	~cwd_scope() { std::filesystem::current_path(old_); }
	cwd_scope(const cwd_scope&) = delete;
	cwd_scope& operator=(const cwd_scope&) = delete;

private:
	std::filesystem::path old_;
};

/** Sets game_config::data_dir for a test and restores it. */
class data_dir_scope
{
public:
	explicit data_dir_scope(const std::string& dir) : old_(game_config::data_dir) { game_config::data_dir = dir; }
	~data_dir_scope() { game_config::data_dir = old_; }
	data_dir_scope(const data_dir_scope&) = delete;
	data_dir_scope& operator=(const data_dir_scope&) = delete;

private:
	std::string old_;
};

} // namespace korvane::test
