// The add-on archive: escaping of file bytes, name checks, ignore patterns,
// packing an installed add-on and unpacking a received one.

#include "shell/addon_archive.hpp"

#include "addons_sandbox.hpp"
#include "base/filesystem.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using korvane::test::addons_sandbox;
using strings = std::vector<std::string>;

TEST(addon_archive, escaping_round_trips_every_byte)
{
	// A zero byte and a byte 1 are each stored as byte 1 followed by the value plus one: 0 gives 1
	// 1, 1 gives 1 2, and 2 stays itself. So 0 1 2 becomes 1 1 1 2 2. The explicit lengths keep
	// the zero byte from ending the string.
	struct
	{
		std::string bytes, stored;
	} const cases[] = {
		{std::string("\0\1\2", 3), std::string("\1\1\1\2\2", 5)},
		{"", ""},
		{"plain text\n", "plain text\n"},
		{std::string("\1\1", 2), std::string("\1\2\1\2", 4)},
	};
	for(const auto& c : cases) {
		EXPECT_EQ(encode_binary(c.bytes), c.stored);
		EXPECT_EQ(unencode_binary(c.stored), c.bytes);
	}

	std::string all;
	for(int b = 0; b < 256; ++b) {
		all += static_cast<char>(b);
	}
	const std::string stored = encode_binary(all);
	// Stored text must hold no zero byte at all, whichever bytes the file had.
	EXPECT_EQ(stored.find('\0'), std::string::npos);
	EXPECT_EQ(unencode_binary(stored), all);
}

TEST(addon_archive, a_lone_escape_byte_at_the_end_is_kept)
{
	EXPECT_EQ(unencode_binary(std::string("ab\1", 3)), std::string("ab\1", 3));
	EXPECT_EQ(unencode_binary(std::string("\1", 1)), std::string("\1", 1));
	// An escape before any byte yields that byte less one, whatever it is.
	EXPECT_EQ(unencode_binary(std::string("\1b", 2)), "a");
}

TEST(addon_archive, name_legality)
{
	// Two dots in a row are refused anywhere in a name, even in "a..b", which is no path upwards.
	// Single dots are fine, as "x.y.z" shows further down.
	for(const char* bad : {"", ".", "..", "a/b", "a\\b", "c:", "a..b", "x..", "../x", "/"}) {
		EXPECT_FALSE(addon_name_legal(bad)) << "'" << bad << "'";
	}
	// Names that would show as another: blanks at either end, control characters.
	for(const std::string& bad : std::vector<std::string>{"Foo_Bar ", " Foo_Bar", " ", "Foo\tBar",
			std::string("Foo\0Bar", 7), "Foo\x1b[2J", "Foo\x7f", "Foo\n"}) {
		// These are std::string and not const char*, because "Foo\0Bar" would otherwise end at its
		// zero byte and be tested as the plain name Foo.
		EXPECT_FALSE(addon_name_legal(bad)) << "'" << bad << "'";
	}
	for(const char* good : {"a.b", ".a", "a b", "_main.cfg", "x.y.z"}) {
		EXPECT_TRUE(addon_name_legal(good)) << "'" << good << "'";
		// The check for an add-on's own name is the stricter of the two, but ordinary names must
		// pass both.
		EXPECT_TRUE(addon_own_name_legal(good)) << "'" << good << "'";
	}
	// An add-on's own name with a character drawn as nothing or as a blank would look like another's
	// beside it; one that is no UTF-8 cannot be drawn. Letters beyond ASCII are shown in their codes.
	for(const char* bad : {"Foo\xE2\x80\x8B_Bar",
			"Foo\xC2\xA0"
			"Bar",
			"Foo_Bar\xE2\x80\x8D",
			"\xEF\xBB\xBF"
			"Foo_Bar",
			"Foo\xE2\x80\xAE"
			"Bar",
			"Foo\xE3\x80\x80"
			"Bar",
			"Foo\xC2\xAD_Bar", "Foo_Bar\xF3\xA0\x80\x81", "Foo\xC2\x85", "Foo\xFF", "Foo\xC0\xAF", "Foo\xED\xA0\x80",
			"Foo\xE2\x80"}) {
		// Some of the literals above are split in two because a hex escape takes in every hex
		// digit that follows: "\xA0Bar" would swallow the B and the a.
		EXPECT_FALSE(addon_own_name_legal(bad)) << "'" << bad << "'";
	}
	for(const char* shown_apart : {"F\xD0\xBEo_Bar",
			"F\xC3\xBC\xC3\x9F"
			"e",
			"\xF0\x9F\x90\x89"}) {
		EXPECT_TRUE(addon_own_name_legal(shown_apart)) << "'" << shown_apart << "'";
	}
	EXPECT_FALSE(addon_own_name_legal("..")) << "what no file may be named, no add-on may";
	// Inside an add-on a file may still be named so: it is never taken for an add-on.
	EXPECT_TRUE(addon_name_legal("Foo\xC2\xA0"
								 "Bar.png"));
	config archive;
	archive.add_child("dir")["name"] = "Foo\xE2\x80\x8B_Bar";
	// The directory in the archive and the requested name agree byte for byte, so the refusal
	// comes from the name itself and not from a mismatch.
	EXPECT_FALSE(archive_fits_addon(archive, "Foo\xE2\x80\x8B_Bar"));
}

