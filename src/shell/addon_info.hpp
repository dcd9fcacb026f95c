#pragma once

// Where the player's add-ons live and what is known of them: the installed
// add-ons directory of the user data tree, which add-ons count as installed
// and as publishable, and the publish file that goes with an upload.
//
// Layout of one add-on NAME in that directory (every item optional): the
// main file NAME.cfg beside the directory NAME/, or NAME/_main.cfg inside it;
// NAME/info.cfg written after a download; the publish file NAME.pbl, else
// NAME/_server.pbl; the ignore file NAME/_server.ign, else NAME.ign.

#include "base/config.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

/** The user data directory followed by "/data/campaigns"; not created here. */
std::string get_addon_dir();

/** More entries of the add-ons directory than a player installs; a walk of it stops there. */
constexpr std::size_t max_addon_folders = 10000;

/** Directories of the add-ons directory with a main file beside them or a _main.cfg inside, in byte order. */
std::vector<std::string> get_installed_addons();

/** The installed add-ons that carry a publish file, in the same order. */
std::vector<std::string> get_publishable_addons();

/**
 * The add-ons the Remove Add-ons list offers, under the names of their files:
 * NAME for each main file NAME.cfg (or a name such as NAME.cfg.bak), once per
 * name, then each other folder that addon_main_file gives a main file (one
 * whose main file leads nowhere too: the start reports it failed), each in
 * byte order. Each real file or folder is met once, and the entries that are
 * no links first: an add-on of which one entry is a link to one met before is
 * left out, and so is a link to the directory itself. Stops after
 * max_addon_folders entries.
 */
std::vector<std::string> get_removable_addons();

/**
 * The main file a start reads for the add-on folder @a dir (a path): DIR.cfg
 * beside it unless that is a folder, else DIR/_main.cfg; "" when neither is
 * there. A link that leads nowhere is there: its reading fails.
 */
std::string addon_main_file(const std::string& dir);

/** Moves the entries of @a folder named in @a names that are no links before those that are, each in its order. */
void put_links_last(const std::string& folder, std::vector<std::string>& names);

/**
 * The other add-on whose folder or main file installing @a addon_name would
 * replace: the add-on X (a folder X with a main file, or a file X.cfg) whose
 * main file's name X.cfg is the folder @a addon_name, or
 * the add-on (with a main file) whose folder is @a addon_name followed by
 * ".cfg", or an installed folder or main file named as @a addon_name but
 * for the case of its letters or blanks at its ends. "" when none.
 */
std::string addon_install_clash(const std::string& addon_name);

/**
 * @a name as the player is shown it, so that no two names look the same: in
 * double quotes, blanks at its ends inside them, a quote or backslash after a
 * backslash, and a control character or "|" as \xNN; a name with characters
 * beyond ASCII is followed by its addon_escaped_name in brackets. Returned as
 * marked-up text for a dialog's message or a list row, whose drawing removes
 * one level of backslashes: each backslash doubled and each "=" after one, so
 * that a list row keeps the name whole in one column.
 */
std::string addon_shown_name(const std::string& name);

/** The characters of @a name, UTF-8 decoded; nullopt when it is no UTF-8. */
std::optional<std::u32string> addon_name_characters(const std::string& name);

/**
 * @a name in ASCII, for a name with characters beyond it ("" for one
 * without): each such character as \uXXXX (\UXXXXXXXX past U+FFFF), each
 * byte as \xNN when the name is no UTF-8, a control character or "|" as \xNN.
 * A letter that looks like another then reads as what it is.
 */
std::string addon_escaped_name(const std::string& name);

/**
 * Whether installing @a addon_name from @a server replaces nothing but an
 * earlier download from that server: true when neither the folder NAME nor
 * the main file NAME.cfg is there, or when NAME/info.cfg (written after a
 * download) names @a server, or no server at all as it did before servers
 * were noted. A folder of the player's own has no info.cfg.
 */
bool addon_replaceable_from(const std::string& addon_name, const std::string& server);

/**
 * Reads NAME.pbl, else NAME/_server.pbl, as KVL text into @a description
 * (left as it is when neither exists). A syntax error throws config::error.
 */
void read_addon_publish_info(const std::string& addon_name, config& description);

/** Writes @a description as NAME.pbl, replacing it; a failure is logged only. */
void write_addon_publish_info(const std::string& addon_name, const config& description);
