#include "base/language.hpp"

#include "base/config.hpp"
#include "base/filesystem.hpp"
#include "base/log.hpp"
#include "base/preferences_locale.hpp"
#include "serialization/parser.hpp"
#include "serialization/preprocessor.hpp"
#include "support/scopes.hpp"
#include "support/test_support.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <libintl.h>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>

namespace {

using korvane::test::cerr_capture;

/**
 * Runs each test against a data directory (the shipped one unless a test writes its own) in the
 * "C" locale, and puts the locale, "LANG", "LANGUAGE" and the preference back afterwards.
 */
class language_test : public ::testing::Test
{
protected:
	void SetUp() override
	{
		old_data_dir_ = game_config::data_dir;
		game_config::data_dir = KORVANE_SOURCE_DIR;
		old_lang_ = getenv_opt("LANG");
		old_language_ = getenv_opt("LANGUAGE");
		// GNU gettext prefers LANGUAGE to the locale; the tests want the locale to decide.
		unsetenv("LANGUAGE");
		preferences::set_locale("");
		std::setlocale(LC_ALL, "C");
	}
	void TearDown() override
	{
		std::setlocale(LC_ALL, "C");
		restore("LANG", old_lang_);
		restore("LANGUAGE", old_language_);
		preferences::set_locale("");
		game_config::data_dir = old_data_dir_;
	}

	/** The known language with @a locale as its locale name. */
	static language_def find(const std::string& locale)
	{
		for(const language_def& def : get_languages()) {
			if(def.localename == locale) {
				return def;
			}
		}
		ADD_FAILURE() << "no language " << locale;
		return language_def();
	}

	static std::string lang_env()
	{
		const char* v = std::getenv("LANG");
		return v != nullptr ? v : "<unset>";
	}

private:
	static std::optional<std::string> getenv_opt(const char* name)
	{
		const char* v = std::getenv(name);
		return v != nullptr ? std::optional<std::string>(v) : std::nullopt;
	}
	static void restore(const char* name, const std::optional<std::string>& value)
	{
		if(value) {
			setenv(name, value->c_str(), 1);
		} else {
			unsetenv(name);
		}
	}

