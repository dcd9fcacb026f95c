#include "widgets/file_dialog.hpp"

#include "dialog_support.hpp"
#include "media/font.hpp"
#include "support/scopes.hpp"
#include "support/screenshot.hpp"
#include "support/test_support.hpp"
#include "widgets/file_menu.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using dialogs::file_dialog;
using korvane::test::captured_log;
using korvane::test::severity_scope;
namespace fs = std::filesystem;

/**
 * A tree in a temporary folder: "maps" with "deep" and "big.kvl" inside, an
 * empty folder "void", and the files "a.kvl" and "b.kvl". Rows at the top of
 * the tree: "..", "maps", "void", "a.kvl", "b.kvl".
 */
class file_dialog_test : public korvane::test::dialog_screen
{
protected:
	void SetUp() override
	{
		dialog_screen::SetUp();
		fs::create_directories(root + "/maps/deep");
		fs::create_directories(root + "/void");
		tree.write("maps/big.kvl", "[map]\n");
		tree.write("a.kvl", "[map]\n");
		tree.write("b.kvl", "[map]\n");
	}

	/** The input for the next modal loop (and the loops it opens), one step per idle pass. */
	void answer(std::vector<step> steps)
	{
		// A loop ends on the pass that sees a key, before the step that lets it go.
		input.release_keys();
		script = std::move(steps);
		next_step_from_start();
	}

	static void push_clicks(int x, int y, int count)
	{
		std::vector<SDL_Event> events{motion(x, y)};
		for(int i = 0; i < count; ++i) {
			events.push_back(mouse_button(true, x, y));
			events.push_back(mouse_button(false, x, y));
		}
		for(SDL_Event& e : events) {
			SDL_PushEvent(&e);
		}
	}
	/** Clicks (twice: a double click) row @a n of the dialog's listing, where the layout put it. */
	step row(file_dialog& d, unsigned n, int clicks = 1)
	{
		return [&d, n, clicks] {
			const SDL_Rect r = d.file_list().row_rect(n);
			push_clicks(r.x + 5, r.y + r.h / 2, clicks);
		};
	}
	/** Clicks the extra button at @a where ("Delete File" on the right, "New Folder" on the left). */
	step extra_button(file_dialog& d, gui::dialog::BUTTON_LOCATION where)
	{
		return click_on([&d, where]() -> const gui::widget* {
			for(const auto& entry : d.button_pool()) {
				if(entry.second == where) {
					return entry.first;
				}
			}
			return nullptr;
		});
	}
	static step type(const std::string& text)
	{
		return [text] {
			for(char c : text) {
				SDL_Event e{};
				e.type = SDL_KEYDOWN;
				e.key.state = SDL_PRESSED;
				e.key.keysym.sym = static_cast<SDLKey>(c);
				e.key.keysym.unicode = static_cast<Uint16>(c);
				SDL_PushEvent(&e);
			}
		};
	}
	/** Waits out a message box's guard against stray clicks, then closes it. */
	std::vector<step> dismiss_message()
	{
		std::vector<step> steps(35, idle());
		for(step& s : press(SDLK_ESCAPE)) {
			steps.push_back(s);
		}
		return steps;
	}

	korvane::test::temp_dir tree;
	const std::string root = tree.path();
};

TEST_F(file_dialog_test, ok_enters_directories_and_ends_on_a_file)
{
	file_dialog d(screen, root, "Choose a map");
	EXPECT_EQ(d.textbox_text(), ""); // a directory shows no file name
	EXPECT_EQ(d.message_label().caption(), d.format_dirname(root));
	answer(join({{idle(), row(d, 1), idle()}, press(SDLK_RETURN),
		{[&] {
			 EXPECT_EQ(d.file_list().current_directory(), root + "/maps");
			 EXPECT_EQ(d.message_label().caption(), d.format_dirname(root + "/maps"));
			 EXPECT_EQ(d.result(), -2);
			 EXPECT_EQ(d.get_choice(), root + "/maps");
		 },
			row(d, 2), idle(), row(d, 0), idle()},
		press(SDLK_RETURN), // the parent entry: back up
		{[&] { EXPECT_EQ(d.file_list().current_directory(), root); }, row(d, 3), idle(),
			[&] {
				EXPECT_EQ(d.textbox_text(), "a.kvl");
				korvane::test::save_screenshot(video.get_surface());
			}},
		press(SDLK_RETURN)}));
	EXPECT_EQ(d.show(), 0);
	EXPECT_EQ(d.get_choice(), root + "/a.kvl");
}

