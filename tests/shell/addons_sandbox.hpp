#pragma once

// A temporary working directory whose user data tree holds the installed
// add-ons fixture (tests/fixtures/addons/installed), with helpers to list
// an archive's tree as paths.

#include "base/config.hpp"
#include "support/scopes.hpp"
#include "support/test_support.hpp"

#include <filesystem>
#include <string>
#include <vector>

namespace korvane::test {

class addons_sandbox
{
public:
	explicit addons_sandbox(bool with_fixture = true)
	{
		namespace fs = std::filesystem;
		fs::create_directories(addons());
		if(with_fixture) {
			fs::copy(KORVANE_FIXTURES_DIR "/addons/installed", addons(), fs::copy_options::recursive);
		}
	}

	std::string root() const { return dir_.path(); }
	/** The installed add-ons directory, without a trailing '/'. */
	std::string addons() const { return dir_.path() + "/userdata/data/campaigns"; }
	std::string addon_path(const std::string& rel) const { return addons() + "/" + rel; }

	/** Every [file] and [dir] of @a node as "dir/sub/", "dir/file", in archive order. */
	static std::vector<std::string> paths(const config& node, const std::string& prefix = "")
	{
		std::vector<std::string> res;
		for(const config* f_ptr : node.get_children("file")) {
			const config& f = *f_ptr;
			res.push_back(prefix + f["name"].str());
		}
		for(const config* d_ptr : node.get_children("dir")) {
			const config& d = *d_ptr;
			const std::string p = prefix + d["name"].str() + "/";
			res.push_back(p);
			for(std::string& sub : paths(d, p)) {
				res.push_back(std::move(sub));
			}
		}
		return res;
	}

private:
	temp_dir dir_;
	cwd_scope cwd_{dir_.path()};
};

} // namespace korvane::test
