// Installed and publishable add-ons, and the publish file.

#include "shell/addon_info.hpp"

#include "addons_sandbox.hpp"
#include "base/filesystem.hpp"
#include "serialization/string_utils.hpp"
#include "support/test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using korvane::test::addons_sandbox;
using strings = std::vector<std::string>;

TEST(addon_info, the_add_ons_directory_is_below_the_user_data_tree)
{
	addons_sandbox box(false);
	EXPECT_EQ(get_addon_dir(), box.addons());
}

TEST(addon_info, installed_add_ons_have_a_main_file_beside_or_inside)
{
	addons_sandbox box;
	// 'c.cfg' alone, an empty 'd/' and a hidden directory are no add-ons.
	std::filesystem::create_directories(box.addon_path("d"));
	std::filesystem::create_directories(box.addon_path(".svn"));
	std::filesystem::copy_file(box.addon_path("Main_Cfg/_main.cfg"), box.addon_path(".svn/_main.cfg"));

	EXPECT_EQ(get_installed_addons(), (strings{"Beside", "Ign_Beside", "Main_Cfg"}));
	EXPECT_EQ(get_publishable_addons(), (strings{"Beside", "Main_Cfg"}));
}

TEST(addon_info, names_that_look_alike_are_shown_apart)
{
	const struct
	{
		std::string name, shown; ///< as drawn, one level of backslashes taken off the marked-up text
	} rows[] = {
		{"Foo_Bar", "\"Foo_Bar\""},
		{"Foo_Bar ", "\"Foo_Bar \""},
		{" Foo_Bar", "\" Foo_Bar\""},
		{"foo_bar", "\"foo_bar\""},
		{"Foo\tBar", "\"Foo\\x09Bar\""},
		{"Foo\x7f", "\"Foo\\x7F\""},
		// A name that spells another's shown form is shown otherwise.
		{"Foo\\x09Bar", "\"Foo\\\\x09Bar\""},
		{"\"Foo_Bar\"", "\"\\\"Foo_Bar\\\"\""},
		// The list's column and help separators: "=" is shown as it is, "|" as its code.
		{"a=b", "\"a=b\""},
		{"a\\=b", "\"a\\\\=b\""},
		{"a|b", "\"a\\x7Cb\""},
		{"a\\x7Cb", "\"a\\\\x7Cb\""},
		// Letters beyond ASCII: their codes beside them, so that "Foo_Bar" with a Cyrillic o is not taken for it.
		{"F\xD0\xBEo_Bar", "\"F\xD0\xBEo_Bar\" (F\\u043Eo_Bar)"},
		{"F\\u043Eo_Bar", "\"F\\\\u043Eo_Bar\""},
		{"\xF0\x9F\x90\x89|", "\"\xF0\x9F\x90\x89\\x7C\" (\\U0001F409\\x7C)"},
		// A folder made by hand whose name is no UTF-8: each such byte in its code.
		{"Foo\xFF", "\"Foo\xFF\" (Foo\\xFF)"},
	};
	std::vector<std::string> seen;
	for(const auto& r : rows) {
		std::string drawn = addon_shown_name(r.name);
		utils::unescape(drawn);
		EXPECT_EQ(drawn, r.shown) << r.name;
		seen.push_back(drawn);
	}
	std::sort(seen.begin(), seen.end());
	EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end());
}

