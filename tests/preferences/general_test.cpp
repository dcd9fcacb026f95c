/*
 * Checks the preference getters and setters in two directions: raw text is stored under a key and
 * the typed getter's answer compared, or a setter is called and the exact stored text read back.
 * Long lists of such cases are tables of rows run through check_rows; behaviour that depends on an
 * order of calls is written out step by step. Each test starts with its own prefs_sandbox. Some
 * tests also replace process-wide state, such as the server list, the USER variable or the ping
 * hooks, and put it back in their last steps.
 */
#include "preferences/general.hpp"

#include "base/config.hpp"
#include "base/game_config.hpp"
#include "base/kvl_exception.hpp"
#include "base/log.hpp"
#include "preferences/display.hpp"
#include "preferences/preferences.hpp"
#include "support/preferences_sandbox.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using korvane::test::prefs_sandbox;

/** A stored text and what a getter makes of it. */
struct row
{
	const char* key;
	const char* stored; // nullptr: nothing stored
	// Returns int so that one table can mix numbers and switches: a bool getter converts, and a
	// true in the expected column compares as 1.
	std::function<int()> get;
	int expected;
};

// Rows run in order against the same store, so a table may hold many rows for one key.
void check_rows(const std::vector<row>& rows)
{
	for(const row& r : rows) {
		// Without this a nullptr row would read the text of the row before it: "mp_village_gold"
		// with nothing stored follows "0" and would give 1 instead of the default 2.
		preferences::clear(r.key);
		if(r.stored != nullptr) {
			preferences::set(r.key, r.stored);
		}
		// A failure is reported at this one line for every row, so the message has to carry the
		// key and the text.
		EXPECT_EQ(r.get(), r.expected) << r.key << "=" << (r.stored ? r.stored : "(none)");
	}
}

TEST(general_settings, typed_getters_read_stored_text)
{
	prefs_sandbox box;
	// Numbers are read from the front of the text: " 42px" gives 42, while "fast" has no number
	// and gives the default 50. Scroll speed is then held to 1 to 100. A switch takes words or
	// numbers, so "17" turns music on. The lambdas adapt getters that do not return int; turbo
	// speed is multiplied by 100, so 0.25 compares as 25 and is not cut to 0.
	const std::vector<row> rows = {
		{"scroll", nullptr, preferences::scroll_speed, 50},
		{"scroll", "0", preferences::scroll_speed, 1},
		{"scroll", "500", preferences::scroll_speed, 100},
		{"scroll", "fast", preferences::scroll_speed, 50},
		{"scroll", " 42px", preferences::scroll_speed, 42},
		{"idle_anim", nullptr, preferences::idle_anim, true},
		{"idle_anim", "no", preferences::idle_anim, false},
		{"idle_anim", "Yes", preferences::idle_anim, true}, // not a word: the default
		{"idle_anim", "0", preferences::idle_anim, false},
		{"music", "off", preferences::music_on, false},
		{"music", "17", preferences::music_on, true},
		{"sound", "false", preferences::sound_on, false},
		{"grid", nullptr, preferences::grid, false},
		{"grid", "true", preferences::grid, true},
		{"fullscreen", "yes", preferences::fullscreen, true},
		{"UI_volume", nullptr, preferences::ui_volume, 100},
		{"UI_volume", "250", preferences::ui_volume, 250}, // volumes are not clamped here
		{"bell_volume", "-3", preferences::bell_volume, -3},
		{"idle_anim_rate", "-20", preferences::idle_anim_rate, -20},
		{"sample_rate", nullptr, [] { return int(preferences::sample_rate()); }, 44100},
		{"sample_rate", "22050Hz", [] { return int(preferences::sample_rate()); }, 22050},
		{"sound_buffer_size", nullptr, [] { return int(preferences::sound_buffer_size()); }, 4096},
		{"turbo_speed", nullptr, [] { return int(preferences::turbo_speed() * 100); }, 200},
		{"turbo_speed", "0.25", [] { return int(preferences::turbo_speed() * 100); }, 25},
		{"animate_map", "no", preferences::animate_map, false},
		{"unit_standing_animations", "no", preferences::show_standing_animations, false},
		{"message_bell", nullptr, preferences::message_bell, true},
	};
	check_rows(rows);
}