TEST(addon_archive, names_are_checked_at_every_depth)
{
	config archive;
	config& top = archive.add_child("dir");
	top["name"] = "Addon";
	top.add_child("file")["name"] = "ok.cfg";
	config& sub = top.add_child("dir");
	sub["name"] = "sub";
	EXPECT_TRUE(check_names_legal(archive));

	// sub still refers into archive, so the bad name lands two directories down while everything
	// above it stays legal. A check of the top level alone would miss it.
	sub.add_child("file")["name"] = "../x";
	EXPECT_FALSE(check_names_legal(archive));

	config nameless;
	// A directory without a name attribute is refused just as an empty name is.
	nameless.add_child("dir").add_child("dir");
	EXPECT_FALSE(check_names_legal(nameless));
}

TEST(addon_archive, ignore_file_lines_are_taken_as_they_stand)
{
	addons_sandbox box(false);
	std::filesystem::create_directories(box.addon_path("A"));
	// A carriage return stays part of its line; an empty line is a pattern.
	std::filesystem::path ign = box.addon_path("A/_server.ign");
	{
		// Binary mode keeps the carriage return and the newlines exactly as written.
		std::FILE* f = std::fopen(ign.c_str(), "wb");
		std::fputs("images/\r\n\n*.xcf\nart/\n", f);
		std::fclose(f);
	}
	const ignore_patterns p = read_ignore_patterns("A");
	// Only a line whose last character is a slash becomes a directory pattern, with the slash
	// dropped: "art/" gives "art". "images/" followed by a carriage return ends in that character,
	// so it stays a file pattern.
	EXPECT_EQ(p.file_patterns, (strings{"images/\r", "", "*.xcf"}));
	EXPECT_EQ(p.dir_patterns, (strings{"art"}));

	// An add-on without an ignore file gets the default list, which has no directory patterns.
	const ignore_patterns defaults = read_ignore_patterns("Missing");
	EXPECT_EQ(defaults.file_patterns,
		(strings{"*~", "*-bak", "*.pbl", "*.ign", "*.exe", "*.bat", "*.com", "*.scr", "*.sh"}));
	EXPECT_TRUE(defaults.dir_patterns.empty());
}

