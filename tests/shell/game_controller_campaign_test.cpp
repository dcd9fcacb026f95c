// Choosing a campaign: the rank order, the chooser and the difficulty
// question answered by keys (both cancelled, three difficulties with two
// descriptions, none at all), an empty configuration, and the preview pane
// on a screen narrower than 850 pixels.

#include "shell/game_controller.hpp"

#include "base/config.hpp"
#include "dialog_controller.hpp"
#include "png_writer.hpp"
#include "serialization/parser.hpp"
#include "serialization/preprocessor.hpp"
#include "support/game_language.hpp"
#include "support/hostile_pictures.hpp"
#include "support/kvl_text.hpp"
#include "support/pixel_support.hpp"
#include "support/screenshot.hpp"
#include "support/test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using korvane::test::parse;
using strings = std::vector<std::string>;

TEST(campaign_rank_less, ranks_compare_as_numbers_and_a_missing_or_odd_one_is_1000)
{
	const struct
	{
		const char* a;
		const char* b;
		bool less;
	} rows[] = {
		{"5", "20", true},
		{"20", "5", false},
		{"20", "", true},
		{"", "1001", true},
		{"first", "1001", true},
		{"first", "", false},
		{"", "first", false},
		{"-3", "2", true},
		{"1000", "", false},
	};
	for(const auto& r : rows) {
		SCOPED_TRACE(std::string(r.a) + " < " + r.b);
		config a, b;
		if(*r.a != '\0') {
			a["rank"] = r.a;
		}
		if(*r.b != '\0') {
			b["rank"] = r.b;
		}
		EXPECT_EQ(campaign_rank_less(&a, &b), r.less);
	}
}

class new_campaign_test : public korvane::test::dialog_controller
{
protected:
	void SetUp() override
	{
		dialog_controller::SetUp();
		game_controller_access::game_config(*gc) =
			parse(korvane::test::slurp(KORVANE_FIXTURES_DIR "/campaigns/_main.cfg"));
	}
};

/** The game's own campaign in the chooser at 1024x768. */
class game_campaign_chooser : public new_campaign_test
{
protected:
	/**
	 * Opens the chooser on the game's campaign in @a locale and closes it; the
	 * rows of the screen that show the picture's stream (its lower half), saved
	 * as @a shot when not empty.
	 */
	int stream_rows_shown(const std::string& locale, const std::string& shot)
	{
		const korvane::test::game_language_scope language(locale);
		config cfg;
		{
			const korvane::test::data_dir_scope data(KORVANE_SOURCE_DIR);
			scoped_istream in = preprocess_file("data/campaigns/saltmarsh_oath/_main.cfg");
			read_kvl(cfg, *in);
		}
		game_controller_access::game_config(*gc) = cfg;
		CVideo& video = game_controller_access::video(*gc);
		int rows = 0;
		const std::function<void()> before = screen->on_delay;
		screen->on_delay = [&, before] {
			const std::vector<Uint32> px = korvane::test::argb_of(video.get_surface());
			int now = 0;
			for(int y = 0; y < video.height(); ++y) {
				for(int x = 0; x < video.width(); ++x) {
					if((px[static_cast<std::size_t>(y * video.width() + x)] & 0xFFFFFF) == 0x283C50) {
						++now;
						break;
					}
				}
			}
			if(now > rows && !shot.empty()) {
				korvane::test::save_screenshot(video.get_surface(), shot);
			}
			rows = std::max(rows, now);
			before();
		};
		EXPECT_FALSE(answered({SDLK_ESCAPE}, [&] { return gc->new_campaign(); }));
		screen->on_delay = before;
		return rows;
	}
};

TEST_F(game_campaign_chooser, one_campaign_shows_its_whole_picture_below_its_whole_description)
{
	// The stream runs through the picture's lowest 174 rows; the text above it holds the whole description.
	for(const char* locale : {"en_GB", "de_DE"}) {
		SCOPED_TRACE(locale);
		EXPECT_GE(stream_rows_shown(locale, ""), 170);
	}
}

/** The same on a real X server (label screen_tests), saved for a person to look at. */
class XvfbShellCampaign : public game_campaign_chooser
{
};

