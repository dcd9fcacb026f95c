#include "preferences/general.hpp"

#include "base/config.hpp"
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

TEST(general_settings, typed_getters_read_stored_text)
{
	prefs_sandbox box;
	struct row
	{
		const char* key;
		const char* stored; // nullptr: nothing stored
		std::function<int()> get;
		int expected;
	};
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
	for(const row& r : rows) {
		preferences::clear(r.key);
		if(r.stored != nullptr) {
			preferences::set(r.key, r.stored);
		}
		EXPECT_EQ(r.get(), r.expected) << r.key << "=" << (r.stored ? r.stored : "(none)");
	}
}

TEST(general_settings, gamma_only_counts_while_adjusted)
{
	prefs_sandbox box;
	preferences::store_gamma(150);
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
	EXPECT_EQ(preferences::resolution(), std::make_pair(800, 600));
	preferences::set("xwindowsize", "1280abc");
	preferences::set("ywindowsize", "1000");
	EXPECT_EQ(preferences::resolution(), std::make_pair(1280, 1000));
	preferences::store_fullscreen(true);
	preferences::set("xresolution", "1600");
	EXPECT_EQ(preferences::resolution(), std::make_pair(1024, 768)); // only one of the two keys
	preferences::set_resolution({1920, 1080});
	EXPECT_EQ(preferences::get("yresolution"), "1080");
	EXPECT_EQ(preferences::resolution(), std::make_pair(1920, 1080));
	preferences::set_fullscreen(false);
	EXPECT_EQ(preferences::get("fullscreen"), "false");
	preferences::set_resolution({900, 700});
	EXPECT_EQ(preferences::get("xwindowsize"), "900");
	EXPECT_EQ(preferences::get("xresolution"), "1920");
}

TEST(general_settings, written_forms)
{
	prefs_sandbox box;
	preferences::store_turbo(true);
	preferences::store_idle_anim(true);
	preferences::store_grid(false);
	preferences::set_mouse_scrolling(false);
	preferences::set_scroll_speed(500);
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
	EXPECT_EQ(preferences::get_prefs().values().count("draw_delay"), 0u);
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
	lg::clock_scope clocks([] { return std::time_t(1700000000); }, [] { return std::uint32_t(65400); });
	std::srand(1700000000);
	const std::string expected = std::to_string(std::rand()) + "65400";
	const std::string id = preferences::upload_id();
	EXPECT_EQ(id, expected);
	EXPECT_EQ(preferences::get("upload_id"), id);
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
	const std::string saved_user = user != nullptr ? user : "";
	preferences::set("login", "");
	::setenv("USER", "marsh", 1);
	EXPECT_EQ(preferences::login(), "marsh");
	::unsetenv("USER");
	EXPECT_EQ(preferences::login(), "player");
	preferences::set("login", "Maren");
	EXPECT_EQ(preferences::login(), "Maren");
	if(user != nullptr) {
		::setenv("USER", saved_user.c_str(), 1);
	}

	EXPECT_EQ(preferences::theme(true), "null");
	EXPECT_EQ(preferences::theme(false), "Default");
	preferences::set("theme", "Tall");
	EXPECT_EQ(preferences::theme(false), "Tall");
	EXPECT_EQ(preferences::theme(true), "null");
}

} // namespace
