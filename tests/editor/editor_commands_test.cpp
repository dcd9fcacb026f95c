// The editor's command table, the tooltips of the layout's buttons and the
// language command (the dialog answered by keys through the input seam).

#include "editor_fixture.hpp"

#include "base/game_config.hpp"
#include "media/hotkeys.hpp"
#include "widgets/tooltips.hpp"

#include <gtest/gtest.h>

#include <SDL.h>

#include <string>

namespace {

using korvane::test::editor_screen;

// Each name is turned into a hotkey item, and the editor is only asked whether it can execute that
// item's id; nothing is run. The refused list mixes one editor name, editsetterrain, with commands
// of the game proper.
TEST_F(editor_screen, the_editor_runs_its_own_commands_only)
{
	open();
	const char* accepted[] = {"undo", "redo", "zoomin", "zoomout", "zoomdefault", "fullscreen", "screenshot",
		"mousescroll", "togglegrid", "preferences", "changelanguage", "editquit", "editnewmap", "editloadmap",
		"editsavemap", "editsaveas", "editrevert", "editdraw", "editfloodfill", "editsetstartpos", "editpaste",
		"editcopy", "editcut", "editfillselection", "editrotateselection", "editselectall", "editresize", "editflip",
		"editrefresh", "editupdate", "editautoupdate"};
	for(const char* name : accepted) {
		const hotkey::hotkey_item& item = hotkey::get_hotkey_by_command(name);
		// The name has to come back unchanged from the lookup. Otherwise the answer below would be
		// about some other item, and a mistyped name in the refused list would pass unnoticed.
		ASSERT_EQ(item.get_command(), name);
		EXPECT_TRUE(editor->can_execute_command(static_cast<hotkey::HOTKEY_COMMAND>(item.get_id()), 0)) << name;
	}
	for(const char* name : {"editsetterrain", "endturn", "recruit", "speak", "save", "load", "objectives"}) {
		const hotkey::hotkey_item& item = hotkey::get_hotkey_by_command(name);
		ASSERT_EQ(item.get_command(), name);
		EXPECT_FALSE(editor->can_execute_command(static_cast<hotkey::HOTKEY_COMMAND>(item.get_id()), 0)) << name;
	}
}

TEST_F(editor_screen, single_command_buttons_of_the_table_get_tooltips)
{
	open();
	const auto tooltip_over = [](const SDL_Rect& r) -> std::string {
		for(const tooltip& t : get_tooltips()) {
			if(t.rect.x == r.x && t.rect.y == r.y && t.rect.w == r.w && t.rect.h == r.h) {
				return t.message;
			}
		}
		return "<none>";
	};
	int with_tooltips = 0;
	for(const theme::menu& m : gui->get_theme().menus()) {
		if(m.is_context()) {
			continue;
		}
		const SDL_Rect r = m.location(gui->screen_area());
		const std::string first = m.items().empty() ? "" : m.items().front();
		std::string expected = "<none>";
		if(m.items().size() == 1) {
			if(first == "editdraw") {
				expected = "Draw tiles";
			} else if(first == "editautoupdate") {
				expected = "Delay transition updates";
			} else if(first == "editresize") {
				expected = "Resize the map";
			}
		}
		// Menus with no command or several must have no tooltip, and the three named commands must
		// have their exact text. Other single-command buttons are not compared here; they enter
		// through the count below.
		if(expected != "<none>" || m.items().size() != 1) {
			EXPECT_EQ(tooltip_over(r), expected) << first << " of " << m.items().size();
		}
		with_tooltips += tooltip_over(r) != "<none>";
	}
	EXPECT_EQ(with_tooltips, 13) << "every single-command button of the layout has a command of the table";
}

TEST_F(editor_screen, a_cancelled_language_dialog_still_refreshes_the_texts)
{
	open(map_text(7, 6, "Gg", "Ww"));
	const std::string before = map->write();
	// A caption the editor would not set itself, so the title read afterwards proves that the
	// command set it even though Escape cancelled the dialog.
	SDL_WM_SetCaption("untouched", nullptr);
	answered({key(SDLK_ESCAPE)}, [&] {
		editor->change_language();
		return 0;
	});
	char* title = nullptr;
	char* icon = nullptr;
	SDL_WM_GetCaption(&title, &icon);
	ASSERT_NE(title, nullptr);
	EXPECT_EQ(std::string(title), "Korvane Chronicles Map Editor - " + game_config::version);
	EXPECT_EQ(map->write(), before) << "the map is built again from its own text";
	// The 7 columns of the map text include the border ring, one on each side: 7 - 2 = 5.
	EXPECT_EQ(map->width(), 5);
}

} // namespace