TEST(general_settings, gamma_only_counts_while_adjusted)
{
	prefs_sandbox box;
	preferences::store_gamma(150);
	// The 150 is stored but has no effect yet: gamma() answers 100 until the switch is on, and
	// then finds the 150 without a second store.
	EXPECT_EQ(preferences::gamma(), 100);
	preferences::store_adjust_gamma(true);
	EXPECT_EQ(preferences::get("adjust_gamma"), "yes");
	EXPECT_EQ(preferences::gamma(), 150);
}

TEST(general_settings, resolution)
{
	prefs_sandbox box;
	EXPECT_EQ(preferences::resolution(), std::make_pair(1024, 768));
	preferences::set("xwindowsize", "640");
	preferences::set("ywindowsize", "480");
	// A stored window of 640 by 480 comes back as 800 by 600, so a getter's answer may differ from
	// the stored keys.
	EXPECT_EQ(preferences::resolution(), std::make_pair(800, 600));
	preferences::set("xwindowsize", "1280abc");
	preferences::set("ywindowsize", "1000");
	EXPECT_EQ(preferences::resolution(), std::make_pair(1280, 1000));
	// Full screen reads xresolution and yresolution instead of the window keys, so the 1280 by
	// 1000 above no longer counts. With one key of the pair absent, the whole pair falls back to
	// 1024 by 768 and the stored 1600 is not used.
	preferences::store_fullscreen(true);
	preferences::set("xresolution", "1600");
	EXPECT_EQ(preferences::resolution(), std::make_pair(1024, 768)); // only one of the two keys
	preferences::set_resolution({1920, 1080});
	EXPECT_EQ(preferences::get("yresolution"), "1080");
	EXPECT_EQ(preferences::resolution(), std::make_pair(1920, 1080));
	// set_resolution writes to the pair of keys that the current mode selects, so the mode has to
	// be set first. Here 900 by 700 goes to the window keys and the full screen width stays 1920.
	preferences::set_fullscreen(false);
	EXPECT_EQ(preferences::get("fullscreen"), "false");
	preferences::set_resolution({900, 700});
	EXPECT_EQ(preferences::get("xwindowsize"), "900");
	EXPECT_EQ(preferences::get("xresolution"), "1920");
}

TEST(general_settings, written_forms)
{
	prefs_sandbox box;
	// The switches do not share one spelling: turbo and grid are written as true or false,
	// idle_anim and mouse_scrolling as yes or no. Anything that compares the stored text itself
	// must know which one a key uses.
	preferences::store_turbo(true);
	preferences::store_idle_anim(true);
	preferences::store_grid(false);
	preferences::set_mouse_scrolling(false);
	preferences::set_scroll_speed(500);
	// A speed is written without needless decimals, so 2.0 becomes "2" and not "2.000000".
	preferences::store_turbo_speed(2.0);
	EXPECT_EQ(preferences::get("turbo"), "true");
	EXPECT_EQ(preferences::get("idle_anim"), "yes");
	EXPECT_EQ(preferences::get("grid"), "false");
	EXPECT_EQ(preferences::get("mouse_scrolling"), "no");
	EXPECT_EQ(preferences::get("scroll"), "500"); // clamped when read, not when written
	EXPECT_EQ(preferences::get("turbo_speed"), "2");
	preferences::store_turbo_speed(0.25);
	EXPECT_EQ(preferences::get("turbo_speed"), "0.25");
	preferences::set_turbo(false);
	EXPECT_EQ(preferences::get("turbo"), "false");
}

TEST(general_settings, colour_cursors_cache_and_memory_values)
{
	prefs_sandbox box;
	// The getter answers from a value held apart from the stored text, so "true" written straight
	// to the key goes unseen. The set_ and store_ calls both change the held value.
	preferences::set("colour_cursors", "true");
	EXPECT_FALSE(preferences::use_colour_cursors());
	preferences::set_colour_cursors(true);
	EXPECT_TRUE(preferences::use_colour_cursors());
	EXPECT_EQ(preferences::get("colour_cursors"), "yes");
	preferences::store_colour_cursors(false);
	EXPECT_FALSE(preferences::use_colour_cursors());

	EXPECT_EQ(preferences::draw_delay(), 20);
	preferences::set_draw_delay(8);
	preferences::set_show_fps(true);
	EXPECT_TRUE(preferences::show_fps());
	EXPECT_EQ(preferences::draw_delay(), 8);
	// The delay of 8 is in effect, yet no key was written for it.
	EXPECT_EQ(preferences::get_prefs().values().count("draw_delay"), 0u);
	// As the delay lives outside the stored values, it is put back by hand to the 20 found at the
	// start.
	preferences::set_draw_delay(20);
	preferences::set_show_fps(false);
}

