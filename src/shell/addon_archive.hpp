#pragma once

// The add-on archive: one config tree in which an add-on's directories and
// files are nested [dir] and [file] nodes, each file carrying its bytes
// (escaped) in `contents`. The root holds at most one [file], the main file
// NAME.cfg beside the add-on's directory, then one [dir], the directory
// NAME itself. The add-on server speaks this tree, so its layout is fixed.
//
// Packing reads the installed add-ons directory (addon_info.hpp); unpacking
// writes into it. Nothing here keeps state.

#include "base/config.hpp"

#include <string>
#include <vector>

/** Whether one file or directory name of an archive may be written to disk. */
bool addon_name_legal(const std::string& name);

/**
 * Whether @a name may be an add-on's own: a legal name that is UTF-8 and holds
 * no character drawn as nothing or as a blank (a no-break or zero-width space,
 * a joiner, a direction mark), which would make it look like another's.
 */
bool addon_own_name_legal(const std::string& name);

/** Whether every [file] and [dir] name in @a node, at every depth, is legal. The node itself is not tested. */
bool check_names_legal(const config& node);

/**
 * Whether a received archive may be installed as @a addon_name: its root
 * has no name and holds nothing but at most the file NAME.cfg and at most
 * the directory NAME, and every name below is legal. So it writes only there.
 */
bool archive_fits_addon(const config& archive, const std::string& addon_name);

/** Names left out of an archive: files and directories matching one of these wildcards. */
struct ignore_patterns
{
	std::vector<std::string> file_patterns;
	std::vector<std::string> dir_patterns;
};

/**
 * The add-on's ignore file (NAME/_server.ign, else NAME.ign), one pattern a
 * line, "x/" a directory pattern; without one, the default file patterns.
 */
ignore_patterns read_ignore_patterns(const std::string& addon_name);

/** The stored form of a file's bytes: 0x00 as 0x01 0x01, 0x01 as 0x01 0x02. */
std::string encode_binary(const std::string& bytes);
/** The bytes of a stored value; a lone 0x01 at the end stays 0x01. */
std::string unencode_binary(const std::string& stored);

/** Fills a [file] node from @a dir/@a file_name; io_exception when it cannot be read. */
void archive_file(const std::string& dir, const std::string& file_name, config& node);
/** Fills a [dir] node from @a parent/@a dir_name, recursively, leaving out what @a patterns match. */
void archive_dir(const std::string& parent, const std::string& dir_name, config& node, const ignore_patterns& patterns);
/** Appends the add-on's main file (when there is one) and its directory to an empty @a archive. */
void archive_addon(const std::string& addon_name, config& archive);

/**
 * Writes a [dir] node (or a root, which has no name) below @a path.
 * Names are not checked here: callers run check_names_legal first.
 * Throws io_exception when a file cannot be written.
 */
void unarchive_dir(const std::string& path, const config& node);
/** Writes a whole archive into the installed add-ons directory, which it creates. */
void unarchive_addon(const config& archive);

/**
 * The [file] nodes anywhere inside the [dir] children of @a node whose name
 * is longer than @a extension and ends with it; the root's own files are not
 * looked at. The pointers live as long as @a node.
 */
std::vector<const config*> find_scripts(const config& node, const std::string& extension);
