/*
 * Writes, reads, lists and deletes save files and keeps an in-memory index of summaries. Writing
 * has a fixed order: open_save_game gives the stream, a config_writer fills it, and
 * finish_save_game closes and commits it before it records the path and refreshes the index.
 * Reading goes through read_save_file, whose tree becomes a game record in load_game or summary
 * keys in load_game_summary; set_summary derives the keys both paths share. File-local state holds
 * the index and the names this run wrote, and save_index_scope swaps all of it out and back.
 */
#include "sides/savegame.hpp"

#define GETTEXT_DOMAIN "korvane"

#include "base/gettext.hpp"
#include "base/log.hpp"
#include "preferences/general.hpp"
#include "serialization/binary_kvl.hpp"
#include "serialization/parser.hpp"
#include "serialization/string_utils.hpp"
#include "serialization/writer.hpp"
#include "sides/game_error.hpp"
#include "sides/game_state.hpp"
#include "sides/game_state_io.hpp"
#include "units/unit.hpp"

#include <algorithm>
#include <cstdio>
#include <ios>
#include <iostream>
#include <sstream>

#define INF_ENG INF_LOG(lg::log_domain_engine)

namespace {

config save_index_cfg;
// Set after the first read attempt even if it failed, so a missing or broken index file is tried
// once and the index then starts empty.
bool save_index_loaded = false;
/** The save files this run wrote, by path. */
std::set<std::string> written_files;
/** The autosaves this run wrote, as listed, by the label of their game. */
std::multimap<std::string, std::string> written_autosaves;

std::string saves_path(const std::string& file)
{
	return get_saves_dir() + "/" + file;
}

std::string file_form(const std::string& name)
{
	std::string res = name;
	save_name_to_file(res);
	return res;
}

/** The message of a refused save name; the name itself is not echoed, it may hold control characters. */
const char* refused_name_text()
{
	return _("The name of the save cannot be used as a file name.");
}

// A translatable value does not match even when its text is the same.
bool is_plain(const translatable_string& value, const char* text)
{
	return !value.translatable() && value.value() == text;
}

bool true_canrecruit(const config& cfg)
{
	return utils::parse_bool(cfg["canrecruit"].str(), false);
}

/**
 * The summary keys both sources share: a record being saved and a file read
 * back. The snapshot counts only when it holds a side.
 */
void set_summary(config& summary, bool has_replay, const config& snapshot, const config* start, std::string leader)
{
	const bool snapshot_counts = snapshot.child("side") != nullptr;
	summary["replay"] = has_replay ? "yes" : "no";
	summary["snapshot"] = snapshot_counts ? "yes" : "no";
	summary["corrupt"] = "";

	if(snapshot_counts) {
		// With turn_at 5 and turns 20 the summary says "5/20"; a turns value of -1 leaves just
		// "5".
		std::string turn = snapshot["turn_at"].str();
		if(snapshot["turns"].str() != "-1") {
			turn += "/" + snapshot["turns"].str();
		}
		summary["turn"] = turn;
	}

	const config* sides = snapshot_counts ? &snapshot : start;
	// Runs only when the caller found no leader. The inner break leaves the unit loop, and the
	// check at the top then ends the side loop, so the first human side with a recruiting unit
	// that has an id wins.
	if(leader.empty() && sides != nullptr) {
		for(const config* side : sides->get_children("side")) {
			if(!leader.empty()) {
				break;
			}
			if(!is_plain((*side)["controller"], "human")) {
				continue;
			}
			for(const config* u : side->get_children("unit")) {
				if(true_canrecruit(*u)) {
					leader = (*u)["id"].str();
					break;
				}
			}
		}
	}
	summary["leader"] = leader;

	// One shrouded side is enough to keep the map out of the summary, which would otherwise show
	// terrain that side has not uncovered.
	const auto shrouded = [](const config& cfg) {
		const config::child_list& list = cfg.get_children("side");
		return std::any_of(list.begin(), list.end(), [](const config* s) { return (*s)["shroud"].str() == "yes"; });
	};
	summary["map_data"] = "";
	if(snapshot_counts) {
		if(!shrouded(snapshot)) {
			summary["map_data"] = snapshot["map_data"];
		}
	} else if(has_replay && start != nullptr && !shrouded(*start)) {
		summary["map_data"] = (*start)["map_data"];
	}
}

} // namespace

void convert_code_page(std::string& text, bool to_utf8)
{
	// File names on Linux are UTF-8 already.
	(void)text;
	(void)to_utf8;
}

