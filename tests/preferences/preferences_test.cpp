/*
 * Drives the preferences store and the file behind it through their public functions, with a fresh
 * sandbox for each test. A preferences_file_scope reads the file into the store when it is made
 * and writes the store's changes back when it ends, so the tests use inner blocks to settle when
 * the file is written before they look at it. write_preferences does the same write on demand. The
 * store is shared by all these calls and works without a scope too, but then nothing reaches the
 * file unless write_preferences is called.
 */
#include "preferences/preferences.hpp"

#include "base/config.hpp"
#include "base/filesystem.hpp"
#include "base/preferences_locale.hpp"
#include "serialization/parser.hpp"
#include "support/preferences_sandbox.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using korvane::test::prefs_sandbox;

TEST(preferences_store, get_set_clear)
{
	prefs_sandbox box;
	EXPECT_EQ(preferences::get("never"), "");
	EXPECT_EQ(preferences::get_prefs().values().count("never"), 0u); // reading creates nothing
	preferences::set("scroll", "70");
	EXPECT_EQ(preferences::get("scroll"), "70");
	preferences::set("scroll", "");
	EXPECT_EQ(preferences::get("scroll"), "");
	// Clearing a key that was not stored has to pass quietly.
	preferences::clear("absent");
	preferences::set("a", "1");
	preferences::clear("a");
	EXPECT_EQ(preferences::get_prefs().values().count("a"), 0u);
	// The locale is kept under the ordinary key "locale", so it can be read both ways and cleared
	// like any other key.
	preferences::set_locale("de_DE");
	EXPECT_EQ(preferences::get("locale"), "de_DE");
	EXPECT_EQ(preferences::locale(), "de_DE");
	preferences::clear("locale");
}

TEST(preferences_store, file_round_trip_keeps_order_drops_empty_values)
{
	prefs_sandbox box;
	{
		preferences_file_scope scope;
		EXPECT_TRUE(preferences::get_prefs().empty());
		preferences::set("adjust_gamma", "yes");
		preferences::set("UI_volume", "80");
		preferences::set("UI_sound", "no");
		preferences::set("gone", "");
		preferences::set("quote", "say \"hi\"");
		config hotkeys;
		config& h = hotkeys.add_child("hotkey");
		h["command"] = "undo";
		h["key"] = "u";
		preferences::set_children("hotkey", "command", hotkeys);
	}
	// Keys come out in byte order, which puts capitals before small letters: UI_sound, UI_volume,
	// adjust_gamma. "gone" is dropped for its empty value, a quote inside a value is doubled, and
	// children follow the attributes.
	EXPECT_EQ(box.read_file(), "UI_sound=\"no\"\n"
							   "UI_volume=\"80\"\n"
							   "adjust_gamma=\"yes\"\n"
							   "quote=\"say \"\"hi\"\"\"\n"
							   "[hotkey]\n"
							   "\tcommand=\"undo\"\n"
							   "\tkey=\"u\"\n"
							   "[/hotkey]\n");
	// Set outside a scope, so it does not reach the file; the next scope reads 80 over it.
	preferences::set("UI_volume", "1");
	{
		preferences_file_scope scope;
		EXPECT_EQ(preferences::get("UI_volume"), "80");
		EXPECT_EQ(preferences::get("quote"), "say \"hi\"");
		ASSERT_NE(preferences::get_prefs().child("hotkey"), nullptr);
		// An empty value set over one the file holds takes its line out at the write.
		preferences::set("UI_volume", "");
	}
	EXPECT_EQ(box.read_file().find("UI_volume"), std::string::npos);
}

TEST(preferences_store, hand_written_server_survives_rewrites)
{
	prefs_sandbox box;
	box.write_file("scroll=\"20\"\n[server]\n\tname=\"Home\"\n\taddress=\"home.example:15000\"\n[/server]\n");
	// Two rounds, so the second reads what the first wrote. Scroll ends as 30 + 1 = 31, and
	// set_children replaces the hotkey of round one instead of adding a second.
	for(int i = 0; i < 2; ++i) {
		preferences_file_scope scope;
		preferences::set("scroll", std::to_string(30 + i));
		config hotkeys;
		hotkeys.add_child("hotkey")["command"] = "undo";
		preferences::set_children("hotkey", "command", hotkeys);
	}
	config back;
	read_kvl_string(back, box.read_file());
	EXPECT_EQ(back["scroll"], "31");
	ASSERT_EQ(back.get_children("server").size(), 1u);
	EXPECT_EQ((*back.child("server"))["address"], "home.example:15000");
	EXPECT_EQ(back.get_children("hotkey").size(), 1u);
}

