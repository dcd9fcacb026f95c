#include "media/font.hpp"

#include "base/config.hpp"
#include "media/video.hpp"
#include "media_support.hpp"
#include "serialization/parser.hpp"
#include "support/scopes.hpp"
#include "support/test_support.hpp"
#include "text_env.hpp"
#include "widgets/tooltips.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>

using korvane::test::captured_log;
using korvane::test::data_dir_scope;
using korvane::test::rect;
using korvane::test::severity_scope;
using korvane::test::temp_dir;
using korvane::test::text_env;

namespace {

/** A data directory holding the fixture's set-up, with Sans, Serif and Alpha linked to the real fonts. */
struct fixture_fonts
{
	fixture_fonts()
	{
		const std::string source = std::string(KORVANE_SOURCE_DIR) + "/fonts/";
		std::filesystem::create_directories(dir.path() + "/fonts");
		std::filesystem::create_directories(dir.path() + "/data/hardwired");
		std::filesystem::create_symlink(source + "DejaVuSans.ttf", dir.path() + "/fonts/Sans.ttf");
		std::filesystem::create_symlink(source + "DejaVuSerif.ttf", dir.path() + "/fonts/Serif.ttf");
		std::filesystem::create_symlink(source + "DejaVuSans.ttf", dir.path() + "/fonts/Alpha.ttf");
		std::filesystem::copy_file(std::string(KORVANE_FIXTURES_DIR) + "/fonts/fonts.cfg",
			dir.path() + "/data/hardwired/fonts.cfg");
	}
	temp_dir dir;
	data_dir_scope data{dir.path()};
	font::manager fonts;
	~fixture_fonts() { font::close_all_fonts(); }
};

TEST(font_setup, order_then_unordered_by_name_first_subset_wins_missing_files_shift)
{
	fixture_fonts env;
	const severity_scope warnings("display", 1);
	captured_log log;
	ASSERT_TRUE(font::load_font_config());

	EXPECT_EQ(font::get_subset_files(), (std::vector<std::string>{"Serif.ttf", "Alpha.ttf", "Sans.ttf"}));
	EXPECT_EQ(log.str(), "warning display: Failed opening font file 'Missing.ttf': No such file or directory\n");

	struct row
	{
		unsigned code_point;
		int subset;
	};
	const std::vector<row> rows = {
		{'A', 0}, {'Z', 0}, {60, 1}, {64, 1}, {91, 2}, {'0', 2}, {7690, 1}, {7680, -1}, {913, 0}, {8212, 2},
		{0, 2},                                     // "abc" reads as 0
		{1, -1},                                    // "1-2-3" is ignored
		{4500, -1},                                 // 5000-4000 claims nothing
		{0xffff, -1}, {0x10041, -1}, {0x1003c, -1}, // beyond U+FFFF is beyond every subset, whatever the low bits
	};
	for(const row& r : rows) {
		EXPECT_EQ(font::get_code_point_subset(r.code_point), r.subset) << r.code_point;
	}
	// The huge number reaches no further than the 16-bit table.
	EXPECT_EQ(font::code_point_table_size(), font::max_code_points);
}

TEST(font_setup, unreadable_or_empty_set_ups_keep_the_previous_one)
{
	text_env env;
	ASSERT_TRUE(env.loaded);
	EXPECT_EQ(font::get_subset_files(), (std::vector<std::string>{"DejaVuSans.ttf", "DejaVuSerif.ttf"}));

	struct row
	{
		const char* text;
		bool logged;
	};
	const std::vector<row> rows = {
		{"[fonts]\n[font]\nname=x.ttf\n", true}, // unclosed tag
		{"[other]\n[/other]\n", false},
		{"[fonts]\norder=Nowhere.ttf\n[/fonts]\n", false},
		{"[fonts]\n[font]\nname=Missing.ttf\ncodepoints=32-126\n[/font]\n[/fonts]\n", false},
	};
	for(const row& r : rows) {
		temp_dir dir;
		dir.write("data/hardwired/fonts.cfg", r.text);
		const data_dir_scope data(dir.path());
		captured_log log;
		if(std::string(r.text).find("Missing") != std::string::npos) {
			// Only entries whose files are missing: nothing to draw with.
			EXPECT_FALSE(font::load_font_config()) << r.text;
			EXPECT_TRUE(font::get_subset_files().empty());
			continue;
		}
		EXPECT_FALSE(font::load_font_config()) << r.text;
		EXPECT_EQ(log.str().find("could not read fonts.cfg:\n") != std::string::npos, r.logged) << log.str();
		EXPECT_EQ(font::get_subset_files().size(), 2u) << r.text;
	}
}

TEST(font_setup, fonts_open_once_per_subset_and_clamped_size)
{
	text_env env;
	TTF_Font* f12 = font::open_font(0, 12);
	ASSERT_NE(f12, nullptr);
	EXPECT_EQ(font::open_font(0, 12), f12);
	EXPECT_NE(font::open_font(1, 12), f12);
	// Sizes SDL_ttf could not draw, or would draw with enormous glyphs, are brought into range.
	EXPECT_EQ(font::open_font(0, 0), font::open_font(0, font::min_font_size));
	EXPECT_EQ(font::open_font(0, -40), font::open_font(0, font::min_font_size));
	EXPECT_EQ(font::open_font(0, 5000), font::open_font(0, font::max_font_size));

	captured_log log;
	EXPECT_EQ(font::open_font(-1, 12), nullptr);
	EXPECT_EQ(font::open_font(2, 12), nullptr);
	EXPECT_EQ(log.str(), "");

	EXPECT_GT(font::get_max_height(14), 0);
	font::close_all_fonts();
	EXPECT_EQ(font::get_max_height(14), 0);
	EXPECT_EQ(font::line_size("abc", 14).w, 0);
}

TEST(font_setup, a_pipe_or_a_huge_file_in_a_font_s_place_is_refused_once_and_opens_nothing)
{
	struct hostile_font
	{
		const char* name;
		std::function<void(const std::string& at)> make;
		const char* why;
	};
	const hostile_font cases[] = {
		{"pipe", [](const std::string& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }, "' is not a regular file"},
		{"sparse",
			[](const std::string& at) {
				std::ofstream(at).close();
				std::filesystem::resize_file(at, 2LL << 30); // no disk is used
			},
			"' is larger than 67108864 bytes"},
	};
	for(const hostile_font& c : cases) {
		fixture_fonts env;
		const std::string at = env.dir.path() + "/fonts/Serif.ttf";
		std::filesystem::remove(at);
		c.make(at);
		ASSERT_TRUE(font::load_font_config()) << c.name;
		ASSERT_EQ(font::get_subset_files().front(), "Serif.ttf") << c.name;
		captured_log log;
		EXPECT_EQ(font::open_font(0, 12), nullptr) << c.name;
		EXPECT_EQ(font::open_font(0, 12), nullptr) << c.name;
		EXPECT_NE(font::open_font(2, 12), nullptr) << c.name << ": the other fonts open";
		EXPECT_EQ(log.str(), std::string("error filesystem: The file '") + at + c.why + "\n") << c.name;

		// With the game's own font in the fonts folder, it draws in the refused font's place.
		std::filesystem::create_symlink(std::string(KORVANE_SOURCE_DIR) + "/fonts/DejaVuSans.ttf",
			env.dir.path() + "/fonts/DejaVuSans.ttf");
		ASSERT_TRUE(font::load_font_config()) << c.name;
		TTF_Font* own = font::open_font(0, 12);
		ASSERT_NE(own, nullptr) << c.name;
		EXPECT_EQ(font::open_font(0, 12), own) << c.name << ": opened once";
		EXPECT_GT(font::line_size("abc", 12).w, 0) << c.name << ": the text is drawn";
	}
}

TEST(font_setup, the_data_set_up_covers_its_scripts)
{
	text_env env;
	ASSERT_TRUE(env.loaded);
	for(unsigned cp : {unsigned('a'), 0xe9u, 0x3a9u, 0x416u, 0x2014u}) {
		EXPECT_EQ(font::get_code_point_subset(cp), 0) << cp;
	}
	EXPECT_EQ(font::get_code_point_subset(0x1e00), 1);
}

/** An 800x600 screen with the data's fonts. */
class TextTest : public testing::Test
{
protected:
	void SetUp() override
	{
		ASSERT_TRUE(env.loaded);
		ASSERT_NE(video.set_mode(800, 600, 32, 0), 0);
		korvane::test::drain_events();
		clear_tooltips();
	}
	void TearDown() override { clear_tooltips(); }

