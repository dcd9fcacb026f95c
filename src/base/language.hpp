#pragma once

#include "base/tstring.hpp"

#include <map>
#include <string>
#include <vector>

class config;

/** One language the player can choose. */
struct language_def
{
	language_def() = default;
	language_def(const std::string& name, const translatable_string& lang, bool right_to_left,
		const std::vector<std::string>& alts = {})
		: localename(name), alternates(alts), language(lang), rtl(right_to_left)
	{
	}

	/** The locale to select (language_TERRITORY); empty for the system default. */
	std::string localename;
	/** Further locale names to try when the first cannot be set. */
	std::vector<std::string> alternates;
	/** The name shown to the player. */
	translatable_string language;
	/** Written right to left. */
	bool rtl = false;

	/** Languages are the same when their names are (the other fields are not compared). */
	bool operator==(const language_def& o) const { return language == o.language; }
	bool operator!=(const language_def& o) const { return !(*this == o); }
};

using language_list = std::vector<language_def>;

/** Reads "data/hardwired/language.cfg"; entry 0 is the system default. Throws on unreadable data. */
bool init_languages();

/** A copy of the known languages. */
language_list get_languages();

/**
 * Makes @a locale current: the locale categories, "LANG" and the hard-wired English texts.
 * False when "data/hardwired/english.cfg" has no [language] block. Throws config::error when it
 * cannot be read.
 */
bool set_language(const language_def& locale);

/** The language in force (all empty before the first set_language). */
const language_def& get_language();

/** Whether the language in force is written right to left. */
bool current_language_rtl();

/** Binds every [textdomain] of the game configuration to its catalogue folder. */
void init_textdomains(const config& cfg);

/**
 * Sets "LANG" to @a locale, then tries setlocale(@a category) with the locale and each of the
 * @a alternates, each also with ".utf-8" and ".UTF-8" appended. Reports on standard error.
 */
void set_locale(int category, const std::string& locale, const std::vector<std::string>* alternates = nullptr);

namespace language {

/** The texts of the [language] block of "data/hardwired/english.cfg". */
extern std::map<std::string, translatable_string> string_table;

/** The known language to start with, from the "locale" preference. Requires init_languages(). */
const language_def& get_locale();

/**
 * The hard-wired text for @a key. A key that is not there gives "UNTLB <key>", which stays
 * valid and unchanged for the rest of the run; a found text lives until the next set_language.
 */
const translatable_string& lookup_string(const std::string& key);
const translatable_string& lookup_string(const char* key);

/** The folder that [textdomain] entries without a path are bound to: get_intl_dir() unless a scope changed it. */
std::string catalogue_dir();

/** Points catalogue_dir() at another folder (a built tree's catalogues, tests) for its lifetime. */
class catalogue_dir_scope
{
public:
	explicit catalogue_dir_scope(const std::string& dir);
	~catalogue_dir_scope();
	catalogue_dir_scope(const catalogue_dir_scope&) = delete;
	catalogue_dir_scope& operator=(const catalogue_dir_scope&) = delete;

private:
	std::string previous_;
	bool had_previous_;
};

} // namespace language