TEST(general_settings, upload_consent_and_id)
{
	prefs_sandbox box;
	EXPECT_FALSE(preferences::upload_log());
	preferences::set_upload_log(true);
	EXPECT_EQ(preferences::get("upload_log"), "yes");
	EXPECT_TRUE(preferences::upload_log());
	preferences::set_upload_log(false);
	EXPECT_EQ(preferences::get("upload_log"), "no");

	// One number of the generator seeded with the wall clock, then the milliseconds since start.
	lg::clock_scope clocks(
		lg::clock{[] { return std::uint32_t(65400); }, nullptr, [] { return std::time_t(1700000000); }});
	// The seed equals the faked wall clock, so the number drawn next is the one upload_id must
	// draw. Drawing it here moves the generator on, so the ids match only if upload_id seeds it
	// again itself.
	std::srand(1700000000);
	// The two parts are joined as text, not added: a draw of 123 would give "12365400".
	const std::string expected = std::to_string(std::rand()) + "65400";
	const std::string id = preferences::upload_id();
	EXPECT_EQ(id, expected);
	EXPECT_EQ(preferences::get("upload_id"), id);
	// Another seed would lead to another number if the id were made afresh; the same id shows that
	// the stored one is returned.
	std::srand(1);
	EXPECT_EQ(preferences::upload_id(), id) << "made once";
}

} // namespace

