#pragma once

// All file and directory access of the three programs: the user data tree and
// its folders, owned file streams, whole-file reading and writing, ordered
// directory listings, deleting trees and numbered files.
//
// Paths are byte strings with '/' as the separator. A relative name looked up
// while game_config::data_dir is set is tried under the data directory first
// where a function says so. Failures are reported by the result; only
// write_file throws. Diagnostics go to the log domain "filesystem".

#include <cstddef>
#include <ctime>
#include <exception>
#include <iosfwd>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <sys/types.h>

namespace game_config {
/** The game data directory (absolute), or empty for the working directory. */
extern std::string data_dir;
} // namespace game_config

/** An owning holder of one heap-allocated input stream. */
class scoped_istream
{
public:
	scoped_istream(std::istream* s = nullptr) : stream_(s) {}
	scoped_istream& operator=(std::istream* s)
	{
		stream_.reset(s);
		return *this;
	}
	std::istream& operator*() const { return *stream_; }
	std::istream* operator->() const { return stream_.get(); }
	std::istream* get() const { return stream_.get(); }

private:
	std::unique_ptr<std::istream> stream_;
};

/** An owning holder of one heap-allocated output stream. */
class scoped_ostream
{
public:
	scoped_ostream(std::ostream* s = nullptr) : stream_(s) {}
	scoped_ostream& operator=(std::ostream* s)
	{
		stream_.reset(s);
		return *this;
	}
	std::ostream& operator*() const { return *stream_; }
	std::ostream* operator->() const { return stream_.get(); }
	std::ostream* get() const { return stream_.get(); }

private:
	std::unique_ptr<std::ostream> stream_;
};

/** The failure of write_file. */
class io_exception : public std::exception
{
public:
	explicit io_exception(const std::string& message) : message_(message) {}
	~io_exception() override = default;
	const char* what() const noexcept override { return message_.c_str(); }

private:
	std::string message_;
};

enum listing_form
{
	full_paths = 0, ///< entries are the directory, a separator and the name
	bare_names = 1  ///< entries are the names alone
};

enum listing_filter
{
	keep_all_dirs = 0,
	omit_media_dirs = 1 ///< subdirectories named "images" and "sounds" are skipped
};

enum listing_order
{
	sorted_only = 0,
	main_cfg_rules = 1 ///< a "_main.cfg" stands for its directory, the first "_final.cfg" goes last
};

// Paths and the user data tree.

/** The working directory with '/' separators; "" when it cannot be read. */
std::string get_cwd();
/** The root of the message catalogues: get_cwd() + "/po". */
std::string get_intl_dir();
/** The user data tree (created on the first call of the process). */
std::string get_user_data_dir();
/** @a dir once it exists (created one level deep if needed); "" when it can be neither opened nor created. */
std::string get_dir(const std::string& dir);
std::string get_upload_dir();
std::string get_cache_dir();
std::string get_screenshot_dir();
std::string get_saves_dir();
std::string get_prefs_file();
std::string get_save_index_file();

/** The path up to and including its last separator ('/', '\\' or ':'); "" when there is none. */
std::string directory_name(const std::string& path);
/** The part after the last separator; the whole path when there is none. */
std::string file_name(const std::string& path);
/** Whether the name ends in ".gz" and has at least one character before it. */
bool is_gzip_file(const std::string& name);

// Files and directories.

/** Whether @a name is a file that can be opened for reading (not a directory). No data-directory lookup. */
bool file_exists(const std::string& name);
/** Whether @a path (data-directory variant first) is a directory that can be listed. */
bool is_directory(const std::string& path);
/** Size in bytes, -1 when the status cannot be read. */
int file_size(const std::string& name);
/** Modification time, 0 when the status cannot be read. */
std::time_t file_modification_time(const std::string& name);
/** Creates one directory; true on success. */
bool make_directory(const std::string& path);

/** The most a data file read through istream_file or read_file may hold, in bytes. */
constexpr long long max_data_file_bytes = 64LL << 20;

/** The bound istream_file applies now: max_data_file_bytes unless a data_file_bound_scope is alive. */
long long data_file_bound();

/** Sets the bound of istream_file for its lifetime (tests of files cut short); the previous one comes back after. */
class data_file_bound_scope
{
public:
	explicit data_file_bound_scope(long long bytes);
	~data_file_bound_scope();
	data_file_bound_scope(const data_file_bound_scope&) = delete;
	data_file_bound_scope& operator=(const data_file_bound_scope&) = delete;

private:
	long long previous_;
};

/**
 * A new binary input stream (data-directory variant first); never null, the
 * caller tests its state. Only a regular file (a link to one is fine) of at
 * most data_file_bound() bytes is read: anything else is refused with an error in
 * the log naming the file, the stream fails and @a refusal (when given) says why.
 */
