/*
 * Turns an installed add-on into a config tree and writes such a tree back to disk. When packing,
 * archive_addon stores the main file, then walks the folder through archive_dir, which filters
 * each entry by the ignore patterns and escapes file bytes through encode_binary. When unpacking,
 * unarchive_addon hands the root to unarchive_dir, which recurses in the same shape and undoes the
 * escaping. The name checks are meant to run on a received tree before unpacking, since writing
 * goes entry by entry and an exception leaves earlier entries on disk.
 */
#include "shell/addon_archive.hpp"

#include "base/filesystem.hpp"
#include "base/log.hpp"
#include "serialization/string_utils.hpp"
#include "shell/addon_info.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <optional>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

#define ERR_FS ERR_LOG(lg::log_domain_filesystem)
#define WRN_FS WRN_LOG(lg::log_domain_filesystem)

namespace {

// Uses lstat because stat would follow the link and report its target. A path that does not exist,
// or cannot be examined, counts as no link.
bool is_symbolic_link(const std::string& path)
{
	struct stat st;
	return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// An empty pattern list matches nothing, so with the default patterns no directory is left out.
bool matches_any(const std::string& name, const std::vector<std::string>& patterns)
{
	return std::any_of(patterns.begin(), patterns.end(),
		[&name](const std::string& p) { return utils::wildcard_string_match(name, p); });
}

/**
 * Control characters, and the characters drawn as nothing or as a blank:
 * "Foo\u200BBar" or "Foo\u00A0Bar" would sit beside "Foo Bar" and look like it.
 */
bool shows_as_nothing_or_a_blank(char32_t c)
{
	// Both ends of each range are included. The plain space U+0020 falls between the first two
	// ranges, so "Foo Bar" is accepted while a no-break space, U+00A0, is caught by the second.
	static const std::pair<char32_t, char32_t> ranges[] = {{0x00, 0x1F}, {0x7F, 0xA0}, {0xAD, 0xAD}, {0x34F, 0x34F},
		{0x61C, 0x61C}, {0x115F, 0x1160}, {0x1680, 0x1680}, {0x17B4, 0x17B5}, {0x180B, 0x180F}, {0x2000, 0x200F},
		{0x2028, 0x202F}, {0x205F, 0x206F}, {0x2800, 0x2800}, {0x3000, 0x3000}, {0x3164, 0x3164}, {0xFE00, 0xFE0F},
		{0xFEFF, 0xFEFF}, {0xFFA0, 0xFFA0}, {0xFFF0, 0xFFFB}, {0x1BCA0, 0x1BCA3}, {0x1D159, 0x1D159},
		{0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF}};
	return std::any_of(std::begin(ranges), std::end(ranges),
		[c](const auto& r) { return c >= r.first && c <= r.second; });
}

} // namespace

bool addon_name_legal(const std::string& name)
{
	// Each name must be a single path component: a separator, a colon or ".." anywhere refuses it,
	// so even "a..b" fails.
	if(name.empty() || name == "." || name.find_first_of("/\\:") != std::string::npos
		|| name.find("..") != std::string::npos) {
		return false;
	}
	// "Foo " would sit beside "Foo" and show as the same name; a control character shows as nothing.
	if(name.front() == ' ' || name.back() == ' ') {
		return false;
	}
	return std::none_of(name.begin(), name.end(), [](char c) {
		// Where char is signed, bytes from 0x80 up are negative and would pass for control
		// characters; the cast lets UTF-8 names through.
		const auto u = static_cast<unsigned char>(c);
		return u < 0x20 || u == 0x7f;
	});
}

bool addon_own_name_legal(const std::string& name)
{
	// One with a character drawn as nothing or as a blank would look like another beside it; a name that
	// is no UTF-8 cannot be drawn.
	const std::optional<std::u32string> chars = addon_name_characters(name);
	// The test of chars has to come before it is dereferenced, as a name that is not UTF-8 gives
	// no value.
	return addon_name_legal(name) && chars && std::none_of(chars->begin(), chars->end(), shows_as_nothing_or_a_blank);
}

bool check_names_legal(const config& node)
{
	for(const config* f_ptr : node.get_children("file")) {
		const config& f = *f_ptr;
		if(!addon_name_legal(f["name"].str())) {
			return false;
		}
	}
	// A directory's own name is tested before its contents, and the first illegal name ends the
	// whole walk.
	for(const config* d_ptr : node.get_children("dir")) {
		const config& d = *d_ptr;
		if(!addon_name_legal(d["name"].str()) || !check_names_legal(d)) {
			return false;
		}
	}
	return true;
}

bool archive_fits_addon(const config& archive, const std::string& addon_name)
{
	const auto& files = archive.get_children("file");
	const auto& dirs = archive.get_children("dir");
	// A root with a name would be unpacked into a folder of that name.
	if(!archive["name"].empty() || archive.child_count() != files.size() + dirs.size() || files.size() > 1
		|| dirs.size() > 1) {
		return false;
	}
	if(!files.empty() && (*files.front())["name"].str() != addon_name + ".cfg") {
		return false;
	}
	if(!dirs.empty() && (*dirs.front())["name"].str() != addon_name) {
		return false;
	}
	return addon_own_name_legal(addon_name) && check_names_legal(archive);
}

ignore_patterns read_ignore_patterns(const std::string& addon_name)
{
	const std::string addons = get_addon_dir();
	std::string ign_file = addons + "/" + addon_name + "/_server.ign";
	if(!file_exists(ign_file)) {
		ign_file = addons + "/" + addon_name + ".ign";
	}

	ignore_patterns patterns;
	if(!file_exists(ign_file)) {
		// These defaults apply only when neither ignore file exists; an ignore file replaces them
		// rather than adding to them.
		patterns.file_patterns = {"*~", "*-bak", "*.pbl", "*.ign", "*.exe", "*.bat", "*.com", "*.scr", "*.sh"};
		return patterns;
	}

	// Lines end at '\n' only; nothing is trimmed, an empty line is a pattern.
	const std::string text = read_file(ign_file);
	std::size_t start = 0;
	// The text "a\n\nb/" gives the file patterns "a" and "" and the directory pattern "b". A
	// newline at the very end adds no empty pattern, because start then equals the size.
	while(start < text.size()) {
		std::size_t end = text.find('\n', start);
		if(end == std::string::npos) {
			end = text.size();
		}
		std::string line = text.substr(start, end - start);
		if(!line.empty() && line.back() == '/') {
			line.pop_back();
			patterns.dir_patterns.push_back(line);
		} else {
			patterns.file_patterns.push_back(line);
		}
		start = end + 1;
	}
	return patterns;
}

std::string encode_binary(const std::string& bytes)
{
	std::string res;
	res.reserve(bytes.size() + bytes.size() / 64 + 1);
	for(const char c : bytes) {
		// The result holds no zero byte, and each 0x01 in it starts a pair: 41 00 01 becomes 41 01
		// 01 01 02.
		if(c == '\0' || c == '\x01') {
			res += '\x01';
			res += static_cast<char>(c + 1);
		} else {
			res += c;
		}
	}
	return res;
}

std::string unencode_binary(const std::string& stored)
{
	std::string res;
	res.reserve(stored.size());
	for(std::size_t i = 0; i < stored.size(); ++i) {
		if(stored[i] == '\x01' && i + 1 < stored.size()) {
			res += static_cast<char>(static_cast<unsigned char>(stored[i + 1]) - 1);
			// The second byte of a pair must be skipped, as it may itself be 0x01: in 01 01 01 02
			// the pairs give 00 and 01, whereas reading it again would start a false pair.
			++i;
		} else {
			res += stored[i];
		}
	}
	return res;
}

void archive_file(const std::string& dir, const std::string& file_name, config& node)
{
	const std::string path = dir + "/" + file_name;
	node["name"] = file_name;
	// read_file cannot tell an empty file from one that will not open.
	scoped_istream in = istream_file(path);
	if(!in->good()) {
		throw io_exception("Could not read file: " + path);
	}
	node["contents"] = encode_binary(read_file(path));
}

void archive_dir(const std::string& parent, const std::string& dir_name, config& node, const ignore_patterns& patterns)
{
	node["name"] = dir_name;
	const std::string path = parent + "/" + dir_name;

	std::vector<std::string> files, dirs;
	get_files_in_dir(path, &files, &dirs);

	// The listing follows links; an archive must not carry what lies outside.
	for(const std::string& f : files) {
		if(matches_any(f, patterns.file_patterns)) {
			continue;
		}
		// Patterns are tried first, so an ignored link is left out without a warning.
		if(is_symbolic_link(path + "/" + f)) {
			WRN_FS << "not packing the symbolic link '" << path << "/" << f << "'\n";
			continue;
		}
		archive_file(path, f, node.add_child("file"));
	}
	for(const std::string& d : dirs) {
		if(matches_any(d, patterns.dir_patterns)) {
			continue;
		}
		if(is_symbolic_link(path + "/" + d)) {
			WRN_FS << "not packing the symbolic link '" << path << "/" << d << "'\n";
			continue;
		}
		// The same patterns go down to every level and are matched against the bare entry name,
		// never against a path.
		archive_dir(path, d, node.add_child("dir"), patterns);
	}
}

void archive_addon(const std::string& addon_name, config& archive)
{
	const std::string addons = get_addon_dir();
	const std::string main_file = addons + "/" + addon_name + ".cfg";
	if(file_exists(main_file)) {
		if(is_symbolic_link(main_file)) {
			WRN_FS << "not packing the symbolic link '" << main_file << "'\n";
		} else {
			// The main file is stored without consulting the ignore patterns, which are read only
			// afterwards for the folder.
			archive_file(addons, addon_name + ".cfg", archive.add_child("file"));
		}
	}

	ignore_patterns patterns = read_ignore_patterns(addon_name);
	// The publish file holds the passphrase: it never leaves, whatever the ignore file says.
	patterns.file_patterns.push_back("*.pbl");
	archive_dir(addons, addon_name, archive.add_child("dir"), patterns);
}

namespace {

/** Makes @a path a plain entry to write: a symbolic link there is removed, never written through. */
void drop_link(const std::string& path)
{
	if(is_symbolic_link(path)) {
		WRN_FS << "replacing the symbolic link '" << path << "'\n";
		// unlink removes the link itself and leaves its target untouched.
		if(::unlink(path.c_str()) != 0) {
			throw io_exception("Could not remove the symbolic link: " + path);
		}
	}
}

} // namespace

void unarchive_dir(const std::string& path, const config& node)
{
	const std::string& name = node["name"].str();
	std::string target = path;
	// An empty name means the archive root, whose children go straight into the given path.
	if(!name.empty()) {
		// Callers check the names first; this keeps a slip from writing elsewhere.
		if(!addon_name_legal(name)) {
			throw io_exception("Illegal directory name in add-on: " + name);
		}
		target = path + "/" + name;
		// Must precede make_directory: with a link left here, everything below would land in the
		// folder it points to.
		drop_link(target);
	}
	make_directory(target);

	for(const config* d_ptr : node.get_children("dir")) {
		const config& d = *d_ptr;
		unarchive_dir(target, d);
	}
	for(const config* f_ptr : node.get_children("file")) {
		const config& f = *f_ptr;
		const std::string& file_name = f["name"].str();
		if(!addon_name_legal(file_name)) {
			throw io_exception("Illegal file name in add-on: " + file_name);
		}
		const std::string file_path = target + "/" + file_name;
		drop_link(file_path);
		write_file(file_path, unencode_binary(f["contents"].str()));
	}
}

void unarchive_addon(const config& archive)
{
	// The data folder comes first because the add-ons directory lies inside it.
	make_directory(get_user_data_dir() + "/data");
	const std::string addons = get_addon_dir();
	make_directory(addons);
	unarchive_dir(addons, archive);
}

namespace {

void collect_scripts(const config& node, const std::string& extension, std::vector<const config*>& found)
{
	for(const config* d_ptr : node.get_children("dir")) {
		const config& d = *d_ptr;
		// The files looked at are those of the child directory, not of the node passed in, so the
		// recursive call below does not collect them twice.
		for(const config* f_ptr : d.get_children("file")) {
			const config& f = *f_ptr;
			const std::string& name = f["name"].str();
			// The size test keeps the subtraction from wrapping and drops a file named just ".lua"
			// when that is the extension. For "main.lua" the comparison starts at 8 - 4 = 4; it is
			// case-sensitive.
			if(name.size() > extension.size()
				&& name.compare(name.size() - extension.size(), extension.size(), extension) == 0) {
				found.push_back(&f);
			}
		}
		collect_scripts(d, extension, found);
	}
}

} // namespace

std::vector<const config*> find_scripts(const config& node, const std::string& extension)
{
	std::vector<const config*> found;
	collect_scripts(node, extension, found);
	return found;
}