namespace {

TEST(general_settings, what_saves_and_sides_read)
{
	prefs_sandbox box;
	EXPECT_TRUE(preferences::compress_saves());
	preferences::set("compress_saves", "no");
	EXPECT_FALSE(preferences::compress_saves());

	// Only the exact word "ai" selects the computer player. Empty text, another case and unknown
	// words all give "human".
	const struct
	{
		const char* stored;
		const char* client;
	} clients[] = {{"", "human"}, {"ai", "ai"}, {"AI", "human"}, {"network", "human"}};
	for(const auto& c : clients) {
		preferences::set("client_type", c.stored);
		EXPECT_EQ(preferences::client_type(), c.client) << c.stored;
	}

	const char* user = std::getenv("USER");
	// Copied before USER is changed, because setenv may invalidate the text getenv points to.
	// Afterwards the pointer itself is only compared with nullptr.
	const std::string saved_user = user != nullptr ? user : "";
	// An empty login counts as none, which opens the way to the fallbacks: first USER, then the
	// fixed name "player" when USER does not exist.
	preferences::set("login", "");
	::setenv("USER", "marsh", 1);
	EXPECT_EQ(preferences::login(), "marsh");
	::setenv("USER", "", 1);
	EXPECT_EQ(preferences::login(), ""); // set, even empty, wins over the fallback
	::unsetenv("USER");
	EXPECT_EQ(preferences::login(), "player");
	preferences::set("login", "Maren");
	EXPECT_EQ(preferences::login(), "Maren");
	// If USER did not exist at the start, the unsetenv above has already restored that state.
	if(user != nullptr) {
		::setenv("USER", saved_user.c_str(), 1);
	}
	EXPECT_EQ(preferences::get("login"), "Maren"); // the fallbacks are never stored

	// With true the answer is "null" whatever theme is stored; with false it is the stored theme
	// or "Default".
	EXPECT_EQ(preferences::theme(true), "null");
	EXPECT_EQ(preferences::theme(false), "Default");
	preferences::set("theme", "Tall");
	EXPECT_EQ(preferences::theme(false), "Tall");
	EXPECT_EQ(preferences::theme(true), "null");
	// Setting "null" is ignored, so the name that theme(true) hands out cannot replace the chosen
	// "Tall".
	preferences::set_theme("null");
	EXPECT_EQ(preferences::get("theme"), "Tall");
	preferences::set_theme("Wide");
	EXPECT_EQ(preferences::theme(false), "Wide");
}

TEST(game_settings, integers_and_switches_read_by_their_rules)
{
	prefs_sandbox box;
	// Most of the multiplayer numbers are clamped: village gold to 1 to 5, so "9" gives 5 and "0"
	// gives 1. For turns, -1 is handled before the clamp and means the maximum of 100, while -7 is
	// just too small and gives 1. mp_era, chat_lines and auto_save_max pass through as stored,
	// even when negative or zero.
	const std::vector<row> rows = {
		{"mp_turns", nullptr, preferences::mp_turns, 100},
		{"mp_turns", "-1", preferences::mp_turns, 100}, // no turn limit
		{"mp_turns", "0", preferences::mp_turns, 1},
		{"mp_turns", "-7", preferences::mp_turns, 1},
		{"mp_turns", "250", preferences::mp_turns, 100},
		{"mp_turns", "many", preferences::mp_turns, 100},
		{"mp_turns", "42 turns", preferences::mp_turns, 42},
		{"mp_village_gold", "9", preferences::mp_village_gold, 5},
		{"mp_village_gold", "0", preferences::mp_village_gold, 1},
		{"mp_village_gold", nullptr, preferences::mp_village_gold, 2},
		{"mp_xp_modifier", "25", preferences::mp_xp_modifier, 30},
		{"mp_xp_modifier", "500", preferences::mp_xp_modifier, 200},
		{"mp_xp_modifier", nullptr, preferences::mp_xp_modifier, 70},
		{"mp_countdown_init_time", nullptr, preferences::mp_countdown_init_time, 270},
		{"mp_countdown_init_time", "2000", preferences::mp_countdown_init_time, 1500},
		{"mp_countdown_reservoir_time", "10", preferences::mp_countdown_reservoir_time, 30},
		{"mp_countdown_turn_bonus", "301", preferences::mp_countdown_turn_bonus, 300},
		{"mp_countdown_action_bonus", nullptr, preferences::mp_countdown_action_bonus, 13},
		{"mp_countdown_action_bonus", "31", preferences::mp_countdown_action_bonus, 30},
		{"mp_era", "-4", preferences::mp_era, -4},
		{"mp_shroud", "2", preferences::mp_shroud, true},
		{"mp_shroud", "0", preferences::mp_shroud, false},
		{"mp_shroud", "maybe", preferences::mp_shroud, false},
		{"mp_use_map_settings", nullptr, preferences::mp_use_map_settings, true},
		{"allow_observers", "no", preferences::allow_observers, false},
		{"ping_timeout", nullptr, [] { return int(preferences::ping_timeout()); }, 0},
		{"ping_timeout", "30", [] { return int(preferences::ping_timeout()); }, 30},
		{"auto_save_max", "0", preferences::autosavemax, 0}, // no range
		{"auto_save_max", nullptr, preferences::autosavemax, 10},
		{"chat_lines", "-3", preferences::chat_lines, -3},
		{"chat_lines", nullptr, preferences::chat_lines, 6},
		{"ask_delete", nullptr, preferences::ask_delete_saves, true},
		{"save_replays", "off", preferences::save_replays, false},
		{"floating_labels", nullptr, preferences::show_floating_labels, true},
		{"tip_of_day", "no", preferences::show_tip_of_day, false},
		{"iconize_list", nullptr, preferences::iconize_list, true},
		{"skip_mp_replay", "yes", preferences::skip_mp_replay, true},
	};
	check_rows(rows);
	// The parse functions apply the same rules to text handed to them directly, so nothing needs
	// to be stored first.
	EXPECT_EQ(preferences::parse_mp_turns("-1"), 100);
	EXPECT_EQ(preferences::parse_mp_village_gold("3"), 3);
	EXPECT_TRUE(preferences::parse_mp_fog("on"));
	EXPECT_FALSE(preferences::parse_mp_random_start_time(""));

	preferences::set_mp_turns(-1);
	EXPECT_EQ(preferences::get("mp_turns"), "-1"); // clamped when read, not when written
	preferences::set_mp_fog(true);
	EXPECT_EQ(preferences::get("mp_fog"), "yes");
}

TEST(game_settings, end_turn_confirmation_lobby_joins_and_clock)
{
	prefs_sandbox box;
	// At most one of the three answers is true for a stored text. Nothing stored acts like
	// "no_moves" and "yes" acts like "green"; an unknown word, including "Yellow" with a capital,
	// turns all three off.
	struct confirm
	{
		const char* stored;
		bool no_moves, yellow, green;
	} confirms[] = {
		{nullptr, true, false, false},
		{"no_moves", true, false, false},
		{"yellow", false, true, false},
		{"Yellow", false, false, false},
		{"green", false, false, true},
		{"yes", false, false, true},
		{"never", false, false, false},
	};
	for(const confirm& c : confirms) {
		if(c.stored != nullptr) {
			preferences::set("confirm_end_turn", c.stored);
		} else {
			preferences::clear("confirm_end_turn");
		}
		const char* what = c.stored != nullptr ? c.stored : "(unset)";
		EXPECT_EQ(preferences::confirm_no_moves(), c.no_moves) << what;
		EXPECT_EQ(preferences::yellow_confirm(), c.yellow) << what;
		EXPECT_EQ(preferences::green_confirm(), c.green) << what;
	}

	// Matching is exact, and whatever is not recognised, such as "All" or empty text, means
	// friends.
	struct joins
	{
		const char* stored;
		preferences::lobby_joins_mode mode;
	} modes[] = {{"none", preferences::lobby_joins_mode::none}, {"all", preferences::lobby_joins_mode::all},
		{"All", preferences::lobby_joins_mode::friends}, {"", preferences::lobby_joins_mode::friends}};
	for(const joins& j : modes) {
		preferences::set("lobby_joins", j.stored);
		EXPECT_EQ(preferences::lobby_joins(), j.mode) << j.stored;
	}
	preferences::set_lobby_joins(preferences::lobby_joins_mode::none);
	EXPECT_EQ(preferences::get("lobby_joins"), "none");
	const std::string join = "Ilse has logged into the lobby";
	// A line is held back only if it comes from "server" and also reads as a login. Even in mode
	// none, the same words from "Ilse" and other server messages are shown.
	EXPECT_FALSE(preferences::show_lobby_join("server", join));
	EXPECT_TRUE(preferences::show_lobby_join("Ilse", join));
	EXPECT_TRUE(preferences::show_lobby_join("server", "the lobby will restart"));
	preferences::set_lobby_joins(preferences::lobby_joins_mode::all);
	EXPECT_TRUE(preferences::show_lobby_join("server", join));
	preferences::set_lobby_joins(preferences::lobby_joins_mode::friends);
	EXPECT_FALSE(preferences::show_lobby_join("server", join));
	ASSERT_TRUE(preferences::add_friend("Ilse"));
	EXPECT_TRUE(preferences::show_lobby_join("server", join));
	// The name in the message is compared whole, so having "Ilse" as a friend does not let
	// "Ilsebill" through.
	EXPECT_FALSE(preferences::show_lobby_join("server", "Ilsebill has logged into the lobby"));

	EXPECT_EQ(preferences::clock_format(), "%H:%M");
	EXPECT_EQ(preferences::get("clock_format"), "%H:%M"); // the first read stores the default
	// This is 45240 seconds after the epoch, 12:34 in UTC. Local time may differ, so the expected
	// text below comes from lg::format_timestamp, and only its length is fixed: five characters
	// and a space. The year is 1970 in every time zone.
	const std::time_t noon = 12 * 3600 + 34 * 60;
	EXPECT_EQ(preferences::get_chat_timestamp(noon), "");
	preferences::set_chat_timestamp(true);
	EXPECT_EQ(preferences::get_chat_timestamp(noon), lg::format_timestamp(noon, "%H:%M") + " ");
	EXPECT_EQ(preferences::get_chat_timestamp(noon).size(), 6u);
	preferences::set("clock_format", "%Y");
	EXPECT_EQ(preferences::get_chat_timestamp(noon), "1970 ");

	EXPECT_TRUE(preferences::show_haloes()); // before any file is read
	preferences::set_show_haloes(false);
	EXPECT_FALSE(preferences::show_haloes());
	EXPECT_EQ(preferences::get("show_haloes"), "no");
	preferences::set_show_haloes(true);
	EXPECT_FALSE(preferences::message_private());
}

TEST(game_settings, friends_and_ignores_keep_order_and_duplicates)
{
	prefs_sandbox box;
	EXPECT_TRUE(preferences::add_friend("Ada"));
	EXPECT_TRUE(preferences::add_friend("Bo"));
	// Adding does not look for an existing entry, so the name is stored twice, but one
	// remove_friend takes out both copies.
	EXPECT_TRUE(preferences::add_friend("Ada"));
	EXPECT_EQ(preferences::get_friends(), "Ada,Bo,Ada");
	preferences::remove_friend("Ada");
	EXPECT_EQ(preferences::get_friends(), "Bo");
	// The list is stored as one text split at commas, so "x,y" would come back as two names. A
	// refused name returns false and leaves the list as it was.
	for(const char* bad : {"", "-_-", "a b", "semi;colon", "x,y"}) {
		EXPECT_FALSE(preferences::add_friend(bad)) << bad;
		EXPECT_FALSE(preferences::add_ignore(bad)) << bad;
	}
	EXPECT_EQ(preferences::get_friends(), "Bo");
	EXPECT_EQ(preferences::get_ignores(), "");

	// Spaces around a name are trimmed when the list is read and blank pieces are dropped, which
	// leaves Cy and Dee. An empty name therefore matches nothing, in spite of the blank pieces.
	preferences::set("ignores", " Cy , ,Dee,");
	EXPECT_TRUE(preferences::is_ignored("Cy"));
	EXPECT_TRUE(preferences::is_ignored("Dee"));
	EXPECT_FALSE(preferences::is_ignored("cy"));
	EXPECT_FALSE(preferences::is_ignored(""));
	EXPECT_EQ(preferences::get_ignores(), " Cy , ,Dee,"); // read as stored
	// Removing a name that is not there still writes the list back, now from the parsed names.
	preferences::remove_ignore("Nobody");
	EXPECT_EQ(preferences::get_ignores(), "Cy,Dee"); // rewritten clean
	preferences::clear_ignores();
	EXPECT_EQ(preferences::get_ignores(), "");
	preferences::clear_friends();
	EXPECT_FALSE(preferences::is_friend("Bo"));
}

TEST(game_settings, servers_come_from_the_game_configuration_first)
{
	prefs_sandbox box;
	// The list is a global that other code reads too, so it is copied here and assigned back at
	// the end.
	const std::vector<game_config::server_info> saved = game_config::server_list;
	game_config::server_list.clear();
	box.write_file("[server]\nname=Home\naddress=home.example:15000\n[/server]\n");
	preferences_file_scope file;
	try {
		// The "Home" server in the player's file is not enough by itself: while the game's own
		// list is empty, both server_list and network_host throw.
		preferences::server_list();
		ADD_FAILURE() << "no server defined, yet a list came back";
	} catch(const tkvl_exception& e) {
		EXPECT_EQ(e.user_message.str(), "No server has been defined.");
	}
	EXPECT_THROW(preferences::network_host(), tkvl_exception);

	game_config::server_list = {{"Main", "main.example:15000"}, {"Backup", "backup.example"}};
	const std::vector<preferences::server_info>& list = preferences::server_list();
	// An ASSERT, because the indexing below would run past the end of a shorter list. Two servers
	// from the game come first, then "Home" from the file.
	ASSERT_EQ(list.size(), 3u);
	EXPECT_EQ(list[0].name, "Main");
	EXPECT_EQ(list[1].address, "backup.example");
	EXPECT_EQ(list[2].name, "Home");
	// With no host chosen, the address of the first server is used, and reading it does not store
	// it under "host".
	EXPECT_EQ(preferences::network_host(), "main.example:15000");
	EXPECT_EQ(preferences::get("host"), "");
	preferences::set_network_host("other.example");
	EXPECT_EQ(preferences::network_host(), "other.example");
	EXPECT_FALSE(preferences::campaign_server().empty());
	game_config::server_list = saved;
}

TEST(game_settings, ping_timeout_reaches_the_installed_hook)
{
	prefs_sandbox box;
	// Static, so that the two lambdas below can use it without a capture.
	static unsigned int network_value = 0;
	preferences::set_ping_timeout(12); // no hook: stored only
	EXPECT_EQ(preferences::get("ping_timeout"), "12");
	EXPECT_EQ(preferences::network_ping_timeout(), 12u);
	// Installing returns the hooks that were there before, which are needed to put them back at
	// the end.
	const preferences::ping_timeout_hooks previous = preferences::install_ping_timeout_hooks(
		{[](unsigned int s) { network_value = s; }, [] { return network_value; }});
	preferences::set_ping_timeout(40);
	EXPECT_EQ(network_value, 40u);
	// With hooks installed the answer comes from the network side and not from the stored 40.
	// apply_ping_timeout then pushes the stored value out again, over the 7.
	network_value = 7;
	EXPECT_EQ(preferences::network_ping_timeout(), 7u);
	preferences::apply_ping_timeout();
	EXPECT_EQ(network_value, 40u);
	// The hooks outlive the sandbox's scope unless replaced, and later tests in the same process
	// would still write to network_value.
	preferences::install_ping_timeout_hooks(previous);
}

} // namespace