	text_env env;
	CVideo video;
};

TEST_F(TextTest, empty_and_blank_texts_render_nothing)
{
	EXPECT_EQ(font::line_size("", 14).w, 0);
	EXPECT_EQ(font::line_size("", 14).h, 0);
	EXPECT_TRUE(font::get_rendered_text("", 14, font::colour_text).null());
	EXPECT_TRUE(font::get_rendered_text("\n\n\n", 14, font::colour_text).null());
	const SDL_Rect r = font::draw_text_line(&video, video.screen_area(), 14, font::colour_text, "", 10, 10, false, 0);
	EXPECT_TRUE(korvane::test::same_rect(r, rect(0, 0, 0, 0)));

	// Blank lines take no space.
	const surface two = font::get_rendered_text("ab\n\ncd", 14, font::colour_text);
	ASSERT_FALSE(two.null());
	EXPECT_EQ(two->h, font::line_size("ab", 14).h + font::line_size("cd", 14).h);
}

TEST_F(TextTest, mixed_subsets_render_side_by_side)
{
	const std::string text = "Ab\xe1\xb8\x80\xe1\xb8\x81"
							 "cd"; // Latin, two of the serif range, Latin
	const std::vector<font::text_run> runs = font::split_into_runs(text);
	ASSERT_EQ(runs.size(), 3u);
	EXPECT_EQ(runs[0].subset, 0);
	EXPECT_EQ(runs[0].utf8, "Ab");
	EXPECT_EQ(runs[1].subset, 1);
	EXPECT_EQ(runs[1].code_units, (std::vector<Uint16>{0x1e00, 0x1e01, 0}));
	EXPECT_EQ(runs[2].utf8, "cd");

	font::cached_text line(text, 14, font::colour_text, 0);
	EXPECT_EQ(line.images().size(), 3u);
	int sum = 0;
	for(const surface& s : line.images()) {
		sum += s->w;
	}
	EXPECT_EQ(line.width(), sum);
	const surface image = font::get_rendered_text(text, 14, font::colour_text);
	ASSERT_FALSE(image.null());
	EXPECT_EQ(image->w, font::line_width(text, 14));

	// A character no subset claims stays in the run it falls into.
	const std::vector<font::text_run> unclaimed = font::split_into_runs("\xe4\xb8\x80"
																		"a");
	ASSERT_EQ(unclaimed.size(), 1u);
	EXPECT_EQ(unclaimed[0].subset, 0);

	// So does one beyond 16 bits, whose low bits would read as a serif letter
	// (U+11E00) or 'A' (U+10041): it shows as the replacement character.
	const std::vector<font::text_run> wide = font::split_into_runs("a\xf0\x91\xb8\x80"
																   "\xf0\x90\x81\x81");
	ASSERT_EQ(wide.size(), 1u);
	EXPECT_EQ(wide[0].subset, 0);
	EXPECT_EQ(wide[0].code_units, (std::vector<Uint16>{'a', 0xfffd, 0xfffd, 0}));
}

TEST_F(TextTest, a_glyph_reaching_left_of_the_image_starts_an_image_of_its_own)
{
	// A wide combining mark after a narrow letter or a full stop: drawn in
	// one image, it would be written before the image.
	for(const std::string text : {"I\xd2\x89x", ".\xd2\x89"}) {
		font::cached_text line(text, 14, font::colour_text, 0);
		EXPECT_GE(line.images().size(), 2u) << text;
		int sum = 0;
		for(const surface& s : line.images()) {
			sum += s->w;
		}
		EXPECT_EQ(line.width(), sum) << text;
	}
	font::cached_text plain("Aj, fly", 14, font::colour_text, 0);
	EXPECT_EQ(plain.images().size(), 1u);
}

TEST_F(TextTest, italic_lines_keep_the_spacing_of_plain_ones)
{
	// The tips' attributions: each glyph keeps its upright place, the rows lean by a fifth of their height.
	for(const std::string text : {"\xe2\x80\x94 a note pinned in the map room", "\xe2\x80\x94 der Almanach der Treiber",
			"\xe2\x80\x94 the Drovers' almanac"}) {
		SCOPED_TRACE(text);
		font::cached_text plain(text, 14, font::colour_text, 0);
		font::cached_text italic(text, 14, font::colour_text, TTF_STYLE_ITALIC);
		ASSERT_EQ(italic.images().size(), 1u);
		const surface& image = italic.images().front();
		EXPECT_EQ(image->h, plain.height());
		EXPECT_EQ(image->w, plain.width() + static_cast<int>(std::ceil((plain.height() - 1) * 0.2)));
		EXPECT_EQ(italic.width(), image->w);
		EXPECT_EQ(font::line_width(text, 14, TTF_STYLE_ITALIC), image->w);
		// Row by row, the ink of the bottom row is where the upright line has it, the top row's a fifth of the
		// height further right.
		const surface& upright = plain.images().front();
		const auto ink = [](const surface& s, int x, int y) {
			return (korvane::test::pixel32(s.get(), x, y) & s->format->Amask) != 0;
		};
		int same = 0, differ = 0;
		for(const int y : {upright->h / 2, upright->h - 4}) {
			const int shift = static_cast<int>(std::lround((upright->h - 1 - y) * 0.2));
			for(int x = 0; x < upright->w; ++x) {
				(ink(upright, x, y) == ink(image, x + shift, y) ? same : differ) += 1;
			}
		}
		EXPECT_EQ(differ, 0) << same;
	}
}

TEST_F(TextTest, lines_wider_than_a_rectangle_keep_their_width)
{
	const std::string wide(1200, 'W');
	const int width = font::line_width(wide, 72);
	EXPECT_GT(width, 65535);
	EXPECT_GE(width, 1200 * font::line_width("W", 72) / 2);
	EXPECT_EQ(font::line_size(wide, 72).w, 65535);
	EXPECT_EQ(font::line_size(wide, 72).h, font::line_size("W", 72).h);
	// Measured whole, it is wider than any area: shortened, with a tooltip.
	EXPECT_EQ(font::make_text_ellipsis(wide, 72, 400, true).substr(0, 1), "W");
	EXPECT_LT(font::line_width(font::make_text_ellipsis(wide, 72, 400, true), 72), 401);
	EXPECT_EQ(font::draw_text_line(nullptr, rect(0, 0, 800, 600), 72, font::colour_text, wide, 0, 0, false, 0).w,
		65535);
}

TEST_F(TextTest, invalid_utf8_keeps_the_runs_before_it)
{
	captured_log log;
	const severity_scope warnings("display", 1);
	const std::vector<font::text_run> runs = font::split_into_runs("ab\xe1\xb8\x80\xff"
																   "cd");
	ASSERT_EQ(runs.size(), 1u);
	EXPECT_EQ(runs[0].utf8, "ab");
	EXPECT_NE(log.str().find("Invalid UTF-8 string: \"ab"), std::string::npos);
}

TEST_F(TextTest, the_cache_keeps_the_fifty_most_recent_lines)
{
	auto key = [](int i) { return font::cached_text("line " + std::to_string(i), 14, font::colour_text, 0); };
	for(int i = 0; i < 50; ++i) {
		font::text_cache::find(key(i)).images();
	}
	EXPECT_EQ(font::text_cache::size(), 50u);
	// A hit on the oldest line moves it to the front ...
	EXPECT_TRUE(font::text_cache::find(key(0)).rendered());
	EXPECT_EQ(font::text_cache::texts().front(), "line 0");
	// ... so the 51st line evicts the next oldest instead.
	font::text_cache::find(key(50));
	EXPECT_EQ(font::text_cache::size(), 50u);
	EXPECT_TRUE(font::text_cache::contains(key(0)));
	EXPECT_FALSE(font::text_cache::contains(key(1)));

	// The fourth colour byte is not part of the key; size and style are.
	SDL_Color other = font::colour_text;
	other.unused = 99;
	EXPECT_TRUE(font::text_cache::contains(font::cached_text("line 0", 14, other, 0)));
	EXPECT_FALSE(font::text_cache::contains(font::cached_text("line 0", 14, font::colour_text, 1)));
	EXPECT_FALSE(font::text_cache::contains(font::cached_text("line 0", 16, font::colour_text, 0)));

	font::set_text_cache_mode(false);
	EXPECT_EQ(font::text_cache::capacity(), 1000u);
	font::set_text_cache_mode(true);
	EXPECT_EQ(font::text_cache::capacity(), 50u);
}

TEST_F(TextTest, the_cache_statistics_line_comes_every_thousand_lookups_counted_from_a_clear)
{
	const severity_scope debug("display", 3);
	const font::cached_text line("counted", 12, font::colour_text, 0);
	for(int i = 0; i < 500; ++i) {
		font::text_cache::find(line);
	}
	font::text_cache::clear();
	const captured_log log;
	for(int i = 0; i < 999; ++i) {
		font::text_cache::find(line);
	}
	EXPECT_EQ(log.str(), "");
	font::text_cache::find(line);
	EXPECT_EQ(log.str(), "debug display: Text cache: 1000 lookups, 99% hits\n");
}

TEST_F(TextTest, the_lobby_cache_keeps_a_thousand_short_lines_and_a_bounded_picture_of_long_ones)
{
	font::set_text_cache_mode(false);
	font::text_cache::clear();
	// Short lines, as a game list shows them: a thousand fit.
	for(int i = 0; i < 1000; ++i) {
		font::text_cache::find(font::cached_text("game " + std::to_string(i), 12, font::colour_text, 0)).images();
	}
	EXPECT_EQ(font::text_cache::size(), 1000u);
	EXPECT_LT(font::text_cache::bytes(), font::max_text_cache_bytes);
	// Chat lines as wide as the chat box: each picture takes some 40 KB; the cache gives up the oldest.
	std::size_t widest = 0;
	for(int i = 0; i < 1000; ++i) {
		std::string words = std::to_string(i);
		while(font::line_width(words, 14) < 600) {
			words += " wordy";
		}
		font::cached_text& line = font::text_cache::find(font::cached_text(words, 14, font::colour_text, 0));
		ASSERT_FALSE(line.images().empty());
		widest = std::max(widest, line.bytes());
	}
	EXPECT_GT(widest, std::size_t(20000));
	EXPECT_LE(font::text_cache::bytes(), font::max_text_cache_bytes + widest);
	EXPECT_LT(font::text_cache::size(), 1000u);
	// Still as many as the normal cache holds.
	EXPECT_GE(font::text_cache::size(), 50u);
	// What the lines given up took counts no more: after a clear, and after the normal cache's fifty, a thousand
	// short lines as large as the first ones fit again (which the lines given up would not leave room for).
	const auto short_lines = [](const std::string& prefix) {
		for(int i = 0; i < 1000; ++i) {
			font::text_cache::find(font::cached_text(prefix + std::to_string(i), 12, font::colour_text, 0)).images();
		}
		return font::text_cache::size();
	};
	font::text_cache::clear();
	EXPECT_EQ(short_lines("came "), 1000u);
	font::set_text_cache_mode(true);
	font::set_text_cache_mode(false);
	EXPECT_EQ(short_lines("game "), 1000u);
	font::set_text_cache_mode(true);
}

TEST_F(TextTest, lines_over_4096_pixels_are_measured_but_not_drawn)
{
	const std::string wide(400, 'W');
	ASSERT_GT(font::line_width(wide, 24), 4096);
	EXPECT_TRUE(font::get_rendered_text(wide, 24, font::colour_text).null());
	const SDL_Rect area = rect(0, 0, 10000, 100);
	const SDL_Rect r =
		font::draw_text_line_to_surface(video.get_surface(), area, 24, font::colour_text, wide, 0, 0, false, 0);
	EXPECT_EQ(r.w, 0);
	EXPECT_EQ(font::draw_text_line(nullptr, area, 24, font::colour_text, wide, 0, 0, false, 0).w,
		font::line_width(wide, 24));
}

TEST_F(TextTest, composing_leaves_the_cached_images_blending)
{
	const surface both = font::get_rendered_text("Ab\xe1\xb8\x80", 14, font::colour_text);
	ASSERT_FALSE(both.null());
	font::cached_text& line = font::text_cache::find(font::cached_text("Ab\xe1\xb8\x80", 14, font::colour_text, 0));
	ASSERT_EQ(line.images().size(), 2u);
	for(const surface& s : line.images()) {
		EXPECT_NE(s->flags & SDL_SRCALPHA, 0u);
	}
}

TEST_F(TextTest, the_size_cache_is_bounded)
{
	for(std::size_t i = 0; i < font::max_line_size_cache + 100; ++i) {
		font::line_size("prefix " + std::to_string(i), 12);
	}
	EXPECT_LE(font::line_size_cache_size(), font::max_line_size_cache);
	EXPECT_GT(font::line_size("prefix 5", 12).w, 0);

	// Every prefix of a long line: the keys alone would take 4.5 MB.
	const std::string line(3000, 'x');
	for(std::size_t n = 1; n <= line.size(); ++n) {
		font::line_size(line.substr(0, n), 12);
	}
	EXPECT_LT(font::line_size_cache_size(), 1000u);
}

TEST_F(TextTest, ellipsis)
{
	const std::string text = "A rather long caption";
	const int full = font::line_width(text, 14);
	const int dots = font::line_width("...", 14);
	EXPECT_EQ(font::make_text_ellipsis(text, 14, full), text);
	EXPECT_EQ(font::make_text_ellipsis(text, 14, dots - 1), "");
	const std::string cut = font::make_text_ellipsis(text, 14, full / 2);
	ASSERT_GE(cut.size(), 4u);
	EXPECT_EQ(cut.substr(cut.size() - 3), "...");
	EXPECT_LE(font::line_width(cut, 14), full / 2);
	EXPECT_EQ(text.compare(0, cut.size() - 3, cut, 0, cut.size() - 3), 0);

	// Markup is not measured, but kept.
	EXPECT_EQ(font::make_text_ellipsis("#" + text, 14, full), "#" + text);
	EXPECT_EQ(font::make_text_ellipsis("#" + text, 14, full, true).substr(0, 1), "#");
	EXPECT_NE(font::make_text_ellipsis("#" + text, 14, full, true), "#" + text);

	// A peer's name with broken UTF-8 does not end the program.
	captured_log log;
	EXPECT_EQ(font::make_text_ellipsis("Name\xc3", 14, 1000), "Name");
	EXPECT_EQ(font::make_text_ellipsis("Name\xff and more text", 14, font::line_width("Name", 14)), "Name");
}

TEST_F(TextTest, a_bold_line_or_one_that_starts_inside_its_area_is_cut_with_an_ellipsis_to_what_is_left)
{
	// A save's name in the load dialog's summary: bold, wider than the same line plain.
	const std::string text = "2p \xe2\x80\x94 Shallow Crossing Turn 3";
	const int bold = font::line_width(text, 12, TTF_STYLE_BOLD);
	ASSERT_GT(bold, font::line_width(text, 12));
	const SDL_Rect area = rect(100, 100, font::line_width(text, 12) + 2, 40);
	const SDL_Rect drawn =
		font::draw_text_line(&video, area, 12, font::colour_text, text, area.x, area.y, false, TTF_STYLE_BOLD);
	EXPECT_LE(drawn.w, area.w);
	const std::string cut = font::make_text_ellipsis(text, 12, area.w, true, TTF_STYLE_BOLD);
	EXPECT_EQ(cut.substr(cut.size() - 3), "...");
	EXPECT_LE(font::line_width(cut, 12, TTF_STYLE_BOLD), area.w);
	EXPECT_EQ(drawn.w, font::line_width(cut, 12, TTF_STYLE_BOLD));

	// Half-way into the area, half of it is left.
	const SDL_Rect right =
		font::draw_text_line(&video, area, 12, font::colour_text, text, area.x + area.w / 2, area.y + 20, false, 0);
	EXPECT_LE(right.x + right.w, area.x + area.w);
	EXPECT_EQ(right.w, font::line_width(font::make_text_ellipsis(text, 12, area.w - area.w / 2, true), 12));
}

TEST_F(TextTest, shortened_lines_get_a_tooltip_and_centring_uses_the_area_size)
{
	const std::string text = "A caption too long for its button";
	const SDL_Rect narrow = rect(100, 50, font::line_width(text, 14) / 2, 40);
	const SDL_Rect r = font::draw_text_line(&video, narrow, 14, font::colour_text, text, 100, 50, false, 0);
	EXPECT_LE(r.w, narrow.w);
	ASSERT_EQ(get_tooltips().size(), 1u);
	EXPECT_EQ(get_tooltips()[0].message, text);

	clear_tooltips();
	font::draw_text_line(&video, video.screen_area(), 14, font::colour_text, "fits", 10, 10, false, 0);
	EXPECT_TRUE(get_tooltips().empty());
	font::draw_text_line(&video, video.screen_area(), 14, font::colour_text, "fits", 10, 10, true, 0);
	EXPECT_EQ(get_tooltips().size(), 1u);

	// x = -1 centres on the area's width alone.
	const SDL_Rect area = rect(100, 0, 200, 600);
	const SDL_Rect c = font::draw_text_line(&video, area, 14, font::colour_text, "mid", -1, 5, false, 0);
	EXPECT_EQ(c.x, 100 - font::line_width("mid", 14) / 2);
}

/** A 14-point line against the golden image, pixel by pixel within a tolerance. */
TEST_F(TextTest, a_14_point_line_matches_its_golden_image)
{
	const std::string text = "Korvane Chronicles: 14 pt, \xce\xa9 \xd0\x96 \xe2\x80\x94 ok";
	const surface image = font::get_rendered_text(text, 14, font::colour_white);
	ASSERT_FALSE(image.null());
	EXPECT_EQ(image->w, font::line_width(text, 14));

	// On a black ground, as the player sees it.
	surface flat(SDL_CreateRGBSurface(SDL_SWSURFACE, image->w, image->h, 32, 0xff0000, 0xff00, 0xff, 0));
	SDL_FillRect(flat.get(), nullptr, 0);
	SDL_BlitSurface(image.get(), nullptr, flat.get(), nullptr);

	const std::string golden = std::string(KORVANE_FIXTURES_DIR) + "/text/line14.bmp";
	if(getenv("KORVANE_WRITE_GOLDEN") != nullptr) {
		SDL_SaveBMP(flat.get(), golden.c_str());
	}
	surface expected(SDL_LoadBMP(golden.c_str()));
	ASSERT_FALSE(expected.null()) << golden;
	surface want(SDL_ConvertSurface(expected.get(), flat->format, SDL_SWSURFACE));
	// FreeType builds differ slightly: allow a few pixels of width and a small mean difference.
	ASSERT_LE(std::abs(want->w - flat->w), 3);
	ASSERT_LE(std::abs(want->h - flat->h), 1);
	const int w = std::min(want->w, flat->w), h = std::min(want->h, flat->h);
	long total = 0;
	int far_off = 0;
	for(int y = 0; y < h; ++y) {
		for(int x = 0; x < w; ++x) {
			const int a = static_cast<int>(korvane::test::pixel32(flat.get(), x, y) & 0xff);
			const int b = static_cast<int>(korvane::test::pixel32(want.get(), x, y) & 0xff);
			total += std::abs(a - b);
			far_off += std::abs(a - b) > 96 ? 1 : 0;
		}
	}
	EXPECT_LT(static_cast<double>(total) / (w * h), 8.0);
	EXPECT_LT(far_off, w * h / 50);
	korvane::test::save_for_viewing(flat.get(), "line14.bmp");
}

} // namespace