// This cannot be undone exactly: "a_b c" becomes "a_b_c", which save_name_to_display turns into "a
// b c".
void save_name_to_file(std::string& name)
{
	INF_ENG << "conv(U2A)-from:[" << name << "]\n";
	convert_code_page(name, false);
	INF_ENG << "conv(U2A)-to:[" << name << "]\n";
	std::replace(name.begin(), name.end(), ' ', '_');
}

void save_name_to_display(std::string& name)
{
	INF_ENG << "conv(A2U)-from:[" << name << "]\n";
	convert_code_page(name, true);
	INF_ENG << "conv(A2U)-to:[" << name << "]\n";
	INF_ENG << "replace_underbar2space-from:[" << name << "]\n";
	std::replace(name.begin(), name.end(), '_', ' ');
	INF_ENG << "replace_underbar2space-to:[" << name << "]\n";
}

bool is_valid_save_name(const std::string& name)
{
	// A leading dot would also hide the save from the list (temporaries are hidden so).
	if(name.empty() || name[0] == '.') {
		return false;
	}
	return std::none_of(name.begin(), name.end(), [](char ch) {
		// Without the cast, bytes of 0x80 and above would be negative where char is signed, and
		// every non-ASCII UTF-8 name would be refused as a control character.
		const unsigned char c = static_cast<unsigned char>(ch);
		return c == '/' || c == '\\' || c < 0x20 || c == 0x7f;
	});
}

void save_game(const game_state& gamestate)
{
	const bool compress = preferences::compress_saves();
	const std::string name = compress ? gamestate.label + ".gz" : gamestate.label;
	// Declared before the writer so that it outlives it. An exception from write_game destroys the
	// writer first, then the stream with its uncommitted temporary.
	scoped_ostream os(open_save_game(name));
	try {
		config_writer out(*os, compress, "korvane");
		// A key the reader would refuse fails the save: the earlier one stays.
		out.refuse_unreadable();
		write_game(out, gamestate, full);
		// Takes the label without ".gz", because index entries are keyed that way; the stream
		// above was opened with the suffix.
		finish_save_game(out, gamestate, gamestate.label);
	} catch(const config::error& e) {
		// The temporary goes with the stream; the earlier save stays.
		throw game::save_game_failed(e.message);
	}
}

scoped_ostream open_save_game(const std::string& name)
{
	if(!is_valid_save_name(name)) {
		throw game::save_game_failed(refused_name_text());
	}
	const std::string dir = get_saves_dir();
	// With an empty directory the path below would start with "/" and point at the root of the
	// file system.
	if(dir.empty()) {
		throw game::save_game_failed("Could not open file for writing: '" + saves_path(file_form(name)) + "'");
	}
	// Owned by the unique_ptr until the open check has passed, so the throw below frees the
	// stream.
	auto stream = std::make_unique<atomic_ostream>(dir + "/" + file_form(name));
	if(!stream->is_open()) {
		throw game::save_game_failed("Could not open file for writing: '" + stream->name() + "'");
	}
	return scoped_ostream(stream.release());
}

void finish_save_game(config_writer& out, const game_state& gamestate, const std::string& name)
{
	// Closing writes the last of the data, so good() is asked only afterwards and covers the whole
	// file.
	out.close();
	bool written = out.good();
	std::string file;
	// Only an atomic_ostream has a temporary to commit. For another destination the file name
	// stays empty and the path is worked out from the save name further down.
	if(auto* atomic = dynamic_cast<atomic_ostream*>(&out.destination())) {
		file = atomic->name();
		if(written) {
			try {
				atomic->commit();
			} catch(const io_exception& e) {
				ERR_LOG(lg::log_domain_engine) << e.what() << "\n";
				written = false;
			}
		}
	}
	// Thrown before written_files and the index are touched, so a failed save leaves both as they
	// were.
	if(!written) {
		throw game::save_game_failed(_("Could not write to file"));
	}
	if(file.empty()) {
		file = saves_path(file_form(preferences::compress_saves() ? name + ".gz" : name));
	}
	// written_this_run looks up saves_path(file_form(name)), so the path has to be spelled the
	// same way here.
	written_files.insert(file);

	config& summary = save_index_summary(name);
	std::string leader;
	// There is no break, so the last recruiting unit found decides. If no player has one, the
	// empty string makes set_summary search the sides.
	for(const auto& player : gamestate.players) {
		for(const unit& u : player.second.available_units) {
			if(u.can_recruit()) {
				leader = u.type_id();
			}
		}
	}
	set_summary(summary, !gamestate.replay_data.empty(), gamestate.snapshot, &gamestate.starting_pos, leader);
	summary["label"] = gamestate.label;
	summary["campaign_type"] = gamestate.campaign_type;
	summary["scenario"] = gamestate.scenario;
	summary["difficulty"] = gamestate.difficulty;
	summary["version"] = gamestate.version;
	// Read after the commit, so it is the time of the new file and not of the one it replaced.
	summary["mod_time"] = std::to_string(static_cast<long long>(file_modification_time(file)));

	// The save stands even when the index cannot be written; that is reported there.
	write_save_index();
}

