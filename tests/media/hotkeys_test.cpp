/*
 * Checks the hotkey table from binding to lookup. Bindings come either from [hotkey] config
 * children or from simulated key presses, and are then read back through the item getters, by
 * searching with a key and its modifiers, or by saving and loading again. A binding is held either
 * as a character, where case already tells shift apart, or as a key code, where shift is compared
 * separately; much of what follows turns on that split. The table exists only while a manager
 * does, so the fixture holds one and a separate test looks at the state without it.
 */
#include "media/hotkeys.hpp"

#include "base/config.hpp"
#include "media/preferences_media.hpp"
#include "preferences/preferences.hpp"
#include "serialization/parser.hpp"
#include "serialization/writer.hpp"
#include "support/preferences_sandbox.hpp"
#include "support/scopes.hpp"
#include "support/sdl_video_scope.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

using hotkey::hotkey_item;

// Members are built in declaration order and destroyed in reverse, so the manager lives entirely
// within the video scope. GoogleTest makes a new fixture for each test, so every test starts with
// a new manager; within one test, bindings stay until they are replaced or cleared.
class hotkeys : public testing::Test
{
protected:
	korvane::test::sdl_video_scope video;
	hotkey::manager manager;

	/** Binds @a command from one [hotkey] child written as KVL attributes. */
	static hotkey_item& bind(const std::string& command, const std::string& attributes)
	{
		config cfg;
		read_kvl_string(cfg, "[hotkey]\ncommand=\"" + command + "\"\n" + attributes + "\n[/hotkey]\n");
		hotkey::load_hotkeys(cfg);
		// For a command the table does not know this is the null hotkey, so callers that pass one
		// should not expect a bound item back.
		return hotkey::get_hotkey_by_command(command);
	}
};

TEST_F(hotkeys, table_and_lookups)
{
	ASSERT_EQ(hotkey::get_hotkeys().size(), 81u);
	EXPECT_EQ(hotkey::get_hotkeys()[24].get_command(), "mousescroll");
	EXPECT_EQ(hotkey::get_hotkeys()[24].get_id(), hotkey::HOTKEY_MOUSESCROLL);
	EXPECT_EQ(hotkey::get_hotkey(hotkey::HOTKEY_CLEARMESSAGES).get_command(), "clearmessages");
	// Command names are matched with their case: "undo" exists, "Undo" does not.
	EXPECT_TRUE(hotkey::get_hotkey_by_command("Undo").null());
	// With 81 rows the last valid index is 80, so 81 is the first one past the end and gives the
	// null hotkey.
	EXPECT_TRUE(hotkey::get_hotkey(81).null());
	// The editor commands and changelanguage are not listed for rebinding.
	EXPECT_EQ(hotkey::get_visible_hotkey(48).get_command(), "replayskipanimation");
	EXPECT_EQ(hotkey::get_visible_hotkey(49).get_command(), "delayshroud");
	EXPECT_EQ(hotkey::get_visible_hotkey(57).get_command(), "command");
	EXPECT_TRUE(hotkey::get_visible_hotkey(59).null());
	hotkey::load_descriptions();
	EXPECT_EQ(hotkey::get_hotkey_by_command("cycle").get_description(), "Next Unit");
}

