#include "base/binary_paths.hpp"

#include "base/config.hpp"
#include "base/filesystem.hpp"
#include "base/lexical_cast.hpp"
#include "base/log.hpp"
#include "serialization/loading_hooks.hpp"

#include <algorithm>
#include <map>
#include <set>

#include <sys/stat.h>

#define DBG_FS DBG_LOG(lg::log_domain_filesystem)
#define INF_FS INF_LOG(lg::log_domain_filesystem)

namespace {

std::set<std::string> binary_paths;
std::map<std::string, std::vector<std::string>> binary_paths_cache;

} // namespace

void init_binary_paths()
{
	if(binary_paths.empty()) {
		binary_paths.insert("");
	}
}

binary_paths_manager::binary_paths_manager(const config& cfg)
{
	set_paths(cfg);
}

binary_paths_manager::~binary_paths_manager()
{
	cleanup();
}

void binary_paths_manager::set_paths(const config& cfg)
{
	cleanup();
	init_binary_paths();

	for(const config* bp : cfg.get_children("binary_path")) {
		std::string path = (*bp)["path"].str();
		if(!path.empty() && path.back() != '/') {
			path += '/';
		}
		if(binary_paths.count(path) == 0) {
			binary_paths.insert(path);
			paths_.push_back(path);
		}
	}
}

void binary_paths_manager::cleanup()
{
	binary_paths_cache.clear();
	for(const std::string& p : paths_) {
		binary_paths.erase(p);
	}
}

void clear_binary_paths_cache()
{
	binary_paths_cache.clear();
}

const std::vector<std::string>& get_binary_paths(const std::string& type)
{
	const auto found = binary_paths_cache.find(type);
	if(found != binary_paths_cache.end()) {
		return found->second;
	}

	std::vector<std::string>& res = binary_paths_cache[type];
	init_binary_paths();
	const std::string user = get_user_data_dir();
	for(const std::string& p : binary_paths) {
		res.push_back(user + "/" + p + type + "/");
		if(!game_config::data_dir.empty()) {
			res.push_back(game_config::data_dir + "/" + p + type + "/");
		}
		res.push_back(p + type + "/");
	}
	return res;
}

std::string get_binary_file_location(const std::string& type, const std::string& filename)
{
	const std::vector<std::string>& paths = get_binary_paths(type);
	if(!filename.empty()) {
		DBG_FS << "Looking for " << filename << " in  '.'\n";
		if(file_exists(filename) || is_directory(filename)) {
			DBG_FS << "  Found at " << filename << "\n";
			return filename;
		}
	}
	for(const std::string& dir : paths) {
		DBG_FS << "  Checking " << dir << "\n";
		const std::string candidate = dir + filename;
		if(file_exists(candidate) || is_directory(candidate)) {
			DBG_FS << "  Found at " << candidate << "\n";
			return candidate;
		}
	}
	DBG_FS << "  " << filename << " not found.\n";
	return "";
}

file_tree_checksum::file_tree_checksum(const config& cfg)
	: nfiles(lexical_cast_default<unsigned int, translatable_string>(cfg["nfiles"], 0))
	, sum_size(lexical_cast_default<unsigned int, translatable_string>(cfg["size"], 0))
	, modified(lexical_cast_default<long, translatable_string>(cfg["modified"], 0))
	, modified_ns(lexical_cast_default<long, translatable_string>(cfg["modified_ns"], 0))
{
}

void file_tree_checksum::write(config& cfg) const
{
	cfg["nfiles"] = lexical_cast<std::string, unsigned int>(nfiles);
	cfg["size"] = lexical_cast<std::string, unsigned int>(sum_size);
	cfg["modified"] = lexical_cast<std::string, long>(static_cast<long>(modified));
	cfg["modified_ns"] = lexical_cast<std::string, long>(modified_ns);
}

namespace {

// Listings follow symbolic links: a link back up the tree, or two links to
// the folder itself, must not make the walk go on without end.
const int max_tree_depth = 100;
// More entries than any data tree holds; a folder with millions stops here.
const std::size_t max_tree_entries = 200000;

struct tree_walk
{
	file_tree_checksum& res;
	visited_files visits{max_tree_entries}; ///< each real file or folder counts once
	bool stop_logged = false;

	/** Whether @a st is seen for the first time; false once the bound of entries is reached. */
	bool first_visit(const struct stat& st, const std::string& path)
	{
		if(visits.first_visit(st.st_dev, st.st_ino)) {
			return true;
		}
		if(visits.stopped() && !stop_logged) {
			ERR_LOG(lg::log_domain_filesystem)
				<< "data tree has more than " << max_tree_entries << " entries, stopped at " << path << "\n";
			stop_logged = true;
		}
		return false;
	}

	void add(const std::string& path, int depth)
	{
		if(depth > max_tree_depth) {
			ERR_LOG(lg::log_domain_filesystem) << "data tree nested too deeply at " << path << "\n";
			return;
		}
		std::vector<std::string> files, dirs;
		get_files_in_dir(path, &files, &dirs, full_paths, omit_media_dirs, sorted_only);
		increment_filesystem_progress();

		for(const std::string& f : files) {
			struct stat st;
			if(::stat(f.c_str(), &st) == -1) {
				if(!visits.stopped()) {
					++res.nfiles;
				}
				continue;
			}
			if(!first_visit(st, f)) {
				continue;
			}
			++res.nfiles;
			const long ns = static_cast<long>(st.st_mtim.tv_nsec);
			if(st.st_mtime > res.modified || (st.st_mtime == res.modified && ns > res.modified_ns)) {
				res.modified = st.st_mtime;
				res.modified_ns = ns;
			}
			res.sum_size += static_cast<unsigned int>(st.st_size);
		}
		for(const std::string& d : dirs) {
			struct stat st;
			if(::stat(d.c_str(), &st) == 0 && first_visit(st, d)) {
				add(d, depth + 1);
			}
		}
	}
};

} // namespace

void get_file_tree_checksum_internal(const std::string& path, file_tree_checksum& res)
{
	tree_walk walk{res};
	// The tree's own folder: a link back to it is not walked again.
	walk.visits.first_visit(path);
	walk.add(path, 0);
}

namespace {

// Kept from the first use of the run, or since the game itself last changed the
// trees: the cache is checked against the data as it was then. The flag, not
// the count, says so (an empty tree counts 0 files).
file_tree_checksum the_data_tree_checksum;
bool data_tree_checksum_computed = false;

} // namespace

const file_tree_checksum& data_tree_checksum()
{
	if(!data_tree_checksum_computed) {
		file_tree_checksum checksum;
		get_file_tree_checksum_internal("data/", checksum);
		get_file_tree_checksum_internal(get_user_data_dir() + "/data/", checksum);
		INF_FS << "calculated data tree checksum: " << checksum.nfiles << " files; " << checksum.sum_size
			   << " bytes\n";
		the_data_tree_checksum = checksum;
		data_tree_checksum_computed = true;
	}
	return the_data_tree_checksum;
}

void clear_data_tree_checksum()
{
	the_data_tree_checksum = file_tree_checksum();
	data_tree_checksum_computed = false;
}

data_tree_checksum_scope::data_tree_checksum_scope()
	: saved_(the_data_tree_checksum), was_computed_(data_tree_checksum_computed)
{
	clear_data_tree_checksum();
}

data_tree_checksum_scope::~data_tree_checksum_scope()
{
	the_data_tree_checksum = saved_;
	data_tree_checksum_computed = was_computed_;
}