bool save_game_exists(const std::string& name)
{
	const std::string fname = preferences::compress_saves() ? name + ".gz" : name;
	// Checked with the suffix added: an empty name becomes ".gz" when compressing and is refused
	// for its leading dot.
	if(!is_valid_save_name(fname)) {
		return false;
	}
	return file_exists(saves_path(file_form(fname)));
}

void delete_game(const std::string& name)
{
	if(!is_valid_save_name(name)) {
		return;
	}
	// A listed name is in display form, so the file itself may have spaces or underscores. For "my
	// save" both "my save" and "my_save" are removed if they exist.
	std::remove(saves_path(name).c_str());
	std::remove(saves_path(file_form(name)).c_str());
}

void read_save_file(const std::string& name, config& cfg, std::string* error_log)
{
	if(!is_valid_save_name(name)) {
		std::cerr << refused_name_text() << "\n";
		throw game::load_game_failed(refused_name_text());
	}
	std::string path = saves_path(file_form(name));
	std::string refusal;
	scoped_istream file_stream = istream_file(path, &refusal);
	// The file form is tried first, then the name exactly as given, for files that have spaces on
	// disk. A refusal skips this second attempt and is reported as it stands.
	if(refusal.empty() && (file_stream->bad() || file_stream->fail())) {
		if(file_exists(saves_path(name))) {
			path = saves_path(name);
		}
		file_stream = istream_file(path, &refusal);
	}
	// The message names the file and why it was refused: "" would tell the player nothing.
	const auto failed = [&](const std::string& reason) {
		std::cerr << reason << "\n";
		throw game::load_game_failed(reason);
	};
	if(!refusal.empty()) {
		failed(refusal);
	}
	if(file_stream->bad() || file_stream->fail()) {
		failed("The file '" + path + "' cannot be opened");
	}

	cfg.clear();
	try {
		// A save is a document from outside: a small file must not build gigabytes before it is refused.
		if(is_gzip_file(name)) {
			read_kvl_gz(cfg, *file_stream, error_log, true);
		} else {
			// The plain file is read whole because its size sets the cost limit and its first byte
			// chooses the reader.
			std::ostringstream whole;
			whole << file_stream->rdbuf();
			const std::string text = whole.str();
			kvl_read_limits limits;
			// A first byte of 0 to 3 means binary; everything else, an empty file included, goes
			// to the text reader. The cast keeps bytes of 0x80 and above from comparing as
			// negative.
			if(!text.empty() && static_cast<unsigned char>(text[0]) <= 3) {
				// The limit grows with the file size, so a short file cannot claim a large tree.
				limits.max_cost = text.size() * kvl_read_limits::binary_cost_per_byte + kvl_read_limits::cost_allowance;
				std::istringstream binary(text);
				compression_schema schema;
				read_compressed_with_schema(cfg, binary, schema, limits);
			} else {
				limits.max_cost = kvl_read_limits::text_cost_bound(text.size());
				read_kvl_string(cfg, text, error_log, limits);
			}
		}
	} catch(const config::error& e) {
		failed("The file '" + path + "' cannot be read: " + e.message);
	} catch(const std::ios_base::failure& e) {
		// The decompressor's own errors.
		failed("The file '" + path + "' cannot be read: " + e.what());
	}

	if(cfg.empty()) {
		std::cerr << "Could not parse file data into config\n";
		throw game::load_game_failed("The file '" + path + "' holds no saved game");
	}
}

void load_game(const game_data* data, const std::string& name, game_state& gamestate, std::string* error_log,
	bool show_replay)
{
	LOG_SCOPE(lg::log_domain_general, "load_game");
	config cfg;
	// Reads into a local tree, so a failed load throws before gamestate is changed.
	read_save_file(name, cfg, error_log);
	copy_era_to_snapshot(cfg);
	// A save can be large: its trees are moved, not copied, into the record.
	gamestate = game_state(data, std::move(cfg), show_replay);
}

