#pragma once

// The game's own data and the catalogues the build compiled, in one of the
// game's languages, with the game's default text domain: for tests that look
// at a screen in German. The language in force before (English when there was
// none) and the default domain come back at the end.

#include "base/config.hpp"
#include "base/language.hpp"
#include "serialization/parser.hpp"
#include "serialization/preprocessor.hpp"
#include "support/scopes.hpp"

#include <gtest/gtest.h>
#include <libintl.h>

#include <clocale>
#include <cstdlib>

#include <string>

namespace korvane::test {

class game_language_scope
{
public:
	/** @a locale: one of data/hardwired/language.cfg's, "de_DE" say. */
	explicit game_language_scope(const std::string& locale)
		: previous_(get_language())
		, previous_domain_(textdomain(nullptr))
		, previous_collate_(std::setlocale(LC_COLLATE, nullptr))
		, previous_messages_(std::setlocale(LC_MESSAGES, nullptr))
		, previous_lang_(std::getenv("LANG") != nullptr ? std::getenv("LANG") : "")
		, had_lang_(std::getenv("LANG") != nullptr)
	{
		textdomain("korvane");
		// The game's own language list and text domains; the test's data directory comes back after.
		const data_dir_scope data(KORVANE_SOURCE_DIR);
		config domains;
		{
			scoped_istream in = preprocess_file("data/core/textdomains.cfg");
			read_kvl(domains, *in);
		}
		init_textdomains(domains);
		EXPECT_TRUE(init_languages());
		EXPECT_TRUE(set_language(known(locale))) << locale;
	}
	~game_language_scope()
	{
		set_language(previous_.localename.empty() ? known("en_GB") : previous_);
		textdomain(previous_domain_.c_str());
		// Setting English sets its collation too: the tests after this one sort as before it.
		std::setlocale(LC_COLLATE, previous_collate_.c_str());
		std::setlocale(LC_MESSAGES, previous_messages_.c_str());
		if(had_lang_) {
			setenv("LANG", previous_lang_.c_str(), 1);
		} else {
			unsetenv("LANG");
		}
	}
	game_language_scope(const game_language_scope&) = delete;
	game_language_scope& operator=(const game_language_scope&) = delete;

	static language_def known(const std::string& locale)
	{
		for(const language_def& l : get_languages()) {
			if(l.localename == locale) {
				return l;
			}
		}
		return language_def();
	}

private:
	language::catalogue_dir_scope catalogues_{KORVANE_BINARY_DIR "/po"};
	language_def previous_;
	std::string previous_domain_;
	std::string previous_collate_;
	std::string previous_messages_;
	std::string previous_lang_;
	bool had_lang_;
};

} // namespace korvane::test