TEST_F(hotkeys, reading_bindings)
{
	struct
	{
		const char* attributes;
		int type;
		int code; // character or keycode
		bool shift;
	} cases[] = {
		{"key=\"a\"", hotkey_item::BY_CHARACTER, 'a', false},
		{"key=\"a\"\nshift=\"yes\"", hotkey_item::BY_KEYCODE, SDLK_a, true},
		{"key=\"a\"\nshift=\"Yes\"", hotkey_item::BY_CHARACTER, 'a', false}, // only "yes" is true
		{"key=\" \"", hotkey_item::BY_KEYCODE, SDLK_SPACE, false},
		{"key=\"return\"", hotkey_item::BY_KEYCODE, SDLK_RETURN, false},
		{"key=\"f12\"", hotkey_item::BY_KEYCODE, SDLK_F12, false},
		{"key=\"F12\"", hotkey_item::BY_KEYCODE, SDLK_F12, false},
		{"key=\"F1\"", hotkey_item::BY_KEYCODE, SDLK_F1, false},
		{"key=\"f15\"", hotkey_item::BY_KEYCODE, SDLK_F15, false},
		{"key=\"F16\"", hotkey_item::BY_KEYCODE, 0, false}, // SDL has no such key
		{"key=\"F0\"", hotkey_item::BY_KEYCODE, 0, false},
		{"key=\"f1000\"", hotkey_item::BY_KEYCODE, 0, false},
		{"key=\"fx\"", hotkey_item::BY_KEYCODE, 0, false},
		{"key=\"nosuchkey\"", hotkey_item::BY_KEYCODE, 0, false},
		{"key=\"\xc3\xa9\"", hotkey_item::BY_CHARACTER, 0xE9, false}, // one character in UTF-8
		{"key=\"\xe2\x82\xac\"", hotkey_item::BY_CHARACTER, 0x20AC, false},
		{"key=\"\xe9\"", hotkey_item::BY_CHARACTER, 0xE9, false}, // a lone byte of an older file
		{"key=\"__none__\"", hotkey_item::CLEARED, -1, false},
	};
	// All rows rebind the same "undo" item, so leftovers would show: the second row sets shift,
	// and the later rows without it must read false again.
	for(const auto& c : cases) {
		// A new log for each row, so that a message from an earlier bad key cannot satisfy the
		// check below.
		korvane::test::captured_log log;
		const hotkey_item& item = bind("undo", c.attributes);
		EXPECT_EQ(item.get_type(), c.type) << c.attributes;
		if(c.type == hotkey_item::BY_CHARACTER) {
			EXPECT_EQ(item.get_character(), c.code) << c.attributes;
		} else if(c.type == hotkey_item::BY_KEYCODE) {
			EXPECT_EQ(item.get_keycode(), c.code) << c.attributes;
			// Code 0 and an "invalid" message must come together: "F16" gives 0 and is reported,
			// "f12" gives SDLK_F12 and is not.
			EXPECT_EQ(log.str().find("invalid") != std::string::npos, c.code == 0) << c.attributes << log.str();
		}
		EXPECT_EQ(item.get_shift(), c.shift) << c.attributes;
	}
}

TEST_F(hotkeys, empty_key_sets_only_the_flags_and_unknown_commands_are_skipped)
{
	// The reference points at the table's own item, so the second bind, whose result is dropped,
	// is seen through it.
	hotkey_item& item = bind("redo", "key=\"r\"");
	bind("redo", "key=\"\"\nalt=\"yes\"\nctrl=\"yes\"");
	EXPECT_EQ(item.get_type(), hotkey_item::BY_CHARACTER);
	EXPECT_EQ(item.get_character(), 'r');
	EXPECT_TRUE(item.get_alt());
	EXPECT_TRUE(item.get_ctrl());
	bind("nosuchcommand", "key=\"q\"");
	EXPECT_TRUE(hotkey::find_hotkey_for_key('q', SDLK_q, false, false, false, false).null());
}

TEST_F(hotkeys, writing_and_reading_back)
{
	bind("undo", "key=\"z\"\nctrl=\"yes\"");
	bind("redo", "key=\"f5\"\nshift=\"yes\"\nalt=\"yes\"");
	bind("quit", "key=\"__none__\"");
	bind("help", "key=\"\xc3\xa9\"");
	bind("editcut", "key=\"x\"\nctrl=\"yes\""); // hidden: bound, never saved
	config saved;
	// Saving must replace the hotkey children already in the config; this one may not appear in
	// the text below.
	saved.add_child("hotkey")["command"] = "stale";
	hotkey::save_hotkeys(saved);
	std::ostringstream text;
	write_kvl(text, saved);
	// Attributes come out in alphabetical order. Shift is written for the key code binding (redo)
	// but not for the character ones, and a cleared item keeps only its command and the "__none__"
	// key.
	EXPECT_EQ(text.str(),
		"[hotkey]\n\talt=\"no\"\n\tcmd=\"no\"\n\tcommand=\"undo\"\n\tctrl=\"yes\"\n\tkey=\"z\"\n[/hotkey]\n"
		"[hotkey]\n\talt=\"yes\"\n\tcmd=\"no\"\n\tcommand=\"redo\"\n\tctrl=\"no\"\n\tkey=\"f5\"\n"
		"\tshift=\"yes\"\n[/hotkey]\n"
		"[hotkey]\n\tcommand=\"quit\"\n\tkey=\"__none__\"\n[/hotkey]\n"
		"[hotkey]\n\talt=\"no\"\n\tcmd=\"no\"\n\tcommand=\"help\"\n\tctrl=\"no\"\n"
		"\tkey=\"\xc3\xa9\"\n[/hotkey]\n");
	EXPECT_EQ(hotkey::get_hotkey_by_command("redo").get_name(), "alt+shift+f5");
	EXPECT_EQ(hotkey::get_hotkey_by_command("undo").get_name(), "ctrl+z");
	EXPECT_EQ(hotkey::get_hotkey_by_command("help").get_name(), "\xc3\xa9");
	EXPECT_EQ(hotkey::get_hotkey_by_command("quit").get_name(), "");

	// Cleared first, so that the character binding found below has to come from the saved config.
	hotkey::get_hotkey_by_command("undo").clear();
	config empty;
	hotkey::load_hotkeys(empty);
	hotkey::load_hotkeys(saved);
	EXPECT_EQ(hotkey::get_hotkey_by_command("undo").get_type(), hotkey_item::BY_CHARACTER);
	EXPECT_EQ(hotkey::get_hotkey_by_command("quit").get_type(), hotkey_item::CLEARED);
	// Key code 0 is passed, so the match rests on the character alone.
	EXPECT_FALSE(hotkey::find_hotkey_for_key(0xE9, 0, false, false, false, false).null());
	EXPECT_EQ(hotkey::find_hotkey_for_key(0xE9, 0, false, false, false, false).get_command(), "help");
}