void load_game_summary(const std::string& name, config& cfg_summary, std::string* error_log)
{
	LOG_SCOPE(lg::log_domain_general, "load_game_summary");
	config cfg;
	read_save_file(name, cfg, error_log);

	// The last recruiting player wins. When none is found, set_summary falls back to the sides of
	// the snapshot or of the replay start.
	std::string leader;
	for(const config* p : cfg.get_children("player")) {
		if(true_canrecruit(*p)) {
			leader = (*p)["save_id"].str();
		}
	}
	// Stands in for a missing snapshot: it has no side, so set_summary does not count it.
	static const config empty;
	const config* snapshot = cfg.child("snapshot");
	// write_game always writes a [replay]; only one that holds something is replay data.
	const config* replay = cfg.child("replay");
	set_summary(cfg_summary, replay != nullptr && !replay->empty(), snapshot != nullptr ? *snapshot : empty,
		cfg.child("replay_start"), leader);
	for(const char* key : {"label", "campaign_type", "scenario", "campaign", "difficulty", "version"}) {
		cfg_summary[key] = cfg[key];
	}
}

config& read_save_index()
{
	if(!save_index_loaded) {
		try {
			scoped_istream stream = istream_file(get_save_index_file());
			detect_format_and_read(save_index_cfg, *stream);
		} catch(const io_exception& e) {
			std::cerr << "error reading save index: '" << e.what() << "'\n";
		} catch(const config::error&) {
			std::cerr << "error parsing save index config file\n";
			// Drops whatever was read before the error, so that half an index is not used or
			// written back.
			save_index_cfg.clear();
		}
		save_index_loaded = true;
	}
	return save_index_cfg;
}

bool write_save_index()
{
	LOG_SCOPE(lg::log_domain_general, "write_save_index()");
	try {
		std::ostringstream out;
		// Built in memory first, so an error while serializing leaves the file on disk alone.
		// read_save_index also loads the stored entries if nothing has yet, so they are not
		// overwritten by an empty index.
		write_compressed(out, read_save_index());
		write_file(get_save_index_file(), out.str());
		return true;
	} catch(const io_exception& e) {
		std::cerr << "error writing to save index file: '" << e.what() << "'\n";
	} catch(const config::error& e) {
		std::cerr << "error writing to save index file: '" << e.message << "'\n";
	}
	return false;
}

config& save_index_summary(const std::string& name)
{
	config& index = read_save_index();
	if(config* entry = index.find_child("save", "save", translatable_string(name))) {
		return *entry;
	}
	config& entry = index.add_child("save");
	entry["save"] = name;
	return entry;
}

std::string autosave_name(const std::string& label, unsigned turn)
{
	// A game without a label keeps one autosave, each replacing the last.
	if(label.empty()) {
		return _("Auto-Save");
	}
	// Label "Foo" and turn 12 give "Foo-Auto-Save12" when untranslated.
	return label + "-" + _("Auto-Save") + std::to_string(turn);
}

bool is_autosave_name(const std::string& name)
{
	std::string plain = name;
	static const std::string gz = ".gz";
	if(plain.size() > gz.size() && plain.compare(plain.size() - gz.size(), gz.size(), gz) == 0) {
		plain.erase(plain.size() - gz.size());
	}
	std::string bare = _("Auto-Save");
	save_name_to_display(bare);
	if(plain == bare) {
		return true;
	}
	// The label is whatever stands before the last "-Auto-Save".
	const std::string marker = "-" + bare;
	// For "Foo-Auto-Save12.gz" the marker is found at 3, and the label "Foo" goes to the other
	// overload, which checks the turn. Searching from the end keeps a label that itself contains
	// the marker whole.
	const std::size_t at = plain.rfind(marker);
	return at != std::string::npos && at > 0 && is_autosave_name(plain.substr(0, at), name);
}

bool is_autosave_name(const std::string& label, const std::string& name, int* turn)
{
	// Listed names are in display form: an underscore of the label is a space there.
	std::string prefix = label + "-" + _("Auto-Save");
	save_name_to_display(prefix);
	if(name.compare(0, prefix.size(), prefix) != 0) {
		return false;
	}
	std::string rest = name.substr(prefix.size());
	static const std::string gz = ".gz";
	if(rest.size() > gz.size() && rest.compare(rest.size() - gz.size(), gz.size(), gz) == 0) {
		rest.erase(rest.size() - gz.size());
	}
	// Nine digits at most, so the largest value, 999999999, fits the int that std::stoi returns.
	if(rest.empty() || rest.size() > 9
		|| !std::all_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '9'; })) {
		return false;
	}
	if(turn) {
		*turn = std::stoi(rest);
	}
	return true;
}