TEST(addon_info, the_removal_list_names_each_real_file_or_folder_once)
{
	namespace fs = std::filesystem;
	struct layout
	{
		const char* what;
		strings files;                                          ///< written, folders made on the way
		std::vector<std::pair<const char*, const char*>> links; ///< name, target
		strings listed;
	};
	const layout table[] = {
		{"main files beside and inside, and what is no add-on",
			{"a.cfg", "a/_main.cfg", "b_c/_main.cfg", "d/readme.txt", "notes.txt", "x.cfg.bak"}, {}, {"a", "x", "b_c"}},
		{"a link to another add-on's folder", {"a/_main.cfg"}, {{"b", "a"}}, {"a"}},
		{"a link to the folder of an add-on with its main file beside", {"a.cfg", "a/_main.cfg"}, {{"c", "a"}}, {"a"}},
		{"a link to another add-on's main file", {"a.cfg", "a/units.cfg"}, {{"x.cfg", "a.cfg"}}, {"a"}},
		// Its folder is the add-ons directory, which is met first.
		{"a link to the add-ons directory itself", {"self.cfg", "a/_main.cfg"}, {{"self", "."}}, {"a"}},
		// The listing does not go into the folders: links inside them are never followed.
		{"links to itself inside a folder", {"a/_main.cfg"}, {{"a/x", "."}, {"a/y", "."}}, {"a"}},
		// A main file that leads nowhere is no second name of anything: its folder is still listed. A link to
		// itself leads nowhere either.
		{"a broken link as a main file", {"x/_main.cfg"}, {{"x.cfg", "missing.cfg"}, {"y.cfg", "y.cfg"}}, {"x"}},
		// The start reads it and reports it failed: it can be removed.
		{"a broken link as the only main file", {"x/units.cfg", "d/readme.txt"}, {{"x.cfg", "missing.cfg"}}, {"x"}},
		// The real add-on is listed under its own name, whatever links to it sort first.
		{"a link to a folder sorting first", {"Foo_Bar/_main.cfg"}, {{"A_link", "Foo_Bar"}}, {"Foo_Bar"}},
		{"a link to a main file sorting first", {"Foo_Bar.cfg", "Foo_Bar/units.cfg"}, {{"A_link.cfg", "Foo_Bar.cfg"}},
			{"Foo_Bar"}},
		{"links to both sorting first", {"Foo_Bar.cfg", "Foo_Bar/units.cfg"},
			{{"A_link.cfg", "Foo_Bar.cfg"}, {"A_link", "Foo_Bar"}}, {"Foo_Bar"}},
	};
	for(const layout& l : table) {
		addons_sandbox box(false);
		for(const std::string& f : l.files) {
			fs::create_directories(fs::path(box.addon_path(f)).parent_path());
			std::FILE* out = std::fopen(box.addon_path(f).c_str(), "wb");
			ASSERT_NE(out, nullptr) << f;
			std::fputs("#\n", out);
			std::fclose(out);
		}
		for(const auto& link : l.links) {
			fs::create_symlink(link.second, box.addon_path(link.first));
		}
		EXPECT_EQ(get_removable_addons(), l.listed) << l.what;
	}

	// As many add-ons as the bound are all listed; one more entry, and the listing stops there.
	addons_sandbox box(false);
	strings all;
	for(std::size_t i = 0; i < max_addon_folders; ++i) {
		all.push_back("d" + std::to_string(100000 + i));
		fs::create_directory(box.addon_path(all.back()));
		std::fclose(std::fopen(box.addon_path(all.back() + "/_main.cfg").c_str(), "wb"));
	}
	EXPECT_EQ(get_removable_addons(), all);
	fs::create_directories(box.addon_path("zz"));
	std::fclose(std::fopen(box.addon_path("zz/_main.cfg").c_str(), "wb"));
	EXPECT_EQ(get_removable_addons(), all);
	// Folders without a main file count as entries.
	fs::remove_all(box.addon_path("d100000/_main.cfg"));
	all.erase(all.begin());
	EXPECT_EQ(get_removable_addons(), all);
}

TEST(addon_info, no_add_ons_directory_lists_nothing)
{
	addons_sandbox box(false);
	std::filesystem::remove_all(box.addons());
	EXPECT_TRUE(get_installed_addons().empty());
	EXPECT_TRUE(get_publishable_addons().empty());
	config description;
	read_addon_publish_info("Beside", description);
	EXPECT_TRUE(description.empty());
}

TEST(addon_info, a_written_publish_file_is_read_from_then_on)
{
	addons_sandbox box;
	config description;
	read_addon_publish_info("Beside", description);
	EXPECT_EQ(description["title"].str(), "Beside");
	EXPECT_TRUE(description["passphrase"].empty());

	description["passphrase"] = "abcdefgh";
	write_addon_publish_info("Beside", description);
	EXPECT_TRUE(std::filesystem::exists(box.addon_path("Beside.pbl")));
	// The author's own file is left as it was.
	EXPECT_EQ(korvane::test::slurp(box.addon_path("Beside/_server.pbl")).find("abcdefgh"), std::string::npos);

	config again;
	read_addon_publish_info("Beside", again);
	EXPECT_EQ(again, description);
	EXPECT_EQ(get_publishable_addons(), (strings{"Beside", "Main_Cfg"}));
}

TEST(addon_info, a_publish_file_that_does_not_parse_throws)
{
	addons_sandbox box;
	std::filesystem::remove(box.addon_path("Beside/_server.pbl"));
	{
		std::FILE* f = std::fopen(box.addon_path("Beside.pbl").c_str(), "wb");
		std::fputs("[unclosed]\npassphrase=\"x\"\n", f);
		std::fclose(f);
	}
	config description;
	EXPECT_THROW(read_addon_publish_info("Beside", description), config::error);
}

} // namespace
