// The language: chosen at start-up, changed from the title screen, with the
// window caption, refreshing the translations without reading the data again.

#include "shell/game_controller.hpp"

#include "base/game_config.hpp"
#include "base/language.hpp"
#include "base/preferences_locale.hpp"
#include "data_cache_sandbox.hpp"
#include "media/font.hpp"
#include "media/key.hpp"
#include "preferences/preferences.hpp"
#include "shell_controller.hpp"
#include "support/dialog_answers.hpp"
#include "support/game_controller_access.hpp"
#include "support/recording_map_screen.hpp"

#include <gtest/gtest.h>

#include <SDL.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <libintl.h>
#include <string>
#include <vector>

namespace {

using access = game_controller_access;
using korvane::test::data_cache_sandbox;
using korvane::test::shell_controller;

/**
 * The sandbox with the shell's catalogues (domain "korvane") and the test
 * catalogues (the fixture's "korvane-test"), the fonts, and the preference
 * and locale put back afterwards.
 */
class language_test : public ::testing::Test
{
protected:
	void SetUp() override
	{
		::unsetenv("LANGUAGE"); // the locale decides, as for a player
		bindtextdomain("korvane", KORVANE_BINARY_DIR "/po");
		bind_textdomain_codeset("korvane", "UTF-8");
		textdomain("korvane");
		box.add_fonts_and_pictures(pictures);
		preferences::set_locale("");
	}
	void TearDown() override
	{
		preferences::set_locale("");
		std::setlocale(LC_ALL, "C");
	}

	static std::string caption()
	{
		char* title = nullptr;
		char* icon = nullptr;
		SDL_WM_GetCaption(&title, &icon);
		return title != nullptr ? title : "<none>";
	}

	data_cache_sandbox box{false};
	language::catalogue_dir_scope catalogues{KORVANE_TEST_PO_DIR};
	font::manager fonts;
	binary_paths_manager pictures;
};

TEST_F(language_test, the_starting_language_sets_the_caption_unless_there_is_no_gui)
{
	// The controller reads the preferences file: the choice is stored there.
	preferences::set_locale("de_DE");
	write_preferences();
	{
		shell_controller gc({});
		SDL_WM_SetCaption("untouched", nullptr);
		ASSERT_TRUE(gc->init_language());
		EXPECT_EQ(get_language().localename, "de_DE");
		EXPECT_EQ(caption(), "Die Chroniken von Korvane - 1.4.1");
	}
	{
		shell_controller gc({"--nogui"});
		SDL_WM_SetCaption("untouched", nullptr);
		ASSERT_TRUE(gc->init_language());
		EXPECT_EQ(get_language().localename, "de_DE") << "the language is loaded all the same";
		EXPECT_EQ(caption(), "untouched");
	}
	// No list of languages: the start-up chain ends the program.
	std::filesystem::remove(box.path("data/hardwired/language.cfg"));
	std::filesystem::remove(box.path("data/hardwired/english.cfg"));
	shell_controller gc({});
	EXPECT_FALSE(gc->init_language());
}

/** The language dialog on a real screen, answered by a script of key presses, one per idle pass. */
class language_dialog_test : public language_test
{
protected:
	void SetUp() override
	{
		language_test::SetUp();
		ASSERT_NE(access::video(*gc).set_mode(1024, 768, 32, 0), 0);
		auto screen = std::make_unique<korvane::test::recording_map_screen>(access::video(*gc));
		answers = std::make_unique<korvane::test::dialog_answers>(*screen);
		access::disp(*gc) = std::move(screen);
	}

	/** Presses @a keys one after the other while the dialog shows. */
	void answer_with(const std::vector<SDLKey>& keys) { answers->answer_with(keys); }

	shell_controller gc{{}};
	std::unique_ptr<korvane::test::dialog_answers> answers;
};

TEST_F(language_dialog_test, choosing_refreshes_translations_constants_and_unit_types_without_reading)
{
	preferences::set_locale("en_GB");
	ASSERT_TRUE(gc->init_language());
	ASSERT_TRUE(gc->init_config());
	ASSERT_EQ(get_languages().size(), 3u); // the system default, en_GB, de_DE
	const config& tree = access::game_config(*gc);
	const auto type_name = [this](const char* id) { return access::units(*gc).unit_types.at(id).type_name().str(); };
	EXPECT_EQ(type_name("Captain"), "Leader");
	const std::size_t reads = box.log().size();

	// The defines changed since the read: still nothing is read again.
	access::defines(*gc) = {{"PYTHON", preproc_define()}, {"TUTORIAL", preproc_define()}};
	game_config::base_income = 1;
	answer_with({SDLK_DOWN, SDLK_RETURN}); // from the marked en_GB to de_DE
	ASSERT_TRUE(gc->change_language());
	EXPECT_EQ(get_language().localename, "de_DE");
	EXPECT_EQ(preferences::locale(), "de_DE");
	EXPECT_EQ(caption(), "Die Chroniken von Korvane - 1.4.1");
	EXPECT_EQ(type_name("Captain"), "Anführer");
	EXPECT_EQ(type_name("Wolf"), "Hallo");
	EXPECT_EQ(game_config::base_income, 7) << "the constants are applied again";
	EXPECT_EQ(tree.child("tutorial_only"), nullptr);

	// The language changes underneath: the texts of the data stay as they were translated...
	ASSERT_TRUE(set_language(get_languages()[1]));
	EXPECT_EQ(type_name("Captain"), "Anführer");
	// ...until the current one (the menu opens on it) is chosen again, which still refreshes.
	game_config::base_income = 1;
	answer_with({SDLK_RETURN});
	ASSERT_TRUE(gc->change_language());
	EXPECT_EQ(get_language().localename, "en_GB");
	EXPECT_EQ(preferences::locale(), "en_GB");
	EXPECT_EQ(caption(), "The Korvane Chronicles - 1.4.1");
	EXPECT_EQ(type_name("Captain"), "Leader");
	EXPECT_EQ(game_config::base_income, 7);

	// Cancelling changes nothing.
	game_config::base_income = 1;
	answer_with({SDLK_DOWN, SDLK_ESCAPE});
	EXPECT_FALSE(gc->change_language());
	EXPECT_EQ(game_config::base_income, 1);
	EXPECT_EQ(get_language().localename, "en_GB");
	EXPECT_EQ(box.log().find("BEGIN: read_game_cfg", reads), std::string::npos);
}

} // namespace
