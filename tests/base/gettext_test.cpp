/*
 * Checks lookup helpers that drop a context prefix, everything up to the last '^', when no
 * translation is found, and that return a found translation unchanged. The German case binds its
 * catalogues through a scope object and stops at once if the locale is absent; the other cases
 * expect the untranslated text.
 */
#include "base/gettext.hpp"

#include <gtest/gtest.h>

#include <string>

#include "base/translation_env.hpp"

namespace {

TEST(gettext, untranslated_ids_lose_their_context)
{
	struct row
	{
		const char* id;
		const char* shown;
	};
	const row rows[] = {
		{"unit^Leader", "Leader"},
		{"a^b^c", "c"},
		{"Leader", "Leader"},
		{"^", ""},
		{"trailing^", ""},
		{"", ""},
	};
	for(const row& r : rows) {
		EXPECT_STREQ(dsgettext("korvane-test-missing", r.id), r.shown) << r.id;
		// gettext answers an empty id with the catalogue header, so sgettext's result for "" would
		// depend on which catalogue is in use.
		if(*r.id != '\0') {
			EXPECT_STREQ(sgettext(r.id), r.shown) << r.id;
		}
	}
}

// Only the singular falls back without its prefix: count 1 turns "n^one" into "one", while count 2
// returns "n^many" whole.
TEST(gettext, untranslated_plural_keeps_its_context)
{
	EXPECT_STREQ(sngettext("n^one", "n^many", 2), "n^many");
	EXPECT_STREQ(sngettext("n^one", "n^many", 1), "one");
	EXPECT_STREQ(dsngettext("korvane-test-missing", "n^one", "n^many", 2), "n^many");
	EXPECT_STREQ(dsngettext("korvane-test-missing", "n^one", "n^many", 1), "one");
}

TEST(gettext, gettext_or_empty_does_not_return_the_catalogue_header)
{
	EXPECT_EQ(gettext_or_empty(""), "");
	EXPECT_EQ(gettext_or_empty("unit^Leader"), "unit^Leader");
}

TEST(gettext, translations_come_from_the_catalogue)
{
	korvane::test::german_catalogues german;
	ASSERT_TRUE(german.ok()) << "the de_DE.UTF-8 locale is not installed";

	EXPECT_STREQ(dsgettext("korvane-test", "Hello"), "Hallo");
	EXPECT_STREQ(dsgettext("korvane-test-other", "Hello"), "Servus");
	EXPECT_STREQ(dsgettext("korvane-test", "unit^Leader"), "Anführer");
	// A translation is used as it stands, even with a '^' in it.
	EXPECT_STREQ(dsgettext("korvane-test", "menu^Open"), "Datei^Öffnen");
	EXPECT_STREQ(dsgettext("korvane-test", "other^Leader"), "Leader");

	EXPECT_STREQ(dsngettext("korvane-test", "n^one apple", "n^$count apples", 1), "ein Apfel");
	EXPECT_STREQ(dsngettext("korvane-test", "n^one apple", "n^$count apples", 3), "$count Äpfel");
}

TEST(gettext, macros_use_the_file_domain)
{
	EXPECT_STREQ(_("ctx^Text"), "Text");
	EXPECT_STREQ(_n("ctx^one", "ctx^more", 1), "one");
	EXPECT_STREQ(N_("ctx^Text"), "ctx^Text");
}

} // namespace
