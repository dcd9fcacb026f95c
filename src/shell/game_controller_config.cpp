// The game data: one tree read from "data/" and the user's add-ons through the
// preprocessor, kept per program version and set of defines in a binary cache
// with a checksum of the data trees beside it.

#include "shell/game_controller.hpp"

#include "base/filesystem.hpp"
#include "base/game_config.hpp"
#include "base/gettext.hpp"
#include "base/language.hpp"
#include "base/log.hpp"
#include "base/sha1.hpp"
#include "media/cursor.hpp"
#include "media/marked-up_text.hpp"
#include "serialization/binary_kvl.hpp"
#include "serialization/interpolate.hpp"
#include "serialization/parser.hpp"
#include "serialization/writer.hpp"
#include "shell/about.hpp"
#include "shell/addon_info.hpp"
#include "widgets/loadscreen.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <sstream>
#include <utility>
#include <vector>

#include <sys/stat.h>

#define ERR_CONFIG ERR_LOG(lg::log_domain_config)
#define INF_CONFIG INF_LOG(lg::log_domain_config)
#define ERR_FS ERR_LOG(lg::log_domain_filesystem)

namespace {

/** Whether @a name is a regular file, readable or not: an unreadable one is an I/O error, not a missing one. */
bool regular_file(const std::string& name)
{
	struct stat st;
	return ::stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

/** Whether @a name is a folder or a link to one. */
bool folder(const std::string& name)
{
	struct stat st;
	return ::stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

/** An input stream on @a name; throws io_exception when it cannot be opened. */
std::istream* open_for_reading(const std::string& name)
{
	std::istream* s = istream_file(name);
	if(!s->good()) {
		delete s;
		throw io_exception("Could not open file for reading: '" + name + "'");
	}
	return s;
}

/** A read that stopped on a failing device, not at the end of the data, is an I/O error. */
void check_read(const std::istream& s, const std::string& name)
{
	if(s.bad()) {
		throw io_exception("Error reading file: '" + name + "'");
	}
}

/**
 * Writes the cache and then its checksum. The old checksum goes first and
 * each file is replaced whole or not at all, so a write cut short leaves a
 * cache without a checksum, never a shorter tree that reads back as valid.
 */
void write_cache(const std::string& cache_file, const std::string& checksum_file, const config& tree)
{
	if(std::remove(checksum_file.c_str()) != 0 && errno != ENOENT) {
		throw io_exception("Could not remove file: '" + checksum_file + "'");
	}
	atomic_ostream out(cache_file);
	if(!out.is_open()) {
		throw io_exception("Could not open file for writing: '" + cache_file + "'");
	}
	write_compressed(out, tree);
	out.commit();

	config checksum_cfg;
	data_tree_checksum().write(checksum_cfg);
	std::ostringstream text;
	write_kvl(text, checksum_cfg);
	write_file(checksum_file, text.str());
}

/** The add-ons left out that the box names, with their errors: a box of thousands shows only its first screen. */
constexpr std::size_t max_failed_addons_shown = 10;

/** The cache's record of the add-ons left out, and why; never part of the game data. */
const char* const addon_failures_tag = "addon_failures";

/** Equal tables: the same names in order, each with the same body and parameters. */
bool same_defines(const preproc_map& a, const preproc_map& b)
{
	return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const auto& x, const auto& y) {
		return x.first == y.first && x.second == y.second;
	});
}

} // namespace

bool game_controller::init_config()
{
	units_data_.clear();
	old_defines_map_.clear();
	reset_defines_map();
	load_game_cfg();

	game_config::load_config(game_config_.child("game_config"));
	hotkey::load_hotkeys(game_config_);
	paths_manager_.set_paths(game_config_);
	init_textdomains(game_config_);
	about::set_about(game_config_);
	return true;
}

void game_controller::load_game_cfg(bool translations_only)
{
	if(!old_defines_map_.empty() && same_defines(old_defines_map_, defines_map_) && !translations_only) {
		return;
	}

	const cursor::setter busy(cursor::WAIT);
	units_data_.clear();
	try {
		if(!translations_only) {
			game_config_.clear();
			read_game_cfg(defines_map_, game_config_, use_caching_);
		} else {
			// The tree stays; only what was translated in the old language is redone.
			game_config_.reset_translation();
			game_config::load_config(game_config_.child("game_config"));
		}
		if(const config* units = game_config_.child("units")) {
			units_data_.set_config(*units);
		}
		old_defines_map_ = defines_map_;
	} catch(const preproc_config::error& e) {
		// The tree was emptied for the read: it matches no defines now, so the next read is a full one.
		old_defines_map_.clear();
		ERR_CONFIG << "Error loading game configuration files\n";
		show_error(std::string(_("Error loading game configuration files: '")) + font::escape_markup_lines(e.message)
				   + _("' (The game will now exit)"));
		throw;
	} catch(const config::error& e) {
		old_defines_map_.clear();
		ERR_CONFIG << "Error loading game configuration files\n";
		show_error(std::string(_("Error loading game configuration files: '")) + font::escape_markup_lines(e.message)
				   + _("' (The game will now exit)"));
		throw;
	}
}