TEST_F(hotkeys, setting_from_key_presses)
{
	hotkey_item& item = hotkey::get_hotkey_by_command("undo");
	struct
	{
		// With ctrl held the character arrives as a control code: 26 + 96 = 122, which is 'z', or
		// 'Z' when shift is down too. Shift then lives in the letter's case and is missing from
		// the name, as in "cmd+S". Space and unprintable characters fall back to the key code;
		// 0x85 with SDLK_UNKNOWN leaves code 0 and an empty name.
		int character, keycode;
		bool shift, ctrl, alt, cmd;
		int type, code;
		const char* name;
	} cases[] = {
		{26, SDLK_z, false, true, false, false, hotkey_item::BY_CHARACTER, 'z', "ctrl+z"},
		{26, SDLK_z, true, true, false, false, hotkey_item::BY_CHARACTER, 'Z', "ctrl+Z"},
		{'s', SDLK_s, true, false, false, true, hotkey_item::BY_CHARACTER, 'S', "cmd+S"},
		{' ', SDLK_SPACE, false, false, false, false, hotkey_item::BY_KEYCODE, SDLK_SPACE, "space"},
		{0, SDLK_F5, true, false, true, false, hotkey_item::BY_KEYCODE, SDLK_F5, "alt+shift+f5"},
		{0xE9, SDLK_WORLD_73, false, false, false, false, hotkey_item::BY_CHARACTER, 0xE9, "\xc3\xa9"},
		{0x85, SDLK_UNKNOWN, false, false, false, false, hotkey_item::BY_KEYCODE, 0, ""},
	};
	for(const auto& c : cases) {
		item.set_key(c.character, c.keycode, c.shift, c.ctrl, c.alt, c.cmd);
		EXPECT_EQ(item.get_type(), c.type) << c.name;
		EXPECT_EQ(c.type == hotkey_item::BY_CHARACTER ? item.get_character() : item.get_keycode(), c.code) << c.name;
		EXPECT_EQ(item.get_name(), c.name);
	}
}

