/*
 * Resolves script names to files and lists the installed scripts. A lookup checks the name before
 * any path is built from it, then tries "data/ais" under each base in the order of
 * python_script_bases, so a file in the user data tree hides its namesake in the data directory.
 * The listing walks the same bases and also reads the start of each file for the mark.
 */
#include "ai/python_scripts.hpp"

#include "base/filesystem.hpp"
#include "base/game_config.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace {

bool ends_with(const std::string& s, const std::string& tail)
{
	return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

/** Whether @a path is a plain file: opening a pipe or a device of an add-on's folder would wait or read for ever. */
bool plain_file(const std::string& path)
{
	// The error_code overload makes a missing or unreadable path answer false instead of throwing.
	std::error_code ignored;
	return std::filesystem::is_regular_file(path, ignored);
}

/** Whether the first line of @a path, without its line end, is exactly "#!KPY". */
bool marked_as_script(const std::string& path)
{
	if(!plain_file(path)) {
		return false;
	}
	std::ifstream in(path, std::ios::binary);
	if(!in) {
		return false;
	}
	// Eight bytes suffice: the mark takes five and the longest line end two. A shorter file leaves
	// gcount below eight, and "#!KPY2" fails because its rest is "2".
	char line[8] = {};
	in.read(line, sizeof line);
	const std::string head(line, static_cast<std::size_t>(in.gcount()));
	const std::string mark = "#!KPY";
	if(head.compare(0, mark.size(), mark) != 0) {
		return false;
	}
	const std::string rest = head.substr(mark.size());
	return rest.empty() || rest[0] == '\n' || rest.compare(0, 2, "\r\n") == 0;
}

} // namespace

bool valid_python_script_name(const std::string& name)
{
	// The size test comes before name[0], so an empty name is never indexed; "a.py" is the
	// shortest name accepted.
	if(name.size() > 128 || !ends_with(name, ".py") || name.size() < 4 || name[0] == '.') {
		return false;
	}
	return std::all_of(name.begin(), name.end(), [](char c) {
		return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'
			   || c == '.';
	});
}

std::vector<std::string> python_script_bases()
{
	return {get_user_data_dir(), game_config::data_dir.empty() ? std::string(".") : game_config::data_dir};
}

std::string find_python_script(const std::string& name)
{
	if(!valid_python_script_name(name)) {
		return "";
	}
	for(const std::string& base : python_script_bases()) {
		const std::string path = base + "/data/ais/" + name;
		if(plain_file(path)) {
			return path;
		}
	}
	return "";
}

std::vector<std::string> get_available_python_scripts()
{
	std::vector<std::string> result;
	for(const std::string& base : python_script_bases()) {
		const std::string dir = base + "/data/ais";
		std::vector<std::string> files;
		get_files_in_dir(dir, &files);
		for(const std::string& name : files) {
			if(!valid_python_script_name(name) || std::find(result.begin(), result.end(), name) != result.end()) {
				continue;
			}
			if(marked_as_script(dir + "/" + name)) {
				result.push_back(name);
			}
		}
	}
	return result;
}