bool written_this_run(const std::string& name)
{
	return is_valid_save_name(name) && written_files.count(saves_path(file_form(name))) != 0;
}

namespace {

/** The first of @a label, "label (2)", "label (3)"... that @a is_free takes. */
std::string first_free_label(const std::string& label, const std::function<bool(const std::string&)>& is_free)
{
	for(int n = 1; n <= 1000; ++n) {
		// An empty label is tried as it is, then as "(2)", "(3)" and so on, without a leading
		// space.
		const std::string candidate =
			n == 1 ? label : (label.empty() ? "" : label + " ") + "(" + std::to_string(n) + ")";
		if(is_free(candidate)) {
			return candidate;
		}
	}
	throw game::save_game_failed(_("Could not write to file"));
}

} // namespace

std::string own_save_label(const std::string& label, const std::function<std::string(const std::string&)>& name_of)
{
	const std::string gz = preferences::compress_saves() ? ".gz" : "";
	return first_free_label(label, [&name_of, &gz](const std::string& candidate) {
		const std::string name = name_of(candidate);
		// save_game_exists adds ".gz" itself when compressing, while written_this_run expects the
		// full file name, so only the second call gets the suffix.
		return !save_game_exists(name) || written_this_run(name + gz);
	});
}

std::string own_autosave_label(const std::string& label)
{
	// Listed once and shared by every candidate, so the directory is not read again for each
	// number tried.
	const std::vector<save_info> saves = get_saves_list();
	return first_free_label(label, [&saves](const std::string& candidate) {
		return std::none_of(saves.begin(), saves.end(),
			[&candidate](const save_info& s) { return is_autosave_name(candidate, s.name); });
	});
}

void note_autosave(const std::string& label, const std::string& name)
{
	written_autosaves.emplace(label, name);
}

std::vector<std::string> autosaves_written(const std::string& label)
{
	std::vector<std::string> names;
	// Equal keys keep their insertion order, so the names come out oldest first. A name noted
	// twice appears once, at its first place.
	const auto range = written_autosaves.equal_range(label);
	for(auto it = range.first; it != range.second; ++it) {
		if(std::find(names.begin(), names.end(), it->second) == names.end()) {
			names.push_back(it->second);
		}
	}
	return names;
}

std::vector<save_info> get_saves_list(const std::string* dir, const std::string* filter)
{
	const std::string saves_dir = dir != nullptr ? *dir : get_saves_dir();
	std::vector<std::string> files;
	get_files_in_dir(saves_dir, &files);

	std::vector<save_info> res;
	for(const std::string& file : files) {
		// Matched against the name on disk, before the display conversion: a filter of "my save"
		// does not find "my_save".
		if(filter != nullptr && file.find(*filter) == std::string::npos) {
			continue;
		}
		const int mod_time = static_cast<int>(file_modification_time(saves_dir + "/" + file));
		std::string name = file;
		save_name_to_display(name);
		res.emplace_back(name, mod_time);
	}

	const std::string replay = _(" replay");
	// Equal times put names without the replay word first, then sort by name in descending order,
	// so the list order does not depend on the directory.
	std::sort(res.begin(), res.end(), [&replay](const save_info& a, const save_info& b) {
		if(a.modification_time != b.modification_time) {
			return a.modification_time > b.modification_time;
		}
		const bool a_replay = a.name.find(replay) != std::string::npos;
		const bool b_replay = b.name.find(replay) != std::string::npos;
		if(a_replay != b_replay) {
			return b_replay;
		}
		return a.name > b.name;
	});
	return res;
}

save_index_scope::save_index_scope() : saved_loaded_(save_index_loaded)
{
	// The members start out empty, so each swap both stores the current state and leaves a blank
	// one in its place.
	saved_.swap(save_index_cfg);
	save_index_loaded = false;
	saved_written_.swap(written_files);
	saved_autosaves_.swap(written_autosaves);
}

save_index_scope::~save_index_scope()
{
	// What was gathered during the scope moves into the members and is destroyed with them.
	save_index_cfg.swap(saved_);
	save_index_loaded = saved_loaded_;
	written_files.swap(saved_written_);
	written_autosaves.swap(saved_autosaves_);
}
