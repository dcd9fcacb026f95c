/*
 * Checks the file menu against a real temporary directory tree: which rows a listing produces,
 * which path a chosen row yields, and how the path helpers, folder creation and file removal
 * behave. The fixture builds the tree, rows() flattens the menu's items to strings, and select()
 * moves the selection and feeds the menu an event before chosen_path() is read. Row positions
 * count the parent entry first, then folders, then files, so adding a name to the tree shifts the
 * numbers used in the tests. The last test draws the menu inside a dialog frame and saves a
 * screenshot.
 */
#include "widgets/file_menu.hpp"

#include "media/font.hpp"
#include "support/screenshot.hpp"
#include "support/test_support.hpp"
#include "widget_support.hpp"
#include "widgets/dialog_frame.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using gui::file_menu;
using korvane::test::rect;
using korvane::test::temp_dir;
using korvane::test::widget_screen;

/**
 * A tree in a temporary folder: folders "home/user" and "zeta", hidden ".cache"
 * and ".secret", a name with "=", a UTF-8 name and two plain files.
 */
class file_menu_test : public widget_screen
{
protected:
	void SetUp() override
	{
		widget_screen::SetUp();
		std::filesystem::create_directories(root + "/home/user");
		std::filesystem::create_directories(root + "/zeta");
		std::filesystem::create_directories(root + "/.cache");
		for(const char* name : {"b.kvl", "a.kvl", ".secret", "x=y.kvl", "Fjörður-kort.kvl"}) {
			tree.write(name, "[map]\n");
		}
	}

	std::vector<std::string> rows(const file_menu& m) const
	{
		std::vector<std::string> out;
		for(unsigned i = 0; i < m.number_of_items(); ++i) {
			std::string row;
			for(const std::string& f : m.item_at_position(i).fields) {
				// The separator goes before the field, so an empty first column stays visible:
				// {"", "a.kvl"} becomes "||a.kvl", while the single-field parent row is "|..".
				row += "|" + f;
			}
			out.push_back(row);
		}
		return out;
	}

	/** Moves the selection to @a pos and lets the menu see an event, as the dialog's loop does. */
	static void select(file_menu& m, unsigned pos)
	{
		m.set_selection_pos(pos, true);
		// Zero-initialised and of user type, so the event carries no key or mouse action and a
		// changed choice comes from the new position alone.
		SDL_Event e{};
		e.type = SDL_USEREVENT;
		m.handle_event(e);
	}

	// Must stay declared before root: members are initialised in declaration order and root reads
	// tree.path().
	temp_dir tree;
	const std::string root = tree.path();
};

TEST_F(file_menu_test, rows_are_parent_then_folders_then_files_without_hidden_names)
{
	file_menu m(video, root);
	EXPECT_EQ(m.current_directory(), root);
	EXPECT_EQ(m.chosen_path(), root);
	EXPECT_EQ(m.directories(), (std::vector<std::string>{"home", "zeta"}));
	// The order is by byte value, so the capital "F" (0x46) comes before "a" (0x61).
	EXPECT_EQ(m.files(), (std::vector<std::string>{"Fjörður-kort.kvl", "a.kvl", "b.kvl", "x=y.kvl"}));
	const std::vector<std::string> r = rows(m);
	// One parent entry, two folders and four files. The assertion is fatal because the lines below
	// index up to r[6].
	ASSERT_EQ(r.size(), 7u);
	EXPECT_EQ(r[0], "|..");
	// A folder row has an icon in its first column, so just the end is compared: "|home" is five
	// characters long and must start at size - 5.
	EXPECT_EQ(r[1].find("|home"), r[1].size() - 5) << r[1];
	EXPECT_EQ(r[3], "||Fjörður-kort.kvl");
	// The menu splits "x=y.kvl" into columns; choosing the row still gives the whole name.
	EXPECT_EQ(r[6], "||x|y.kvl");

	struct row
	{
		unsigned pos;
		std::string chosen;
	};
	// The positions jump about, so a choice left over from the previous row would show. The parent
	// row yields the bare "..", not a full path.
	const row picks[] = {{1, root + "/home"}, {6, root + "/x=y.kvl"}, {3, root + "/Fjörður-kort.kvl"}, {0, ".."}};
	for(const row& p : picks) {
		select(m, p.pos);
		EXPECT_EQ(m.chosen_path(), p.chosen);
	}
	EXPECT_TRUE(m.is_directory_choice(".."));
	EXPECT_TRUE(m.is_directory_choice(root + "/zeta"));
	EXPECT_FALSE(m.is_directory_choice(root + "/a.kvl"));
}

