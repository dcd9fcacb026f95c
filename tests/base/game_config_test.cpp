/*
 * Checks how load_config fills the global constants in game_config from a config node, and what
 * each constant becomes when its key is absent, malformed or out of range. The constants are
 * shared by the whole process, so tests that load or assign them use the fixture, and the plain
 * test only reads. The last test loads the shipped data file and compares it with the values the
 * program expects.
 */
#include "base/game_config.hpp"

#include "base/config.hpp"
#include "base/lexical_cast.hpp"
#include "serialization/parser.hpp"
#include "support/color_registry.hpp"
#include "support/game_config_scope.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <string>
#include <utility>

namespace {

/** Gives each test an empty colour registry and puts back every constant it changes. */
class game_config_test : public ::testing::Test
{
private:
	// Declared first, so it is set up before the registry scope and ends after it.
	korvane::test::game_config_scope constants_;
	// load_config also registers colour ranges, which would otherwise still be there in the next
	// test.
	korvane::test::color_registry_scope registry_;
};

TEST(game_config, built_in_versions)
{
	EXPECT_EQ(game_config::version, "1.4.1");
	EXPECT_EQ(game_config::version_parsed.full, "1.4.1");
	EXPECT_TRUE(game_config::min_savegame_version < game_config::version_parsed);
	// The minimum lies above 1.3.9 but not above 1.3.10, which holds only if the parts are
	// compared as numbers; as text, "1.3.10" comes first.
	EXPECT_TRUE(version_info("1.3.9") < game_config::min_savegame_version);
	EXPECT_FALSE(version_info("1.3.10") < game_config::min_savegame_version);
	EXPECT_EQ(game_config::test_version.special, "st");
}

TEST_F(game_config_test, null_changes_nothing)
{
	// Null differs from an empty node: here hp_bar_scaling stays 0.666, while an empty node sets
	// it to 0.
	game_config::load_config(nullptr);
	EXPECT_EQ(game_config::icon, "korvane-icon.png");
	EXPECT_DOUBLE_EQ(game_config::hp_bar_scaling, 0.666);
	EXPECT_TRUE(game_config::defense_color_scale.empty());
}

TEST_F(game_config_test, empty_node_gives_the_fallbacks)
{
	// A value that is neither built in nor a fallback, so the 20 below must come from the load.
	game_config::recall_cost = 99;
	const config empty;
	game_config::load_config(&empty);

	EXPECT_EQ(game_config::base_income, 2);
	EXPECT_EQ(game_config::village_income, 1);
	EXPECT_EQ(game_config::poison_amount, 8);
	EXPECT_EQ(game_config::rest_heal_amount, 2);
	EXPECT_EQ(game_config::recall_cost, 20);
	EXPECT_EQ(game_config::kill_experience, 8);
	EXPECT_EQ(game_config::lobby_refresh, 2000u);
	EXPECT_EQ(game_config::logo_x, 0);
	EXPECT_EQ(game_config::tip_padding, 0);
	// Absent texts become empty, not the built-in values; the scalings fall back to 0.
	EXPECT_EQ(game_config::icon, "");
	EXPECT_EQ(game_config::title, "");
	EXPECT_EQ(game_config::energy_image, "");
	EXPECT_DOUBLE_EQ(game_config::hp_bar_scaling, 0.0);
	EXPECT_DOUBLE_EQ(game_config::xp_bar_scaling, 0.0);
	EXPECT_EQ(game_config::flag_rgb, "flag_green");
	// The fallback scale has a single entry, so each defence then gets this one colour.
	EXPECT_EQ(game_config::defense_color_scale, std::vector<rgb_color>{0xFFFF00});
	EXPECT_TRUE(game_config::foot_speed_prefix.empty());
	EXPECT_TRUE(game_config::server_list.empty());
	// Texts without a key keep their built-in values.
	EXPECT_EQ(game_config::linger_image, "terrain/darken-linger.png");
	EXPECT_EQ(game_config::observer_team_name, "observer");
}

TEST_F(game_config_test, reads_values_and_falls_back_on_bad_numbers)
{
	config cfg;
	// A bad number gives the fallback quietly, unlike a bad colour, which throws.
	cfg["base_income"] = "abc";
	cfg["recall_cost"] = "15";
	cfg["lobby_refresh"] = "500";
	cfg["hp_bar_scaling"] = "0.25";
	cfg["icon"] = "my-icon.png";
	cfg["flag_rgb"] = "";
	// Blanks around the names are trimmed and the empty item between the commas is dropped.
	cfg["footprint_prefix"] = " foot-a , ,foot-b ";
	// Two colours in different forms: one hex value, then three decimal parts whose commas belong
	// to a single colour.
	cfg["defense_color_scale"] = "FF0000, 0,255,0";
	config& s1 = cfg.add_child("server");
	s1["name"] = "Main";
	s1["address"] = "example.invalid:15000";
	cfg.add_child("server")["name"] = "Second";
	config& range = cfg.add_child("color_range");
	range["id"] = "1";
	range["rgb"] = "FF0000";

	// A leftover entry, to show that a load replaces the list: the size below is 2, not 3.
	game_config::server_list.push_back({"stale", "stale"});
	game_config::load_config(&cfg);

	EXPECT_EQ(game_config::base_income, 2);
	EXPECT_EQ(game_config::recall_cost, 15);
	EXPECT_EQ(game_config::lobby_refresh, 500u);
	EXPECT_DOUBLE_EQ(game_config::hp_bar_scaling, 0.25);
	EXPECT_EQ(game_config::icon, "my-icon.png");
	// A key that is present but empty gets the fallback as well.
	EXPECT_EQ(game_config::flag_rgb, "flag_green");
	EXPECT_EQ(game_config::foot_speed_prefix, (std::vector<std::string>{"foot-a", "foot-b"}));
	EXPECT_EQ(game_config::defense_color_scale, (std::vector<rgb_color>{0xFF0000, 0x00FF00}));
	ASSERT_EQ(game_config::server_list.size(), 2u);
	EXPECT_EQ(game_config::server_list[0].name, "Main");
	EXPECT_EQ(game_config::server_list[0].address, "example.invalid:15000");
	EXPECT_EQ(game_config::server_list[1].name, "Second");
	EXPECT_EQ(game_config::server_list[1].address, "");
	EXPECT_EQ(game_config::color_ranges.count("1"), 1u);
}

TEST_F(game_config_test, bad_defense_scale_throws_after_the_earlier_constants)
{
	config cfg;
	cfg["recall_cost"] = "33";
	cfg["flag_rgb"] = "flag_blue";
	cfg["defense_color_scale"] = "GGGGGG";
	// Constants are assigned as they are read and are not rolled back, so whoever catches this is
	// left with a partly loaded set.
	EXPECT_THROW(game_config::load_config(&cfg), bad_lexical_cast);
	EXPECT_EQ(game_config::recall_cost, 33);
	EXPECT_EQ(game_config::flag_rgb, "flag_blue");
}

/** A defence of d percent takes entry d * (n - 1) / 100; outside 0..100 it is clamped, no scale is light grey. */
TEST_F(game_config_test, defense_colours_stay_on_the_scale)
{
	EXPECT_EQ(game_config::defense_color(50), 0xDDDDDDu) << "an empty scale";
	game_config::defense_color_scale = {0xFF0000, 0x808000, 0x00FF00};
	// With n = 3, 49 * 2 / 100 is 0, 50 and 99 both give 1, and only 100 reaches entry 2. INT_MIN
	// and INT_MAX must be clamped before the multiplication, which would overflow.
	const std::pair<int, rgb_color> rows[] = {{0, 0xFF0000}, {49, 0xFF0000}, {50, 0x808000}, {99, 0x808000},
		{100, 0x00FF00}, {-40, 0xFF0000}, {250, 0x00FF00}, {INT_MIN, 0xFF0000}, {INT_MAX, 0x00FF00}};
	for(const auto& r : rows) {
		EXPECT_EQ(game_config::defense_color(r.first), r.second) << r.first;
	}
	game_config::defense_color_scale = {0x123456};
	// With one entry the index is 70 * 0 / 100 = 0.
	EXPECT_EQ(game_config::defense_color(70), 0x123456u);
}

TEST_F(game_config_test, upload_server_settings)
{
	struct row
	{
		const char* port;
		int expected;
	};
	// The valid port comes first on purpose: its 8080 is still in the constant when the next row
	// loads, so the bad rows must set 80 and not just leave the value alone.
	for(const row& r :
		{row{"8080", 8080}, row{"", 80}, row{"0", 80}, row{"70000", 80}, row{"-1", 80}, row{"web", 80}}) {
		SCOPED_TRACE(r.port);
		config cfg;
		cfg["upload_host"] = "stats.example.org";
		cfg["upload_port"] = r.port;
		game_config::load_config(&cfg);
		EXPECT_EQ(game_config::upload_host, "stats.example.org");
		EXPECT_EQ(game_config::upload_port, r.expected);
	}
}

// The shipped data: its [game_config] matches the built-in constants and defines the nine sides.
TEST_F(game_config_test, shipped_game_config)
{
	// The macro has to be a string literal, as it is joined with the path at compile time. The
	// test reads the source tree.
	std::ifstream in(KORVANE_SOURCE_DIR "/data/core/game_config.cfg");
	ASSERT_TRUE(in.good());
	config data;
	read_kvl(data, in);
	const config* gc = data.child("game_config");
	// Must stop the test: load_config ignores null, and the built-in values would then pass many
	// of the checks below.
	ASSERT_NE(gc, nullptr);
	game_config::load_config(gc);

	EXPECT_EQ(game_config::base_income, 2);
	EXPECT_EQ(game_config::recall_cost, 20);
	// An absent key would give 0, so the file must spell this value out.
	EXPECT_DOUBLE_EQ(game_config::hp_bar_scaling, 0.666);
	EXPECT_EQ(game_config::icon, "korvane-icon.png");
	EXPECT_EQ(game_config::energy_image, "misc/bar-energy.png");
	EXPECT_EQ(game_config::flag_rgb, "flag_green");
	EXPECT_EQ(game_config::defense_color_scale.size(), 9u);
	// The worst defence is red, the best green.
	EXPECT_EQ(game_config::defense_color(0), 0xFF0000u);
	EXPECT_EQ(game_config::defense_color(100), 0x1EB400u);
	EXPECT_FALSE(game_config::server_list.empty());
	// Nothing is sent anywhere until a statistics server is set.
	EXPECT_EQ(game_config::upload_host, "");
	EXPECT_EQ(game_config::upload_port, 80);

	for(int side = 1; side <= 9; ++side) {
		const std::string id = std::to_string(side);
		SCOPED_TRACE(id);
		// Ends the test on a missing side, because at() below would throw.
		ASSERT_EQ(game_config::color_ranges.count(id), 1u);
		EXPECT_EQ(game_config::color_ranges.at(id).team_index(), side);
		EXPECT_FALSE(game_config::color_range_names.at(id).str().empty());
		EXPECT_FALSE(game_config::tc_info(id).empty());
	}
	EXPECT_EQ(game_config::color_range_names.at("1").str(), "Red");
	// tc_info takes the names of single colours as well as the ids of ranges.
	EXPECT_FALSE(game_config::tc_info("flag_green").empty());
	EXPECT_FALSE(game_config::tc_info("magenta").empty());
	// Together with the loop this shows that the ids are exactly 1 to 9.
	EXPECT_EQ(game_config::color_ranges.size(), 9u);
}

} // namespace