std::istream* istream_file(const std::string& name, std::string* refusal = nullptr);
/** A new binary output stream, truncating; never null, the caller tests its state. */
std::ostream* ostream_file(const std::string& name);

/**
 * An output stream that replaces a file only when it is complete: the data goes
 * to a hidden temporary beside the file, and commit() makes it the file. An
 * uncommitted stream removes its temporary when destroyed, so the old file
 * stays whole and listings never show a part of the new one. Permissions of
 * the file being replaced are kept; a symbolic link is replaced at its target.
 */
class atomic_ostream : public std::ostream
{
public:
	/** Fails (the stream's failbit set, is_open() false) when no temporary can be made. */
	explicit atomic_ostream(const std::string& name);
	~atomic_ostream() override;
	atomic_ostream(const atomic_ostream&) = delete;
	atomic_ostream& operator=(const atomic_ostream&) = delete;

	bool is_open() const;
	/** Whether every byte so far reached the temporary. */
	bool ok() const;
	/**
	 * Hands over what is buffered, syncs and closes the temporary and renames it
	 * over the file. Throws io_exception when anything of that, or an earlier
	 * write, failed; the temporary is then removed and the file left as it was.
	 */
	void commit();
	/** The file the stream replaces. */
	const std::string& name() const { return name_; }

private:
	class file_buffer;
	std::unique_ptr<file_buffer> buffer_;
	std::string name_;
	std::string target_;
	std::string temp_;
};

/**
 * Reads up to @a size bytes of @a in into @a buf through its buffer; 0 at its
 * end or when the stream has failed already. A data file that breaks off on
 * the way (past its bound, a read error) sets the stream's badbit and throws
 * io_exception with the reason naming the file, instead of only setting a flag.
 */
std::size_t read_chunk(std::istream& in, char* buf, std::size_t size);
/**
 * The whole content of a file read through istream_file; nullopt when it is
 * missing, refused, or its reading fails or passes the bound on the way
 * (nothing of a file cut short stands for it). @a refusal (when given) then
 * says why for a file that is there.
 */
std::optional<std::string> read_data_file(const std::string& name, std::string* refusal = nullptr);
/** The whole content of a file; "" when it is missing, unreadable, refused by istream_file or empty. */
std::string read_file(const std::string& name);
/**
 * Replaces the file's content. The data goes to a temporary file beside it that
 * is renamed over the file, so the old content stays whole until the new one is.
 * Throws io_exception on failure.
 */
void write_file(const std::string& name, const std::string& data);

/**
 * Appends the entries of @a dir to the lists that are given (sorted by byte
 * order, names beginning with '.' left out); see listing_form, listing_filter
 * and listing_order.
 */
void get_files_in_dir(const std::string& dir, std::vector<std::string>* files, std::vector<std::string>* dirs = nullptr,
	listing_form form = bare_names, listing_filter filter = keep_all_dirs, listing_order order = sorted_only);

/**
 * What a walk of the player's folders has met, for walks that follow links:
 * each real file or folder (device and inode) is visited once, so a folder
 * reached by two names or a link to itself is not walked again, and the walk
 * stops after a bound of entries, so a folder of millions ends it.
 */
class visited_files
{
public:
	explicit visited_files(std::size_t max_entries) : max_entries_(max_entries) {}

	/**
	 * Counts one entry: whether the file or folder of @a device and @a inode is
	 * met for the first time. False for every entry once more than the bound
	 * were counted.
	 */
	bool first_visit(dev_t device, ino_t inode);
	/** The same for what @a path names, links followed; one whose status cannot be read is new. */
	bool first_visit(const std::string& path);
	/** Whether the bound was passed: the walk is to stop. */
	bool stopped() const { return stopped_; }

private:
	/** Counts one entry; false once the bound is passed. */
	bool count();

	std::size_t max_entries_;
	std::size_t entries_ = 0;
	bool stopped_ = false;
	std::set<std::pair<dev_t, ino_t>> seen_;
};

/**
 * Deletes a directory tree or a single file; true when everything was removed.
 * Symbolic links are removed themselves, never followed.
 */
bool delete_directory(const std::string& path);

/**
 * The path for the next numbered file (eight or more digits) of @a dir, after
 * removing the oldest numbered files beyond @a maximum (0: keep all). Only
 * numbered files are counted and removed. "" when the numbers have run out.
 */
std::string next_numbered_file(const std::string& dir, unsigned int maximum);
/** Whether a plain file name is one that next_numbered_file makes and counts. */
bool is_numbered_file_name(const std::string& name);

/** Whether a component of @a name, split at '/' and '\\', is "..": the name may climb out of its folder. */
bool has_parent_component(const std::string& name);

/** The text of a map file from data/maps, the user's data/maps or the user's editor/maps. */
std::string find_map_file(const std::string& name);