TEST_F(hotkeys, matching_takes_the_first_item_in_table_order)
{
	EXPECT_TRUE(hotkey::find_hotkey_for_key('a', SDLK_a, false, false, false, false).null());
	bind("undo", "key=\"z\"\nctrl=\"yes\"");
	bind("redo", "key=\"Z\"\nctrl=\"yes\"");
	EXPECT_EQ(hotkey::find_hotkey_for_key(26, SDLK_z, false, true, false, false).get_command(), "undo");
	EXPECT_EQ(hotkey::find_hotkey_for_key(26, SDLK_z, true, true, false, false).get_command(), "redo");
	EXPECT_TRUE(hotkey::find_hotkey_for_key('z', SDLK_z, false, false, false, false).null()); // ctrl differs
	// Row 30 (character p) against row 70 (key code of p): the earlier row wins.
	bind("delayshroud", "key=\"p\"\nshift=\"no\"");
	// Character 0 forces a key code binding, replacing the character binding just made from the
	// config.
	hotkey::get_hotkey_by_command("delayshroud").set_key(0, SDLK_p, false, false, false, false);
	bind("preferences", "key=\"p\"");
	EXPECT_EQ(hotkey::find_hotkey_for_key('p', SDLK_p, false, false, false, false).get_command(), "preferences");
	hotkey::get_hotkey_by_command("preferences").clear();
	EXPECT_EQ(hotkey::find_hotkey_for_key('p', SDLK_p, false, false, false, false).get_command(), "delayshroud");
	// Shift counts for key codes only.
	EXPECT_TRUE(hotkey::find_hotkey_for_key('P', SDLK_p, true, false, false, false).null());
	// Being hidden from the rebinding list does not stop a command from matching. 17 + 96 = 113,
	// which is 'q'.
	bind("editquit", "key=\"q\"\nctrl=\"yes\"");
	EXPECT_EQ(hotkey::find_hotkey_for_key(17, SDLK_q, false, true, false, false).get_command(), "editquit");

	SDL_KeyboardEvent event{};
	event.keysym.sym = SDLK_z;
	event.keysym.unicode = 26;
	// The right Ctrl key does count as ctrl. Or-ing the enumerators gives an integer, hence the
	// cast back to SDLMod.
	event.keysym.mod = static_cast<SDLMod>(KMOD_RCTRL | KMOD_RMETA);
	EXPECT_EQ(hotkey::get_hotkey_for_event(event).get_command(), "undo"); // the right Meta key does not count
}

TEST_F(hotkeys, the_store_keeps_the_bindings)
{
	korvane::test::prefs_sandbox box;
	bind("undo", "key=\"u\"");
	preferences::save_hotkeys();
	hotkey::get_hotkey_by_command("undo").clear();
	preferences::load_hotkeys();
	EXPECT_EQ(hotkey::get_hotkey_by_command("undo").get_type(), hotkey_item::BY_CHARACTER);
	// Only "undo" was bound, so one child shows that unbound commands are not written.
	EXPECT_EQ(preferences::get_prefs().get_children("hotkey").size(), 1u);
}

// A plain TEST without the fixture, so no manager is created here: the table is empty and even
// index 0 is out of range.
TEST(hotkeys_without_manager, lookups_give_the_null_hotkey)
{
	EXPECT_TRUE(hotkey::get_hotkeys().empty());
	EXPECT_TRUE(hotkey::find_hotkey_for_key('a', SDLK_a, false, false, false, false).null());
	EXPECT_TRUE(hotkey::get_hotkey(0).null());
	EXPECT_TRUE(hotkey::get_hotkey_by_command("cycle").null());
	korvane::test::captured_log log;
	hotkey::load_descriptions();
	EXPECT_NE(log.str().find("Hotkey list too short: 0"), std::string::npos);
}

} // namespace

namespace {

TEST_F(hotkeys, default_bindings_reach_their_own_commands)
{
	config data;
	std::ifstream in(KORVANE_SOURCE_DIR "/data/core/hotkeys.cfg");
	ASSERT_TRUE(in.good());
	korvane::test::captured_log log;
	read_kvl(data, in);
	// Checked before loading, because loading skips unknown commands and a misspelt name would
	// otherwise just lose its binding.
	for(const config* child : data.get_children("hotkey")) {
		EXPECT_FALSE(hotkey::get_hotkey_by_command((*child)["command"].str()).null()) << (*child)["command"];
	}
	hotkey::load_hotkeys(data);
	EXPECT_EQ(log.str(), "");
	int bound = 0;
	// Searches for each item by its own keys. As the first match in table order wins, two commands
	// sharing a key make the later one find the earlier one and fail.
	for(const hotkey_item& item : hotkey::get_hotkeys()) {
		if(item.get_type() == hotkey_item::UNBOUND) {
			continue;
		}
		++bound;
		const bool by_char = item.get_type() == hotkey_item::BY_CHARACTER;
		// The half of the key that the binding does not use is passed as 0, and shift is passed
		// only for key codes, since a character already carries it.
		const hotkey_item& found =
			hotkey::find_hotkey_for_key(by_char ? item.get_character() : 0, by_char ? 0 : item.get_keycode(),
				item.get_shift() && !by_char, item.get_ctrl(), item.get_alt(), item.get_cmd());
		EXPECT_EQ(found.get_command(), item.get_command()) << item.get_name();
	}
	// Keeps the loop from passing merely because few or no bindings were loaded.
	EXPECT_GT(bound, 60);
}

} // namespace
