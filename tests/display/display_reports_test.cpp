#include "display/display.hpp"

#include "base/config.hpp"
#include "base/game_config.hpp"
#include "base/log.hpp"
#include "map/map.hpp"
#include "media/image.hpp"
#include "serialization/parser.hpp"
#include "support/display_screen.hpp"
#include "support/terrain_cfg.hpp"
#include "support/terrain_display.hpp"
#include "widgets/tooltips.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

namespace {

using korvane::test::display_screen;
using korvane::test::terrain_display;
using korvane::test::terrain_graphics_cfg;
using korvane::test::uniform_map;

// Status items in known places: amla 50 x 16, hp with a prefix, postfix and
// colour, weapons a tall box, the unit image a hex.
const char* const report_theme = R"([resolution]
    id=reports
    width=1024
    height=768
    [main_map]
        id=main-map
        rect="0,0,800,768"
    [/main_map]
    [status]
        [unit_amla]
            id=unit_amla
            rect="820,100,870,116"
        [/unit_amla]
        [unit_hp]
            id=unit_hp
            rect="820,200,1000,220"
            prefix="HP "
            postfix=" !"
            font_rgb="255,0,0"
            font_size=12
        [/unit_hp]
        [unit_weapons]
            id=unit_weapons
            rect="820,300,1000,500"
            font_size=11
        [/unit_weapons]
        [unit_image]
            id=unit_image
            rect="820,600,892,672"
        [/unit_image]
    [/status]
[/resolution]
)";

const Uint32 backdrop = 0x204060;

class report_drawing : public display_screen
{
protected:
	void SetUp() override
	{
		display_screen::SetUp();
		view = std::make_unique<terrain_display>(video, map, theme_cfg());
		game_config::ellipsis_image = "misc/ellipsis.png";
		clear_tooltips();
		fill_screen(backdrop);
	}
	void TearDown() override
	{
		game_config::ellipsis_image.clear();
		clear_tooltips();
		view.reset();
		display_screen::TearDown();
	}

	static config theme_cfg()
	{
		config cfg;
		read_kvl_string(cfg, report_theme);
		return cfg;
	}
	/** The pixels of @a r that differ from the backdrop. */
	int changed(const SDL_Rect& r)
	{
		int n = 0;
		for(int y = r.y; y < r.y + r.h; ++y) {
			for(int x = r.x; x < r.x + r.w; ++x) {
				n += at(x, y) != backdrop ? 1 : 0;
			}
		}
		return n;
	}
	/** Each channel within 4: scaling blends neighbours. */
	static bool near(Uint32 a, Uint32 b)
	{
		for(int shift : {0, 8, 16}) {
			const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
			if(d < -4 || d > 4) {
				return false;
			}
		}
		return true;
	}
	static reports::report icons(int n)
	{
		reports::report r;
		for(int i = 1; i <= n; ++i) {
			r.add_image("misc/slowed.png", "t" + std::to_string(i));
		}
		return r;
	}

	gamemap map{terrain_graphics_cfg(), uniform_map(4, 4)};
	std::unique_ptr<terrain_display> view;
};

TEST_F(report_drawing, AnUnchangedReportTouchesNoPixelAChangedOneRestoresItsBackground)
{
	const SDL_Rect amla{820, 100, 50, 16};
	view->refresh_report(reports::UNIT_AMLA, icons(2));
	EXPECT_GT(changed(amla), 50);
	EXPECT_EQ(changed(SDL_Rect{870, 100, 20, 16}), 0) << "nothing beyond the rectangle";

	// Paint over it: an equal report in the same place leaves the paint.
	SDL_Rect paint = amla;
	surface screen = video.get_surface();
	SDL_FillRect(screen.get(), &paint, SDL_MapRGB(screen->format, 255, 0, 255));
	view->refresh_report(reports::UNIT_AMLA, icons(2));
	EXPECT_EQ(at(820, 100), 0xFF00FFu);
	EXPECT_EQ(at(869, 115), 0xFF00FFu);

	// A changed report puts the saved background back first.
	view->refresh_report(reports::UNIT_AMLA, icons(1));
	EXPECT_EQ(at(869, 115), backdrop);
	EXPECT_LT(changed(amla), changed(SDL_Rect{820, 100, 16, 16}) + 1);
	view->refresh_report(reports::UNIT_AMLA, reports::report());
	EXPECT_EQ(changed(amla), 0);
	EXPECT_TRUE(view->drawn_report(reports::UNIT_AMLA).empty());

	// A kind the theme does not place draws nothing.
	view->refresh_report(reports::GOLD, icons(1));
	EXPECT_TRUE(view->drawn_report(reports::GOLD).empty());
}

TEST_F(report_drawing, PicturesThatDoNotFitEndInAnEllipsisWithTheirTooltips)
{
	// Three 16-pixel icons fit in 50; the fourth becomes the ellipsis, the fifth is not drawn.
	view->refresh_report(reports::UNIT_AMLA, icons(5));
	const std::vector<tooltip>& tips = get_tooltips();
	ASSERT_EQ(tips.size(), 4u);
	EXPECT_EQ(tips[0].message, "t1");
	EXPECT_EQ(tips[2].message, "t3");
	EXPECT_EQ(tips[3].message, "t4\nt5\n");
	EXPECT_EQ(tips[3].rect.x, 868);
	EXPECT_EQ(tips[3].rect.w, 2) << "the room left on the row";

	// A single picture wider than the rectangle is drawn, cut to it.
	reports::report wide;
	wide.add_image("misc/time-highsun.png", "");
	wide.add_image("misc/slowed.png", "after");
	view->refresh_report(reports::UNIT_AMLA, wide);
	EXPECT_NE(at(869, 101), backdrop);
	EXPECT_EQ(at(870, 101), backdrop);
	// No room is left for the ellipsis: no tooltip of no area, which nothing could clear again.
	EXPECT_TRUE(get_tooltips().empty());

	// An unknown picture is skipped, with its tooltip.
	reports::report missing;
	missing.add_image("misc/no-such-picture.png", "gone");
	missing.add_image("misc/slowed.png", "kept");
	std::ostringstream log;
	{
		const lg::output_scope quiet(log);
		view->refresh_report(reports::UNIT_AMLA, missing);
	}
	EXPECT_NE(log.str().find("could not find image for report: 'misc/no-such-picture.png'"), std::string::npos);
	ASSERT_EQ(get_tooltips().size(), 1u);
	EXPECT_EQ(get_tooltips()[0].message, "kept");
	EXPECT_EQ(get_tooltips()[0].rect.x, 820);
}