TEST_F(file_menu_test, the_top_has_no_parent_entry_and_cannot_be_left)
{
	file_menu m(video, "/");
	ASSERT_GT(m.number_of_items(), 0u);
	EXPECT_NE(rows(m)[0], "|..");
	// The sum leaves no room for an extra row, so a parent entry anywhere in the list would fail
	// here.
	EXPECT_EQ(m.number_of_items(), m.directories().size() + m.files().size());
	select(m, 0);
	EXPECT_EQ(m.chosen_path(), "/" + m.directories().front());
	m.enter_directory("..");
	EXPECT_EQ(m.current_directory(), "/");

	// One level below the top, ".." leads back to "/".
	m.enter_directory(root.substr(0, root.find('/', 1)));
	m.enter_directory("..");
	EXPECT_EQ(m.current_directory(), "/");
	EXPECT_EQ(m.chosen_path(), "/");
}

TEST_F(file_menu_test, a_start_file_opens_its_directory_and_stays_chosen_until_moved)
{
	struct row
	{
		std::string start, dir, chosen;
	};
	// An existing file opens its directory and becomes the choice, and an existing folder opens as
	// it is. A path that does not exist falls back to "/", even when its parent exists, as for
	// missing.kvl.
	const row rows_[] = {
		{root + "/a.kvl", root, root + "/a.kvl"},
		{root + "/home/user", root + "/home/user", root + "/home/user"},
		{root + "/missing.kvl", "/", "/"},
		{root + "/nowhere/a.kvl", "/", "/"},
	};
	for(const row& r : rows_) {
		SCOPED_TRACE(r.start);
		file_menu m(video, r.start);
		EXPECT_EQ(m.current_directory(), r.dir);
		EXPECT_EQ(m.chosen_path(), r.chosen);
	}
	file_menu m(video, root + "/b.kvl");
	// Entering a folder drops the start file as the choice. The new listing holds the parent entry
	// and "user", hence two rows.
	m.enter_directory(root + "/home");
	EXPECT_EQ(m.chosen_path(), root + "/home");
	EXPECT_EQ(rows(m).size(), 2u);
}

TEST_F(file_menu_test, path_arithmetic)
{
	struct join_row
	{
		std::string dir, name, joined;
	};
	// Exactly one slash joins the parts, whichever side brings it. ".." removes the last component
	// instead of being appended, with or without a trailing slash on the directory, and an empty
	// name leaves the directory unchanged.
	const join_row joins[] = {
		{"/home/", "a", "/home/a"},
		{"/home", "/x", "/home/x"},
		{"/", "a", "/a"},
		{root + "/home/user", "..", root + "/home"},
		{root + "/home/user/", "..", root + "/home"},
		{"/home", "", "/home"},
		{"/", "..", "/"},
		{"", "a", "/a"},
	};
	for(const join_row& r : joins) {
		EXPECT_EQ(file_menu::join_path(r.dir, r.name), r.joined) << r.dir << " + " << r.name;
	}
	struct parent_row
	{
		std::string path;
		unsigned levels;
		std::string parent;
	};
	// Climbing stops at "/", however many levels are asked for. A relative name that does not
	// exist comes back unchanged, and an empty path counts as the top.
	const parent_row parents[] = {
		{root + "/home/user", 1, root + "/home"},
		{root + "/home/user", 2, root},
		{root + "/a.kvl", 1, root.substr(0, root.rfind('/'))}, // a file: from its directory
		{"/", 1, "/"},
		{"/tmp", 1, "/"},
		{"/tmp", 5, "/"},
		{"no-such-name", 1, "no-such-name"},
		{"", 1, "/"},
	};
	for(const parent_row& r : parents) {
		EXPECT_EQ(file_menu::parent_directory(r.path, r.levels), r.parent) << r.path << " x" << r.levels;
	}
	EXPECT_EQ(file_menu::without_trailing_slash("/"), "");
	// One slash is removed per call, so "/a//" keeps its other one and "/" becomes empty.
	EXPECT_EQ(file_menu::without_trailing_slash("/a//"), "/a/");
	EXPECT_EQ(file_menu::directory_of(root + "/a.kvl"), root);
	// The result is the text before the last slash, which is empty for a file at the top; a name
	// without a slash comes back whole.
	EXPECT_EQ(file_menu::directory_of("/a.kvl"), "");
	EXPECT_EQ(file_menu::directory_of("plain"), "plain");
}

