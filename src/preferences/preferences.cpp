#include "preferences/preferences.hpp"

#include "base/config.hpp"
#include "base/filesystem.hpp"
#include "base/log.hpp"
#include "serialization/parser.hpp"
#include "serialization/writer.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <vector>

namespace {

config& store()
{
	static config prefs;
	return prefs;
}

// What this run changed since the file was last read or written.
std::set<std::string>& changed_keys()
{
	static std::set<std::string> keys;
	return keys;
}

/** Per child tag: the attribute that names a child, and the names of the children this run changed. */
struct changed_children
{
	std::string id_key;
	std::set<std::string> ids;
};

std::map<std::string, changed_children>& changed_tags()
{
	static std::map<std::string, changed_children> tags;
	return tags;
}

/** The @a tag children of @a cfg whose @a id_key is @a id, in order. */
std::vector<const config*> children_named(const config& cfg, const std::string& tag, const std::string& id_key,
	const std::string& id)
{
	std::vector<const config*> res;
	for(const config* child : cfg.get_children(tag)) {
		if((*child)[id_key].str() == id) {
			res.push_back(child);
		}
	}
	return res;
}

bool save_disabled = false;

/** Whether there is a file at @a path whose settings a write keeps; a folder in its place holds none. */
bool exists(const std::string& path)
{
	struct stat st;
	return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

/**
 * The tree to write: the file as it is now with this run's changes applied, or
 * the whole store when the file is gone or no longer reads. Throws
 * io_exception when the file is refused or cut short: it is not replaced then.
 */
config merged_with_file(const std::string& path)
{
	const config& prefs = store();
	if(!exists(path)) {
		return prefs;
	}
	config merged;
	std::string refusal;
	scoped_istream in = istream_file(path, &refusal);
	if(!refusal.empty()) {
		// A pipe, a device or a huge file in its place is left as it is.
		throw io_exception(refusal);
	}
	try {
		read_kvl(merged, *in);
	} catch(const config::error& e) {
		if(in->bad()) {
			// Cut short on the way: the file holds more than was read, and stays whole.
			throw io_exception(e.message);
		}
		ERR_LOG(lg::log_domain_config) << "preferences file '" << path << "' no longer reads (" << e.message
									   << "), writing this run's settings over it\n";
		return prefs;
	}
	for(const std::string& key : changed_keys()) {
		const translatable_string& value = prefs[key];
		if(value.empty()) {
			merged.remove_attribute(key);
		} else {
			merged[key] = value;
		}
	}
	for(const auto& [tag, changed] : changed_tags()) {
		for(const std::string& id : changed.ids) {
			const config::child_list& old = merged.get_children(tag);
			for(std::size_t i = old.size(); i-- > 0;) {
				if((*old[i])[changed.id_key].str() == id) {
					merged.remove_child(tag, i);
				}
			}
			for(const config* child : children_named(prefs, tag, changed.id_key, id)) {
				merged.add_child(tag, *child);
			}
		}
	}
	return merged;
}

} // namespace

namespace preferences {

std::string get(const std::string& key)
{
	const config& prefs = store();
	return prefs[key].str();
}

void set(const std::string& key, const std::string& value)
{
	config& prefs = store();
	const translatable_string& old = static_cast<const config&>(prefs)[key];
	if(old.translatable() || old.value() != value) {
		changed_keys().insert(key);
	}
	prefs[key] = translatable_string(value);
}

void clear(const std::string& key)
{
	config& prefs = store();
	if(prefs.values().count(key) != 0) {
		prefs.remove_attribute(key);
		changed_keys().insert(key);
	}
}

const config& get_prefs()
{
	return store();
}

void set_children(const std::string& tag, const std::string& id_key, const config& source)
{
	config& prefs = store();
	// Note which named children differ, so that a write replaces only those in the file.
	std::set<std::string> ids;
	for(const config* child : prefs.get_children(tag)) {
		ids.insert((*child)[id_key].str());
	}
	for(const config* child : source.get_children(tag)) {
		ids.insert((*child)[id_key].str());
	}
	changed_children& changed = changed_tags()[tag];
	changed.id_key = id_key;
	for(const std::string& id : ids) {
		const std::vector<const config*> before = children_named(prefs, tag, id_key, id);
		const std::vector<const config*> after = children_named(source, tag, id_key, id);
		const bool same = before.size() == after.size()
						  && std::equal(before.begin(), before.end(), after.begin(),
							  [](const config* a, const config* b) { return *a == *b; });
		if(!same) {
			changed.ids.insert(id);
		}
	}
	prefs.clear_children(tag);
	for(const config* child : source.get_children(tag)) {
		prefs.add_child(tag, *child);
	}
}

void disable_preferences_save()
{
	save_disabled = true;
}

} // namespace preferences

void write_preferences()
{
	const std::string path = get_prefs_file();
	try {
		config merged = merged_with_file(path);
		std::ostringstream text;
		write_kvl(text, merged);
		if(!text) {
			throw io_exception("could not format the preferences");
		}
		// A temporary beside the file, renamed over it: a crash mid-write
		// leaves the old file whole, never a cut one that stops the next start.
		write_file(path, text.str());
		store().swap(merged);
		changed_keys().clear();
		changed_tags().clear();
	} catch(const io_exception&) {
		std::cerr << "error writing to preferences file '" << path << "'\n";
	} catch(const config::error&) {
		std::cerr << "error writing to preferences file '" << path << "'\n";
	}
}

preferences_file_scope::preferences_file_scope()
{
	// Read into a fresh node, so that a file that does not read leaves the store untouched.
	config prefs;
	std::string refusal;
	scoped_istream in = istream_file(get_prefs_file(), &refusal);
	if(!refusal.empty()) {
		// A file that is there but refused is a broken one, not an absent one.
		throw config::error(refusal);
	}
	read_kvl(prefs, *in);
	store().swap(prefs);
	changed_keys().clear();
	changed_tags().clear();
	// "--nogui" turns saving off for the scope it is given in; a new scope
	// (a new run in the tests' process) starts with saving on.
	save_disabled = false;
}

preferences_file_scope::~preferences_file_scope()
{
	if(!save_disabled) {
		write_preferences();
	}
}

std::optional<std::string> set_aside_preferences_file(const std::string& reason, const std::string& program)
{
	const std::string file = get_prefs_file();
	const std::string aside = file + ".bad";
	if(std::rename(file.c_str(), aside.c_str()) != 0) {
		std::cerr << "The preferences file '" << file << "' could not be read (" << reason
				  << ") nor set aside: " << std::strerror(errno) << '\n';
		return std::nullopt;
	}
	std::string problem = "The preferences file could not be read (" + reason + "). It was renamed to '" + aside
						  + "' and " + program + " starts with default settings.";
	std::cerr << problem << '\n';
	return problem;
}