TEST_F(report_drawing, LineBreaksStartANewRowBelowTheTallest)
{
	const SDL_Rect box{820, 300, 180, 200};
	reports::report same_row;
	same_row.add_text("WWW", "a");
	same_row.add_text("WWW", "b");
	view->refresh_report(reports::UNIT_WEAPONS, same_row);
	const std::vector<tooltip> row = get_tooltips();
	ASSERT_EQ(row.size(), 2u);
	EXPECT_EQ(row[1].rect.y, row[0].rect.y);
	EXPECT_EQ(row[1].rect.x, row[0].rect.x + row[0].rect.w);
	EXPECT_EQ(changed(SDL_Rect{box.x, static_cast<Sint16>(box.y + row[0].rect.h), 180, 40}), 0);

	reports::report two_rows;
	two_rows.add_text("WWW\n", "a");
	two_rows.add_text("WWW", "b");
	view->refresh_report(reports::UNIT_WEAPONS, two_rows);
	const std::vector<tooltip>& rows = get_tooltips();
	ASSERT_EQ(rows.size(), 2u);
	EXPECT_EQ(rows[1].rect.x, box.x);
	EXPECT_GE(rows[1].rect.y, rows[0].rect.y + 10);
	EXPECT_GT(changed(SDL_Rect{box.x, rows[1].rect.y, 40, rows[1].rect.h}), 5);
}

TEST_F(report_drawing, PrefixAndPostfixCarryTheTooltipsInTheItemsColour)
{
	reports::report hp;
	hp.add_text("12/30", "resistances");
	view->refresh_report(reports::UNIT_HP, hp);
	const std::vector<tooltip>& tips = get_tooltips();
	ASSERT_EQ(tips.size(), 3u);
	for(const tooltip& t : tips) {
		EXPECT_EQ(t.message, "resistances");
	}
	EXPECT_EQ(tips[0].rect.x, 820);
	EXPECT_LT(tips[0].rect.x + tips[0].rect.w, tips[2].rect.x);
	// The stored report is the generator's, without the prefix and postfix.
	ASSERT_EQ(view->drawn_report(reports::UNIT_HP).size(), 1u);
	// The item's font colour: red text.
	int red = 0;
	for(int y = 200; y < 220; ++y) {
		for(int x = 820; x < 1000; ++x) {
			const Uint32 p = at(x, y);
			red += (p >> 16) > 0xA0 && ((p >> 8) & 0xFF) < 0x60 ? 1 : 0;
		}
	}
	EXPECT_GT(red, 10);
}

TEST_F(report_drawing, ReportPicturesAreCentredOrScaled)
{
	// A 16-pixel icon with a transparent border, centred unscaled in a hex-sized box.
	const surface icon = image::get_image(image::locator("misc/slowed.png"), image::UNSCALED);
	ASSERT_FALSE(icon.null());
	view->draw_report_image(icon, SDL_Rect{820, 600, 72, 72});
	EXPECT_EQ(at(856, 636), 0x5A8CDCu);
	EXPECT_EQ(at(846, 636), backdrop) << "not scaled up";
	// A picture without a transparent border is scaled to the box.
	const surface tod = image::get_image(image::locator("misc/time-highsun.png"), image::UNSCALED);
	ASSERT_FALSE(tod.null());
	view->draw_report_image(tod, SDL_Rect{100, 100, 36, 36});
	EXPECT_TRUE(near(at(135, 135), 0x3C5A32u)) << std::hex << at(135, 135) << ": the ground at the bottom";
	EXPECT_EQ(at(136, 135), backdrop);
	EXPECT_TRUE(near(at(110, 101), 0x6EA0DCu)) << std::hex << at(110, 101) << ": the sky";
	// A fully transparent picture draws nothing.
	surface clear(SDL_CreateRGBSurface(SDL_SWSURFACE, 16, 16, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000));
	SDL_FillRect(clear.get(), nullptr, 0);
	view->draw_report_image(clear, SDL_Rect{200, 200, 16, 16});
	EXPECT_EQ(changed(SDL_Rect{200, 200, 16, 16}), 0);
}

TEST_F(report_drawing, BrightenLaysTheBrightPictureOver)
{
	reports::report tod;
	tod.add_image("misc/time-highsun.png", "");
	view->refresh_report(reports::UNIT_IMAGE, tod);
	const Uint32 plain = at(830, 605);
	view->refresh_report(reports::UNIT_IMAGE, reports::report());
	view->refresh_report(reports::UNIT_IMAGE, tod, true);
	const Uint32 bright = at(830, 605);
	EXPECT_NE(bright, plain);
	EXPECT_GE(bright & 0xFF, plain & 0xFF);
}

} // namespace