TEST_F(file_dialog_test, double_clicks_enter_a_directory_or_choose_a_file)
{
	file_dialog d(screen, root + "/b.kvl", "Choose a map");
	EXPECT_EQ(d.textbox_text(), "b.kvl");
	answer({idle(), row(d, 1, 2), idle(), idle(),
		[&] {
			EXPECT_EQ(d.file_list().current_directory(), root + "/maps");
			EXPECT_EQ(d.textbox_text(), "");
		},
		row(d, 2, 2), idle()});
	EXPECT_EQ(d.show(), 0);
	EXPECT_EQ(d.get_choice(), root + "/maps/big.kvl");
}

TEST_F(file_dialog_test, a_typed_name_joins_the_directory_and_cancel_keeps_the_callers_path)
{
	std::string path = root;
	answer(join({{idle(), type("new.kvl"), idle()}, press(SDLK_RETURN)}));
	EXPECT_EQ(dialogs::show_file_chooser_dialog(screen, path, "Save the map"), 0);
	EXPECT_EQ(path, root + "/new.kvl"); // not listed, chosen all the same
	EXPECT_FALSE(fs::exists(path));

	// OK before anything is chosen in a directory keeps the dialog in it.
	path = root;
	answer(join({{idle()}, press(SDLK_RETURN), {idle()}, press(SDLK_ESCAPE)}));
	EXPECT_EQ(dialogs::show_file_chooser_dialog(screen, path, "Save the map"), -1);
	EXPECT_EQ(path, root);

	path = root + "/a.kvl";
	answer(join({{idle(), type("x"), idle()}, press(SDLK_ESCAPE)}));
	EXPECT_EQ(dialogs::show_file_chooser_dialog(screen, path, "Save the map", 50, 40), -1);
	EXPECT_EQ(path, root + "/a.kvl");
}

TEST_F(file_dialog_test, new_folder_creates_it_or_says_why_not)
{
	const severity_scope info("display", 2);
	captured_log log;
	file_dialog d(screen, root, "Choose a map");
	answer(join(
		{{idle(), extra_button(d, gui::dialog::BUTTON_EXTRA_LEFT), idle(), type("fresh"), idle()}, press(SDLK_RETURN),
			{idle(),
				[&] {
					EXPECT_TRUE(fs::is_directory(root + "/fresh"));
					EXPECT_EQ(d.file_list().directories(), (std::vector<std::string>{"fresh", "maps", "void"}));
				},
				extra_button(d, gui::dialog::BUTTON_EXTRA_LEFT), idle(), type("maps"), idle()},
			press(SDLK_RETURN), dismiss_message(),
			// Cancelled, or no name: nothing at all.
			{idle(), extra_button(d, gui::dialog::BUTTON_EXTRA_LEFT), idle()}, press(SDLK_ESCAPE),
			{idle(), extra_button(d, gui::dialog::BUTTON_EXTRA_LEFT), idle()}, press(SDLK_RETURN), {idle()},
			press(SDLK_ESCAPE)}));
	EXPECT_EQ(d.show(), -1);
	EXPECT_NE(log.str().find("showing dialog 'New Folder' ''"), std::string::npos);
	EXPECT_NE(log.str().find("showing dialog '' 'Creation of the directory failed.'"), std::string::npos);
	EXPECT_EQ(d.file_list().directories(), (std::vector<std::string>{"fresh", "maps", "void"}));
	EXPECT_EQ(d.get_choice(), root);
}

