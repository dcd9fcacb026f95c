#pragma once

// Where images, sounds, music and other non-KVL files are searched: the
// process-wide set of binary paths that game data declares with [binary_path],
// the per-type search lists built from it, and the summary of the data trees
// that the data cache stores beside each cache file.

#include <ctime>
#include <string>
#include <vector>

class config;

/** Puts the empty path (the working directory) into the set when the set is empty. */
void init_binary_paths();

/** Adds the [binary_path] entries of a config to the process-wide set, and withdraws them again. */
class binary_paths_manager
{
public:
	binary_paths_manager() = default;
	explicit binary_paths_manager(const config& cfg);
	~binary_paths_manager();
	binary_paths_manager(const binary_paths_manager&) = delete;
	binary_paths_manager& operator=(const binary_paths_manager&) = delete;

	/** Withdraws this manager's paths, then adds the [binary_path] children of @a cfg not yet in the set. */
	void set_paths(const config& cfg);
	/** Empties the search-list cache and withdraws every path this manager added. */
	void cleanup();

private:
	std::vector<std::string> paths_;
};

/** Empties the per-type search lists (after add-ons are installed or removed). */
void clear_binary_paths_cache();

/** The search directories for files of @a type ("images", "sounds", ...); valid until the cache is emptied. */
const std::vector<std::string>& get_binary_paths(const std::string& type);

/** The path under which @a filename of @a type was found, or "". */
std::string get_binary_file_location(const std::string& type, const std::string& filename);

/** File count, total size and newest modification time of a set of trees. */
struct file_tree_checksum
{
	file_tree_checksum() = default;
	/** From the keys "nfiles", "size", "modified" and "modified_ns"; absent or unreadable ones give 0. */
	explicit file_tree_checksum(const config& cfg);
	/** Sets "nfiles", "size", "modified" and "modified_ns". */
	void write(config& cfg) const;

	unsigned int nfiles = 0;
	unsigned int sum_size = 0;
	std::time_t modified = 0;
	/**
	 * The nanoseconds of the newest time within its second: a file written again
	 * in the second the trees were walked, at the same size, tells apart.
	 */
	long modified_ns = 0;

	bool operator==(const file_tree_checksum& o) const
	{
		return nfiles == o.nfiles && sum_size == o.sum_size && modified == o.modified && modified_ns == o.modified_ns;
	}
	bool operator!=(const file_tree_checksum& o) const { return !(*this == o); }
};

/** Adds one directory tree (without "images" and "sounds" folders) to @a res. */
void get_file_tree_checksum_internal(const std::string& path, file_tree_checksum& res);

/** The summary of "data/" and the user's data folder, computed once per process. */
const file_tree_checksum& data_tree_checksum();

/**
 * Drops the kept summary, so that the next data_tree_checksum() walks the trees
 * again: the game itself changed them (an add-on installed or removed).
 */
void clear_data_tree_checksum();

/**
 * Makes data_tree_checksum() walk the trees again at its next call, as a new
 * run would, and restores the summary it found (tests, a second data tree).
 */
class data_tree_checksum_scope
{
public:
	data_tree_checksum_scope();
	~data_tree_checksum_scope();
	data_tree_checksum_scope(const data_tree_checksum_scope&) = delete;
	data_tree_checksum_scope& operator=(const data_tree_checksum_scope&) = delete;

private:
	file_tree_checksum saved_;
	bool was_computed_;
};
