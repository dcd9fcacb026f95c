#include "base/color_range.hpp"

#include "base/config.hpp"
#include "base/lexical_cast.hpp"
#include "base/log.hpp"
#include "support/color_registry.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using colors = std::vector<rgb_color>;

/** Empties the colour registry for one test and puts the previous one back. */
class color_registry : public ::testing::Test
{
protected:
	static config& add_range(config& cfg, const char* id, const char* rgb, const char* name = "")
	{
		config& c = cfg.add_child("color_range");
		c["id"] = id;
		c["rgb"] = rgb;
		c["name"] = name;
		return c;
	}

private:
	korvane::test::color_registry_scope registry_;
};

TEST(string2rgb, reads_hex_and_decimal_parts)
{
	struct row
	{
		const char* text;
		colors expected;
	};
	const row rows[] = {
		{"FF0000", {0xFF0000}},
		{"ff8000", {0xFF8000}},
		{"255,0,0", {0xFF0000}},
		{"255,0", {0xFF0000}},
		{"1", {0x010000}},
		{"12345", {0x390000}},        // five characters: decimal red, low 8 bits (57)
		{"300,256,-1", {0x2C00FF}},  // each component keeps its low byte
		{" FF0000 , ,00FF00 ", {0xFF0000, 0x00FF00}},
		{"FF0000,1,2,3,0000FF", {0xFF0000, 0x010203, 0x0000FF}},
		{"1,2,3,4", {0x010203, 0x040000}},
		{"", {}},
		{",,", {}},
	};
	for(const row& r : rows) {
		SCOPED_TRACE(r.text);
		EXPECT_EQ(string2rgb(r.text), r.expected);
	}
}

TEST(string2rgb, refuses_malformed_parts)
{
	for(const char* text : {"GGGGGG", "FF00ZZ", "abc", "1,x", "FF0000,zz"}) {
		SCOPED_TRACE(text);
		EXPECT_THROW(string2rgb(text), bad_lexical_cast);
	}
}

TEST(rgb_to_markup, writes_decimal_components)
{
	EXPECT_EQ(rgb_to_markup(0xFFFF00), "<255,255,0>");
	EXPECT_EQ(rgb_to_markup(0x010203), "<1,2,3>");
	EXPECT_EQ(rgb_to_markup(0), "<0,0,0>");
}

TEST(color_range, built_from_a_list_with_defaults)
{
	EXPECT_EQ(color_range(colors{}), color_range(0x808080, 0xFFFFFF, 0, 0x808080));
	EXPECT_EQ(color_range(colors{0x123456}), color_range(0x123456, 0xFFFFFF, 0, 0x123456));
	EXPECT_EQ(color_range(colors{1, 2}), color_range(1, 2, 0, 1));
	EXPECT_EQ(color_range(colors{1, 2, 3}), color_range(1, 2, 3, 1));
	EXPECT_EQ(color_range(colors{1, 2, 3, 4, 5}), color_range(1, 2, 3, 4));
	EXPECT_NE(color_range(1, 2, 3, 4), color_range(1, 2, 3, 5));
}

TEST(recolor_range, maps_darker_and_lighter_shades)
{
	const color_range range(0xC83264, 0xFFF0E0, 0x140A00, 0xC83264);
	// The first colour (average 85) is the reference; figures worked out channel by channel.
	const auto map = recolor_range(range, {0x0000FF, 0x000055, 0x2A2A2A, 0x8080FF, 0xFFFFFF, 0x000000});
	const std::map<rgb_color, rgb_color> expected{
		{0x0000FF, 0xC83264}, // the reference becomes mid
		{0x000055, 0x4F1720}, // average 28: 28/85 of the way from min to mid
		{0x2A2A2A, 0x6C1D31}, // average 42
		{0x8080FF, 0xE391A2}, // average 170: halfway from mid to max
		{0xFFFFFF, 0xFFF0E0}, // max
		{0x000000, 0x140A00}, // min
	};
	EXPECT_EQ(map, expected);
	EXPECT_TRUE(recolor_range(range, {}).empty());
}

TEST(recolor_range, black_reference_uses_the_light_formula)
{
	const color_range range(0xC83264, 0xFFF0E0, 0x140A00, 0xC83264);
	const auto map = recolor_range(range, {0x000000, 0x0000FF, 0x101010});
	EXPECT_EQ(map.at(0x000000), 0xC83264u);
	EXPECT_EQ(map.at(0x0000FF), 0xDA718Du);
	EXPECT_EQ(map.at(0x101010), 0xCB3D6Bu);
}