	std::string old_data_dir_;
	std::optional<std::string> old_lang_, old_language_;
};

TEST_F(language_test, known_languages_in_file_order_after_the_system_default)
{
	ASSERT_TRUE(init_languages());
	const language_list langs = get_languages();
	// English, the texts' own language, and the languages with a catalogue.
	ASSERT_EQ(langs.size(), 4u);
	EXPECT_EQ(langs[0].localename, "");
	EXPECT_TRUE(langs[0].alternates.empty());
	EXPECT_TRUE(langs[0].language.translatable());
	EXPECT_EQ(langs[0].language.str(), "System default language");
	EXPECT_FALSE(langs[0].rtl);

	EXPECT_EQ(langs[1].localename, "en_GB");
	EXPECT_EQ(langs[2].localename, "en_US");
	EXPECT_EQ(langs[3].localename, "de_DE");
	EXPECT_EQ(langs[3].language.str(), "Deutsch");
	EXPECT_EQ(langs[3].alternates, (std::vector<std::string>{"de_AT", "de_CH", "de"}));
	EXPECT_FALSE(langs[3].rtl);
}

TEST_F(language_test, locale_entries_from_a_data_file)
{
	korvane::test::temp_dir dir;
	dir.write("data/hardwired/language.cfg",
		"[locale]\n locale=aa_BB\n name=_ \"Alpha\"\n dir=RTL\n alternates=\" x , ,y \"\n[/locale]\n"
		"[locale]\n locale=cc_DD\n name=Gamma\n dir=rtl\n[/locale]\n");
	game_config::data_dir = dir.path();
	ASSERT_TRUE(init_languages());
	const language_list langs = get_languages();
	ASSERT_EQ(langs.size(), 3u);
	EXPECT_EQ(langs[1].localename, "aa_BB");
	EXPECT_TRUE(langs[1].language.translatable()); // the name is kept whole
	EXPECT_EQ(langs[1].language.str(), "Alpha");
	EXPECT_FALSE(langs[1].rtl); // only exactly "rtl"
	EXPECT_EQ(langs[1].alternates, (std::vector<std::string>{"x", "y"}));
	EXPECT_TRUE(langs[2].rtl);
	EXPECT_TRUE(langs[2].alternates.empty());

	// Equality compares the names only.
	language_def same = langs[2];
	same.localename = "other";
	EXPECT_TRUE(same == langs[2]);
	EXPECT_FALSE(langs[1] == langs[2]);
}

TEST_F(language_test, lookup_string_misses_keep_earlier_results)
{
	ASSERT_TRUE(init_languages());
	cerr_capture err;
	ASSERT_TRUE(set_language(find("en_GB")));
	EXPECT_EQ(language::lookup_string("neutral_description").str(),
		"Neutral units fight equally well at any time of day.");

	const translatable_string& foo = language::lookup_string("foo");
	EXPECT_EQ(foo.str(), "UNTLB foo");
	EXPECT_FALSE(foo.translatable());
	const translatable_string& bar = language::lookup_string(std::string("bar"));
	EXPECT_EQ(bar.str(), "UNTLB bar");
	EXPECT_EQ(foo.str(), "UNTLB foo"); // a later miss must not rewrite an earlier one
	EXPECT_EQ(&language::lookup_string("foo"), &foo);
}

TEST_F(language_test, get_locale_from_the_preference)
{
	ASSERT_TRUE(init_languages());
	cerr_capture err;

	std::ostringstream log;
	lg::output_scope capture(log);
	lg::set_log_domain_severity("general", 2);

	// No preference: the system default, without touching the locale.
	EXPECT_EQ(language::get_locale().localename, "");
	EXPECT_NE(log.str().find("info general: locale could not be determined; defaulting to system locale\n"),
		std::string::npos) << log.str();
	EXPECT_EQ(err.str(), "");

	preferences::set_locale("de_DE");
	EXPECT_EQ(language::get_locale().localename, "de_DE");
	EXPECT_EQ(lang_env(), "de_DE");

	// A locale no entry has is still tried before falling back.
	preferences::set_locale("zz_QQ");
	EXPECT_EQ(language::get_locale().localename, "");
	EXPECT_EQ(lang_env(), "zz_QQ");
	EXPECT_NE(err.str().find("WARNING: setlocale() failed for 'zz_QQ'."), std::string::npos) << err.str();
	EXPECT_NE(log.str().find("info general: 'zz_QQ' locale not found in known array; defaulting to system locale\n"),
		std::string::npos) << log.str();
	lg::set_log_domain_severity("general", 0);
}

TEST_F(language_test, set_locale_tries_suffixes_and_alternates)
{
	cerr_capture err;
	set_locale(LC_MESSAGES, "de_DE");
	set_locale(LC_MESSAGES, "ja_JP"); // installed only with a UTF-8 suffix
	const std::vector<std::string> alternates{"yy_YY", "fr_FR"};
	set_locale(LC_MESSAGES, "xx_XX", &alternates);
	set_locale(LC_MESSAGES, "qq_QQ");
	EXPECT_EQ(err.str(),
		"set locale to 'de_DE'\n"
		"set locale to 'ja_JP'\n"
		"set locale to 'fr_FR'\n"
		"WARNING: setlocale() failed for 'qq_QQ'.\n");
	// LANG names the first locale even when an alternate or nothing was set.
	EXPECT_EQ(lang_env(), "qq_QQ");
}

TEST_F(language_test, lang_outlives_the_callers_text)
{
	{
		std::string name = "de_DE";
		name += std::string(40, 'x'); // on the heap, freed at the end of the block
		cerr_capture err;
		set_locale(LC_MESSAGES, name);
	}
	EXPECT_EQ(lang_env(), "de_DE" + std::string(40, 'x'));

	// The system default sets LANG to the empty text.
	cerr_capture err;
	set_locale(LC_MESSAGES, "");
	EXPECT_EQ(lang_env(), "");
}

TEST_F(language_test, switching_language_translates_catalogue_entries)
{
	// The whole shipped data tree declares the domains.
	language::catalogue_dir_scope catalogues(KORVANE_BINARY_DIR "/po");
	config game_data;
	{
		scoped_istream in = preprocess_file("data/_main.cfg");
		read_kvl(game_data, *in);
	}
	// The game's two, and the map editor's.
	ASSERT_EQ(game_data.get_children("textdomain").size(), 3u);
	init_textdomains(game_data);

	ASSERT_TRUE(init_languages());
	cerr_capture err;

	ASSERT_TRUE(set_language(find("de_DE")));
	EXPECT_EQ(get_language().localename, "de_DE");
	EXPECT_EQ(language::lookup_string("neutral_description").str(),
		"Neutrale Einheiten kämpfen zu jeder Tageszeit gleich gut.");
	EXPECT_EQ(get_languages()[0].language.str(), "Standardsprache des Systems");
	EXPECT_FALSE(current_language_rtl());

	ASSERT_TRUE(set_language(find("en_GB")));
	EXPECT_EQ(language::lookup_string("neutral_description").str(),
		"Neutral units fight equally well at any time of day.");
	EXPECT_EQ(get_languages()[0].language.str(), "System default language");

	// A language written right to left.
	language_def rtl = find("en_GB");
	rtl.rtl = true;
	ASSERT_TRUE(set_language(rtl));
	EXPECT_TRUE(current_language_rtl());
}

TEST_F(language_test, catalogue_dir_scope_restores)
{
	const std::string plain = language::catalogue_dir();
	EXPECT_EQ(plain, get_intl_dir());
	{
		language::catalogue_dir_scope a("/tmp/a");
		{
			language::catalogue_dir_scope b("/tmp/b");
			EXPECT_EQ(language::catalogue_dir(), "/tmp/b");
		}
		EXPECT_EQ(language::catalogue_dir(), "/tmp/a");
	}
	EXPECT_EQ(language::catalogue_dir(), plain);
}

TEST_F(language_test, textdomains_bind_to_their_folders)
{
	// A path is searched among the binary paths; the data directory's copy is found here.
	game_config::data_dir = KORVANE_BINARY_DIR;
	language::catalogue_dir_scope catalogues("/nonexistent/catalogues");
	config cfg;
	config& with_path = cfg.add_child("textdomain");
	with_path["name"] = "korvane-test";
	with_path["path"] = "tests/po";
	cfg.add_child("textdomain")["name"] = "korvane-test-other";
	cerr_capture err;
	init_textdomains(cfg);
	EXPECT_EQ(err.str(), "");
	EXPECT_STREQ(bindtextdomain("korvane-test", nullptr), KORVANE_BINARY_DIR "/tests/po/");
	EXPECT_STREQ(bindtextdomain("korvane-test-other", nullptr), "/nonexistent/catalogues");
}

TEST_F(language_test, textdomain_without_a_location_is_not_bound)
{
	config cfg;
	config& td = cfg.add_child("textdomain");
	td["name"] = "korvane-nowhere";
	td["path"] = "no/such/folder";
	cerr_capture err;
	init_textdomains(cfg);
	EXPECT_EQ(err.str(), "no location found for 'no/such/folder', not adding textdomain\n");
}

TEST_F(language_test, english_file_problems)
{
	ASSERT_TRUE(init_languages());
	const language_def german = find("de_DE");
	korvane::test::temp_dir dir;
	game_config::data_dir = dir.path();
	cerr_capture err;

	dir.write("data/hardwired/english.cfg", "[other]\n a=b\n[/other]\n");
	EXPECT_FALSE(set_language(german));
	EXPECT_NE(err.str().find("No [language] block found in english.cfg\n"), std::string::npos) << err.str();
	EXPECT_EQ(get_language().localename, "de_DE"); // the language changed all the same
	EXPECT_EQ(language::lookup_string("neutral_description").str(), "UNTLB neutral_description");

	dir.write("data/hardwired/english.cfg", "[language]\n a=b\n[/other]\n");
	EXPECT_THROW(set_language(german), config::error);
	EXPECT_NE(err.str().find("Could not read english.cfg\n"), std::string::npos) << err.str();
}

} // namespace
