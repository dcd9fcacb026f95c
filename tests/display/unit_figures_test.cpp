// The placeholder unit pictures that the build writes: every unit type wears
// a figure that no other type of its race shares, so a player tells them
// apart on the map.

#include "placeholder_units.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace {

const char* const core = KORVANE_SOURCE_DIR "/data/core";

/** The pixels where two pictures differ, leaving out the badge plate at the chest. */
int differing_outside_badge(const placeholders::picture& a, const placeholders::picture& b)
{
	int n = 0;
	for(int y = 0; y < a.h && y < b.h; ++y) {
		for(int x = 0; x < a.w && x < b.w; ++x) {
			const bool badge = x >= 22 && x <= 50 && y >= 21 && y <= 40;
			n += !badge && a.at(x, y) != b.at(x, y) ? 1 : 0;
		}
	}
	return n;
}

TEST(UnitFigures, NoTwoTypesOfARaceShareAFigure)
{
	const std::vector<placeholders::unit_figure> figures = placeholders::unit_figures(core);
	ASSERT_GE(figures.size(), 15u);
	std::map<std::string, placeholders::picture> pictures;
	ASSERT_TRUE(
		placeholders::write_unit_pictures(core, [&pictures](const std::string& name, const placeholders::picture& pic) {
			pictures[name] = pic;
			return true;
		}));
	for(std::size_t i = 0; i < figures.size(); ++i) {
		const placeholders::unit_figure& a = figures[i];
		EXPECT_FALSE(a.race.empty()) << a.id << ": a type of a [base_unit] takes its race";
		EXPECT_EQ(a.badge.size(), 2u) << a.id;
		ASSERT_EQ(pictures.count(a.image), 1u) << a.id << ": " << a.image;
		for(std::size_t j = i + 1; j < figures.size(); ++j) {
			const placeholders::unit_figure& b = figures[j];
			if(a.race != b.race) {
				continue;
			}
			EXPECT_NE(a.badge, b.badge) << a.id << " and " << b.id;
			EXPECT_NE(std::tie(a.movement_type, a.right_hand, a.left_hand),
				std::tie(b.movement_type, b.right_hand, b.left_hand))
				<< a.id << " and " << b.id << ": the same body with the same weapons";
			EXPECT_GE(differing_outside_badge(pictures[a.image], pictures[b.image]), 60)
				<< a.id << " and " << b.id << ": told apart by more than the badge";
		}
	}
}

TEST(UnitFigures, TheBadgeReadsTheSameWhenTheUnitFacesLeftWithNoMirroredCopy)
{
	std::map<std::string, placeholders::picture> pictures;
	ASSERT_TRUE(
		placeholders::write_unit_pictures(core, [&pictures](const std::string& name, const placeholders::picture& pic) {
			pictures[name] = pic;
			return true;
		}));
	std::size_t checked = 0;
	for(const placeholders::unit_figure& f : placeholders::unit_figures(core)) {
		const placeholders::picture& pic = pictures[f.image];
		ASSERT_EQ(pic.w, 72) << f.image;
		// The display mirrors a unit facing left pixel by pixel: x becomes 71 - x.
		int asymmetric = 0;
		std::vector<int> inked_rows;
		for(int y = 22; y < 39; ++y) {
			int inked = 0;
			for(int x = 23; x < 49; ++x) {
				asymmetric += pic.at(x, y) != pic.at(71 - x, y) ? 1 : 0;
				// Inside the plate's outline.
				inked += x > 24 && x < 47 && y > 22 && y < 38 && pic.at(x, y) != 0xFFF0E6D2u ? 1 : 0;
			}
			if(inked > 0) {
				inked_rows.push_back(y);
			}
		}
		EXPECT_EQ(asymmetric, 0) << f.id << ": the badge reads differently facing left";
		// Two letters one above the other, each drawn once: seven rows each and a clear row between.
		EXPECT_EQ(inked_rows, (std::vector<int>{23, 24, 25, 26, 27, 28, 29, 31, 32, 33, 34, 35, 36, 37})) << f.id;
		++checked;
	}
	EXPECT_GE(checked, 15u);
}

TEST(UnitFigures, BadgesTellTheTypesThatShareAnInitialApart)
{
	std::map<std::string, std::string> badge;
	for(const placeholders::unit_figure& f : placeholders::unit_figures(core)) {
		badge[f.id] = f.badge;
	}
	const struct
	{
		const char* id;
		const char* badge;
	} cases[] = {{"Ysk Husk", "HU"}, {"Ysk Hollow", "HO"}, {"Ysk Gravewright", "AV"}, {"Ysk Glimmer", "IM"},
		{"Vell Slinger", "IA"}, {"Vell Spearhand", "AH"}, {"Vell Stonecaster", "TO"}};
	for(const auto& c : cases) {
		EXPECT_EQ(badge[c.id], c.badge) << c.id;
	}
}

} // namespace
