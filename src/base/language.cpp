/*
 * Keeps the list of selectable languages, the one in force and the table of hard-wired texts.
 * init_languages fills the list, get_locale picks an entry from the preference, and set_language
 * makes an entry current and reloads the table that lookup_string reads. init_textdomains
 * separately binds message catalogues to folders, using catalogue_dir for entries without a path.
 * The state is held in plain globals without locks.
 */
#include "base/language.hpp"

#include "base/binary_paths.hpp"
#include "base/config.hpp"
#include "base/filesystem.hpp"
#include "base/log.hpp"
#include "base/preferences_locale.hpp"
#include "serialization/parser.hpp"
#include "serialization/preprocessor.hpp"
#include "serialization/string_utils.hpp"

#include <clocale>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>

namespace {

language_list known_languages;
language_def current_language;

/** Misses of lookup_string, one per key, so that a later miss never changes an earlier result. */
std::map<std::string, translatable_string>& missed_strings()
{
	// Built on first use. References to map elements survive later insertions, which lets
	// lookup_string hand them out.
	static std::map<std::string, translatable_string> misses;
	return misses;
}

std::optional<std::string>& catalogue_dir_override()
{
	// Unset means no override; a set but empty string is still an override, and catalogue_dir then
	// returns "".
	static std::optional<std::string> dir;
	return dir;
}

/** Preprocesses and parses one hard-wired data file. */
config read_hardwired(const std::string& name)
{
	config cfg;
	scoped_istream stream = preprocess_file(name);
	read_kvl(cfg, *stream);
	return cfg;
}

} // namespace

namespace language {

std::map<std::string, translatable_string> string_table;

// The result refers into known_languages, so the next init_languages invalidates it. With an empty
// list at(0) throws std::out_of_range.
const language_def& get_locale()
{
	const std::string locale = preferences::locale();
	if(locale.empty()) {
		INF_LOG(lg::log_domain_general) << "locale could not be determined; defaulting to system locale\n";
		return known_languages.at(0);
	}

	// Runs before the search, so "LANG" takes the preferred locale even when no known language
	// matches and entry 0 is returned.
	set_locale(LC_MESSAGES, locale);
	for(const language_def& def : known_languages) {
		if(def.localename == locale) {
			return def;
		}
	}
	INF_LOG(lg::log_domain_general) << "'" << locale << "' locale not found in known array; defaulting to system locale\n";
	return known_languages.at(0);
}

const translatable_string& lookup_string(const std::string& key)
{
	const auto it = string_table.find(key);
	if(it != string_table.end()) {
		return it->second;
	}
	auto& misses = missed_strings();
	auto miss = misses.find(key);
	if(miss == misses.end()) {
		miss = misses.emplace(key, translatable_string("UNTLB " + key)).first;
	}
	return miss->second;
}

const translatable_string& lookup_string(const char* key)
{
	return lookup_string(std::string(key != nullptr ? key : ""));
}

std::string catalogue_dir()
{
	const std::optional<std::string>& dir = catalogue_dir_override();
	return dir ? *dir : get_intl_dir();
}

// Both members read the old override before the body replaces it. had_previous_ is needed because
// value_or turns "no override" and "override with an empty string" into the same text.
catalogue_dir_scope::catalogue_dir_scope(const std::string& dir)
	: previous_(catalogue_dir_override().value_or(std::string()))
	, had_previous_(catalogue_dir_override().has_value())
{
	catalogue_dir_override() = dir;
}

catalogue_dir_scope::~catalogue_dir_scope()
{
	if(had_previous_) {
		catalogue_dir_override() = previous_;
	} else {
		catalogue_dir_override().reset();
	}
}

} // namespace language

bool init_languages()
{
	// Read before the list is cleared, so an exception here leaves the earlier languages in place.
	const config cfg = read_hardwired("data/hardwired/language.cfg");

	known_languages.clear();
	known_languages.emplace_back("", translatable_string("System default language", "korvane"), false);

	for(const config* loc : cfg.get_children("locale")) {
		// Only the exact text "rtl" selects right to left; a missing or different "dir" means left
		// to right.
		known_languages.emplace_back((*loc)["locale"].str(), (*loc)["name"], (*loc)["dir"].str() == "rtl",
			utils::split((*loc)["alternates"].str()));
	}
	return true;
}

language_list get_languages()
{
	return known_languages;
}

const language_def& get_language()
{
	// Refers to the one global object, so a kept reference shows the new language after the next
	// set_language.
	return current_language;
}

bool current_language_rtl()
{
	return current_language.rtl;
}

void set_locale(int category, const std::string& locale, const std::vector<std::string>* alternates)
{
	// The translation library reads "LANG". setenv copies the text, so the environment never
	// points at a string that is freed later (putenv would keep our pointer).
	setenv("LANG", locale.c_str(), 1);

	// The first name that setlocale accepts wins. For "de_DE" with the alternate "de" the order is
	// de_DE, de_DE.utf-8, de_DE.UTF-8, de, de.utf-8, de.UTF-8. "LANG" keeps the main name even
	// when an alternate is taken.
	std::vector<std::string> candidates{locale};
	if(alternates != nullptr) {
		candidates.insert(candidates.end(), alternates->begin(), alternates->end());
	}
	static const char* const suffixes[] = {"", ".utf-8", ".UTF-8"};
	for(const std::string& candidate : candidates) {
		for(const char* suffix : suffixes) {
			if(std::setlocale(category, (candidate + suffix).c_str()) != nullptr) {
				std::cerr << "set locale to '" << candidate << "'\n";
				return;
			}
		}
	}
	std::cerr << "WARNING: setlocale() failed for '" << locale << "'.\n";
}

bool set_language(const language_def& locale)
{
	// From here on, references to found texts are dead. The language and locale change before the
	// file is read, so a false return or an exception leaves the new language current with an
	// empty table, and lookup_string answers "UNTLB <key>".
	language::string_table.clear();
	current_language = locale;

	set_locale(LC_MESSAGES, locale.localename, &locale.alternates);
	set_locale(LC_COLLATE, locale.localename, &locale.alternates);

	config cfg;
	try {
		cfg = read_hardwired("data/hardwired/english.cfg");
	} catch(const config::error&) {
		std::cerr << "Could not read english.cfg\n";
		throw;
	}

	const config* lang = cfg.child("language");
	if(lang == nullptr) {
		std::cerr << "No [language] block found in english.cfg\n";
		return false;
	}
	for(const auto& attr : lang->values()) {
		language::string_table[attr.first] = attr.second;
	}
	// Language names are shown in the language in force.
	for(const language_def& def : known_languages) {
		def.language.reset_translation();
	}
	return true;
}

void init_textdomains(const config& cfg)
{
	for(const config* td : cfg.get_children("textdomain")) {
		const std::string& name = (*td)["name"].str();
		const std::string& path = (*td)["path"].str();

		if(path.empty()) {
			bind_textdomain(name.c_str(), language::catalogue_dir().c_str());
			continue;
		}
		const std::string location = get_binary_file_location(path, "");
		if(location.empty()) {
			// A folder that is not found skips just this domain; the loop goes on with the rest.
			std::cerr << "no location found for '" << path << "', not adding textdomain\n";
		} else {
			bind_textdomain(name.c_str(), location.c_str());
		}
	}
}