void game_controller::read_game_cfg(const preproc_map& defines, config& cfg, bool use_cache)
{
	LOG_SCOPE(lg::log_domain_general, "read_game_cfg");
	const loadscreen_manager loadscreen_scope(video_);

	std::string defines_string;
	bool plain = true;
	for(const auto& def : defines) {
		defines_string += " " + def.first;
		if(!def.second.value.empty() || !def.second.arguments.empty()) {
			plain = false;
		}
	}

	// A body or parameters would have to be part of the cache's name.
	const std::string cache_dir = plain ? get_cache_dir() : "";
	if(cache_dir.empty()) {
		ERR_CONFIG << "caching cannot be done. Reading file\n";
		preproc_map copy(defines);
		scoped_istream in = preprocess_file("data/", &copy);
		read_kvl(cfg, *in);
		return;
	}

	const std::string cache_file =
		cache_dir + "/cache-v" + game_config::version + "-" + sha1_hash(defines_string).display();
	const std::string checksum_file = cache_file + ".checksum";

	file_tree_checksum stored;
	if(use_cache && !force_valid_cache_ && regular_file(checksum_file)) {
		try {
			scoped_istream in = open_for_reading(checksum_file);
			config checksum_cfg;
			read_kvl(checksum_cfg, *in);
			check_read(*in, checksum_file);
			stored = file_tree_checksum(checksum_cfg);
		} catch(const config::error&) {
			ERR_CONFIG << "cache checksum is corrupt\n";
			stored = file_tree_checksum();
		} catch(const io_exception&) {
			ERR_CONFIG << "error reading cache checksum\n";
			stored = file_tree_checksum();
		}
	}

	if(force_valid_cache_) {
		INF_CONFIG << "skipping cache validation (forced)\n";
	}

	if(use_cache && regular_file(cache_file)
		&& (force_valid_cache_
			|| (file_modification_time(cache_file) > data_tree_checksum().modified
				&& stored == data_tree_checksum()))) {
		INF_CONFIG << "found valid cache at '" << cache_file << "' using it\n";
		LOG_SCOPE(lg::log_domain_general, "read cache");
		try {
			scoped_istream in = open_for_reading(cache_file);
			read_compressed(cfg, *in);
			check_read(*in, cache_file);
			// The add-ons left out when the cache was written are left out again: say so on every start.
			if(const config* failures = cfg.child(addon_failures_tag)) {
				const std::string message = (*failures)["message"].str();
				cfg.clear_children(addon_failures_tag);
				show_error(message);
			}
			return;
		} catch(const config::error&) {
			ERR_CONFIG << "cache is corrupt. Loading from files\n";
		} catch(const io_exception&) {
			ERR_CONFIG << "error reading cache. Loading from files\n";
		}
	}

	INF_CONFIG << "no valid cache found. Writing cache to '" << cache_file << "'\n";

	// The data directory's macros stay in the core table for every add-on.
	preproc_map core_defines(defines);
	std::string error_log;
	{
		scoped_istream in = preprocess_file("data/", &core_defines, &error_log);
		if(loadscreen::global_loadscreen != nullptr) {
			loadscreen::global_loadscreen->reset_parser_counter();
		}
		read_kvl(cfg, *in, &error_log);
	}

	std::vector<std::string> addon_dirs;
	get_files_in_dir(get_addon_dir() + "/", nullptr, &addon_dirs, full_paths);
	// The real folder is read under its own name, whatever links to it sort first.
	put_links_last("", addon_dirs);
	// Each add-on left out, with what its reading said.
	std::vector<std::pair<std::string, std::string>> failed_addons;
	// A link to another add-on's folder would read it twice; a folder of millions never ends.
	visited_files read_folders(max_addon_folders);
	for(const std::string& dir : addon_dirs) {
		if(!read_folders.first_visit(dir)) {
			if(read_folders.stopped()) {
				ERR_CONFIG << "more than " << max_addon_folders << " add-on folders, the others are left out\n";
				break;
			}
			ERR_CONFIG << "add-on folder '" << dir << "' is another name of one read already\n";
			continue;
		}
		const std::string entry = addon_main_file(dir);
		if(entry.empty()) {
			continue;
		}

		// A copy per add-on: macros one defines do not reach the next.
		preproc_map addon_defines(core_defines);
		std::string preproc_errors;
		std::string failure;
		bool failed = true;
		try {
			// A folder in the main file's place would be read as a tree of files.
			if(folder(entry)) {
				throw io_exception("The file '" + entry + "' is a directory");
			}
			if(!file_exists(entry)) {
				throw io_exception("The file '" + entry + "' cannot be opened");
			}
			// The first error ends the add-on's reading: one that refuses itself again and again
			// must not fill the log.
			preproc_limits limits;
			limits.max_errors = 0;
			// Logged below, once for the add-on.
			limits.log_errors = false;
			scoped_istream in = preprocess_file(entry, &addon_defines, &preproc_errors, limits);
			config addon_cfg;
			std::string parse_errors;
			read_kvl(addon_cfg, *in, &parse_errors);
			// An error the preprocessor only reported (an inclusion nested too deeply, an illegal
			// path) leaves parts of the add-on missing: it is left out as one that threw.
			failed = !parse_errors.empty() || !preproc_errors.empty();
			if(failed) {
				failure = parse_errors;
			} else {
				cfg.append(addon_cfg);
			}
		} catch(const config::error& e) {
			failure = e.message + "\n";
		} catch(const preproc_config::error&) {
			// What it says is in the preprocessor's errors.
		} catch(const io_exception& e) {
			failure = std::string(e.what()) + "\n";
		}
		if(failed) {
			// One line each, with the first of what its reading said: thousands of broken add-ons must not
			// fill the log on every start.
			std::string details = preproc_errors + failure;
			ERR_CONFIG << "error reading usermade add-on '" << dir << "': " << details.substr(0, details.find('\n'))
					   << "\n";
			failed_addons.emplace_back(dir, std::move(details));
		}
	}

	cfg.clear_children(addon_failures_tag);
	std::string failures_message;
	if(!failed_addons.empty()) {
		std::string message = _n("The following add-on had errors and could not be loaded:",
			"The following add-ons had errors and could not be loaded:", static_cast<int>(failed_addons.size()));
		// The box holds a few of them; the log names every one.
		const std::size_t shown = std::min(failed_addons.size(), max_failed_addons_shown);
		std::string details;
		for(std::size_t i = 0; i < shown; ++i) {
			message += "\n" + failed_addons[i].first;
			details += failed_addons[i].second;
		}
		if(const std::size_t more = failed_addons.size() - shown; more > 0) {
			utils::string_map symbols;
			symbols["count"] = std::to_string(more);
			message += "\n"
					   + utils::expand_variables_from_map(_n("... and $count| more add-on, named in the log.",
															  "... and $count| more add-ons, named in the log.",
															  static_cast<int>(more)),
						   symbols);
		}
		message += "\n";
		message += _("ERROR DETAILS:");
		message += "\n" + font::escape_markup_lines(details);
		show_error(message);
		failures_message = message;
	}

	cfg.merge_children("units");
	config hashes;
	for(const config* scenario : cfg.get_children("multiplayer")) {
		hashes[(*scenario)["id"].str()] = scenario->hash();
	}
	cfg.add_child("multiplayer_hashes", hashes);

	if(error_log.empty()) {
		// Kept in the cache, so that a start reading it lists the add-ons left out too.
		if(!failures_message.empty()) {
			cfg.add_child(addon_failures_tag)["message"] = failures_message;
		}
		try {
			write_cache(cache_file, checksum_file, cfg);
		} catch(const io_exception&) {
			ERR_FS << "could not write to cache '" << cache_file << "'\n";
		} catch(const config::error&) {
			ERR_FS << "could not write to cache '" << cache_file << "'\n";
		}
		cfg.clear_children(addon_failures_tag);
	} else {
		show_error(std::string(_("Warning: Errors occurred while loading game configuration files: '"))
				   + font::escape_markup_lines(error_log));
	}
}

void game_controller::clear_defines()
{
	defines_map_.clear();
	defines_map_["PYTHON"] = preproc_define();
}

void game_controller::reset_defines_map()
{
	clear_defines();
	if(multiplayer_mode_) {
		defines_map_["MULTIPLAYER"] = preproc_define();
	} else {
		defines_map_["NORMAL"] = preproc_define();
		defines_map_["MEDIUM"] = preproc_define();
	}
}