TEST_F(file_dialog_test, delete_removes_only_the_chosen_file)
{
	const severity_scope info("display", 2);
	captured_log log;
	file_dialog d(screen, root, "Choose a map");
	const step remove = extra_button(d, gui::dialog::BUTTON_EXTRA);
	answer(join({{idle(), row(d, 3), idle(), remove, idle(),
					 [&] {
						 EXPECT_FALSE(fs::exists(root + "/a.kvl"));
						 EXPECT_EQ(d.get_choice(), root);
						 EXPECT_EQ(d.file_list().files(), std::vector<std::string>{"b.kvl"});
					 },
					 // A second press would take the folder being viewed.
					 remove, idle(),
					 // So would a press on a folder; "void" is empty, which C's remove would take too.
					 row(d, 2), idle(), remove, idle(),
					 // A listed file while another name is typed: the name box says what would go.
					 row(d, 3), idle(), type("x"), idle(), remove, idle(),
					 [&] {
						 EXPECT_TRUE(fs::is_directory(root + "/void"));
						 EXPECT_TRUE(fs::exists(root + "/b.kvl"));
						 EXPECT_EQ(log.str().find("failed"), std::string::npos);
					 },
					 // A file gone behind the dialog's back: the message, and the listing as it was.
					 row(d, 1), idle(), row(d, 3), idle(), [&] { fs::remove(root + "/b.kvl"); }, remove, idle()},
		dismiss_message(), {[&] { EXPECT_EQ(d.file_list().files(), std::vector<std::string>{"b.kvl"}); }},
		press(SDLK_ESCAPE)}));
	EXPECT_EQ(d.show(), -1);
	EXPECT_NE(log.str().find("showing dialog '' 'Deletion of the file failed.'"), std::string::npos);
	EXPECT_TRUE(fs::is_directory(root + "/maps"));
	EXPECT_TRUE(fs::is_directory(root));
}

TEST_F(file_dialog_test, the_name_box_sits_under_the_list)
{
	file_dialog d(screen, root + "/a.kvl", "Choose a map");
	const gui::dialog::dimension_measurements dim = d.layout();
	const int list_bottom = dim.menu_y + static_cast<int>(d.file_list().height());
	EXPECT_GE(dim.textbox.y, list_bottom);
	EXPECT_EQ(dim.label_y, dim.textbox.y);
	for(const auto& entry : dim.buttons) {
		EXPECT_GE(entry.second.second, list_bottom);
		EXPECT_LE(entry.second.second + static_cast<int>(entry.first->height()), dim.textbox.y + dim.textbox.h);
	}
	EXPECT_LE(dim.textbox.y + dim.textbox.h, dim.interior.y + dim.interior.h);
}

TEST_F(file_dialog_test, file_and_directory_names)
{
	file_dialog d(screen, root, "Choose a map");
	EXPECT_EQ(d.format_filename(root + "/maps"), "");
	EXPECT_EQ(d.format_filename(".."), "");
	EXPECT_EQ(d.format_filename(root + "/a.kvl"), "a.kvl");
	EXPECT_EQ(d.format_filename("/no/such/place.kvl"), "place.kvl");
	EXPECT_EQ(d.format_filename("plain.kvl"), "plain.kvl");
	EXPECT_EQ(d.get_path("x.kvl"), root + "/x.kvl");

	EXPECT_EQ(d.format_dirname("/home/user/"), "/home/user");
	const std::string tail = "/campaigns/the-northern-marches/maps";
	const std::string long_dir = "/home/a-player-with-a-long-name/games/korvane-chronicles/userdata" + tail;
	ASSERT_GT(font::line_width(long_dir, 14), 390);
	const std::string shown = d.format_dirname(long_dir);
	// The first element, "/...", then whole last elements as long as they fit.
	EXPECT_EQ(shown.rfind("/home/...", 0), 0u) << shown;
	const std::string kept = shown.substr(9);
	EXPECT_EQ(long_dir.substr(long_dir.size() - kept.size()), kept);
	EXPECT_EQ(kept.front(), '/');
	const std::string one_more = long_dir.substr(long_dir.rfind('/', long_dir.size() - kept.size() - 1));
	EXPECT_GT(font::line_width("...", 14) + font::line_width("/home/...", 14) + font::line_width(one_more, 14), 390);
	EXPECT_NE(shown.find("/maps"), std::string::npos);
}

} // namespace