TEST_F(XvfbShellCampaign, InEnglishAndGerman)
{
	const char* driver = std::getenv("SDL_VIDEODRIVER");
	if(driver == nullptr || std::string(driver) != "x11" || std::getenv("DISPLAY") == nullptr) {
		GTEST_SKIP() << "needs the x11 driver under Xvfb (label screen_tests)";
	}
	EXPECT_GE(stream_rows_shown("en_GB", "campaign_en"), 170);
	EXPECT_GE(stream_rows_shown("de_DE", "campaign_de"), 170);
}

TEST_F(new_campaign_test, the_choice_and_its_difficulty_fill_the_game_state_and_the_defines)
{
	// In rank order: Hills, Marsh, Plain, Odd, Last (Plain and Odd both 1000, in document order).
	const struct
	{
		const char* why;
		std::vector<SDLKey> keys;
		const char* campaign;
		const char* difficulty;
		strings defines;
	} rows[] = {
		// "*" marks the difficulty selected when the question opens.
		{"the first, its marked difficulty", {SDLK_RETURN, SDLK_RETURN}, "hills", "NORMAL", {"NORMAL", "PYTHON"}},
		{"the first, the one above", {SDLK_RETURN, SDLK_UP, SDLK_RETURN}, "hills", "EASY", {"EASY", "PYTHON"}},
		// Two descriptions for three difficulties: the menu shows the three defines.
		{"three difficulties", {SDLK_DOWN, SDLK_RETURN, SDLK_DOWN, SDLK_DOWN, SDLK_RETURN}, "marsh", "HARD",
			{"HARD", "PYTHON"}},
		{"no difficulties", {SDLK_DOWN, SDLK_DOWN, SDLK_RETURN}, "plain", "NORMAL", {"MEDIUM", "NORMAL", "PYTHON"}},
		{"an odd rank", {SDLK_DOWN, SDLK_DOWN, SDLK_DOWN, SDLK_RETURN}, "odd", "NORMAL",
			{"MEDIUM", "NORMAL", "PYTHON"}},
		{"the last", {SDLK_DOWN, SDLK_DOWN, SDLK_DOWN, SDLK_DOWN, SDLK_RETURN}, "last", "NORMAL",
			{"MEDIUM", "NORMAL", "PYTHON"}},
	};
	for(const auto& r : rows) {
		SCOPED_TRACE(r.why);
		gc->reset_defines_map();
		EXPECT_TRUE(answered(r.keys, [&] { return gc->new_campaign(); }));
		EXPECT_EQ(state().campaign_type, "scenario");
		EXPECT_EQ(state().campaign, r.campaign);
		EXPECT_EQ(state().scenario, std::string(r.campaign) + "_1");
		EXPECT_EQ(state().difficulty, r.difficulty);
		EXPECT_EQ(define_names(), r.defines);
	}
	// What reaches the defines when the game is launched.
	EXPECT_TRUE(answered({SDLK_DOWN, SDLK_RETURN, SDLK_RETURN}, [&] { return gc->new_campaign(); }));
	EXPECT_EQ(state().abbrev, "MA");
	EXPECT_EQ(state().campaign_define, "CAMPAIGN_MARSH");
	EXPECT_EQ(state().campaign_extra_defines, (strings{"MARSH_TIDES", "MARSH_FOG"}));
}

TEST_F(new_campaign_test, cancelling_either_dialog_or_having_no_campaign_chooses_nothing)
{
	EXPECT_FALSE(answered({SDLK_ESCAPE}, [&] { return gc->new_campaign(); }));
	EXPECT_FALSE(answered({SDLK_RETURN, SDLK_ESCAPE}, [&] { return gc->new_campaign(); }));
	EXPECT_EQ(state().campaign, "hills") << "chosen, then the difficulty was cancelled";

	game_controller_access::game_config(*gc) = parse("[units]\n[/units]\n");
	state().campaign = "left over";
	EXPECT_FALSE(answered({}, [&] { return gc->new_campaign(); }));
	EXPECT_EQ(answers->steps_taken(), 0u) << "no dialog";
	EXPECT_EQ(state().campaign, "") << "the game state is new all the same";
	EXPECT_TRUE(box.boxes().empty());
}

