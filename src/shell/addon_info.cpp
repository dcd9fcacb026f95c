#include "shell/addon_info.hpp"

#include "base/filesystem.hpp"
#include "base/log.hpp"
#include "serialization/parser.hpp"
#include "serialization/string_utils.hpp"
#include "serialization/writer.hpp"

#include <algorithm>
#include <optional>
#include <set>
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

std::string addon_main_file(const std::string& dir)
{
	struct stat st;
	// Anything of that name, even a link that leads nowhere, is the add-on's: its reading fails and says so.
	const auto present = [&st](const std::string& name) { return ::lstat(name.c_str(), &st) == 0; };
	// A folder NAME.cfg beside is another add-on's, not this one's main file.
	const std::string beside = dir + ".cfg";
	if(present(beside) && !(::stat(beside.c_str(), &st) == 0 && S_ISDIR(st.st_mode))) {
		return beside;
	}
	const std::string inside = dir + "/_main.cfg";
	return present(inside) ? inside : "";
}

namespace {

bool is_link(const std::string& path)
{
	struct stat st;
	return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

} // namespace

void put_links_last(const std::string& folder, std::vector<std::string>& names)
{
	std::stable_partition(names.begin(), names.end(),
		[&folder](const std::string& name) { return !is_link(folder + name); });
}

std::vector<std::string> get_removable_addons()
{
	const std::string addons = get_addon_dir() + "/";
	std::vector<std::string> files, dirs;
	get_files_in_dir(addons, &files, &dirs);

	// The entries in the order they are listed, each add-on with the entries that are its files.
	struct candidate
	{
		std::string name;
		std::vector<std::string> entries;
		bool addon = true; ///< false for a folder without a main file: met, never listed
		bool listed = false;
	};
	std::vector<candidate> candidates;
	std::set<std::string> names, dirs_taken;
	for(const std::string& f : files) {
		const std::size_t cfg = f.rfind(".cfg");
		if(cfg == std::string::npos) {
			continue;
		}
		std::string name = f.substr(0, cfg);
		const bool has_dir = std::binary_search(dirs.begin(), dirs.end(), name);
		if(has_dir) {
			dirs_taken.insert(name);
		}
		// Each add-on once, under the name of its files: "Foo Bar" and "Foo_Bar" are two.
		if(!names.insert(name).second) {
			continue;
		}
		candidates.push_back({name, {f}});
		if(has_dir) {
			candidates.back().entries.push_back(std::move(name));
		}
	}
	for(const std::string& d : dirs) {
		if(dirs_taken.count(d) == 0) {
			candidates.push_back({d, {d}, false});
		}
	}

	// Listings follow links: a link to another add-on's folder or main file is that add-on again. The real
	// entries are met first, so that an add-on is listed under its own name whatever links sort before it.
	// The add-ons directory itself is met before them: one more than the bound.
	visited_files met(max_addon_folders + 1);
	met.first_visit(addons);
	for(const bool links : {false, true}) {
		for(candidate& c : candidates) {
			if(met.stopped()) {
				break;
			}
			if(std::any_of(c.entries.begin(), c.entries.end(),
				   [&addons](const std::string& e) { return is_link(addons + e); })
				!= links) {
				continue;
			}
			// Every entry is met, whatever the first gives: each is then known for the entries after.
			bool all_new = true;
			for(const std::string& e : c.entries) {
				if(!met.first_visit(addons + e)) {
					all_new = false;
					if(!met.stopped()) {
						ERR_FS << "add-on entry '" << addons << e << "' is another name of one listed already\n";
					}
				}
			}
			// A folder whose main file leads nowhere is one the start reports as failed: it can be removed.
			c.listed = all_new && (c.addon || !addon_main_file(addons + c.name).empty());
		}
	}
	if(met.stopped()) {
		ERR_FS << "more than " << max_addon_folders << " add-on entries, the others are not listed\n";
	}
	std::vector<std::string> listed;
	for(candidate& c : candidates) {
		if(c.listed) {
			listed.push_back(std::move(c.name));
		}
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

std::optional<std::u32string> addon_name_characters(const std::string& name)
{
	std::u32string res;
	for(std::size_t i = 0; i < name.size();) {
		const auto lead = static_cast<unsigned char>(name[i]);
		const std::size_t n = lead < 0x80                   ? 1
							  : lead >= 0xC2 && lead < 0xE0 ? 2
							  : lead >= 0xE0 && lead < 0xF0 ? 3
							  : lead >= 0xF0 && lead < 0xF5 ? 4
															: 0;
		if(n == 0 || i + n > name.size()) {
			return std::nullopt;
		}
		char32_t c = n == 1 ? lead : lead & (0x7F >> n);
		for(std::size_t k = 1; k < n; ++k) {
			const auto next = static_cast<unsigned char>(name[i + k]);
			if((next & 0xC0) != 0x80) {
				return std::nullopt;
			}
			c = c << 6 | (next & 0x3F);
		}
		// Overlong forms, surrogates and what lies past the last character spell nothing.
		static const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
		if(c < least[n] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
			return std::nullopt;
		}
		res += c;
		i += n;
	}
	return res;
}

namespace {

const char hex_digits[] = "0123456789ABCDEF";

/** @a c as \uXXXX, or \UXXXXXXXX past the first plane. */
std::string escaped_character(char32_t c)
{
	std::string res = c > 0xFFFF ? "\\U" : "\\u";
	for(int shift = c > 0xFFFF ? 28 : 12; shift >= 0; shift -= 4) {
		res += hex_digits[(c >> shift) & 0xF];
	}
	return res;
}

} // namespace

std::string addon_escaped_name(const std::string& name)
{
	if(std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
		return "";
	}
	const std::optional<std::u32string> chars = addon_name_characters(name);
	std::string res;
	const auto add = [&res](char32_t c, bool byte) {
		if(c >= 0x20 && c < 0x7f && c != '|') {
			res += static_cast<char>(c);
		} else if(c < 0x80 || byte) {
			res += "\\x";
			res += hex_digits[(c >> 4) & 0xF];
			res += hex_digits[c & 0xF];
		} else {
			res += escaped_character(c);
		}
	};
	if(chars) {
		for(const char32_t c : *chars) {
			add(c, false);
		}
	} else {
		// No UTF-8 (a folder made by hand): each byte beyond ASCII as its code.
		for(const char c : name) {
			add(static_cast<unsigned char>(c), true);
		}
	}
	return res;
}

std::string addon_shown_name(const std::string& name)
{
	const auto quoted = [](const std::string& text) {
		std::string seen = "\"";
		for(const char c : text) {
			const auto u = static_cast<unsigned char>(c);
			if(c == '"' || c == '\\') {
				seen += '\\';
				seen += c;
			} else if(u < 0x20 || u == 0x7f || c == '|') {
				// Nothing keeps '|' in a list row's text: it would begin the row's help text.
				seen += "\\x";
				seen += hex_digits[u >> 4];
				seen += hex_digits[u & 0xF];
			} else {
				seen += c;
			}
		}
		return seen + '"';
	};
	std::string seen = quoted(name);
	// Letters beyond ASCII may look like others: their codes beside them tell the names apart.
	if(const std::string escaped = addon_escaped_name(name); !escaped.empty()) {
		seen += " (" + escaped + ")";
	}
	// Drawing takes one backslash off each pair, and a list row is split at each "=" without one.
	return utils::escape(seen, "\\=");
}
