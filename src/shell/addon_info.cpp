#include "shell/addon_info.hpp"

#include "base/filesystem.hpp"
#include "base/log.hpp"
#include "serialization/parser.hpp"
#include "serialization/string_utils.hpp"
#include "serialization/writer.hpp"

#include <algorithm>
#include <optional>
#include <sstream>

#include <sys/stat.h>

#define ERR_FS ERR_LOG(lg::log_domain_filesystem)

std::string get_addon_dir()
{
	// Follows the user data tree rather than being fixed at the first call:
	// the game never changes its working directory, tests do.
	return get_user_data_dir() + "/data/campaigns";
}

namespace {

/** The installed add-ons, each with whether it carries a publish file. */
std::vector<std::pair<std::string, bool>> list_addons()
{
	const std::string addons = get_addon_dir();
	std::vector<std::string> files, dirs;
	get_files_in_dir(addons, &files, &dirs);
	const auto has_file = [&files](const std::string& f) { return std::binary_search(files.begin(), files.end(), f); };

	std::vector<std::pair<std::string, bool>> res;
	for(const std::string& d : dirs) {
		if(has_file(d + ".cfg") || file_exists(addons + "/" + d + "/_main.cfg")) {
			res.emplace_back(d, has_file(d + ".pbl") || file_exists(addons + "/" + d + "/_server.pbl"));
		}
	}
	return res;
}

} // namespace

std::vector<std::string> get_removable_addons()
{
	const std::string addons = get_addon_dir() + "/";
	std::vector<std::string> files, dirs;
	get_files_in_dir(addons, &files, &dirs);

	// Listings follow links: a link to another add-on's folder or main file is that add-on again.
	visited_files met(max_addon_folders);
	met.first_visit(addons);
	const auto first = [&met, &addons](const std::string& entry) {
		if(met.first_visit(addons + entry)) {
			return true;
		}
		if(!met.stopped()) {
			ERR_FS << "add-on entry '" << addons << entry << "' is another name of one listed already\n";
		}
		return false;
	};

	std::vector<std::string> listed;
	for(const std::string& f : files) {
		if(met.stopped()) {
			break;
		}
		const std::size_t cfg = f.rfind(".cfg");
		if(cfg == std::string::npos) {
			continue;
		}
		const std::string name = f.substr(0, cfg);
		const auto dir = std::find(dirs.begin(), dirs.end(), name);
		const bool has_dir = dir != dirs.end();
		if(has_dir) {
			dirs.erase(dir);
		}
		// Each add-on once, under the name of its files: "Foo Bar" and "Foo_Bar" are two.
		if(std::find(listed.begin(), listed.end(), name) != listed.end()) {
			continue;
		}
		// Both are met, whatever the first gives: each is then known for the entries after.
		const bool new_file = first(f);
		const bool new_dir = !has_dir || first(name);
		if(new_file && new_dir) {
			listed.push_back(name);
		}
	}
	for(const std::string& d : dirs) {
		if(met.stopped()) {
			break;
		}
		if(first(d) && file_exists(addons + d + "/_main.cfg")) {
			listed.push_back(d);
		}
	}
	if(met.stopped()) {
		ERR_FS << "more than " << max_addon_folders << " add-on entries, the others are not listed\n";
	}
	return listed;
}

std::vector<std::string> get_installed_addons()
{
	std::vector<std::string> res;
	for(const auto& a : list_addons()) {
		res.push_back(a.first);
	}
	return res;
}

std::vector<std::string> get_publishable_addons()
{
	std::vector<std::string> res;
	for(const auto& a : list_addons()) {
		if(a.second) {
			res.push_back(a.first);
		}
	}
	return res;
}