TEST(preferences_store, a_file_that_does_not_read_stops_and_stays)
{
	prefs_sandbox box;
	// The hotkey tag is not closed, which makes the parser fail.
	const std::string broken = "scroll=\"20\"\n[hotkey]\n\tcommand=\"undo\"\n";
	box.write_file(broken);
	preferences::set("kept", "1");
	// The constructor throws, so the scope's destructor does not run and cannot write over the
	// file.
	EXPECT_THROW(preferences_file_scope scope, config::error);
	EXPECT_EQ(box.read_file(), broken);
	EXPECT_EQ(preferences::get("kept"), "1");
}

TEST(preferences_store, a_file_cut_short_by_the_bound_is_refused_and_never_overwritten)
{
	const std::string text = "scroll=\"20\"\n[hotkey]\n\tcommand=\"undo\"\n\tkey=\"u\"\n[/hotkey]\n";
	struct cut_case
	{
		const char* name;
		bool endless; ///< a link to a file of the system that says it is small and never ends
	};
	for(const cut_case c : {cut_case{"larger than the bound", false}, cut_case{"cut while read", true}}) {
		if(c.endless && !std::filesystem::exists("/proc/self/pagemap")) {
			continue;
		}
		prefs_sandbox box;
		// Does nothing in the size case: there the bound, one byte less than the text, is enough
		// to refuse the file.
		const auto make_broken = [&] {
			if(c.endless) {
				std::filesystem::remove(box.file());
				std::filesystem::create_symlink("/proc/self/pagemap", box.file());
			}
		};
		// A write that replaced the file would leave a plain file where the link was, so the link
		// still being one shows that no write took place.
		const auto stays = [&] {
			if(c.endless) {
				EXPECT_TRUE(std::filesystem::is_symlink(box.file())) << c.name;
			} else {
				EXPECT_EQ(box.read_file(), text) << c.name;
			}
		};
		box.write_file(text);
		make_broken();
		// At the start: an error naming the file, which stays as it is.
		{
			const data_file_bound_scope bound(static_cast<long long>(text.size()) - 1);
			try {
				preferences_file_scope scope;
				ADD_FAILURE() << c.name << ": read";
			} catch(const config::error& e) {
				EXPECT_NE(e.message.find("The file '" + box.file() + "' is larger than "), std::string::npos)
					<< c.name << ": " << e.message;
			}
		}
		stays();
		// At a write: a file read whole at the start but cut short now is not replaced.
		std::filesystem::remove(box.file());
		box.write_file(text);
		{
			// No bound is in force yet, so the file is read whole; it breaks only after this,
			// before the write.
			preferences_file_scope scope;
			EXPECT_EQ(preferences::get("scroll"), "20") << c.name;
			preferences::set("scroll", "40");
			make_broken();
			const data_file_bound_scope bound(static_cast<long long>(text.size()) - 1);
			testing::internal::CaptureStderr();
			write_preferences();
			EXPECT_NE(testing::internal::GetCapturedStderr().find(box.file()), std::string::npos) << c.name;
			// Keeps the end of the scope from trying the write once more. The flag lasts for the
			// rest of the process, so later tests here must call write_preferences themselves.
			preferences::disable_preferences_save();
		}
		stays();
	}
}

TEST(preferences_store, unwritable_path_is_reported_per_write)
{
	prefs_sandbox box;
	std::filesystem::create_directory(box.file()); // a folder where the file should be
	preferences::set("scroll", "20");
	testing::internal::CaptureStderr();
	write_preferences();
	write_preferences();
	const std::string err = testing::internal::GetCapturedStderr();
	const std::string line = "error writing to preferences file '" + box.file() + "'\n";
	EXPECT_EQ(err, line + line);
	EXPECT_EQ(preferences::get("scroll"), "20");
}