TEST(addon_archive, default_patterns_leave_out_backups_publish_files_and_programs)
{
	addons_sandbox box;
	config archive;
	archive_addon("Beside", archive);
	// Hidden entries never appear; no directory is left out by the defaults.
	EXPECT_EQ(addons_sandbox::paths(archive),
		(strings{"Beside.cfg", "Beside/", "Beside/ai.py.unchecked", "Beside/bytes.bin", "Beside/units.cfg",
			"Beside/deep/", "Beside/deep/x.unchecked", "Beside/images/", "Beside/images/a.txt"}));
	const config& dir = *archive.child("dir");
	// The archive holds the escaped form of the file's bytes: x 0 1 2 on disk is x 1 1 1 2 2 here.
	EXPECT_EQ(dir.find_child("file", "name", "bytes.bin")->get_attribute("contents").str(),
		std::string("x\1\1\1\2\2", 6));
}

TEST(addon_archive, an_ignore_file_replaces_the_defaults_but_never_lets_a_publish_file_out)
{
	addons_sandbox box;
	config archive;
	// keep.txt~ matches the default "*~" and _server.ign matches the default "*.ign", so their
	// presence shows that an ignore file replaces the defaults instead of adding to them.
	archive_addon("Main_Cfg", archive);
	// _server.ign wins over Main_Cfg.ign (which would have left out keep.txt~);
	// "images/" applies at every depth; _server.pbl holds the passphrase.
	EXPECT_EQ(addons_sandbox::paths(archive), (strings{"Main_Cfg/", "Main_Cfg/_main.cfg", "Main_Cfg/_server.ign",
												  "Main_Cfg/keep.txt~", "Main_Cfg/sub/", "Main_Cfg/sub/z.txt"}));
}

TEST(addon_archive, the_main_file_is_packed_whatever_the_patterns)
{
	addons_sandbox box;
	config archive;
	// tools.sh would fall to the default "*.sh"; that it is packed shows the add-on's own patterns
	// were used.
	archive_addon("Ign_Beside", archive);
	EXPECT_EQ(addons_sandbox::paths(archive), (strings{"Ign_Beside.cfg", "Ign_Beside/", "Ign_Beside/tools.sh"}));
}

TEST(addon_archive, an_add_on_that_is_not_there_packs_to_a_bare_directory_node)
{
	addons_sandbox box;
	config archive;
	// An add-on that is not installed raises no error here: the caller gets one dir node whose
	// only attribute is the name it asked for.
	archive_addon("Nothing", archive);
	ASSERT_EQ(archive.child_count(), 1u);
	const config& dir = *archive.child("dir");
	EXPECT_EQ(dir["name"].str(), "Nothing");
	EXPECT_EQ(dir.values().size(), 1u);
	EXPECT_EQ(dir.child_count(), 0u);
}

TEST(addon_archive, pack_unpack_and_pack_again_give_one_tree)
{
	addons_sandbox box;
	config first;
	archive_addon("Beside", first);
	// Both the directory and the main file beside it have to go, or the second packing could find
	// the old files and match without anything having been unpacked.
	ASSERT_TRUE(delete_directory(box.addon_path("Beside")));
	ASSERT_TRUE(delete_directory(box.addon_path("Beside.cfg")));

	unarchive_addon(first);
	EXPECT_EQ(korvane::test::slurp(box.addon_path("Beside/bytes.bin")), std::string("x\0\1\2", 4));
	config second;
	archive_addon("Beside", second);
	EXPECT_EQ(first, second);
}

TEST(addon_archive, unpacking_creates_the_add_ons_directory_and_leaves_other_files)
{
	addons_sandbox box(false);
	// The directory that holds the add-ons is removed with its parent, so unpacking has to create
	// the whole path below userdata.
	std::filesystem::remove_all(box.root() + "/userdata/data");
	std::filesystem::create_directories(box.root() + "/userdata");
	config archive;
	config& main = archive.add_child("file");
	main["name"] = "New.cfg";
	main["contents"] = "main";
	// A dir node with no children still has to produce a directory, an empty one.
	archive.add_child("dir")["name"] = "New";
	unarchive_addon(archive);
	EXPECT_EQ(korvane::test::slurp(box.addon_path("New.cfg")), "main");
	EXPECT_TRUE(std::filesystem::is_directory(box.addon_path("New")));
}