TEST(color_range_palette, starts_with_mid_then_sorted_shades)
{
	const color_range range(0xC83264, 0xFFF0E0, 0x140A00, 0xC83264);
	const colors palette = color_range_palette(range);
	EXPECT_EQ(palette.size(), 255u);
	EXPECT_EQ(palette.front(), 0xC83264u);
	const std::set<rgb_color> distinct(palette.begin(), palette.end());
	EXPECT_EQ(distinct.size(), palette.size());
	for(std::size_t i = 1; i < palette.size(); ++i) {
		EXPECT_NE(palette[i], 0u);
		EXPECT_NE(palette[i], 0xFFFFFFu);
		if(i > 1) {
			EXPECT_LT(palette[i - 1], palette[i]);
		}
	}
	// The darkest source shade (0x000001, average 0) reaches min; the lightest (0xFEFEFF) stops short of max.
	EXPECT_EQ(palette[1], 0x140A00u);
	EXPECT_EQ(distinct.count(0xFFF0E0), 0u);
	// A pure black and white range leaves out both ends.
	const colors grey = color_range_palette(color_range(0x808080, 0xFFFFFF, 0, 0x808080));
	EXPECT_EQ(grey.front(), 0x808080u);
	EXPECT_EQ(std::set<rgb_color>(grey.begin(), grey.end()).count(0), 0u);
}

TEST_F(color_registry, add_color_info_registers_ranges_names_and_palettes)
{
	config cfg;
	add_range(cfg, "one", "FF0000", "Red");
	add_range(cfg, "two", "00FF00,EEEEEE");
	add_range(cfg, "three", "0000FF,EEEEEE,111111");
	add_range(cfg, "four", "0000FF,EEEEEE,111111,222222");
	add_range(cfg, "one", "123456", "Crimson"); // colours of the first definition stay, the name changes
	add_range(cfg, "", "123456");               // skipped: no id
	cfg.add_child("color_range")["id"] = "norgb"; // skipped: no rgb
	config& pal = cfg.add_child("color_palette");
	pal["mine"] = "010101,020202";
	pal["one"] = "030303"; // the range's own palette is there already
	cfg.add_child("color_palette")["mine"] = "040404";

	game_config::add_color_info(cfg);

	EXPECT_EQ(game_config::color_ranges.at("one"), color_range(0xFF0000, 0xFFFFFF, 0, 0xFF0000));
	EXPECT_EQ(game_config::color_ranges.at("two"), color_range(0x00FF00, 0xEEEEEE, 0, 0x00FF00));
	EXPECT_EQ(game_config::color_ranges.at("three"), color_range(0x0000FF, 0xEEEEEE, 0x111111, 0x0000FF));
	EXPECT_EQ(game_config::color_ranges.at("four"), color_range(0x0000FF, 0xEEEEEE, 0x111111, 0x222222));
	EXPECT_EQ(game_config::color_ranges.size(), 4u);
	EXPECT_EQ(game_config::color_range_names.at("one").str(), "Crimson");

	EXPECT_EQ(game_config::color_palettes.at("one"), color_range_palette(game_config::color_ranges.at("one")));
	EXPECT_EQ(game_config::color_palettes.at("mine"), (colors{0x010101, 0x020202}));
	EXPECT_EQ(game_config::tc_info("mine"), (colors{0x010101, 0x020202}));
}

TEST_F(color_registry, add_color_info_stops_at_a_malformed_colour)
{
	config cfg;
	add_range(cfg, "good", "FF0000");
	add_range(cfg, "bad", "GGGGGG");
	add_range(cfg, "late", "00FF00");
	EXPECT_THROW(game_config::add_color_info(cfg), bad_lexical_cast);
	EXPECT_EQ(game_config::color_ranges.count("good"), 1u);
	EXPECT_EQ(game_config::color_ranges.count("bad"), 0u);
	EXPECT_EQ(game_config::color_ranges.count("late"), 0u);
}

TEST_F(color_registry, color_info_reads_unknown_names_as_colours)
{
	const color_range& r = game_config::color_info("00FF00");
	EXPECT_EQ(r, color_range(0x00FF00, 0xFFFFFF, 0, 0x00FF00));
	EXPECT_EQ(game_config::color_ranges.count("00FF00"), 1u);
	EXPECT_EQ(&game_config::color_info("00FF00"), &r);

	try {
		game_config::color_info("GGGGGG");
		FAIL() << "no error";
	} catch(const config::error& e) {
		EXPECT_EQ(e.message, "Invalid color range: GGGGGG");
	}
	EXPECT_EQ(game_config::color_ranges.count("GGGGGG"), 0u);
}

