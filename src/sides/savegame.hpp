#pragma once

// Save files, the save index and the saves list. A save is known to the user by
// its save name (UTF-8, spaces allowed, ".gz" at the end when compressed); on
// disk it lies in the saves directory under its file form, every space an
// underscore. Saves are written to a hidden temporary and renamed into place
// only when complete, so a failed save leaves the earlier one whole. Names that
// could reach outside the saves directory are refused.
//
// The save index ("save_index" in the user data tree, binary KVL) keeps one
// [save] summary per save, so that listing saves does not parse every file.

#include "base/config.hpp"
#include "base/filesystem.hpp"

#include <ctime>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

class config_writer;
class game_state;
struct game_data;

/** One entry of the saves list. */
struct save_info
{
	save_info(const std::string& n, int t) : name(n), modification_time(t) {}
	/** The display form of the file name, ".gz" included. */
	std::string name;
	/** Seconds; 0 when it cannot be read. */
	int modification_time;
};

/** Converts between the system code page (@a to_utf8) and UTF-8; Linux names are UTF-8, so the text stays. */
void convert_code_page(std::string& text, bool to_utf8);
/** The file form of a save name: spaces become underscores. */
void save_name_to_file(std::string& name);
/** The display form of a file name: underscores become spaces. */
void save_name_to_display(std::string& name);
/**
 * Whether @a name may name a file of the saves directory: not empty, not
 * beginning with '.' (no "..", no hidden file), and without '/', '\\', NUL or
 * other control characters.
 */
bool is_valid_save_name(const std::string& name);

/** Saves @a gamestate under its label (plus ".gz" when compressing) and updates the index. Throws
 * game::save_game_failed. */
void save_game(const game_state& gamestate);
/**
 * A stream on the save @a name (".gz" included when compressed), written to a
 * hidden temporary until finish_save_game commits it. Destroyed uncommitted,
 * it leaves the earlier save as it was. Throws game::save_game_failed.
 */
scoped_ostream open_save_game(const std::string& name);
/**
 * Ends the save that @a out wrote (gzip end, close), checks it, puts it in
 * place of the earlier one and refreshes the [save] entry of @a name (without
 * ".gz") in the index. Throws game::save_game_failed; the index is then unchanged.
 */
void finish_save_game(config_writer& out, const game_state& gamestate, const std::string& name);

/** Whether the save @a name (without ".gz"; added when compressing) can be read. */
bool save_game_exists(const std::string& name);
/** Removes the save @a name as listed; failures are ignored and the index is kept. */
void delete_game(const std::string& name);

/** Reads the save @a name as listed into @a cfg. Throws game::load_game_failed. */
void read_save_file(const std::string& name, config& cfg, std::string* error_log = nullptr);
/**
 * Replaces @a gamestate with the game of the save @a name; with @a show_replay
 * the game is to be watched from its start (its snapshot is not taken, see
 * game_state). Throws game::load_game_failed.
 */
void load_game(const game_data* data, const std::string& name, game_state& gamestate, std::string* error_log = nullptr,
	bool show_replay = false);
/** Sets the summary keys of the save @a name in @a cfg_summary. Throws game::load_game_failed. */
void load_game_summary(const std::string& name, config& cfg_summary, std::string* error_log = nullptr);

/** The in-memory index, read from its file on the first call of the run (or of the index scope). */
config& read_save_index();
/**
 * Writes the in-memory index to its file (atomically). A failure is reported on
 * standard error and returned as false; the in-memory index is kept.
 */
bool write_save_index();
/** The [save] entry of @a name, appended when missing. */
config& save_index_summary(const std::string& name);

/**
 * The autosave name of @a turn of the game @a label: the label, "-", "Auto-Save"
 * translated and the turn; "Auto-Save" alone for an empty label.
 */
std::string autosave_name(const std::string& label, unsigned turn);
/**
 * Whether @a name (as listed, ".gz" allowed) is an autosave of the game
 * @a label: its autosave prefix followed by a turn number and nothing else,
 * so a save the player named after an autosave is not one. Compared in
 * display form (underscores as spaces). The turn goes to @a turn when given.
 */
bool is_autosave_name(const std::string& label, const std::string& name, int* turn = nullptr);
/** Whether @a name is the autosave of any game: of a label as above, or the one of a game without a label. */
bool is_autosave_name(const std::string& name);

/** Whether this run wrote the save @a name (as listed, ".gz" included when compressed). */
bool written_this_run(const std::string& name);
/**
 * The label of a save the game makes by itself, whose name @a name_of makes
 * of a label: @a label when that save does not exist or this run wrote it,
 * else the first of "label (2)", "label (3)"... that is free so. Names made
 * elsewhere (a host's scenario) thus never replace the player's own saves.
 * Throws game::save_game_failed when none is free.
 */
std::string own_save_label(const std::string& label, const std::function<std::string(const std::string&)>& name_of);
/**
 * The label of a game's autosaves, chosen once at its start: @a label when no
 * autosave of it is listed (whoever wrote it), else the first free one of
 * "label (2)", "label (3)"... so that one game's autosaves share one name and
 * never mix with another game's. Throws game::save_game_failed when none is free.
 */
std::string own_autosave_label(const std::string& label);
/** Notes that this run wrote the autosave @a name (as listed) of the game @a label. */
void note_autosave(const std::string& label, const std::string& name);
/** The autosaves of the game @a label this run wrote, as listed. */
std::vector<std::string> autosaves_written(const std::string& label);
/** The saves in @a dir (the saves directory when null) whose file names contain @a filter, newest first. */
std::vector<save_info> get_saves_list(const std::string* dir = nullptr, const std::string* filter = nullptr);

/**
 * A fresh, not yet read in-memory index, and no saves written by this run,
 * for its lifetime (a test, a new user data tree); the destructor restores
 * the previous ones.
 */
class save_index_scope
{
public:
	save_index_scope();
	~save_index_scope();
	save_index_scope(const save_index_scope&) = delete;
	save_index_scope& operator=(const save_index_scope&) = delete;

private:
	config saved_;
	bool saved_loaded_;
	std::set<std::string> saved_written_;
	std::multimap<std::string, std::string> saved_autosaves_;
};
