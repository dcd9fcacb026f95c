// Every unit type of both races on the game display: each side's units wear
// its team colour, and the villages stay villages at night. The frames are
// saved for a person to look at, also on a real X server (screen_tests).

#include "display/game_display.hpp"

#include "base/color_range.hpp"
#include "base/game_config.hpp"
#include "map/map.hpp"
#include "media/image.hpp"
#include "sides/gamestatus.hpp"
#include "sides/team.hpp"
#include "support/display_screen.hpp"
#include "support/game_display_board.hpp"
#include "support/pixel_support.hpp"
#include "support/screenshot.hpp"
#include "support/terrain_display.hpp"
#include "units/unit.hpp"
#include "units/unit_map.hpp"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

/** High sun, then the darkest hour of the game's own schedule. */
const char* const day_then_deep_dark = "[time]\nid=highsun\nlawful_bonus=25\n[/time]\n"
									   "[time]\nid=deepdark\nlawful_bonus=-25\nred=-80\ngreen=-75\nblue=-20\n[/time]\n";

/** The shade the unit pictures' sash is drawn in, before team colouring. */
constexpr Uint32 sash_magenta = 0xEC008C;

class XvfbTwoRaces : public korvane::test::display_screen
{
protected:
	void SetUp() override
	{
		display_screen::SetUp();
		clock.step = 0;
		image::set_colour_adjustment(0, 0, 0);
	}
	void TearDown() override
	{
		image::set_colour_adjustment(0, 0, 0);
		display_screen::TearDown();
	}

	std::unique_ptr<game_display> ready()
	{
		auto d = std::make_unique<game_display>(board.units, video, *board.map, *board.status, board.teams,
			korvane::test::default_theme_cfg(), korvane::test::terrain_graphics_cfg(), board.scenario);
		d->set_team(0);
		d->draw(true, true);
		return d;
	}

	/** The colour at the middle of the sash of the unit on @a loc, as the display drew it. */
	Uint32 sash_at(const game_display& d, const map_location& loc)
	{
		// The sash runs across the waist; the left end is clear of the badge and
		// the weapon, and a mirrored unit has the sash there too.
		return at(d.get_location_x(loc) + 27, d.get_location_y(loc) + 46) & 0xFFFFFF;
	}

	/** The sum of red, green and blue over the middle of the hex of @a loc. */
	long brightness(const game_display& d, const map_location& loc)
	{
		long sum = 0;
		for(int y = 8; y < 64; y += 2) {
			for(int x = 20; x < 52; x += 2) {
				const Uint32 p = at(d.get_location_x(loc) + x, d.get_location_y(loc) + y);
				sum += ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF);
			}
		}
		return sum;
	}

	/** The share of the middle of the hex of @a loc that is (nearly) black. */
	double black_share(const game_display& d, const map_location& loc)
	{
		int black = 0, all = 0;
		for(int y = 8; y < 64; ++y) {
			for(int x = 20; x < 52; ++x, ++all) {
				const Uint32 p = at(d.get_location_x(loc) + x, d.get_location_y(loc) + y);
				black += ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) < 48 ? 1 : 0;
			}
		}
		return static_cast<double>(black) / all;
	}

	korvane::test::game_display_board board{"tests/fixtures/display/two_races.cfg", day_then_deep_dark};
};

/** Whether @a c is one of the shades of the colour range of team colour @a side. */
bool in_team_range(Uint32 c, int side)
{
	const std::map<rgb_color, rgb_color> shades =
		recolor_range(game_config::color_info(team::side_colour_id(side)), game_config::tc_info("magenta"));
	for(const auto& kv : shades) {
		if(korvane::test::colours_near(kv.second & 0xFFFFFF, c, 2)) {
			return true;
		}
	}
	return false;
}

TEST_F(XvfbTwoRaces, EachSideWearsItsTeamColour)
{
	auto d = ready();
	EXPECT_FALSE(korvane::test::save_screenshot(video.get_surface()).empty());
	std::map<int, std::set<Uint32>> sashes;
	for(const auto& [loc, u] : board.units) {
		const Uint32 sash = sash_at(*d, loc);
		EXPECT_NE(sash, sash_magenta) << u.type_id() << " still wears the unrecoloured magenta";
		EXPECT_TRUE(in_team_range(sash, u.side()))
			<< u.type_id() << " of side " << u.side() << ": sash " << std::hex << sash;
		sashes[u.side()].insert(sash);
	}
	ASSERT_EQ(sashes.size(), 2u);
	EXPECT_EQ(sashes[1].size(), 1u) << "one colour for every unit of side 1";
	EXPECT_EQ(sashes[2].size(), 1u) << "one colour for every unit of side 2";
	EXPECT_NE(*sashes[1].begin(), *sashes[2].begin()) << "the two sides wear different colours";
}

TEST_F(XvfbTwoRaces, AUnitFacingLeftShowsTheBadgePlateAsItDoesFacingRight)
{
	ASSERT_NE(board.units.begin(), board.units.end());
	const map_location loc = board.units.begin()->first;
	unit& u = board.units.begin()->second;
	// The plate at the chest, as the display drew it.
	const auto plate = [&](const game_display& d) {
		std::vector<Uint32> px;
		for(int y = 22; y < 39; ++y) {
			for(int x = 23; x < 49; ++x) {
				px.push_back(at(d.get_location_x(loc) + x, d.get_location_y(loc) + y) & 0xFFFFFF);
			}
		}
		return px;
	};
	u.set_facing(map_location::south_east);
	const std::vector<Uint32> right = plate(*ready());
	u.set_facing(map_location::south_west);
	const auto d = ready();
	EXPECT_FALSE(korvane::test::save_screenshot(video.get_surface(), "unit_facing_left").empty());
	EXPECT_EQ(plate(*d), right) << u.type_id();
}

TEST_F(XvfbTwoRaces, AVillageAtNightIsTheVillageInNightColours)
{
	auto d = ready();
	const map_location meadow(6, 3);
	const std::vector<map_location> villages = {map_location(0, 3), map_location(1, 3), map_location(2, 3),
		map_location(3, 3), map_location(5, 3)};
	std::map<map_location, long> by_day;
	for(const map_location& v : villages) {
		ASSERT_TRUE(board.map->is_village(v));
		by_day[v] = brightness(*d, v);
	}
	ASSERT_TRUE(board.status->next_turn());
	ASSERT_EQ(board.status->get_time_of_day().id, "deepdark");
	d->new_turn();
	d->invalidate_all();
	d->draw(true, true);
	EXPECT_FALSE(korvane::test::save_screenshot(video.get_surface()).empty());
	const double meadow_black = black_share(*d, meadow);
	for(const map_location& v : villages) {
		EXPECT_LT(brightness(*d, v), by_day[v]) << v.x + 1 << "," << v.y + 1 << ": darker at night";
		EXPECT_LT(black_share(*d, v), meadow_black + 0.1)
			<< v.x + 1 << "," << v.y + 1 << ": a village in night colours, not a black hex";
	}
}

} // namespace