namespace {

/** @a name as a player reads it: letters in one case, no blanks at the ends. */
std::string read_as(const std::string& name)
{
	const std::size_t first = name.find_first_not_of(' ');
	if(first == std::string::npos) {
		return "";
	}
	std::string res = name.substr(first, name.find_last_not_of(' ') - first + 1);
	std::transform(res.begin(), res.end(), res.begin(),
		[](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
	return res;
}

} // namespace

std::string addon_install_clash(const std::string& addon_name)
{
	const std::string addons = get_addon_dir() + "/";
	const std::string cfg = ".cfg";
	// An installed add-on named the same but for case or blanks would be taken for this one.
	std::vector<std::string> files, dirs;
	get_files_in_dir(addons, &files, &dirs);
	for(std::string& f : files) {
		f = f.size() > cfg.size() && f.compare(f.size() - cfg.size(), cfg.size(), cfg) == 0
				? f.substr(0, f.size() - cfg.size())
				: "";
	}
	for(const std::vector<std::string>* names : {&dirs, &files}) {
		for(const std::string& n : *names) {
			if(!n.empty() && n != addon_name && read_as(n) == read_as(addon_name)) {
				return n;
			}
		}
	}
	struct stat st;
	// The folder would be where another add-on's main file is, or would be.
	if(addon_name.size() > cfg.size() && addon_name.compare(addon_name.size() - cfg.size(), cfg.size(), cfg) == 0) {
		const std::string base = addon_name.substr(0, addon_name.size() - cfg.size());
		if((::lstat((addons + addon_name).c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
			|| (::lstat((addons + base).c_str(), &st) == 0 && S_ISDIR(st.st_mode)
				&& file_exists(addons + base + "/_main.cfg"))) {
			return base;
		}
	}
	// The main file would be where another add-on's folder is.
	const std::string other = addon_name + cfg;
	if(::lstat((addons + other).c_str(), &st) == 0 && S_ISDIR(st.st_mode)
		&& (file_exists(addons + other + "/_main.cfg") || file_exists(addons + other + cfg))) {
		return other;
	}
	return "";
}

bool addon_replaceable_from(const std::string& addon_name, const std::string& server)
{
	const std::string addons = get_addon_dir() + "/";
	struct stat st;
	// A folder NAME.cfg is no main file of NAME's: installing leaves it alone.
	const bool main_file = ::lstat((addons + addon_name + ".cfg").c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
	if(!main_file && ::lstat((addons + addon_name).c_str(), &st) != 0) {
		return true;
	}
	const std::optional<std::string> info = read_data_file(addons + addon_name + "/info.cfg");
	if(!info) {
		return false;
	}
	config doc;
	try {
		read_kvl_string(doc, *info);
	} catch(const config::error&) {
		return false;
	}
	const config* node = doc.child("info");
	if(node == nullptr) {
		return false;
	}
	const std::string& from = (*node)["server"].str();
	return from.empty() || from == server;
}

void read_addon_publish_info(const std::string& addon_name, config& description)
{
	const std::string addons = get_addon_dir();
	std::string file = addons + "/" + addon_name + ".pbl";
	if(!file_exists(file)) {
		file = addons + "/" + addon_name + "/_server.pbl";
		if(!file_exists(file)) {
			return;
		}
	}
	scoped_istream in = istream_file(file);
	read_kvl(description, *in);
}

void write_addon_publish_info(const std::string& addon_name, const config& description)
{
	const std::string file = get_addon_dir() + "/" + addon_name + ".pbl";
	std::ostringstream out;
	write_kvl(out, description);
	try {
		write_file(file, out.str());
	} catch(const io_exception& e) {
		ERR_FS << "could not write the publish file '" << file << "': " << e.what() << "\n";
	}
}

std::string addon_shown_name(const std::string& name)
{
	static const char hex[] = "0123456789ABCDEF";
	std::string seen = "\"";
	for(const char c : name) {
		const auto u = static_cast<unsigned char>(c);
		if(c == '"' || c == '\\') {
			seen += '\\';
			seen += c;
		} else if(u < 0x20 || u == 0x7f || c == '|') {
			// Nothing keeps '|' in a list row's text: it would begin the row's help text.
			seen += "\\x";
			seen += hex[u >> 4];
			seen += hex[u & 0xF];
		} else {
			seen += c;
		}
	}
	seen += '"';
	// Drawing takes one backslash off each pair, and a list row is split at each "=" without one.
	return utils::escape(seen, "\\=");
}