TEST_F(file_menu_test, narrow_rows_are_cut_by_whole_characters_and_folders_sooner)
{
	const std::string name = "ÅÅÅÅÅÅÅÅÅÅÅÅÅÅÅÅÅÅÅÅÅÅÅÅÅÅÅÅÅÅÅÅÅÅÅÅÅÅÅÅÅÅÅÅ";
	std::filesystem::create_directories(root + "/narrow/" + name);
	tree.write("narrow/" + name + ".kvl", "");
	file_menu m(video, root + "/narrow");
	// Away from the mouse, which rests at (0, 0).
	m.set_location(rect(300, 100, 400, 300));
	// Lists the folder again now that the width is known, so that the rows are cut for 400 pixels;
	// the constructor's listing ran before the location was set.
	m.enter_directory(root + "/narrow");
	ASSERT_EQ(m.number_of_items(), 3u);
	const std::string folder = m.item_at_position(1).fields.back();
	const std::string file = m.item_at_position(2).fields.back();
	EXPECT_LT(folder.size(), file.size());
	EXPECT_LT(file.size(), name.size());
	// Whole "Å"s only (two bytes each), and the row fits the width less 55.
	EXPECT_EQ(folder.size() % 2, 0u);
	EXPECT_EQ(file.size() % 2, 0u);
	EXPECT_LE(font::line_width("=" + file, 14), 400 - 55);
	EXPECT_EQ(m.item_at_position(1).fields.front(), "&misc/folder-icon.png");
	// Choosing the cut row gives the whole name.
	select(m, 2);
	EXPECT_EQ(m.chosen_path(), root + "/narrow/" + name + ".kvl");
}

TEST_F(file_menu_test, creating_and_removing_change_the_tree_or_nothing)
{
	file_menu m(video, root);
	EXPECT_TRUE(m.create_subdirectory("new"));
	// The new folder appears at its sorted place without being chosen: the choice is still the
	// listed directory.
	EXPECT_EQ(m.directories(), (std::vector<std::string>{"home", "new", "zeta"}));
	EXPECT_EQ(m.chosen_path(), root);

	select(m, 5); // a.kvl: .., 3 folders, then the files
	ASSERT_EQ(m.chosen_path(), root + "/a.kvl");
	EXPECT_EQ(m.remove_chosen_file(), 0);
	EXPECT_FALSE(std::filesystem::exists(root + "/a.kvl"));
	EXPECT_EQ(m.chosen_path(), root);
	EXPECT_EQ(m.files().size(), 3u);

	// Failures: an existing folder, a folder chosen for removal, a vanished file, "..".
	const std::vector<std::string> before = rows(m);
	EXPECT_FALSE(m.create_subdirectory("zeta"));
	// Missing parents are not created along the way, so a nested name fails when its parent is
	// absent.
	EXPECT_FALSE(m.create_subdirectory("no/such/parent"));
	// Position 3 is "zeta" and position 0 is the parent entry. Both are refused with -1, and the
	// choice stays where it was.
	for(unsigned pos : {3u, 0u}) {
		select(m, pos);
		const std::string chosen = m.chosen_path();
		EXPECT_EQ(m.remove_chosen_file(), -1) << chosen;
		EXPECT_EQ(m.chosen_path(), chosen);
	}
	EXPECT_TRUE(std::filesystem::is_directory(root + "/new"));
	// With three folders, position 4 is the first file. It is deleted without the menu knowing,
	// and the failed removal does not refresh the listing, so the rows still equal those saved
	// before, vanished name included.
	select(m, 4);
	std::filesystem::remove(m.chosen_path());
	EXPECT_EQ(m.remove_chosen_file(), -1);
	EXPECT_EQ(rows(m), before);
}

TEST_F(file_menu_test, a_folder_that_cannot_be_listed_shows_only_the_parent_entry)
{
	file_menu m(video, root);
	m.enter_directory(root + "/vanished");
	EXPECT_EQ(rows(m), (std::vector<std::string>{"|.."}));
	// The superuser can list a folder whatever its mode bits say, so the permission case makes
	// sense for other users only.
	if(::geteuid() != 0) {
		::chmod((root + "/zeta").c_str(), 0);
		tree.write("zeta/inside.kvl", "");
		m.enter_directory(root + "/zeta");
		EXPECT_EQ(rows(m), (std::vector<std::string>{"|.."}));
		::chmod((root + "/zeta").c_str(), 0755);
	}
}

using XvfbFileMenu = korvane::test::on_x11_only<file_menu_test>;

TEST_F(XvfbFileMenu, a_listing_in_a_dialog_frame)
{
	SDL_FillRect(video.get_surface().get(), nullptr, 0);
	gui::dialog_frame frame(video, "Load Map");
	frame.layout(150, 100, 500, 400);
	frame.draw();
	file_menu m(video, root + "/b.kvl");
	const SDL_Rect inside = frame.get_layout().interior;
	const SDL_Rect title = frame.get_layout().title;
	// The list starts 10 pixels below the title and keeps 10 pixels free at the left, right and
	// bottom of the interior; its height is therefore measured from top, not from inside.y.
	const int top = title.y + title.h + 10;
	m.set_location(rect(inside.x + 10, top, inside.w - 20, inside.y + inside.h - top - 10));
	m.enter_directory(root);
	// Position 4 is a.kvl, after the parent entry, "home", "zeta" and the capitalised file. Moving
	// there replaces the start file b.kvl as the choice.
	select(m, 4);
	m.draw();
	video.flip();
	EXPECT_EQ(m.chosen_path(), root + "/a.kvl");
	EXPECT_FALSE(korvane::test::save_screenshot(video.get_surface()).empty());
}

} // namespace