TEST_F(new_campaign_test, a_large_icon_is_drawn_in_its_row_and_one_declaring_16383_pixels_a_side_is_refused)
{
	// Made here, never kept: about 1 MB that would decode to a gigabyte, and a large but readable one.
	std::filesystem::create_directories(box.path("icons"));
	ASSERT_TRUE(placeholders::write_plain_png(box.path("icons/huge.png"), 16383, 16383, 0xFFC83296));
	ASSERT_TRUE(placeholders::write_plain_png(box.path("icons/large.png"), 1024, 1024, 0xFFC83296));
	// And the formats the game does not decode, each a few bytes declaring gigabytes, named as PNGs.
	std::vector<std::string> icons = {"icons/huge.png", "icons/large.png"};
	for(const korvane::test::hostile_pictures::sample& p : korvane::test::hostile_pictures::foreign_formats()) {
		icons.push_back("icons/foreign" + std::to_string(icons.size()) + ".png");
		box.write(icons.back(), p.bytes);
	}
	icons.push_back("icons/scans.png");
	box.write(icons.back(), korvane::test::hostile_pictures::jpeg_of_scans(100000));
	config& cfg = game_controller_access::game_config(*gc);
	for(const std::string& icon : icons) {
		config& c = cfg.add_child("campaign");
		c["id"] = icon;
		c["name"] = icon;
		c["rank"] = "1";
		c["icon"] = icon;
		c["first_scenario"] = "x";
	}
	CVideo& video = game_controller_access::video(*gc);
	int most = 0, frames = 0;
	const std::function<void()> before = screen->on_delay;
	screen->on_delay = [&, before] {
		const std::vector<Uint32> px = korvane::test::argb_of(video.get_surface());
		// The icon's colour, give or take what scaling and the screen's format do to it.
		const auto n = std::count_if(px.begin(), px.end(), [](Uint32 p) {
			const int r = static_cast<int>(p >> 16 & 0xFF), g = static_cast<int>(p >> 8 & 0xFF),
					  b = static_cast<int>(p & 0xFF);
			return std::abs(r - 0xC8) < 8 && std::abs(g - 0x32) < 8 && std::abs(b - 0x96) < 8;
		});
		most = std::max(most, static_cast<int>(n));
		if(frames++ == 1) {
			korvane::test::save_screenshot(video.get_surface());
		}
		before();
	};
	const long grown = korvane::test::peak_growth_kib([&] {
		answers->answer_with({SDLK_ESCAPE});
		gc->new_campaign();
	});
	EXPECT_FALSE(answered({SDLK_ESCAPE}, [&] { return gc->new_campaign(); }));
	screen->on_delay = before;
	// The large icon shrunk into its row: at most 72 x 72 pixels of its colour, and some.
	EXPECT_GT(most, 0);
	EXPECT_LE(most, 72 * 72);
	EXPECT_LT(grown, 48 * 1024) << "KiB: the huge icon and the foreign ones are refused before they are decoded";
}

TEST_F(new_campaign_test, below_850_pixels_the_preview_pane_takes_the_room_left)
{
	CVideo& video = game_controller_access::video(*gc);
	for(const int w : {800, 1024}) {
		SCOPED_TRACE(w);
		ASSERT_NE(video.set_mode(w, 600, 32, 0), 0);
		surface s = video.get_surface();
		SDL_FillRect(s.get(), nullptr, SDL_MapRGB(s->format, 0x10, 0x20, 0x30));
		bool frame_near_the_edges = false;
		bool shot = false;
		const std::function<void()> before = screen->on_delay;
		screen->on_delay = [&, before] {
			// The frame reaches from 10 pixels from the left edge to 10 from the right one.
			const std::vector<Uint32> px = korvane::test::argb_of(video.get_surface());
			const auto drawn = [&](int x) {
				return (px[static_cast<std::size_t>(300 * w + x)] & 0xFFFFFF) != 0x102030;
			};
			frame_near_the_edges = drawn(14) && drawn(w - 15);
			if(w == 800 && !shot) {
				shot = true;
				korvane::test::save_screenshot(video.get_surface());
			}
			before();
		};
		EXPECT_FALSE(answered({SDLK_ESCAPE}, [&] { return gc->new_campaign(); }));
		screen->on_delay = before;
		EXPECT_EQ(frame_near_the_edges, w == 800);
	}
}

} // namespace