TEST(addon_archive, links_are_neither_packed_nor_written_through)
{
	addons_sandbox box;
	korvane::test::temp_dir outside;
	const std::string secret = outside.write("secret.txt", "private");
	std::filesystem::create_directories(outside.path() + "/tree");
	// One link leads to a file and one to a directory, both outside the sandbox, since reading or
	// writing through either would take a different path.
	ASSERT_EQ(::symlink(secret.c_str(), box.addon_path("Beside/linked.txt").c_str()), 0);
	ASSERT_EQ(::symlink((outside.path() + "/tree").c_str(), box.addon_path("Beside/linked_dir").c_str()), 0);

	config archive;
	archive_addon("Beside", archive);
	for(const std::string& p : addons_sandbox::paths(archive)) {
		// Searching for "linked" covers both links, and also whatever would be listed below
		// linked_dir if it were followed.
		EXPECT_EQ(p.find("linked"), std::string::npos) << p;
	}

	// Unpacking over the links replaces them; their targets stay as they were.
	config hostile;
	config& dir = hostile.add_child("dir");
	dir["name"] = "Beside";
	config& f = dir.add_child("file");
	f["name"] = "linked.txt";
	f["contents"] = "overwritten";
	// This node has the name of the link to a directory. Following the link would put planted.txt
	// in the outside tree; instead a real directory must take its place.
	config& sub = dir.add_child("dir");
	sub["name"] = "linked_dir";
	config& inner = sub.add_child("file");
	inner["name"] = "planted.txt";
	inner["contents"] = "planted";
	unarchive_addon(hostile);
	// The target is read by its own path, so a write through the link would show up as
	// "overwritten".
	EXPECT_EQ(korvane::test::slurp(secret), "private");
	EXPECT_FALSE(std::filesystem::exists(outside.path() + "/tree/planted.txt"));
	EXPECT_EQ(korvane::test::slurp(box.addon_path("Beside/linked.txt")), "overwritten");
	EXPECT_EQ(korvane::test::slurp(box.addon_path("Beside/linked_dir/planted.txt")), "planted");
}

TEST(addon_archive, unpacking_refuses_an_illegal_name_that_slipped_past_the_caller)
{
	addons_sandbox box(false);
	config archive;
	config& dir = archive.add_child("dir");
	// From the add-ons directory, ".." leads to userdata/data, which is why the last check looks
	// for escaped.cfg there.
	dir["name"] = "..";
	config& f = dir.add_child("file");
	f["name"] = "escaped.cfg";
	f["contents"] = "x";
	// Callers can test names with check_names_legal, but unpacking does not rely on it: it throws,
	// and the file must not have been written.
	EXPECT_THROW(unarchive_addon(archive), io_exception);
	EXPECT_FALSE(std::filesystem::exists(box.root() + "/userdata/data/escaped.cfg"));
}

TEST(addon_archive, find_scripts_lists_files_below_the_directories_in_order)
{
	config archive;
	config& main = archive.add_child("file");
	// This file has the right ending but lies beside the directory, not in it, so it is not
	// listed.
	main["name"] = "top.unchecked";
	config& dir = archive.add_child("dir");
	dir["name"] = "A";
	dir.add_child("file")["name"] = "ai.py.unchecked";
	// A name that is nothing but the ending does not count as a script.
	dir.add_child("file")["name"] = ".unchecked";
	dir.add_child("file")["name"] = "plain.py";
	config& sub = dir.add_child("dir");
	sub["name"] = "sub";
	sub.add_child("file")["name"] = "x.unchecked";

	strings names;
	for(const config* f : find_scripts(archive, ".unchecked")) {
		names.push_back((*f)["name"].str());
	}
	// The directory's own file comes before the one in its subdirectory, and plain.py is passed
	// over for lack of the ending.
	EXPECT_EQ(names, (strings{"ai.py.unchecked", "x.unchecked"}));
}

} // namespace