TEST_F(color_registry, tc_info_of_a_bad_name_is_empty_and_logged_every_time)
{
	std::ostringstream log;
	lg::output_scope capture(log);
	EXPECT_TRUE(game_config::tc_info("GGGGGG").empty());
	EXPECT_TRUE(game_config::tc_info("GGGGGG").empty());
	const std::string text = log.str();
	const std::string line = "error engine: Invalid team color: GGGGGG\n";
	const auto first = text.find(line);
	ASSERT_NE(first, std::string::npos) << text;
	EXPECT_NE(text.find(line, first + line.size()), std::string::npos) << text;
	EXPECT_EQ(game_config::color_palettes.count("GGGGGG"), 0u);

	EXPECT_EQ(game_config::tc_info("FF0000,1,2,3"), (colors{0xFF0000, 0x010203}));
	EXPECT_EQ(game_config::color_palettes.count("FF0000,1,2,3"), 1u);
}

TEST_F(color_registry, team_index_finds_the_registered_side)
{
	config cfg;
	add_range(cfg, "1", "FF0000");
	add_range(cfg, "2", "0000FF");
	add_range(cfg, "3", "00FF00,EEEEEE,111111");
	game_config::add_color_info(cfg);

	EXPECT_EQ(color_range(0x00FF00, 0xEEEEEE, 0x111111, 0x00FF00).team_index(), 3);
	EXPECT_EQ(game_config::color_info("1").team_index(), 1);
	EXPECT_EQ(color_range(0xABCDEF, 0xFFFFFF, 0, 0xABCDEF).team_index(), 0);
	// Unregistered numbers were looked up as colour lists and so registered.
	EXPECT_EQ(game_config::color_ranges.at("9"), color_range(0x090000, 0xFFFFFF, 0, 0x090000));
}

} // namespace

namespace {

TEST(contrast_ratio, from_one_for_equal_lightness_to_twenty_one_for_black_on_white)
{
	struct row
	{
		rgb_color a, b;
		double ratio;
	};
	const row rows[] = {
		{0x000000, 0xFFFFFF, 21.0}, {0xFFFFFF, 0x000000, 21.0}, // the order does not matter
		{0x777777, 0x777777, 1.0}, {0xFF0000, 0x00FFFF, 3.2},
		{0x640096, 0x2A2E36, 1.3},  // dark purple on the dark sidebar: unreadable
		{0xE01818, 0x3C5A8C, 1.4},  // red on a blue button
		{0xDDDDDD, 0x2A2E36, 10.0}, // the normal text colour on the sidebar
	};
	for(const row& r : rows) {
		EXPECT_NEAR(contrast_ratio(r.a, r.b), r.ratio, 0.1) << std::hex << r.a << " on " << r.b;
	}
}

TEST(readable_on, raises_only_what_does_not_stand_out_and_keeps_its_hue)
{
	struct row
	{
		rgb_color text, background;
		bool changed;
	};
	const row rows[] = {
		{0x640096, 0x2A2E36, true},  // experience in dark purple on the sidebar
		{0xE01818, 0x3C5A8C, true},  // "Red" on a colour button
		{0x1E4AE0, 0x3C5A8C, true},  // "Blue" on a colour button
		{0x1E4AE0, 0x3A3A3A, true},  // a blue sender on the chat's dark grey
		{0xE01818, 0x2060A0, true},  // a red leader on the selected row
		{0x1E4AE0, 0xF0F0F0, false}, // dark blue on white already stands out
		{0xDDDDDD, 0x2A2E36, false}, {0x202020, 0xE8E8E8, false},
		{0x808080, 0xA0A0A0, true}, // grey on light grey: darkened
	};
	for(const row& r : rows) {
		const rgb_color c = readable_on(r.text, r.background);
		EXPECT_GE(contrast_ratio(c, r.background), 3.0) << std::hex << r.text << " on " << r.background;
		EXPECT_EQ(c != r.text, r.changed) << std::hex << r.text << " on " << r.background << " gives " << c;
		if(r.changed) {
			// Blended towards white or black: the strongest channel stays the strongest.
			const auto strongest = [](rgb_color x) {
				const rgb_color ch[] = {(x >> 16) & 0xFF, (x >> 8) & 0xFF, x & 0xFF};
				return std::max_element(ch, ch + 3) - ch;
			};
			EXPECT_EQ(strongest(c), strongest(r.text)) << std::hex << r.text << " gives " << c;
		}
	}
	EXPECT_GE(contrast_ratio(readable_on(0x777777, 0x777777, 4.5), 0x777777), 4.5);
}

} // namespace