TEST(preferences_store, nogui_reads_but_does_not_write_at_exit)
{
	// The no-save flag is never cleared, so this runs in a child process.
	EXPECT_EXIT(
		{
			prefs_sandbox box;
			box.write_file("scroll=\"20\"\n");
			{
				preferences_file_scope scope;
				preferences::disable_preferences_save();
				if(preferences::get("scroll") != "20") {
					// The exit code tells which step failed: 2 for the read, 3 for a write at the
					// scope's end, 4 for the explicit write, which must still work with the flag
					// set.
					std::exit(2);
				}
				preferences::set("scroll", "40");
			}
			if(box.read_file() != "scroll=\"20\"\n") {
				std::exit(3);
			}
			write_preferences();
			std::exit(box.read_file() == "scroll=\"40\"\n" ? 0 : 4);
		},
		testing::ExitedWithCode(0), "");
}

TEST(preferences_store, two_programs_sharing_the_file_keep_each_others_changes)
{
	prefs_sandbox box;
	box.write_file("editor_key=\"old\"\nscroll=\"20\"\nturbo=\"false\"\n"
				   "[hotkey]\n\tcommand=\"undo\"\n\tkey=\"u\"\n[/hotkey]\n"
				   "[hotkey]\n\tcommand=\"redo\"\n\tkey=\"r\"\n[/hotkey]\n");
	preferences_file_scope game;
	preferences::set("scroll", "60");
	config bindings = preferences::get_prefs();
	(*bindings.child("hotkey"))["key"] = "z"; // this run rebinds undo, keeps redo
	preferences::set_children("hotkey", "command", bindings);
	preferences::set("turbo", "false"); // stored again unchanged: not a change of this run
	preferences::clear("editor_key");
	// Meanwhile the editor writes its own changes to the same file.
	box.write_file("editor_key=\"old\"\nscroll=\"20\"\nturbo=\"true\"\nzoom=\"72\"\n"
				   "[hotkey]\n\tcommand=\"undo\"\n\tkey=\"u\"\n[/hotkey]\n"
				   "[hotkey]\n\tcommand=\"redo\"\n\tkey=\"y\"\n[/hotkey]\n"
				   "[hotkey]\n\tcommand=\"editcut\"\n[/hotkey]\n");
	// The write merges this run's changes into the file as it stands now. Scroll and the cleared
	// editor_key are ours; turbo, zoom, redo and editcut come from the file. Undo, rebound here,
	// moves behind the hotkeys taken from the file.
	write_preferences();
	EXPECT_EQ(box.read_file(), "scroll=\"60\"\nturbo=\"true\"\nzoom=\"72\"\n"
							   "[hotkey]\n\tcommand=\"redo\"\n\tkey=\"y\"\n[/hotkey]\n"
							   "[hotkey]\n\tcommand=\"editcut\"\n[/hotkey]\n"
							   "[hotkey]\n\tcommand=\"undo\"\n\tkey=\"z\"\n[/hotkey]\n");
	// The merge also brings the other program's values into this store.
	EXPECT_EQ(preferences::get("zoom"), "72");
	// A write with no change of its own leaves the file as it is.
	box.write_file("scroll=\"10\"\n");
	// The write before settled this run's changes, so the 60 still in the store does not replace
	// the 10.
	write_preferences();
	EXPECT_EQ(box.read_file(), "scroll=\"10\"\n");
}

TEST(preferences_store, no_temporary_is_left_beside_the_file)
{
	prefs_sandbox box;
	preferences::set("scroll", "20");
	write_preferences();
	// The user data tree may hold its folders; only files count here.
	std::vector<std::string> files;
	for(const auto& e : std::filesystem::directory_iterator(box.dir().path() + "/userdata")) {
		if(!e.is_directory()) {
			files.push_back(e.path().filename().string());
		}
	}
	EXPECT_EQ(files, std::vector<std::string>{"preferences"});
}

} // namespace
